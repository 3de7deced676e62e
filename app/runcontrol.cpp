#include "app/runcontrol.h"

#include "app/feed_events.h"
#include "app/mainpanel.h"
#include "app/statusline.h"
#include "link/frame.h"
#include "link/slots.h"
#include "monitor/acquisition.h"
#include "monitor/alarm.h"
#include "monitor/evaluation.h"
#include "monitor/reconnect.h"
#include "monitor/runstate.h"
#include "recording/recording.h"
#include "runtime/core/eventloop.h"
#include "runtime/ui/userint.h"
#include "ui/ids.h"
#include "ui/panelset.h"

#include <array>
#include <cstdio>
#include <iterator>

namespace {
// The menus a run dims, in the order their states are saved.
constexpr std::array<int, 4> kRunDimmedMenus = {MENUBAR_FILE, MENUBAR_CONFIGURE, MENUBAR_PASSWORD,
                                                MENUBAR_PRINT};
// Their dimmed states when Start was chosen; written back when the run ends.
std::array<int, 4> g_savedMenuDimmed{};

void dim(int menuOrItem, bool dimmed) {
    SetMenuBarAttribute(Panels.menuBar, menuOrItem, ATTR_DIMMED, dimmed ? 1 : 0);
}

// The Run data recording menu's three states.
void showRunMenuIdle() {
    dim(MENUBAR_RUN_START, false);
    dim(MENUBAR_RUN_PAUSE, true);
    dim(MENUBAR_RUN_CONTINUE, true);
    dim(MENUBAR_RUN_STOP, true);
}
void showRunMenuRunning() {
    dim(MENUBAR_RUN_START, true);
    dim(MENUBAR_RUN_PAUSE, false);
    dim(MENUBAR_RUN_CONTINUE, true);
    dim(MENUBAR_RUN_STOP, false);
}

void showRunMenuPaused() {
    dim(MENUBAR_RUN_START, true);
    dim(MENUBAR_RUN_PAUSE, true);
    dim(MENUBAR_RUN_CONTINUE, false);
    dim(MENUBAR_RUN_STOP, false);
}

// Pause, Continue and Stop may come while the run is being set up, and Stop has then no lasting
// effect: the loop sets the run flag again, but the pause flag stays cleared. So when the loop
// begins, the Run menu and the Print data menu are put into the state the run is really in,
// whatever those commands left them showing.
void showRunMenuForRunState() {
    if (RunStatus.pauseFlag == 1)
        showRunMenuPaused();
    else
        showRunMenuRunning();
    dim(MENUBAR_PRINT, RunStatus.pauseFlag != 1);
}

void dimMenusForRun() {
    for (std::size_t i = 0; i < kRunDimmedMenus.size(); ++i) {
        GetMenuBarAttribute(Panels.menuBar, kRunDimmedMenus[i], ATTR_DIMMED, &g_savedMenuDimmed[i]);
        dim(kRunDimmedMenus[i], true);
    }
}
void restoreMenusAfterRun() {
    for (std::size_t i = 0; i < kRunDimmedMenus.size(); ++i)
        dim(kRunDimmedMenus[i], g_savedMenuDimmed[i] != 0);
}

bool triggeredRun() {
    return Run.recordMode == RECORD_MODE_TRIGGERED;
}

// Pause and Continue both send the header-only pause order; the 0 or 1 goes into the builder's
// word count, which a frame without data does not use. While the sensors are being connected or
// told to send, a broadcast would land in the middle of an exchange and fail a healthy sensor, so
// then only the flag changes (the triggered loop tells the sensors to hold once they send).
void broadcastPauseOrder(std::uint16_t continuing) {
    if (!triggeredRun() || !RunStatus.sensorsSending)
        return;
    BroadcastFrame(BuildSensorFrame(ORDER_PAUSE, continuing, 0, 0));
}

// A start that ends before its loop: the status line says Idle while its message is open, as the
// run is not going on.
void startDeclined(const char* title, const char* message) {
    SetRunPhase(RunPhase::Idle);
    MessagePopup(title, message);
}

// Which file and why, below the line an operator knows.
void showCreateFailure() {
    static char message[MAX_PATHNAME_LEN + 400];
    std::snprintf(message, sizeof message, "Can not create Output File.\n%s", OutputFileFailureText());
    startDeclined("ATTENTION!", message);
}

// The run really begins: files set up, sensors connected. Only now the last run's counters and
// charts go, so a declined or failed start keeps them to be looked at and printed.
void beginRun() {
    ClearRunDisplays();
    showRunMenuForRunState();
    SetRunPhase(RunPhase::Running);
}

// A sensor gone on without at Start that is being tried again is one of the run's sensors: it has
// its output file, and the plant hears of it with the run's start.
bool withAwaySensors(bool (*step)()) {
    IncludeAwaySensors(true);
    const bool done = step();
    IncludeAwaySensors(false);
    return done;
}
bool publishRunStarted() {
    PublishRunStarted();
    return true;
}

void showView(int shown, int hiddenFirst, int hiddenSecond) {
    DisplayPanel(Panels.pagePanels[static_cast<std::size_t>(shown)]);
    HidePanel(Panels.pagePanels[static_cast<std::size_t>(hiddenFirst)]);
    HidePanel(Panels.pagePanels[static_cast<std::size_t>(hiddenSecond)]);
}
} // namespace

void StartRecording() {
    SetRunPhase(RunPhase::Connecting);
    showRunMenuRunning();
    dimMenusForRun();
    RunStatus.pauseFlag = 0;
    RunStatus.sensorsSending = 0;
    TakeRunSettings();
    PrepareDisplays();
    BeginReconnects();
    if (AskProductParameters()) {
        const bool connected = ConnectSensors();
        if (QuitRequested()) {
            // The main window was closed while the sensors were being connected: the run ends
            // here, nothing more is asked, created or started.
        } else if (!connected) {
            startDeclined("INFO!", "Recording aborted.");
        } else if (!withAwaySensors(BuildOutputFileNames)) {
            SetRunPhase(RunPhase::Idle);
            if (!LastFileNameFailureReported())
                startDeclined("ATTENTION!", "No file name or an existing file name was selected. \n"
                                            "Recording will not be done.");
        } else if (!withAwaySensors(CreateOutputFiles)) {
            showCreateFailure();
        } else if (triggeredRun()) {
            beginRun();
            withAwaySensors(publishRunStarted);
            RunTriggeredLoop();
            PublishRunStopped();
        } else {
            beginRun();
            withAwaySensors(publishRunStarted);
            RunCyclicLoop();
            PublishRunStopped();
        }
    }
    EndReconnects();
    CloseAllLinks(1);
    showRunMenuIdle();
    restoreMenusAfterRun();
    SetRunPhase(RunPhase::Idle);
    ReportUnwrittenRows();
}

void PauseRecording() {
    dim(MENUBAR_RUN_PAUSE, true);
    dim(MENUBAR_RUN_CONTINUE, false);
    dim(MENUBAR_RUN_STOP, false);
    dim(MENUBAR_PRINT, false);
    broadcastPauseOrder(0);
    RunStatus.pauseFlag = 1;
    PublishRunPaused();
    RefreshStatusLine();
}

void ContinueRecording() {
    dim(MENUBAR_RUN_PAUSE, false);
    dim(MENUBAR_RUN_CONTINUE, true);
    dim(MENUBAR_RUN_STOP, false);
    dim(MENUBAR_PRINT, true);
    broadcastPauseOrder(1);
    RunStatus.pauseFlag = 0;
    BreakChartLines();
    PublishRunContinued();
    RefreshStatusLine();
}

void StopRecording() {
    RunStatus.pauseFlag = 0;
    RunStatus.runFlag = 0;
}

void TeachSetValues(int sensor) {
    if (sensor < 1 || sensor > SENSOR_COUNT)
        return;
    if (ConfiguredSetValuesFixed(sensor))
        return;
    if (!ConfirmPopup("ATTENTION!",
                      "Do you want to teach the present \nX Y Int respectively s i M values as setvalues?"))
        return;
    const int panel = Panels.sensorPanels[static_cast<std::size_t>(sensor - 1)];
    short x = 0, y = 0, intensity = 0;
    GetCtrlVal(panel, PAGEPC4_ACT_X, &x);
    GetCtrlVal(panel, PAGEPC4_ACT_Y, &y);
    GetCtrlVal(panel, PAGEPC4_ACT_INT, &intensity);
    SetCtrlVal(panel, PAGEPC4_SET_X, static_cast<int>(x));
    SetCtrlVal(panel, PAGEPC4_SET_Y, static_cast<int>(y));
    SetCtrlVal(panel, PAGEPC4_SET_INT, static_cast<int>(intensity));
    TakeSetValues(sensor);
}

int CBF_PAGEP(int, int event, void*, int, int) {
    if (event == EVENT_RIGHT_DOUBLE_CLICK)
        RestoreMainWindow();
    return 0;
}
int CBF_PAGEPC4(int, int event, void*, int, int) {
    if (event == EVENT_RIGHT_DOUBLE_CLICK)
        RestoreMainWindow();
    return 0;
}
int CBF_PAGEPC8(int, int event, void*, int, int) {
    if (event == EVENT_RIGHT_DOUBLE_CLICK)
        RestoreMainWindow();
    return 0;
}

int CBF_TimerSlowDown(int, int, int event, void*, int, int) {
    if (event == EVENT_TIMER_TICK)
        RunStatus.cycleWait = 0;
    return 0;
}

int CBF_DispStatus(int, int, int event, void*, int, int) {
    if (event == EVENT_RIGHT_CLICK)
        MessagePopup("INFO!", " Displays serial interface status messages.");
    return 0;
}

int CBF_DispSetValues(int panel, int, int event, void*, int, int) {
    if (event == EVENT_RIGHT_CLICK)
        TeachSetValues(SensorOfSensorPanel(panel));
    if (event == EVENT_COMMIT) // typed by the user: the next measurement compares with it
        TakeSetValues(SensorOfSensorPanel(panel));
    return 0;
}

int CBF_ButtonResetGraph(int panel, int, int event, void*, int, int) {
    if (event == EVENT_LEFT_CLICK)
        ClearSensorCharts(SensorOfChartPage(panel));
    return 0;
}

void CBF_MenuBarRunDataRec(int, int menuItem, void*, int) {
    switch (menuItem) {
    case MENUBAR_RUN_START:
        StartRecording();
        break;
    case MENUBAR_RUN_PAUSE:
        PauseRecording();
        break;
    case MENUBAR_RUN_CONTINUE:
        ContinueRecording();
        break;
    case MENUBAR_RUN_STOP:
        StopRecording();
        break;
    default:
        break;
    }
}

void CBF_MenuBarViewData(int, int menuItem, void*, int) {
    switch (menuItem) {
    case MENUBAR_VIEW_SENSORS1TO4:
        showView(0, 1, 2);
        break;
    case MENUBAR_VIEW_SENSORS5TO8:
        showView(1, 0, 2);
        break;
    case MENUBAR_VIEW_ALL:
        showView(2, 1, 0);
        break;
    default:
        break;
    }
}

void RegisterRunControlCallbacks() {
    static const CallbackBinding bindings[] = {
        {"CBF_PAGEP", CBF_PAGEP, nullptr, nullptr},
        {"CBF_PAGEPC4", CBF_PAGEPC4, nullptr, nullptr},
        {"CBF_PAGEPC8", CBF_PAGEPC8, nullptr, nullptr},
        {"CBF_TimerSlowDown", nullptr, CBF_TimerSlowDown, nullptr},
        {"CBF_DispStatus", nullptr, CBF_DispStatus, nullptr},
        {"CBF_DispSetValues", nullptr, CBF_DispSetValues, nullptr},
        {"CBF_ButtonResetGraph", nullptr, CBF_ButtonResetGraph, nullptr},
        {"CBF_IndicatorAlarm", nullptr, CBF_IndicatorAlarm, nullptr},
        {"CBF_MenuBarRunDataRec", nullptr, nullptr, CBF_MenuBarRunDataRec},
        {"CBF_MenuBarViewData", nullptr, nullptr, CBF_MenuBarViewData},
    };
    RegisterCallbacks(bindings, std::size(bindings));
}
