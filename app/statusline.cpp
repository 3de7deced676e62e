#include "app/statusline.h"

#include "app/feed_events.h"
#include "config/config_model.h"
#include "link/slots.h"
#include "monitor/alarm.h"
#include "monitor/reconnect.h"
#include "monitor/runstate.h"
#include "recording/recording.h"
#include "runtime/core/eventloop.h"
#include "runtime/files/files.h"
#include "runtime/ui/userint.h"
#include "ui/ids.h"
#include "ui/panelset.h"

#include <cstdio>
#include <cstring>

namespace {
constexpr std::size_t TEXT_LEN = MAX_PATHNAME_LEN + 32;

RunPhase g_phase = RunPhase::Idle;
double g_runStarted = 0; // Timer() when the recording loop began
double g_runEnded = -1;  // Timer() when it ended; -1 while it runs or before the first run
bool g_everRan = false;
// The rows the last run wrote, kept when the next start begins: a start that is declined or fails
// before its loop (No to the overwrite question) leaves the last run's counters, charts and time
// on the screen, and its rows with them, although the recording's own count is already that of the
// next. Until then the recording's count is shown, so rows written when a run has ended (the
// waiting rows retried at Stop) are counted as well.
long long g_lastRunRows = 0;
bool g_startReachedItsLoop = false; // whether the latest start got as far as Running

// The last texts written, so an unchanged text costs no repaint.
struct Shown {
    int control;
    char text[TEXT_LEN];
};
Shown g_shown[] = {{MAINP_STATUS_STATE, ""},   {MAINP_STATUS_TIME, ""}, {MAINP_STATUS_ROWS, ""},
                   {MAINP_STATUS_WAITING, ""}, {MAINP_STATUS_DIR, ""},  {MAINP_STATUS_ALARM, ""}};
Shown g_shownSensors = {MAINP_STATUS_SENSORS, ""};

// The sensors that took part in the run when its loop began, those being tried again included; a
// sensor that goes away during the run loses its slot's enabled flag until it is back.
int g_sensorsInRun = 0;
// The configured output directory and saving switch when the last run began: while they are
// unchanged, the status line shows where that run's files went; once a configuration is loaded or
// edited, where the next run's files will go.
char g_runOutputDir[MAX_PATHNAME_LEN] = {};
int g_runOutputSaving = -1;

void show(Shown& field, const char* text) {
    if (std::strcmp(field.text, text) == 0)
        return;
    std::snprintf(field.text, sizeof field.text, "%s", text);
    SetCtrlVal(Panels.mainPanel, field.control, field.text);
}

const char* stateText() {
    switch (g_phase) {
    case RunPhase::Connecting:
        return "Connecting";
    case RunPhase::Running:
        return RunStatus.pauseFlag ? "Paused" : "Running";
    default:
        return "Idle";
    }
}

int sensorsConnected() {
    int connected = 0;
    for (int n = 1; n <= SENSOR_COUNT; ++n)
        if (Slots[static_cast<std::size_t>(n)].enabled)
            ++connected;
    return connected;
}

bool outputOptionsChangedSinceRun() {
    const OutputOptions& options = WorkingConfiguration().output;
    return options.saveData != g_runOutputSaving || std::strcmp(options.directory, g_runOutputDir) != 0;
}

void rememberOutputOptions() {
    const OutputOptions& options = WorkingConfiguration().output;
    std::snprintf(g_runOutputDir, sizeof g_runOutputDir, "%s", options.directory);
    g_runOutputSaving = options.saveData;
}

// The folder of the run's first output file; before a run, and after the output options changed
// (a configuration loaded or the output pop-up closed with other values), the configured
// directory. Always a whole path: a relative directory counts from the program directory.
void outputFolder(char* out, std::size_t size) {
    const int saving = WorkingConfiguration().output.saveData;
    const bool runSet = g_phase != RunPhase::Idle || (g_everRan && !outputOptionsChangedSinceRun());
    if (runSet ? !RecordOptions.savingEnabled : !saving) {
        std::snprintf(out, size, "%s", SAVING_DISABLED_TEXT);
        return;
    }
    char dir[MAX_PATHNAME_LEN] = {};
    for (int n = 1; runSet && n <= SENSOR_COUNT && !dir[0]; ++n) {
        const char* name = OutputFileName(n);
        if (!name[0] || std::strcmp(name, SAVING_DISABLED_TEXT) == 0)
            continue;
        std::snprintf(dir, sizeof dir, "%s", name);
        char* cut = std::strrchr(dir, PATH_SEPARATOR);
        if (cut)
            *cut = '\0';
    }
    if (!dir[0])
        ConfiguredOutputDirectory(dir, sizeof dir);
    std::snprintf(out, size, "Output folder: %s", dir);
}

// "k of n sensors connected" while a run's loop goes on, empty otherwise.
void showSensorsConnected() {
    char text[64] = "";
    if (g_phase == RunPhase::Running && g_sensorsInRun > 0)
        std::snprintf(text, sizeof text, "%d of %d sensors connected", sensorsConnected(), g_sensorsInRun);
    show(g_shownSensors, text);
}

// While a run is being set up its clock has not started, and the last run's time would be stale.
bool showsElapsedTime() {
    return g_phase != RunPhase::Connecting;
}
} // namespace

void SetRunPhase(RunPhase phase) {
    if (phase == RunPhase::Connecting && g_phase != RunPhase::Connecting) {
        if (g_startReachedItsLoop)
            g_lastRunRows = RowsWrittenInRun();
        g_startReachedItsLoop = false;
    }
    if (phase == RunPhase::Running && g_phase != RunPhase::Running) {
        g_runStarted = Timer();
        g_runEnded = -1;
        g_everRan = true;
        g_startReachedItsLoop = true;
        // Sensors being tried again count among the run's sensors.
        g_sensorsInRun = sensorsConnected() + SensorsAwayCount();
        rememberOutputOptions();
    }
    if (phase == RunPhase::Idle && g_phase == RunPhase::Running)
        g_runEnded = Timer();
    g_phase = phase;
    RefreshStatusLine();
}

void RefreshStatusLine() {
    if (Panels.mainPanel <= 0)
        return;
    char text[TEXT_LEN];
    show(g_shown[0], stateText());

    double elapsed = 0;
    if (g_phase == RunPhase::Running)
        elapsed = Timer() - g_runStarted;
    else if (g_runEnded >= 0)
        elapsed = g_runEnded - g_runStarted;
    const long seconds = static_cast<long>(elapsed);
    std::snprintf(text, sizeof text, "Elapsed %ld:%02ld:%02ld", seconds / 3600, seconds / 60 % 60,
                  seconds % 60);
    if (!showsElapsedTime())
        text[0] = '\0';
    show(g_shown[1], text);
    showSensorsConnected();

    // Like the time: this run's rows while it goes on and after, none while it is set up, and
    // the last run's after a start that did not begin.
    const long long rows = g_startReachedItsLoop ? RowsWrittenInRun() : g_lastRunRows;
    std::snprintf(text, sizeof text, "Rows written %lld", rows);
    if (!showsElapsedTime())
        text[0] = '\0';
    show(g_shown[2], text);

    const long long waiting = PendingRowsOfAllSensors();
    if (waiting > 0)
        std::snprintf(text, sizeof text, "Rows waiting %lld", waiting);
    else
        text[0] = '\0';
    show(g_shown[3], text);

    outputFolder(text, sizeof text);
    show(g_shown[4], text);

    // The alarms' counts beside them follow at this pace too: the data rate would cost more.
    ShowAlarmCounts();
    AlarmStatusText(text, sizeof text);
    // The field takes room in the status line only while an alarm is lit, so the output folder
    // keeps its room the rest of the time.
    if ((text[0] != '\0') != (g_shown[5].text[0] != '\0'))
        SetCtrlAttribute(Panels.mainPanel, MAINP_STATUS_ALARM, ATTR_VISIBLE, text[0] != '\0' ? 1 : 0);
    show(g_shown[5], text);

    RefreshFeedStatus();
}

int CBF_TimerStatusLine(int, int, int event, void*, int, int) {
    if (event == EVENT_TIMER_TICK)
        RefreshStatusLine();
    return 0;
}

void ResetStatusLine() {
    g_phase = RunPhase::Idle;
    g_runStarted = 0;
    g_runEnded = -1;
    g_everRan = false;
    g_lastRunRows = 0;
    g_startReachedItsLoop = false;
    g_sensorsInRun = 0;
    g_runOutputDir[0] = '\0';
    g_runOutputSaving = -1;
    for (Shown& field : g_shown)
        field.text[0] = '\0';
    g_shownSensors.text[0] = '\0';
}
