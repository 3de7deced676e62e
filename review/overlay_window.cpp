// Several recorded runs in one chart: all sensors of a run, or one sensor over several runs, each
// file's delta C in its own colour with a legend, over one time axis.
#include "review/record_file.h"
#include "review/review_files.h"
#include "review/review_ids.h"
#include "runtime/files/files.h"
#include "runtime/ui/runchart_api.h"
#include "runtime/ui/userint.h"
#include "ui/panelset.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

struct Overlay {
    std::vector<std::string> paths;
    std::vector<RecordRows> runs;
};

std::map<int, std::unique_ptr<Overlay>>& Overlays() {
    static std::map<int, std::unique_ptr<Overlay>> overlays;
    return overlays;
}

constexpr double kDay = 86400.0;

// The runs' rows on one time axis. Runs that share a moment (the sensors of one run) keep their
// clock time, so a row stands beside the other sensors' rows of the same moment; runs apart in
// time (a sensor over several runs) are laid over each other from their first rows. Returns
// whether the runs keep their clock time.
bool PlaceRuns(const std::vector<RecordRows>& runs) {
    double latestStart = -1e300, earliestEnd = 1e300, earliestDay = 1e300;
    for (const RecordRows& run : runs) {
        run.data->shiftTimes(0);
        if (run.rows == 0)
            continue;
        const double day = static_cast<double>(run.firstDay) * kDay;
        latestStart = std::max(latestStart, day + run.data->firstTime());
        earliestEnd = std::min(earliestEnd, day + run.data->lastTime());
        earliestDay = std::min(earliestDay, day);
    }
    const bool clockTime = latestStart <= earliestEnd + 1.0;
    for (const RecordRows& run : runs)
        if (run.rows > 0)
            run.data->shiftTimes(clockTime ? static_cast<double>(run.firstDay) * kDay - earliestDay
                                           : -run.data->firstTime());
    return clockTime;
}

// Each file's name in the legend: the sensor's where the runs are one run's sensors and their
// names differ, else the file's name.
std::vector<std::string> LegendsOf(const Overlay& o, bool clockTime) {
    std::set<std::string> names;
    for (const RecordRows& run : o.runs)
        names.insert(run.header.sensorName);
    const bool bySensor = clockTime && names.size() == o.runs.size();
    std::vector<std::string> legends;
    for (std::size_t i = 0; i < o.runs.size(); ++i)
        legends.push_back(bySensor ? o.runs[i].header.sensorName : WithoutExtension(FileNameOf(o.paths[i])));
    return legends;
}

void ShowOverlay(int panel, const Overlay& o) {
    const bool clockTime = PlaceRuns(o.runs);
    const std::vector<std::string> legends = LegendsOf(o, clockTime);
    std::vector<std::shared_ptr<const rt::RunData>> runs;
    std::vector<const char*> texts;
    for (std::size_t i = 0; i < o.runs.size(); ++i) {
        const RecordRows& run = o.runs[i];
        runs.push_back(run.chartColumnOfWord(7) < 0 ? nullptr : run.data);
        texts.push_back(legends[i].c_str());
    }
    SetRunChartRuns(panel, OVERLAYP_CHART, static_cast<int>(o.runs.size()), runs.data(), texts.data());

    std::string text = clockTime ? "delta C over the clock time of the runs.\n"
                                 : "delta C over the time since each run's first row.\n";
    for (std::size_t i = 0; i < o.runs.size(); ++i) {
        const RecordRows& run = o.runs[i];
        text += std::to_string(i + 1) + "  " + legends[i] + ":  " + o.paths[i] + "  (" +
                std::to_string(run.rows) + " rows";
        if (run.rows > 0)
            text += ", " + ClockText(run.firstDay, run.firstSecond) + " to " +
                    ClockText(run.firstDay, run.lastSecond);
        if (run.chartColumnOfWord(7) < 0)
            text += ", no delta C column";
        text += ")\n";
    }
    ResetTextBox(panel, OVERLAYP_FILES, text.c_str());
}

void CloseOverlay(int panel) {
    DiscardPanel(panel);
    Overlays().erase(panel);
}

// Reads the files not yet in o, up to the most an overlay holds: 1, or 0 when a load was cancelled
// and -1 when a file was refused (o is unchanged then).
int AddRuns(Overlay& o, const std::vector<std::string>& paths) {
    Overlay more;
    for (const std::string& path : paths) {
        if (static_cast<int>(o.paths.size() + more.paths.size()) >= kMaxOverlaidFiles)
            break;
        if (std::find(o.paths.begin(), o.paths.end(), path) != o.paths.end() ||
            std::find(more.paths.begin(), more.paths.end(), path) != more.paths.end())
            continue;
        RecordRows run;
        const int loaded = LoadForWindow(path, {7}, run);
        if (loaded <= 0)
            return loaded;
        more.paths.push_back(path);
        more.runs.push_back(std::move(run));
    }
    for (std::size_t i = 0; i < more.paths.size(); ++i) {
        o.paths.push_back(std::move(more.paths[i]));
        o.runs.push_back(std::move(more.runs[i]));
    }
    return 1;
}

int CBF_OVERLAYP(int panel, int event, void*, int eventData1, int) {
    auto it = Overlays().find(panel);
    if (it == Overlays().end())
        return 0;
    if (event == EVENT_CLOSE) {
        CloseOverlay(panel);
    } else if (event == EVENT_FILESDROPPED) {
        Overlay& o = *it->second;
        std::vector<std::string> all = o.paths;
        AddDroppedFiles(panel, eventData1, all);
        if (CountDistinct(all) > kMaxOverlaidFiles)
            MessagePopup("ATTENTION!", TooManyFilesText().c_str());
        if (AddRuns(o, all) > 0)
            ShowOverlay(panel, o);
    }
    return 0;
}

const ResourceName kOverlayNames[] = {
    {"OVERLAYP", OVERLAYP},
    {"OVERLAYP_CHART", OVERLAYP_CHART},
    {"OVERLAYP_FILES", OVERLAYP_FILES},
};
const CallbackBinding kOverlayCallbacks[] = {
    {"CBF_OVERLAYP", CBF_OVERLAYP, nullptr, nullptr},
};
} // namespace

int CountDistinct(const std::vector<std::string>& paths) {
    return static_cast<int>(std::set<std::string>(paths.begin(), paths.end()).size());
}

std::string TooManyFilesText() {
    return "At most " + std::to_string(kMaxOverlaidFiles) +
           " record files can be overlaid in one chart. \nThe first " + std::to_string(kMaxOverlaidFiles) +
           " are shown; choose fewer to see others.";
}

void AddDroppedFiles(int panel, int count, std::vector<std::string>& paths) {
    for (int i = 0; i < count; ++i) {
        char path[MAX_PATHNAME_LEN] = {};
        if (GetDroppedFile(panel, i, path) == 0)
            paths.push_back(path);
    }
}

int OpenOverlayWindow(const std::vector<std::string>& paths) {
    auto o = std::make_unique<Overlay>();
    const int loaded = AddRuns(*o, paths);
    if (loaded <= 0)
        return loaded;
    const int panel = LoadPanel(0, MAIN_UIR, OVERLAYP);
    if (panel < 0) {
        MessagePopup("ERROR", "The overlay window could not be loaded from the resource file.");
        return -1;
    }
    RememberFolderOf(o->paths.front());
    SetPanelAttribute(panel, ATTR_TITLE,
                      ("Recorded runs overlaid - " + std::to_string(o->paths.size()) + " files").c_str());
    ShowOverlay(panel, *o);
    Overlays()[panel] = std::move(o);
    DisplayPanel(panel);
    return panel;
}

void CloseOverlayWindows() {
    while (!Overlays().empty())
        CloseOverlay(Overlays().begin()->first);
}

int OverlayWindowCount() {
    return static_cast<int>(Overlays().size());
}

int NewestOverlayWindow() {
    return Overlays().empty() ? 0 : Overlays().rbegin()->first;
}

void RegisterOverlayNamesAndCallbacks() {
    RegisterResourceNames(kOverlayNames, std::size(kOverlayNames));
    RegisterCallbacks(kOverlayCallbacks, std::size(kOverlayCallbacks));
}
