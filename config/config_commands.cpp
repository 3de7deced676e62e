// The File and Configure menus and the close boxes of the configuration pop-ups.
#include "config/configuration.h"
#include "config/file_menu.h"

#include "link/slots.h"
#include "runtime/kits/inifile.h"
#include "ui/ids.h"
#include "ui/panelset.h"
#include "ui/station_paths.h"

#include <cstdio>
#include <cstring>
#include <filesystem>

namespace {
constexpr const char* REMINDER =
    "Configuration datas have been recognised. \nDo not forget to save the configurations to file.";

// The folder the configuration file dialog opens in: ConfigFilePath itself when it names a folder
// (the output directory dialog leaves one there), otherwise the folder of the file it names.
void DialogStartFolder(char (&folder)[MAX_PATHNAME_LEN]) {
    std::error_code ec;
    if (std::filesystem::is_directory(SystemPath(ConfigFilePath), ec)) {
        std::snprintf(folder, sizeof folder, "%s", ConfigFilePath);
        return;
    }
    const char* slash = std::strrchr(ConfigFilePath, '/');
    const char* backslash = std::strrchr(ConfigFilePath, '\\');
    const char* end = slash > backslash ? slash : backslash;
    std::size_t length = end ? static_cast<std::size_t>(end - ConfigFilePath) : 0;
    std::snprintf(folder, sizeof folder, "%.*s", static_cast<int>(length), ConfigFilePath);
}

// The configuration file dialog; the chosen path is left in ConfigFilePath.
bool ChooseConfigFile(int button) {
    char folder[MAX_PATHNAME_LEN];
    DialogStartFolder(folder);
    return FileSelectPopup(folder, "config.cfg", "*.cfg", "config", button, 0, 1, 1, 1, ConfigFilePath) > 0;
}

// A failed save must not look like a successful one: the user is told which file and why.
void ReportSaveFailure(int code) {
    char message[MAX_PATHNAME_LEN + 160];
    std::snprintf(message, sizeof message,
                  "The configuration could not be saved to \n%s\n(%s). \nAn existing file of that name is "
                  "unchanged.",
                  ConfigFilePath, ConfigWriteErrorText(code));
    MessagePopup("ERROR", message);
}

// The panel settings file lies beside the start-up file and is the one a user picks by mistake:
// read as a configuration, it would put every panel back to its default. A file that names itself
// as such is refused and the panels keep their values. Every other file (empty, unreadable, of
// another program) reads as a configuration whose keys are missing, so it gives the defaults.
bool HoldsConfiguration(const char* path) {
    if (GetFileInfo(path, nullptr) != 1)
        return true;
    char fileType[64] = "";
    if (IniText doc = Ini_New(0)) {
        if (Ini_ReadFromFile(doc, path) >= 0)
            Ini_GetStringIntoBuffer(doc, "GENERAL INFO", "FILE TYPE:", fileType, sizeof fileType);
        Ini_Dispose(doc);
    }
    if (std::strcmp(fileType, "Panel Settings") != 0)
        return true;
    char message[MAX_PATHNAME_LEN + 160];
    std::snprintf(message, sizeof message,
                  "The file \n%s\nholds the panel settings, not a configuration. \nThe configuration was "
                  "not changed.",
                  path);
    MessagePopup("ERROR", message);
    return false;
}

// Closing a configuration pop-up is the moment its values become the working configuration.
int CloseWithReminder(int panel, int event) {
    if (event == EVENT_CLOSE) {
        TakePanelConfiguration();
        MessagePopup("INFO!", REMINDER);
        RemovePopup(panel);
    }
    return 0;
}
} // namespace

void (*FurtherFileMenuItem)(int menuItem) = nullptr;

void CBF_MenuBarFile(int, int menuItem, void*, int) {
    switch (menuItem) {
    case MENUBAR_FILE_LOAD:
        if (ChooseConfigFile(VAL_LOAD_BUTTON) && HoldsConfiguration(ConfigFilePath)) {
            ReadConfigurationFile();
            RefreshConfigurationPanels();
            TakePanelConfiguration();
        }
        break;
    case MENUBAR_FILE_SAVE:
        if (ChooseConfigFile(VAL_SAVE_BUTTON)) {
            int result = WriteConfigurationFile();
            if (result < 0)
                ReportSaveFailure(result);
        }
        break;
    case MENUBAR_FILE_STARTUP: {
        JoinPath(ConfigFilePath, ProjectDir, "StartupFile.cfg");
        int result = WriteConfigurationFile();
        if (result < 0)
            ReportSaveFailure(result);
        else
            MessagePopup("INFO!", "File has been saved as \nstartup configuration file.");
        break;
    }
    default:
        if (FurtherFileMenuItem)
            FurtherFileMenuItem(menuItem);
        break;
    }
}

void CBF_MenuBarConfigure(int, int menuItem, void*, int) {
    switch (menuItem) {
    case MENUBAR_CONFIGURE_SENSORS:
        InstallPopup(Panels.sensorConfigPanel);
        break;
    case MENUBAR_CONFIGURE_PRODPARAM:
        InstallPopup(Panels.productParameterPanel);
        break;
    case MENUBAR_CONFIGURE_OUTPUT:
        InstallPopup(Panels.outputPanel);
        break;
    case MENUBAR_CONFIGURE_RECMODE:
        InstallPopup(Panels.recordModePanel);
        break;
    default:
        break;
    }
}

int CBF_SENSCONFP(int panel, int event, void*, int, int) {
    return CloseWithReminder(panel, event);
}
int CBF_OUTPUTP(int panel, int event, void*, int, int) {
    return CloseWithReminder(panel, event);
}
int CBF_RECCONFP(int panel, int event, void*, int, int) {
    return CloseWithReminder(panel, event);
}

int CBF_PRODPARAP(int panel, int event, void*, int, int) {
    // This also releases a serial port that the connection test left open on slot 0.
    if (event == EVENT_CLOSE)
        CloseAllLinks(0);
    return CloseWithReminder(panel, event);
}

int CBF_COMCONFP(int, int event, void*, int, int) {
    // Nothing is handed to the configuration row.
    if (event == EVENT_CLOSE)
        RemovePopup(0);
    return 0;
}
