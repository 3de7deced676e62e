// Start-up, layout, the main window's callback and shutdown, on the real panels.
#include "app/startup.h"
#include "link/slots.h"
#include "monitor/runstate.h"
#include "runtime/kits/combobox.h"
#include "runtime/ui/scripted_popups.h"
#include "runtime/ui/uitest.h"
#include "runtime/ui/userint.h"
#include "tests/support/station_fixture.h"
#include "ui/ids.h"
#include "ui/panelset.h"
#include "ui/station_paths.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

using testsupport::StationTest;

namespace {
// Background colour that the layout test expects on the names of sensors 5 to 8 and must not find
// on those of sensors 1 to 4.
constexpr int LIGHT_YELLOW = MakeColor(255, 255, 128);

// The start value -12345 is one that no check here expects, so a read that leaves v untouched also
// fails the caller's comparison. EXPECT is used because gtest's ASSERT macros cannot stand in a
// function that returns a value.
int attr(int panel, int attribute) {
    int v = -12345;
    EXPECT_EQ(GetPanelAttribute(panel, attribute, &v), 0);
    return v;
}
// Same approach as attr(), for one control on a panel.
int ctrlAttr(int panel, int control, int attribute) {
    int v = -12345;
    EXPECT_EQ(GetCtrlAttribute(panel, control, attribute, &v), 0);
    return v;
}
} // namespace

TEST_F(StationTest, StartsWithoutStartupFileAndNamesItAnyway) {
    start();
    EXPECT_EQ(std::string(ConfigFilePath), dir_.file("StartupFile.cfg"));
    EXPECT_EQ(std::string(PanelSettingsPath), dir_.file("PanelSettings.cfg"));
    EXPECT_EQ(std::string(ProjectDir), dir_.str());
    char title[100];
    ASSERT_EQ(GetPanelAttribute(Panels.mainPanel, ATTR_TITLE, title, sizeof title), 0);
    EXPECT_STREQ(title, "VORLANIX-Monitoring V5.0");
    // Right after the start only the first view is open, with sensor 1's panel on it; the other
    // two views and the sensor configuration stay hidden.
    EXPECT_TRUE(UiTest_IsShown(Panels.mainPanel));
    EXPECT_TRUE(UiTest_IsShown(Panels.pagePanels[0]));
    EXPECT_FALSE(UiTest_IsShown(Panels.pagePanels[1]));
    EXPECT_FALSE(UiTest_IsShown(Panels.pagePanels[2]));
    EXPECT_TRUE(UiTest_IsShown(Panels.sensorPanels[0]));
    EXPECT_FALSE(UiTest_IsShown(Panels.sensorConfigPanel));
    // Link slot 0 defaults and nothing connected.
    EXPECT_EQ(Slots[0].comPort, 1);
    EXPECT_EQ(Slots[0].baudIndex, 4);
    for (const auto& slot : Slots)
        EXPECT_EQ(slot.tcpConnected, 0);
}

// A save killed half-way leaves its temporary file; the next start removes the old ones of the
// saves' own pattern and nothing else.
TEST_F(StationTest, StartRemovesStaleTemporaryFilesOfKilledSaves) {
    namespace fs = std::filesystem;
    // One file laid down before the start: old means its time is set back, removed is what the
    // start must do with it.
    struct Planted {
        const char* name;
        bool old;
        bool removed;
    };
    // Each kept row differs from a removable name in one respect: a fresh time, no tag at all,
    // upper-case hex digits, seven digits before the dash instead of at most six, a letter after
    // the dash, another base name, or an ending after .tmp. A change to the pattern should keep
    // every one of these rows true.
    const Planted planted[] = {
        {"StartupFile.cfg.a3f09c-17.tmp", true, true},
        {"PanelSettings.cfg.1-4294967295.tmp", true, true},
        {"StartupFile.cfg.a3f09c-18.tmp", false, false}, // a save of another station in progress
        {"StartupFile.cfg.tmp", true, false},
#ifndef _WIN32
        // On Windows this is the first name again: its file system ignores case.
        {"StartupFile.cfg.A3F09C-17.tmp", true, false},
#endif
        {"StartupFile.cfg.1234567-1.tmp", true, false},
        {"StartupFile.cfg.12-x.tmp", true, false},
        {"Other.cfg.a3f09c-17.tmp", true, false},
        {"StartupFile.cfg.a3f09c-17.tmp.keep", true, false},
    };
    for (const Planted& p : planted) {
        testsupport::WriteFileBytes(dir_.file(p.name), "[Sensor 1]\r\n");
        // The time is set after the bytes are written, because writing would make the file new
        // again.
        if (p.old)
            fs::last_write_time(dir_.file(p.name),
                                fs::file_time_type::clock::now() - std::chrono::minutes(5));
    }
    // The name fits the pattern, so only its being a folder can save it.
    fs::create_directory(dir_.file("PanelSettings.cfg.b-2.tmp"));
#ifndef _WIN32
    // The C library of Windows sets no folder's time, so there the folder is a new one.
    fs::last_write_time(dir_.file("PanelSettings.cfg.b-2.tmp"),
                        fs::file_time_type::clock::now() - std::chrono::minutes(5));
#endif
    // The clean-up happens during the start, so everything has to be planted before this call.
    start();
    for (const Planted& p : planted)
        EXPECT_EQ(fs::exists(dir_.file(p.name)), !p.removed) << p.name;
    EXPECT_TRUE(fs::is_directory(dir_.file("PanelSettings.cfg.b-2.tmp"))) << "only plain files are removed";
}

TEST_F(StationTest, LaysOutPanelsAtTheirPlacesAndColours) {
    start();
    struct Place {
        int top, left;
    };
    // Four places serve eight sensors, since sensors 5 to 8 take the same places on the second
    // view. For i = 6, i % 4 is 2, which gives top 264, left 2 on pagePanels[1].
    const Place sensor[4] = {{2, 2}, {2, 396}, {264, 2}, {264, 396}};
    // All eight compact panels share the third view, so each has its own place, with rows 131
    // apart.
    const Place compact[8] = {{2, 2},   {2, 396},   {133, 2}, {133, 396},
                              {264, 2}, {264, 396}, {395, 2}, {395, 396}};
    for (int page : Panels.pagePanels) {
        EXPECT_EQ(attr(page, ATTR_TOP), 22);
        EXPECT_EQ(attr(page, ATTR_LEFT), 0);
    }
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE("sensor " + std::to_string(i + 1));
        EXPECT_EQ(attr(Panels.sensorPanels[i], ATTR_TOP), sensor[i % 4].top);
        EXPECT_EQ(attr(Panels.sensorPanels[i], ATTR_LEFT), sensor[i % 4].left);
        EXPECT_EQ(attr(Panels.sensorPanels[i], ATTR_PANEL_PARENT), Panels.pagePanels[i < 4 ? 0 : 1]);
        EXPECT_EQ(attr(Panels.compactSensorPanels[i], ATTR_TOP), compact[i].top);
        EXPECT_EQ(attr(Panels.compactSensorPanels[i], ATTR_LEFT), compact[i].left);
        EXPECT_EQ(attr(Panels.compactSensorPanels[i], ATTR_PANEL_PARENT), Panels.pagePanels[2]);
        int row = Panels.sensorConfigRows[i];
        // Two rows stand side by side, and the integer division picks the line: i = 5 gives 2 +
        // 136 * 2 = 274, with left 396 because 5 is odd.
        EXPECT_EQ(attr(row, ATTR_TOP), 2 + 136 * (i / 2));
        EXPECT_EQ(attr(row, ATTR_LEFT), i % 2 == 0 ? 2 : 396);
        char label[100];
        GetCtrlVal(row, SENSROWP_LABEL, label);
        EXPECT_EQ(std::string(label), "Sensor " + std::to_string(i + 1));
        bool yellow = i >= 4;
        // Comparing the two truth values checks both directions: sensors 5 to 8 must be yellow and
        // sensors 1 to 4 must not.
        EXPECT_EQ(ctrlAttr(row, SENSROWP_LABEL, ATTR_TEXT_BGCOLOR) == LIGHT_YELLOW, yellow);
        EXPECT_EQ(ctrlAttr(Panels.sensorPanels[i], PAGEPC4_NAME, ATTR_TEXT_BGCOLOR) == LIGHT_YELLOW, yellow);
        EXPECT_EQ(ctrlAttr(Panels.compactSensorPanels[i], PAGEPC8_NAME, ATTR_TEXT_BGCOLOR) == LIGHT_YELLOW,
                  yellow);
        // Three chart pages, each its own panel with a chart of 2, 3 and 3 traces.
        const int traces[3] = {2, 3, 3};
        for (int p = 0; p < 3; ++p)
            EXPECT_EQ(ctrlAttr(Panels.chartPages[i][p], CHART_GRAPH, ATTR_NUM_TRACES), traces[p]);
    }
    int grey = 0;
    ASSERT_EQ(Combo_GetComboAttribute(Panels.connectionPanel, COMCONFP_HOST, COMBO_ATTR_TEXT_BGCOLOR, &grey),
              0);
    EXPECT_EQ(grey, MakeColor(224, 224, 224));
    EXPECT_EQ(attr(Panels.mainPanel, ATTR_WIDTH), 790);
    EXPECT_EQ(attr(Panels.mainPanel, ATTR_HEIGHT), 548);
}

TEST_F(StationTest, RightDoubleClickRestoresAndCentresTheMainWindow) {
    start();
    // Height comes before width here, and top before left in the next call. Both differ from the
    // default, so the checks below cannot pass unless the double-click acts.
    SetPanelSize(Panels.mainPanel, 300, 400);
    SetPanelPos(Panels.mainPanel, 5, 7);
    UiTest_Mouse(Panels.mainPanel, 0, EVENT_RIGHT_DOUBLE_CLICK);
    EXPECT_EQ(attr(Panels.mainPanel, ATTR_WIDTH), 790);
    EXPECT_EQ(attr(Panels.mainPanel, ATTR_HEIGHT), 548);
    EXPECT_NE(attr(Panels.mainPanel, ATTR_TOP), 5);
    EXPECT_NE(attr(Panels.mainPanel, ATTR_LEFT), 7);
}

TEST_F(StationTest, MaximisedStateReadsAsTwo) {
    start();
    SetPanelAttribute(Panels.mainPanel, ATTR_WINDOW_ZOOM, VAL_MAXIMIZE);
    EXPECT_EQ(attr(Panels.mainPanel, ATTR_WINDOW_ZOOM), 2);
    SetPanelAttribute(Panels.mainPanel, ATTR_WINDOW_ZOOM, VAL_NO_ZOOM);
    EXPECT_EQ(attr(Panels.mainPanel, ATTR_WINDOW_ZOOM), 0);
}

TEST_F(StationTest, ResizingTheMainWindowSwitchesTraceLegendsOnAgain) {
    start();
    // Third chart page of sensor 7, which belongs to the second view. That view is hidden after
    // the start, so the resize has to reach charts nobody sees.
    int page = Panels.chartPages[6][2];
    SetTraceAttribute(page, CHART_GRAPH, 3, ATTR_TRACE_LG_VISIBLE, 0);
    SetPanelSize(Panels.mainPanel, 600, 800);
    ProcessSystemEvents();
    int on = 0;
    GetTraceAttribute(page, CHART_GRAPH, 3, ATTR_TRACE_LG_VISIBLE, &on);
    EXPECT_EQ(on, 1);
}

TEST_F(StationTest, CloseBoxEndsTheEventLoopAndClearsTheRunFlag) {
    start();
    // A run's loop goes on: the close box asks first, and Yes ends the run and the station.
    rt::ScriptedPopups popups;
    // The answer must be ready before the loop starts, because the question comes up while
    // RunUserInterface() is still running.
    popups.answerConfirm(true);
    RunStatus.runFlag = 1;
    // Scheduled beforehand, since RunUserInterface() returns only once the station is closed.
    UiTest_Schedule(
        20, [](void*) { UiTest_ClosePanel(Panels.mainPanel); }, nullptr);
    RunUserInterface();
    EXPECT_EQ(popups.shown().size(), 1u);
    EXPECT_EQ(RunStatus.runFlag, 0);
    EXPECT_TRUE(UiTest_IsShown(Panels.mainPanel)) << "the run-time never hides a panel by itself";
}

namespace {
// A long-running callback that keeps the user interface alive, as a recording does.
struct NestedRun {
    bool finished = false;
    bool outerReturnedFirst = false;
};
// Kept outside the test because the scheduled lambdas capture nothing and so cannot reach its
// locals.
NestedRun g_nested;
} // namespace

TEST_F(StationTest, CloseDuringNestedWorkLetsTheWorkFinishFirst) {
    start();
    g_nested = {};
    rt::ScriptedPopups popups;
    popups.answerConfirm(true); // yes, stop the recording and close
    UiTest_Schedule(
        10,
        [](void*) {
            RunStatus.runFlag = 1;
            // This close can fire only while the loop below processes events, so it arrives in the
            // middle of the outer callback.
            UiTest_Schedule(
                30, [](void*) { UiTest_ClosePanel(Panels.mainPanel); }, nullptr);
            double start = Timer();
            // The ten-second limit keeps a lost close from hanging the test. A time-out still sets
            // finished, but leaves runFlag at 1, and the last check of the test catches that.
            while (RunStatus.runFlag && Timer() - start < 10)
                ProcessSystemEvents();
            // The nested loop ended because the close cleared the flag; it may still clean up.
            g_nested.finished = true;
        },
        nullptr);
    RunUserInterface();
    EXPECT_TRUE(g_nested.finished);
    EXPECT_EQ(RunStatus.runFlag, 0);
}

TEST_F(StationTest, StationMainRunsAndEndsWithZeroWhenClosed) {
    // There is no start() here, as StationMain() builds the panels itself. The lambda reads
    // Panels.mainPanel when it runs, not when it is scheduled, so it gets the handle made in
    // between.
    UiTest_Schedule(
        50, [](void*) { UiTest_ClosePanel(Panels.mainPanel); }, nullptr);
    // A writable array, because argv takes char* and a string literal is const; the null after it
    // ends the list as main() guarantees.
    char arg0[] = "station";
    char* argv[] = {arg0, nullptr};
    EXPECT_EQ(StationMain(1, argv), 0);
    EXPECT_EQ(Panels.mainPanel, 0) << "shutdown discards the panels";
}
