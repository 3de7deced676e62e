// The rules that keep the configuration panels, the sensor panels and the link slots in line with
// the values of the configuration rows and pop-ups.
#include "config/configuration.h"

#include "link/slots.h"
#include "runtime/kits/combobox.h"
#include "ui/config_controls.h"
#include "ui/ids.h"
#include "ui/panelset.h"
#include "ui/station_paths.h"
#include "ui/textcheck.h"

#include <cstdio>

namespace {
constexpr int LIGHT_GREY = MakeColor(224, 224, 224);

void SetVisible(int panel, int control, bool visible) {
    SetCtrlAttribute(panel, control, ATTR_VISIBLE, visible ? 1 : 0);
}
void SetDimmed(int panel, int control, bool dimmed) {
    SetCtrlAttribute(panel, control, ATTR_DIMMED, dimmed ? 1 : 0);
}
int IntValue(int panel, int control) {
    int value = 0;
    GetCtrlVal(panel, control, &value);
    return value;
}
// Row handles are stored from index 0, sensors count from 1. n is not checked, so callers must
// pass 1 to SENSOR_COUNT; the same holds for the two functions below.
int RowOf(int n) {
    return Panels.sensorConfigRows[static_cast<std::size_t>(n - 1)];
}
int SensorPanelOf(int n) {
    return Panels.sensorPanels[static_cast<std::size_t>(n - 1)];
}
int CompactPanelOf(int n) {
    return Panels.compactSensorPanels[static_cast<std::size_t>(n - 1)];
}
// The product-parameter boxes of the output panel follow the chosen file-name kind.
void ShowProductParameterBoxes(bool visible) {
    for (int control : OUTPUT_PRODUCT_PARAMETER_CONTROLS)
        SetVisible(Panels.outputPanel, control, visible);
}
} // namespace

// Sets the elements of one sensor first, then refreshes the link fields of every sensor. A handle
// that gives a sensor number below 1 ends the call before n is used as an index.
void ApplySensorEnable(int row) {
    int n = SensorOfConfigRow(row);
    if (n < 1)
        return;
    bool enabled = IntValue(row, SENSROWP_ENABLE) != 0;

    // The enable box is left out of this list: it has to stay visible while the sensor is off, or
    // the sensor could not be switched on again.
    for (int control : {SENSROWP_NAME, SENSROWP_CONNECT, SENSROWP_FIXED, SENSROWP_SET_X, SENSROWP_SET_Y,
                        SENSROWP_SET_INT, SENSROWP_TOLERANCE})
        SetVisible(row, control, enabled);

    int sensor = SensorPanelOf(n);
    for (int control :
         {PAGEPC4_SET_X, PAGEPC4_SET_Y, PAGEPC4_SET_INT, PAGEPC4_COUNTER, PAGEPC4_ACT_X, PAGEPC4_ACT_Y,
          PAGEPC4_ACT_INT, PAGEPC4_DELTA_C, PAGEPC4_TAB, PAGEPC4_HOST, PAGEPC4_COMPORT, PAGEPC4_STATUS})
        SetVisible(sensor, control, enabled);
    // Enabling does not show the error indicator: only a failure during a run does.
    if (!enabled)
        SetVisible(sensor, PAGEPC4_ERROR, false);

    int compact = CompactPanelOf(n);
    for (int control : {PAGEPC8_DELTA_C, PAGEPC8_COUNTER, PAGEPC8_STATUS})
        SetVisible(compact, control, enabled);
    if (!enabled)
        SetVisible(compact, PAGEPC8_ERROR, false);

    // These come last because the loop above shows host and serial port together. ApplyLinkKind
    // then leaves those of the chosen link kind; run earlier, its choice would be overwritten.
    // Both calls go through all sensors, so a change on one row also refreshes the slots of the
    // others.
    TakeConnectionFields();
    ApplyLinkKind();
}

void ShowSensorNames() {
    for (int n = 1; n <= SENSOR_COUNT; ++n) {
        char name[SENSOR_NAME_LEN + 1] = "";
        GetCtrlVal(RowOf(n), SENSROWP_NAME, name);
        SetCtrlVal(SensorPanelOf(n), PAGEPC4_NAME, name);
        SetCtrlVal(CompactPanelOf(n), PAGEPC8_NAME, name);
    }
}

void ApplySetValues(bool includeTaught) {
    for (int n = 1; n <= SENSOR_COUNT; ++n) {
        int row = RowOf(n);
        SensorSetValues& s = SetValueTable[static_cast<std::size_t>(n - 1)];
        s = ReadSensorRow(n).setValues;

        bool fixed = s.fixedSetvalue != 0;
        for (int control : {SENSROWP_SET_X, SENSROWP_SET_Y, SENSROWP_SET_INT})
            SetDimmed(row, control, !fixed);
        int sensor = SensorPanelOf(n);
        const int displays[3] = {PAGEPC4_SET_X, PAGEPC4_SET_Y, PAGEPC4_SET_INT};
        const int values[3] = {s.setvalueX, s.setvalueY, s.setvalueInt};
        for (int i = 0; i < 3; ++i) {
            // Fixed values make the display a grey indicator that the user cannot edit, taught
            // values a white control that accepts input. The row's own fields are dimmed the
            // opposite way, so one of the two places is open for entry at a time.
            SetCtrlAttribute(sensor, displays[i], ATTR_CTRL_MODE, fixed ? VAL_INDICATOR : VAL_HOT);
            SetCtrlAttribute(sensor, displays[i], ATTR_TEXT_BGCOLOR, fixed ? LIGHT_GREY : VAL_WHITE);
            // Example: the row holds fixedSetvalue 0 and setvalueX 500 while the panel shows a
            // taught 620. With includeTaught false the panel keeps 620, with true it goes back to
            // 500. With fixedSetvalue 1 it shows 500 either way.
            if (fixed || includeTaught)
                SetCtrlVal(sensor, displays[i], values[i]);
        }
    }
}

void ApplyProductParameterEnables() {
    // Only the enable flags reach the working copy here; the texts follow on loading and saving.
    const ProductParameterSettings panel = ReadProductParameters();
    for (std::size_t i = 0; i < panel.parameters.size(); ++i) {
        int enabled = panel.parameters[i].enabled;
        ProductParameterTable[i].enabled = enabled;
        SetDimmed(Panels.productParameterPanel, PRODUCT_TEXT_CONTROLS[i], enabled == 0);
        // A disabled parameter also loses its tick for automatic file names. Enabling it again
        // undims the box but does not bring the tick back.
        if (enabled == 0)
            SetCtrlVal(Panels.outputPanel, OUTPUT_PRODUCT_PARAMETER_CONTROLS[i], 0);
        SetDimmed(Panels.outputPanel, OUTPUT_PRODUCT_PARAMETER_CONTROLS[i], enabled == 0);
    }
}

void ApplyRecordModeVisibility() {
    switch (IntValue(Panels.recordModePanel, RECCONFP_MODE)) {
    case 0:
        SetVisible(Panels.recordModePanel, RECCONFP_INTERVAL, true);
        SetVisible(Panels.recordModePanel, RECCONFP_CYCLES, true);
        break;
    case 1:
        SetVisible(Panels.recordModePanel, RECCONFP_INTERVAL, true);
        SetVisible(Panels.recordModePanel, RECCONFP_CYCLES, false);
        break;
    case 2:
        SetVisible(Panels.recordModePanel, RECCONFP_INTERVAL, false);
        SetVisible(Panels.recordModePanel, RECCONFP_CYCLES, false);
        break;
    default:
        break;
    }
}

// The product parameter boxes are shown here by the save option alone, whatever the file-name
// kind. ApplyAutomaticFileName or ApplyManualFileName has to follow, to hide them again when names
// are given by hand.
void ApplySaveDataVisibility() {
    const int out = Panels.outputPanel;
    bool visible = IntValue(out, OUTPUTP_SAVE) == 1;
    for (int control :
         {OUTPUTP_DIR_BUTTON, OUTPUTP_DIR, OUTPUTP_EXT, OUTPUTP_MANUAL, OUTPUTP_AUTO, OUTPUTP_SAVE_INFO})
        SetVisible(out, control, visible);
    ShowProductParameterBoxes(visible);
    // The sixteen column boxes show and hide together with the other output elements.
    for (int control : OUTPUT_SAVE_DATA_CONTROLS)
        SetVisible(out, control, visible);
}

// The automatic box leads and the manual box is set to its opposite. The parameter boxes need
// automatic names and saving together: automatic 1 with saving 0 keeps them hidden.
void ApplyAutomaticFileName() {
    const int out = Panels.outputPanel;
    int automatic = IntValue(out, OUTPUTP_AUTO);
    SetCtrlVal(out, OUTPUTP_MANUAL, automatic ? 0 : 1);
    ShowProductParameterBoxes(automatic != 0 && IntValue(out, OUTPUTP_SAVE) != 0);
}

// The mirror of ApplyAutomaticFileName: here the manual box leads, so unticking it switches
// automatic naming on.
void ApplyManualFileName() {
    const int out = Panels.outputPanel;
    int manual = IntValue(out, OUTPUTP_MANUAL);
    SetCtrlVal(out, OUTPUTP_AUTO, manual ? 0 : 1);
    ShowProductParameterBoxes(manual == 0 && IntValue(out, OUTPUTP_SAVE) != 0);
}

void TakeConnectionFields() {
    for (int n = 1; n <= SENSOR_COUNT; ++n) {
        const SensorRowSettings row = ReadSensorRow(n);
        TakeSlotLinkSettings(n, row);
        SetCtrlVal(SensorPanelOf(n), PAGEPC4_COMPORT, static_cast<int>(row.comPort));
        SetCtrlVal(SensorPanelOf(n), PAGEPC4_HOST, row.host);
    }
}

void ApplyLinkKind() {
    for (int n = 1; n <= SENSOR_COUNT; ++n) {
        int row = RowOf(n);
        const SensorRowSettings values = ReadSensorRow(n);
        TakeSlotLinkSettings(n, values);
        ShowLinkKindFields(row, SensorPanelOf(n), values.enable != 0, values.protocol);
    }
}

void ApplyConnectionPanelLinkKind() {
    const int panel = Panels.connectionPanel;
    GetCtrlVal(panel, COMCONFP_PROTOCOL, &Slots[0].protocol);
    int kind = IntValue(panel, COMCONFP_PROTOCOL);
    // Kinds other than 0 (serial) and 1 (host and port number) leave the visibility of the fields
    // unchanged.
    if (kind != 0 && kind != 1)
        return;
    bool serial = kind == 0;
    SetVisible(panel, COMCONFP_COMPORT, serial);
    SetVisible(panel, COMCONFP_BAUD, serial);
    Combo_SetComboAttribute(panel, COMCONFP_HOST, COMBO_ATTR_VISIBLE, serial ? 0 : 1);
    SetVisible(panel, COMCONFP_PORTNUM, !serial);
}

// Expects the values to be on the panels already. The file-name calls must follow
// ApplySaveDataVisibility, and their own order settles conflicts: with both boxes at 1 the first
// call clears manual and the second keeps automatic at 1; with both at 0 the first ticks manual
// and the second keeps automatic at 0. Swapped, both cases would end the other way round.
void RefreshConfigurationPanels() {
    for (int row : Panels.sensorConfigRows)
        ApplySensorEnable(row);
    ShowSensorNames();
    ApplySetValues(true);
    ApplySaveDataVisibility();
    ApplyProductParameterEnables();
    ApplyAutomaticFileName();
    ApplyManualFileName();
    ApplyRecordModeVisibility();
    ApplyConnectionPanelLinkKind();
}

// ---- callbacks of the configuration rows and pop-ups -------------------------------------------

namespace {
constexpr const char* FORBIDDEN_MESSAGE = "Don't use the signs / \\ : . * ? \" < > |";

// True when the text of the element holds none of the forbidden characters; otherwise the user
// is told and the text stays as typed.
bool TextIsClean(int panel, int control) {
    // Serves sensor names as well as product parameters. Both limits are 99, so 100 bytes take
    // either text with its terminator; SENSOR_NAME_LEN must not grow past PRODUCT_PARAMETER_LEN
    // while they share this buffer.
    char text[PRODUCT_PARAMETER_LEN + 1] = "";
    GetCtrlVal(panel, control, text);
    if (!HasForbiddenCharacter(text))
        return true;
    MessagePopup("ATTENTION!", FORBIDDEN_MESSAGE);
    return false;
}
} // namespace

int CBF_CbEnableSensor(int panel, int, int event, void*, int, int) {
    if (event == EVENT_COMMIT)
        ApplySensorEnable(panel);
    return 0;
}

// A name with a forbidden character stays in the row, but this callback does not pass it on to the
// sensor panels.
int CBF_StringInsNameSensors(int panel, int control, int event, void*, int, int) {
    if (event == EVENT_COMMIT && TextIsClean(panel, control))
        ShowSensorNames();
    return 0;
}

// One edited field updates every sensor, so false matters: with true, a change on one row would
// overwrite the values taught on the others.
int CBF_EditConfVal(int, int, int event, void*, int, int) {
    if (event == EVENT_COMMIT)
        ApplySetValues(false);
    return 0;
}

int CBF_ButtonSelComSens(int panel, int, int event, void*, int, int) {
    if (event != EVENT_COMMIT)
        return 0;
    // Only the target label changes; the other elements keep what they held.
    char label[SENSOR_NAME_LEN + 1] = "";
    GetCtrlVal(panel, SENSROWP_LABEL, label);
    SetCtrlVal(Panels.connectionPanel, COMCONFP_TARGET, label);
    InstallPopup(Panels.connectionPanel);
    return 0;
}

int CBF_CbEnaProParas(int, int, int event, void*, int, int) {
    if (event == EVENT_COMMIT)
        ApplyProductParameterEnables();
    return 0;
}

int CBF_StringProdPara(int panel, int control, int event, void*, int, int) {
    if (event == EVENT_COMMIT)
        TextIsClean(panel, control);
    return 0;
}

int CBF_CbEnaSaveData(int, int, int event, void*, int, int) {
    if (event == EVENT_COMMIT) {
        ApplySaveDataVisibility();
        ApplyAutomaticFileName();
        ApplyManualFileName();
    }
    return 0;
}

int CBF_CbEnaOutPathAuto(int, int, int event, void*, int, int) {
    if (event == EVENT_COMMIT)
        ApplyAutomaticFileName();
    return 0;
}

int CBF_CbEnaOutPathMan(int, int, int event, void*, int, int) {
    if (event == EVENT_COMMIT)
        ApplyManualFileName();
    return 0;
}

// Without a positive result, as after a cancelled dialog, the output panel keeps its directory.
int CBF_ButtonSelOutDir(int, int, int event, void*, int, int) {
    if (event != EVENT_COMMIT)
        return 0;
    // The chosen directory also stays in ConfigFilePath, where the next file dialog starts.
    if (DirSelectPopup("D", "Select Directory", 1, 1, ConfigFilePath) > 0)
        SetCtrlVal(Panels.outputPanel, OUTPUTP_DIR, ConfigFilePath);
    return 0;
}

int CBF_EditSelectDataRec(int, int, int event, void*, int, int) {
    if (event == EVENT_COMMIT)
        ApplyRecordModeVisibility();
    return 0;
}
