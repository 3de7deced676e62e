// The configuration's plain values read from and written to the configuration pop-ups: the one
// place that knows which control holds which value.
#include "config/configuration.h"

#include "link/slots.h"
#include "ui/config_controls.h"
#include "ui/ids.h"
#include "ui/panelset.h"

#include <cstdio>

namespace {
// Sensors are numbered from 1, the row handles from 0: sensor 1 takes sensorConfigRows[0]. The
// number is not checked, and 0 would wrap to a huge index once cast to size_t, so callers pass 1
// to SENSOR_COUNT.
int RowOf(int sensor) {
    return Panels.sensorConfigRows[static_cast<std::size_t>(sensor - 1)];
}
} // namespace

// Takes the row as it stands on screen, unchecked. A field added here needs its counterpart in
// WriteSensorRow, or it is lost when a configuration is written back to the panels.
SensorRowSettings ReadSensorRow(int sensor) {
    const int row = RowOf(sensor);
    SensorRowSettings v;
    // GetCtrlVal is given no buffer length for a text, so name, host and portNumber must each hold
    // the longest text their control allows plus the terminating zero.
    GetCtrlVal(row, SENSROWP_NAME, v.name);
    GetCtrlVal(row, SENSROWP_ENABLE, &v.enable);
    GetCtrlVal(row, SENSROWP_PROTOCOL, &v.protocol);
    GetCtrlVal(row, SENSROWP_COMPORT, &v.comPort);
    GetCtrlVal(row, SENSROWP_BAUD, &v.baudIndex);
    GetCtrlVal(row, SENSROWP_HOST, v.host);
    GetCtrlVal(row, SENSROWP_PORTNUM, v.portNumber);
    GetCtrlVal(row, SENSROWP_FIXED, &v.setValues.fixedSetvalue);
    GetCtrlVal(row, SENSROWP_SET_X, &v.setValues.setvalueX);
    GetCtrlVal(row, SENSROWP_SET_Y, &v.setValues.setvalueY);
    GetCtrlVal(row, SENSROWP_SET_INT, &v.setValues.setvalueInt);
    GetCtrlVal(row, SENSROWP_TOLERANCE, &v.setValues.deltaCTolerance);
    return v;
}

// Sets values only. Which link fields are visible for a protocol is decided by ShowLinkKindFields,
// so a changed protocol does not switch them here.
void WriteSensorRow(int sensor, const SensorRowSettings& v) {
    const int row = RowOf(sensor);
    SetCtrlVal(row, SENSROWP_NAME, v.name);
    SetCtrlVal(row, SENSROWP_ENABLE, v.enable);
    // AssignConnectionSettings writes these same five link controls directly, with the same casts
    // to int; a change of control or value type has to be made in both places.
    SetCtrlVal(row, SENSROWP_PROTOCOL, static_cast<int>(v.protocol));
    SetCtrlVal(row, SENSROWP_COMPORT, static_cast<int>(v.comPort));
    SetCtrlVal(row, SENSROWP_BAUD, static_cast<int>(v.baudIndex));
    SetCtrlVal(row, SENSROWP_HOST, v.host);
    SetCtrlVal(row, SENSROWP_PORTNUM, v.portNumber);
    SetCtrlVal(row, SENSROWP_FIXED, v.setValues.fixedSetvalue);
    SetCtrlVal(row, SENSROWP_SET_X, v.setValues.setvalueX);
    SetCtrlVal(row, SENSROWP_SET_Y, v.setValues.setvalueY);
    SetCtrlVal(row, SENSROWP_SET_INT, v.setValues.setvalueInt);
    SetCtrlVal(row, SENSROWP_TOLERANCE, v.setValues.deltaCTolerance);
}

ProductParameterSettings ReadProductParameters() {
    const int panel = Panels.productParameterPanel;
    ProductParameterSettings v;
    // One index serves the two control tables and the parameters, so entry i of each must belong
    // to the same parameter, and both tables need at least parameters.size() entries.
    for (std::size_t i = 0; i < v.parameters.size(); ++i) {
        GetCtrlVal(panel, PRODUCT_ENABLE_CONTROLS[i], &v.parameters[i].enabled);
        GetCtrlVal(panel, PRODUCT_TEXT_CONTROLS[i], v.parameters[i].text);
    }
    return v;
}

// Uses the same index pairing as ReadProductParameters; reordering only one of the tables would
// put a text beside another parameter's switch.
void WriteProductParameters(const ProductParameterSettings& v) {
    const int panel = Panels.productParameterPanel;
    for (std::size_t i = 0; i < v.parameters.size(); ++i) {
        SetCtrlVal(panel, PRODUCT_ENABLE_CONTROLS[i], v.parameters[i].enabled);
        SetCtrlVal(panel, PRODUCT_TEXT_CONTROLS[i], v.parameters[i].text);
    }
}

OutputOptions ReadOutputOptions() {
    const int out = Panels.outputPanel;
    OutputOptions v;
    GetCtrlVal(out, OUTPUTP_SAVE, &v.saveData);
    GetCtrlVal(out, OUTPUTP_DIR, v.directory);
    GetCtrlVal(out, OUTPUTP_EXT, v.extension);
    // The manual and automatic choices are two separate controls, each read as it stands; neither
    // is derived from the other.
    GetCtrlVal(out, OUTPUTP_MANUAL, &v.filenameManually);
    GetCtrlVal(out, OUTPUTP_AUTO, &v.filenameAutomatically);
    for (std::size_t i = 0; i < v.productParameterInName.size(); ++i)
        GetCtrlVal(out, OUTPUT_PRODUCT_PARAMETER_CONTROLS[i], &v.productParameterInName[i]);
    for (std::size_t i = 0; i < v.saveDataWord.size(); ++i)
        GetCtrlVal(out, OUTPUT_SAVE_DATA_CONTROLS[i], &v.saveDataWord[i]);
    return v;
}

// Both file name choices are set exactly as stored, so the caller's values must already agree with
// each other.
void WriteOutputOptions(const OutputOptions& v) {
    const int out = Panels.outputPanel;
    SetCtrlVal(out, OUTPUTP_SAVE, v.saveData);
    SetCtrlVal(out, OUTPUTP_DIR, v.directory);
    SetCtrlVal(out, OUTPUTP_EXT, v.extension);
    SetCtrlVal(out, OUTPUTP_MANUAL, v.filenameManually);
    SetCtrlVal(out, OUTPUTP_AUTO, v.filenameAutomatically);
    for (std::size_t i = 0; i < v.productParameterInName.size(); ++i)
        SetCtrlVal(out, OUTPUT_PRODUCT_PARAMETER_CONTROLS[i], v.productParameterInName[i]);
    for (std::size_t i = 0; i < v.saveDataWord.size(); ++i)
        SetCtrlVal(out, OUTPUT_SAVE_DATA_CONTROLS[i], v.saveDataWord[i]);
}

// All three values are read whatever the mode, so an interval or cycle count the chosen mode does
// not use is still kept.
RecordModeSettings ReadRecordMode() {
    const int panel = Panels.recordModePanel;
    RecordModeSettings v;
    GetCtrlVal(panel, RECCONFP_MODE, &v.mode);
    GetCtrlVal(panel, RECCONFP_INTERVAL, &v.interval);
    GetCtrlVal(panel, RECCONFP_CYCLES, &v.cycles);
    return v;
}

void WriteRecordMode(const RecordModeSettings& v) {
    const int panel = Panels.recordModePanel;
    SetCtrlVal(panel, RECCONFP_MODE, v.mode);
    SetCtrlVal(panel, RECCONFP_INTERVAL, v.interval);
    SetCtrlVal(panel, RECCONFP_CYCLES, v.cycles);
}

// Fills the caller's object from the four groups of controls, replacing those members completely;
// the panel handles must be valid by then.
void ReadPanelConfiguration(PanelConfiguration& config) {
    for (int n = 1; n <= SENSOR_COUNT; ++n)
        config.sensors[static_cast<std::size_t>(n - 1)] = ReadSensorRow(n);
    config.productParameters = ReadProductParameters();
    config.output = ReadOutputOptions();
    config.recordMode = ReadRecordMode();
}

// Mirror of ReadPanelConfiguration. It changes the controls only: the working configuration is
// stored by TakePanelConfiguration, not here.
void WritePanelConfiguration(const PanelConfiguration& config) {
    for (int n = 1; n <= SENSOR_COUNT; ++n)
        WriteSensorRow(n, config.sensors[static_cast<std::size_t>(n - 1)]);
    WriteProductParameters(config.productParameters);
    WriteOutputOptions(config.output);
    WriteRecordMode(config.recordMode);
}

// Reads everything into a local object first, so StoreWorkingConfiguration gets one complete set
// rather than a mix of old and new values.
void TakePanelConfiguration() {
    PanelConfiguration config;
    ReadPanelConfiguration(config);
    StoreWorkingConfiguration(config);
}
