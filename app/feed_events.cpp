#include "app/feed_events.h"

#include "access/access.h"
#include "feed/feed.h"
#include "link/slots.h"
#include "monitor/alarm.h"
#include "monitor/evaluation.h"
#include "monitor/reconnect.h"
#include "monitor/runstate.h"
#include "recording/recording.h"
#include "review/record_summary.h"
#include "runtime/files/files.h"
#include "runtime/ui/userint.h"
#include "ui/ids.h"
#include "ui/panelset.h"
#include "ui/station_paths.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <string>

namespace {
constexpr std::size_t FEED_TEXT_LEN = 512;
char g_shownFeed[FEED_TEXT_LEN] = "";
bool g_feedFieldShown = false; // as the resource file has it
// The feed field's place among the status line's texts (the others' are in the resource file).
constexpr int FEED_REFUSED_PRIORITY = 4;
constexpr int FEED_PRIORITY = 8;

// A lit or acknowledged alarm goes to the plant with the run's counts as the panel shows them.
void publishAlarm(int sensor, AlarmEvent event, const AlarmCounts& counts, void*) {
    FeedAlarmCounts out;
    out.outOfTolerance = counts.outOfTolerance;
    out.total = counts.measurements;
    out.share = counts.measurements > 0
                    ? static_cast<double>(counts.outOfTolerance) / static_cast<double>(counts.measurements)
                    : 0.0;
    out.lastTime = counts.lastTime;
    out.longestRun = counts.longestRun;
    FeedPublishAlarm(sensor, RunSensorNames[static_cast<std::size_t>(sensor - 1)],
                     event == AlarmEvent::Lit ? FeedAlarmEvent::Lit : FeedAlarmEvent::Acknowledged, out);
}

// A run the station did not stop (it was killed or lost its power) ends at the next start, after
// what the journal still held of it, with the rows its files hold: the rows that reached the disk.
void endRunLeftOpen() {
    FeedLeftRun left;
    if (!FeedRunLeftOpen(left))
        return;
    std::array<long long, SENSOR_COUNT> rows{};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (!left.inRun[i])
            continue;
        // Streamed: the file of a run of days holds millions of rows, which need not be in memory to
        // be counted while the station starts.
        RecordHeader header;
        RunStatistics stats;
        std::string why;
        if (SummariseRecordFile(left.files[i].c_str(), {}, header, stats, why) == RecordReadResult::Ok)
            rows[i] = static_cast<long long>(stats.rows);
    }
    FeedPublishRunEnd(rows);
}

// A sensor that leaves the run or joins it again goes to the plant with the rows it has so far.
void publishSensorLink(int sensor, bool back) {
    const auto i = static_cast<std::size_t>(sensor - 1);
    FeedPublishSensorLink(sensor, RunSensorNames[i], back, static_cast<long long>(measurementCounter[i]));
}
} // namespace

void StartFeedFromSettings() {
    char path[MAX_PATHNAME_LEN];
    if (!JoinPath(path, ProjectDir, STATION_SETTINGS_FILE))
        return;
    StartPlantFeed(path, ProjectDir);
    endRunLeftOpen();
    AddAlarmListener(publishAlarm, nullptr);
    SetSensorLinkListener(publishSensorLink);
}

void PublishRunStarted() {
    FeedRunStart start;
    start.recordMode = Run.recordMode;
    start.interval = Run.recordInterval;
    start.cycles = Run.recordCycles;
    static char titles[PRODUCT_PARAMETER_COUNT][24];
    for (int n = 1; n <= PRODUCT_PARAMETER_COUNT; ++n) {
        const RunParameter& p = RunProductParameters[static_cast<std::size_t>(n - 1)];
        if (!p.enabled)
            continue;
        FeedRunParameter& out = start.parameters[static_cast<std::size_t>(n - 1)];
        out.number = n;
        // Parameters 1 to 5 have no title of their own; the file header calls them by number too.
        std::snprintf(titles[n - 1], sizeof titles[n - 1], "Parameter %d", n);
        out.name = n <= 5 ? titles[n - 1] : p.name;
        out.value = p.value;
    }
    for (int n = 1; n <= SENSOR_COUNT; ++n) {
        if (!Slots[static_cast<std::size_t>(n)].enabled)
            continue;
        FeedRunSensor& s = start.sensors[static_cast<std::size_t>(n - 1)];
        s.sensor = n;
        s.name = RunSensorNames[static_cast<std::size_t>(n - 1)];
        s.file = RecordOptions.savingEnabled ? OutputFileName(n) : SAVING_DISABLED_TEXT;
    }
    FeedPublishRunStart(start);
    // Paused while the sensors were being connected: the run begins held.
    if (RunStatus.pauseFlag == 1)
        FeedPublishRunPause();
}

// Pause and Continue may come while the run is being set up; the run's messages begin with its
// start, which then says whether it begins held.
void PublishRunPaused() {
    if (RunStatus.runFlag == 1)
        FeedPublishRunPause();
}

void PublishRunContinued() {
    if (RunStatus.runFlag == 1)
        FeedPublishRunContinue();
}

void PublishRunStopped() {
    // One row per evaluated measurement, whether it reached the file yet or waits for it.
    std::array<long long, SENSOR_COUNT> rows{};
    for (std::size_t i = 0; i < rows.size(); ++i)
        rows[i] = static_cast<long long>(measurementCounter[i]);
    FeedPublishRunStop(rows);
}

void RefreshFeedStatus() {
    if (Panels.mainPanel <= 0)
        return;
    char text[FEED_TEXT_LEN];
    FeedStatusText(text, sizeof text);
    const bool on = text[0] != '\0';
    if (on != g_feedFieldShown) {
        SetCtrlAttribute(Panels.mainPanel, MAINP_STATUS_FEED, ATTR_VISIBLE, on ? 1 : 0);
        g_feedFieldShown = on;
    }
    if (std::strcmp(text, g_shownFeed) == 0)
        return;
    std::memcpy(g_shownFeed, text, sizeof g_shownFeed);
    // A refused feed reaches nobody until someone acts: it keeps its room in the status line before
    // the run's time and rows; a feed that connects or queues makes way for them.
    const bool refused = FeedCurrentCounts().state == FeedState::Refused;
    SetCtrlAttribute(Panels.mainPanel, MAINP_STATUS_FEED, ATTR_STATUS_PRIORITY,
                     refused ? FEED_REFUSED_PRIORITY : FEED_PRIORITY);
    SetCtrlVal(Panels.mainPanel, MAINP_STATUS_FEED, text);
}

void ResetFeedStatus() {
    g_shownFeed[0] = '\0';
    g_feedFieldShown = false;
    ResetFeedState();
}
