// The configuration report, the monitoring report and the print step they share.
#include "config/configuration.h"
#include "link/slots.h"
#include "monitor/alarm.h"
#include "printing/printing.h"
#include "printing/printing_internal.h"
#include "recording/recording.h"
#include "runtime/files/files.h"
#include "runtime/kits/report.h"
#include "runtime/kits/toolbox.h"
#include "runtime/ui/userint.h"
#include "ui/ids.h"
#include "ui/panelset.h"
#include "ui/station_paths.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

char PrinterName[PRINTER_NAME_LEN + 1];

namespace {
constexpr int TITLE_POINTS = 20;
constexpr int CONFIG_BODY_POINTS = 10;
constexpr int MONITOR_BODY_POINTS = 9;
constexpr const char* BODY_FONT = "Arial";
constexpr const char* NOT_INITIALIZED = "Could not initialize NI Reports...";

// The picture files of the report being built, one per printed sensor.
std::array<char[MAX_PATHNAME_LEN], SENSOR_COUNT> g_pictures;
int g_pictureCount = 0;
// The longest line a report writes: a path or a name behind its label.
char g_line[MAX_PATHNAME_LEN + 64];

// The kit's default font, large and bold. The underline is switched off for the title and the body
// alike, whatever was set before.
void TitleSettings(int report) {
    NIReport_SetTextAttribute(report, NIREPORT_ATTR_TEXT_UNDERLINE, 0);
    NIReport_SetTextAttribute(report, NIREPORT_ATTR_TEXT_SIZE, TITLE_POINTS);
    NIReport_SetTextAttribute(report, NIREPORT_ATTR_TEXT_BOLD, 1);
}

void BodySettings(int report, int points) {
    NIReport_SetTextAttribute(report, NIREPORT_ATTR_TEXT_UNDERLINE, 0);
    NIReport_SetTextAttribute(report, NIREPORT_ATTR_TEXT_BOLD, 0);
    NIReport_SetTextAttribute(report, NIREPORT_ATTR_TEXT_FONT, BODY_FONT);
    NIReport_SetTextAttribute(report, NIREPORT_ATTR_TEXT_SIZE, points);
}

// Prints on a printer chosen now; a cancelled dialog prints and shows nothing.
void PrintOnChosenPrinter(int report) {
    PrinterName[0] = '\0';
    const int chosen = ChoosePrinter();
    // A printer whose name cannot be held is a failure of printing, not a cancelled dialog.
    if (chosen < 0) {
        MessagePopup("Info!", "Print error ");
        return;
    }
    if (!PrinterName[0])
        return;
    if (NIReport_Print(report, PrinterName) == 0)
        MessagePopup("Info!", "Print successful!");
    else
        MessagePopup("Info!", "Print error ");
}

// A new, empty file of a name no other file has, in the system's temporary directory, created
// here and only here (never an existing file or link taken over). Its path goes to path.
bool CreateTemporaryPicture(char* path) {
    try {
        // The folder as a station text; one whose name a single byte per character cannot hold
        // takes no pictures.
        char dir[MAX_PATHNAME_LEN];
        if (!FromSystemPath(std::filesystem::temp_directory_path().c_str(), dir, sizeof dir)) {
            path[0] = '\0';
            return false;
        }
        std::random_device random;
        for (int attempt = 0; attempt < 16; ++attempt) {
            char name[64];
            std::snprintf(name, sizeof name, "VorlanixPanel-%08x%08x.bmp", random(), random());
            if (!JoinPath(path, dir, name))
                return false;
            if (std::FILE* file = OpenSystemFile(path, "wbx")) {
                std::fclose(file);
                return true;
            }
        }
    } catch (const std::exception&) {
        // No temporary directory or no source of random names: the sensor goes without its picture.
    }
    path[0] = '\0';
    return false;
}

// The picture of sensor n's panel, through a temporary BMP file. Its name passes through
// ConfigFilePath, which keeps it afterwards. A picture that cannot be made is left out.
void AppendPanelPicture(int report, int sensor) {
    if (g_pictureCount >= SENSOR_COUNT)
        return;
    char* picture = g_pictures[static_cast<std::size_t>(g_pictureCount)];
    if (!CreateTemporaryPicture(picture))
        return;
    ++g_pictureCount;
    std::snprintf(ConfigFilePath, sizeof ConfigFilePath, "%s", picture);
    const int panel = Panels.sensorPanels[static_cast<std::size_t>(sensor - 1)];
    if (SavePanelDisplayToFile(panel, ConfigFilePath) == 0)
        NIReport_AppendImageFile(report, ConfigFilePath);
}

void RemoveTemporaryPictures() {
    for (int i = 0; i < g_pictureCount; ++i)
        CVI_DeleteFile(g_pictures[static_cast<std::size_t>(i)]);
    printing_detail::ResetTemporaryPictures();
}

// The name the station holds for sensor n: the one taken at the start of the last run that took
// it; before that, the configured name.
void CopySensorName(int sensor, char* name, std::size_t size) {
    const char* runName = RunSensorNames[static_cast<std::size_t>(sensor - 1)];
    if (runName[0]) {
        std::snprintf(name, size, "%s", runName);
        return;
    }
    std::snprintf(name, size, "%s",
                  WorkingConfiguration().sensors[static_cast<std::size_t>(sensor - 1)].name);
}
} // namespace

void printing_detail::ResetTemporaryPictures() {
    for (auto& picture : g_pictures)
        picture[0] = '\0';
    g_pictureCount = 0;
}

namespace {
bool IsFolder(const char* path) {
    std::error_code ec;
    return path[0] && std::filesystem::is_directory(SystemPath(path), ec);
}

// Where a report printed to a file goes by default: the output folder, else the program
// directory's data folder, else the program directory; never the home folder of whoever happens
// to run the station.
void ProposedPrintFolder(char* folder) {
    ConfiguredOutputDirectory(folder, MAX_PATHNAME_LEN);
    if (IsFolder(folder))
        return;
    if (JoinPath(folder, ProjectDir, "data") && IsFolder(folder))
        return;
    std::snprintf(folder, MAX_PATHNAME_LEN, "%s", ProjectDir);
}
} // namespace

int ChoosePrinter() {
    char chosen[PRINTER_NAME_LEN + 1] = {};
    char folder[MAX_PATHNAME_LEN] = {};
    ProposedPrintFolder(folder);
    const int result = PrinterSelectPopup("Print", chosen, sizeof chosen, folder);
    if (result <= 0 || !chosen[0])
        return result < 0 ? -1 : 0;
    std::snprintf(PrinterName, sizeof PrinterName, "%s", chosen);
    return 1;
}

void PrintConfigurationReport() {
    if (FileSelectPopup(ProjectDir, "StartupFile.cfg", "*.cfg", "StartupFile.cfg", VAL_LOAD_BUTTON, 0, 1, 1,
                        1, ConfigFilePath) <= 0) {
        MessagePopup("ATTENTION!", "No file was selected. \nprint will not be done!");
        return;
    }
    int report = 0;
    if (NIReport_New(&report) < 0) {
        MessagePopup("ERROR", NOT_INITIALIZED);
        return;
    }
    NIReport_SetReportAttribute(report, NIREPORT_ATTR_MARGIN_TEXT_1, NIREPORT_TAG_SHORTDATE);
    NIReport_SetReportAttribute(report, NIREPORT_ATTR_MARGIN_TEXT_3, NIREPORT_TAG_PAGENOFM);
    TitleSettings(report);
    NIReport_AppendLine(report, "Configuration Data");
    NIReport_NewLine(report);
    BodySettings(report, CONFIG_BODY_POINTS);
    NIReport_AppendLine(report, "Configuration Data of the file:");
    NIReport_AppendLine(report, ConfigFilePath);
    NIReport_NewLine(report);
    // A report of a file that could not be read would print its heading alone and call that a
    // success.
    if (NIReport_AppendFile(report, ConfigFilePath) < 0) {
        std::snprintf(g_line, sizeof g_line, "Could not read the file \n%s \nprint will not be done!",
                      ConfigFilePath);
        MessagePopup("ERROR", g_line);
    } else {
        PrintOnChosenPrinter(report);
    }
    NIReport_Discard(report);
}

void PrintMonitoringReport() {
    int report = 0;
    if (NIReport_New(&report) < 0) {
        MessagePopup("ERROR", NOT_INITIALIZED);
        return;
    }
    NIReport_SetReportAttribute(report, NIREPORT_ATTR_MARGIN_TEXT_1, NIREPORT_TAG_SHORTDATE);
    NIReport_SetReportAttribute(report, NIREPORT_ATTR_MARGIN_TEXT_2, NIREPORT_TAG_TIME);
    NIReport_SetReportAttribute(report, NIREPORT_ATTR_MARGIN_TEXT_3, NIREPORT_TAG_PAGENOFM);
    TitleSettings(report);
    NIReport_AppendLine(report, "Monitoring Data");
    BodySettings(report, MONITOR_BODY_POINTS);
    NIReport_AppendLine(report, "Scope Version: VORLANIX-Monitoring V5.0");
    NIReport_NewLine(report);
    for (int n = 1; n <= PRODUCT_PARAMETER_COUNT; ++n)
        if (ProductParameterLine(n, g_line, static_cast<int>(sizeof g_line)))
            NIReport_AppendLine(report, g_line);

    printing_detail::ResetTemporaryPictures();
    // The pictures show the alarms' counts as the report's lines give them.
    ShowAlarmCounts();
    // The picture names pass through ConfigFilePath; the configuration in use is named there
    // again afterwards, so the next Load or Save dialog opens in its folder, not in the
    // temporary folder of the pictures.
    char configInUse[MAX_PATHNAME_LEN];
    std::snprintf(configInUse, sizeof configInUse, "%s", ConfigFilePath);
    int printed = 0;
    for (int n = 1; n <= SENSOR_COUNT; ++n) {
        if (!Slots[static_cast<std::size_t>(n)].enabled)
            continue;
        // Two sensors on the first page, under the parameters; three on each further page.
        ++printed;
        if (printed == 3 || printed == 6)
            NIReport_NewPage(report);
        for (int i = 0; i < 3; ++i)
            NIReport_NewLine(report);
        char name[NAME_LEN + 1] = {};
        CopySensorName(n, name, sizeof name);
        NIReport_AppendLine(report, name);
        std::snprintf(g_line, sizeof g_line, "File Path: %s", OutputFileName(n));
        NIReport_AppendLine(report, g_line);
        AppendPanelPicture(report, n);
        AlarmReportLine(n, g_line, sizeof g_line);
        NIReport_AppendLine(report, g_line);
    }
    std::snprintf(ConfigFilePath, sizeof ConfigFilePath, "%s", configInUse);

    PrintOnChosenPrinter(report);
    NIReport_Discard(report);
    RemoveTemporaryPictures();
}
