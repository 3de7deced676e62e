#include "app/startup.h"
#include "app/feed_events.h"
#include "app/statusline.h"

#include "access/access.h"
#include "config/configuration.h"
#include "link/exchange.h"
#include "link/frame.h"
#include "link/slots.h"
#include "monitor/reconnect.h"
#include "monitor/runstate.h"
#include "printing/printing.h"
#include "recording/recording.h"
#include "review/review.h"
#include "runtime/files/files.h"
#include "runtime/kits/combobox.h"
#include "runtime/kits/inifile.h"
#include "runtime/ui/userint.h"
#include "ui/callbacks.h"
#include "ui/ids.h"
#include "ui/panelset.h"
#include "ui/station_paths.h"

#include <cstdio>
#include <cstring>

namespace {
constexpr int LIGHT_YELLOW = MakeColor(255, 255, 128);
constexpr int LIGHT_GREY = MakeColor(224, 224, 224);

// Loads every panel in its order; any failure ends the start-up at once.
bool LoadPanelSet() {
    PanelSet& p = Panels;
    if ((p.mainPanel = LoadPanel(0, MAIN_UIR, MAINP)) < 0)
        return false;
    for (int& page : p.pagePanels)
        if ((page = LoadPanel(p.mainPanel, MAIN_UIR, PAGEP)) < 0)
            return false;
    for (std::size_t i = 0; i < SENSOR_COUNT; ++i)
        if ((p.sensorPanels[i] = LoadPanel(p.pagePanels[i < 4 ? 0 : 1], MAIN_UIR, PAGEPC4)) < 0)
            return false;
    for (int& compact : p.compactSensorPanels)
        if ((compact = LoadPanel(p.pagePanels[2], MAIN_UIR, PAGEPC8)) < 0)
            return false;
    if ((p.sensorConfigPanel = LoadPanel(0, CONF_UIR, SENSCONFP)) < 0)
        return false;
    for (int& row : p.sensorConfigRows)
        if ((row = LoadPanel(p.sensorConfigPanel, CONF_UIR, SENSROWP)) < 0)
            return false;
    if ((p.productParameterPanel = LoadPanel(0, CONF_UIR, PRODPARAP)) < 0)
        return false;
    if ((p.outputPanel = LoadPanel(0, CONF_UIR, OUTPUTP)) < 0)
        return false;
    if ((p.recordModePanel = LoadPanel(0, CONF_UIR, RECCONFP)) < 0)
        return false;
    if ((p.connectionPanel = LoadPanel(0, CONF_UIR, COMCONFP)) < 0)
        return false;
    if ((p.passwordPanel = LoadPanel(0, PASSWORD_UIR, PASSWORDP)) < 0)
        return false;
    if ((p.changePasswordPanel = LoadPanel(0, PASSWORD_UIR, CHANGEPWP)) < 0)
        return false;

    p.menuBar = GetPanelMenuBar(p.mainPanel);
    for (std::size_t n = 0; n < SENSOR_COUNT; ++n)
        for (int page = 0; page < 3; ++page)
            if (GetPanelHandleFromTabPage(p.sensorPanels[n], PAGEPC4_TAB, page,
                                          &p.chartPages[n][static_cast<std::size_t>(page)]) < 0)
                return false;
    return true;
}

void LayOutPanels() {
    static constexpr int sensorPlaces[4][2] = {{2, 2}, {2, 396}, {264, 2}, {264, 396}};
    static constexpr int compactPlaces[8][2] = {{2, 2},   {2, 396},   {133, 2}, {133, 396},
                                                {264, 2}, {264, 396}, {395, 2}, {395, 396}};
    SetPanelAttribute(Panels.mainPanel, ATTR_TITLE, "VORLANIX-Monitoring V5.0");
    for (std::size_t i = 0; i < SENSOR_COUNT; ++i) {
        int row = Panels.sensorConfigRows[i];
        int n = static_cast<int>(i) + 1;
        SetPanelPos(row, 2 + 136 * ((n - 1) / 2), n % 2 == 1 ? 2 : 396);
        SetCtrlVal(row, SENSROWP_LABEL, SensorLabels[i]);
        // The name a configuration file without this sensor's section gives it.
        SetCtrlVal(row, SENSROWP_NAME, SensorLabels[i]);
        if (n >= 5)
            SetCtrlAttribute(row, SENSROWP_LABEL, ATTR_TEXT_BGCOLOR, LIGHT_YELLOW);
        DisplayPanel(row);
    }
    for (int page : Panels.pagePanels)
        SetPanelPos(page, 22, 0);
    for (std::size_t i = 0; i < SENSOR_COUNT; ++i) {
        const int* place = sensorPlaces[i % 4];
        SetPanelPos(Panels.sensorPanels[i], place[0], place[1]);
        SetPanelPos(Panels.compactSensorPanels[i], compactPlaces[i][0], compactPlaces[i][1]);
        if (i >= 4) {
            SetCtrlAttribute(Panels.sensorPanels[i], PAGEPC4_NAME, ATTR_TEXT_BGCOLOR, LIGHT_YELLOW);
            SetCtrlAttribute(Panels.compactSensorPanels[i], PAGEPC8_NAME, ATTR_TEXT_BGCOLOR, LIGHT_YELLOW);
        }
        DisplayPanel(Panels.sensorPanels[i]);
        DisplayPanel(Panels.compactSensorPanels[i]);
    }
}

// A save that was killed half-way leaves its temporary file beside the file it was to replace;
// one this old belongs to no save still in progress (of a second station in the same folder).
constexpr int STALE_SAVE_SECONDS = 60;

// A program directory kept apart from the program (an installed Windows station's) starts empty:
// it gets the installation's settings delivered beside the executable, which the site then edits
// there, and the folder "data" that a relative output directory names as a rule (the Linux package
// makes both when it is installed). What is there already is left as it is.
void SeedProgramDirectory() {
    char resources[MAX_PATHNAME_LEN];
    if (GetResourceDir(resources) != 0 || std::strcmp(resources, ProjectDir) == 0)
        return;
    char delivered[MAX_PATHNAME_LEN];
    char own[MAX_PATHNAME_LEN];
    if (JoinPath(delivered, resources, STATION_SETTINGS_FILE) &&
        JoinPath(own, ProjectDir, STATION_SETTINGS_FILE) && GetFileInfo(own, nullptr) == 0 &&
        GetFileInfo(delivered, nullptr) == 1)
        CVI_CopyFile(delivered, own);
    char data[MAX_PATHNAME_LEN];
    if (JoinPath(data, ProjectDir, "data"))
        CVI_MakeDir(data);
}

// [Link] Reconnect in Station.ini: 0 ends a lost sensor's part in the run, as before sensors were
// tried again; anything else, or no setting, keeps them coming back.
void TakeLinkSettings() {
    char path[MAX_PATHNAME_LEN];
    int reconnect = 1;
    if (JoinPath(path, ProjectDir, STATION_SETTINGS_FILE)) {
        IniText ini = Ini_New(0);
        if (ini) {
            if (Ini_ReadFromFile(ini, path) > 0)
                Ini_GetInt(ini, "Link", "Reconnect", &reconnect);
            Ini_Dispose(ini);
        }
    }
    SetReconnectEnabled(reconnect != 0);
}

// The order matters: the password state dims menus before anything else is shown, the host list
// of the panel settings needs the combo box, and the start-up configuration is refreshed last.
void InitialiseStation() {
    ResetLinkState(); // slot 0 on COM1 at index 4, nothing connected
    GetProjectDir(ProjectDir);
    SeedProgramDirectory();
    TakeLinkSettings();
    LoadPasswordFile();
    Combo_NewComboBox(Panels.connectionPanel, COMCONFP_HOST);
    Combo_SetComboAttribute(Panels.connectionPanel, COMCONFP_HOST, COMBO_ATTR_TEXT_BGCOLOR, LIGHT_GREY);
    JoinPath(PanelSettingsPath, ProjectDir, "PanelSettings.cfg");
    Ini_RemoveStaleTemporaryFiles(PanelSettingsPath, STALE_SAVE_SECONDS);
    ReadPanelSettings();
    JoinPath(ConfigFilePath, ProjectDir, "StartupFile.cfg");
    Ini_RemoveStaleTemporaryFiles(ConfigFilePath, STALE_SAVE_SECONDS);
    if (GetFileInfo(ConfigFilePath, nullptr) == 1)
        ReadConfigurationFile();
    RefreshConfigurationPanels();
    TakePanelConfiguration();
    StartFeedFromSettings();
    char settings[MAX_PATHNAME_LEN];
    if (JoinPath(settings, ProjectDir, STATION_SETTINGS_FILE))
        TakeWaitingRowSettings(settings);
}
} // namespace

void ResetStationState() {
    Panels = PanelSet{};
    ResetStationPaths();
    ResetLinkState();
    ResetRunState();
    ResetAccessState();
    ResetConfigState();
    ResetRecordingState();
    ResetPrintingState();
    ResetStatusLine();
    ResetFeedStatus();
}

int StartStation() {
    ResetStationState();
    RegisterResourceNames(StationResourceNames, StationResourceNameCount);
    RegisterStationCallbacks();
    // A failed load ends the start-up with nothing shown; panels loaded before stay as they are.
    if (!LoadPanelSet())
        return -1;
    LayOutPanels();
    InitialiseStation();
    DisplayPanel(Panels.pagePanels[0]);
    DisplayPanel(Panels.mainPanel);
    RefreshStatusLine();
    // Asked with the main window in sight, before anything else can be done.
    OfferRowsLeftWaiting();
    return 0;
}

void ShutdownStation() {
    CloseRecordWindows();
    if (Panels.connectionPanel > 0)
        Combo_DiscardComboBox(Panels.connectionPanel, COMCONFP_HOST);
    // The pop-ups are top-level windows of their own; the main panel takes its children with it.
    for (int panel :
         {Panels.mainPanel, Panels.sensorConfigPanel, Panels.productParameterPanel, Panels.outputPanel,
          Panels.recordModePanel, Panels.connectionPanel, Panels.passwordPanel, Panels.changePasswordPanel})
        if (panel > 0)
            DiscardPanel(panel);
    ResetStationState();
}

int StationMain(int argc, char* argv[]) {
    if (!InitRunTime(argc, argv))
        return -1;
    if (StartStation() < 0)
        return -1;
    RunUserInterface();
    ShutdownStation();
    return 0;
}
