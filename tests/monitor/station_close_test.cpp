// Closing the main window during a run, as a user does with the close box: the question first,
// then the run ends, the sensors are stopped, the rows wait or are dropped as answered, and the
// station exits with zero.
#include "app/startup.h"
#include "link/frame.h"
#include "link/slots.h"
#include "monitor/evaluation.h"
#include "monitor/runstate.h"
#include "recording/recording.h"
#include "runtime/core/eventloop.h"
#include "runtime/ui/uitest.h"
#include "runtime/ui/userint.h"
#include "tests/monitor/recording_run.h"
#include "tests/support/pty_pair.h"
#include "ui/ids.h"
#include "ui/panelset.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace testsupport;

namespace {
// Carries the plan of a test into the scheduled callbacks and their findings back out. The
// callbacks capture nothing, so both go through the one global instance, which a test resets
// before it starts the station; otherwise the plan and counters of the test before would still be
// in it.
struct CloseScenario {
    ScriptSensor* sensor = nullptr;
    // Stays -1 when the close never happens, so a check such as "at least 3" fails instead of
    // passing on a default.
    double counterAtClose = -1;
    double closeAgainAt = 0; // a second close when the counter reaches this (the first answered No)
    double counterAtSecondClose = -1;
    bool closeDuringConnect = false;
    bool active = false; // while StationMain runs
};
CloseScenario g_close;

class StationClose : public RecordingRun {
  protected:
    // StationMain returns only once the station has ended, so everything the user does has to be
    // scheduled before it is called. The first callback sets up the close, then starts the run.
    int runStationMain() {
        UiTest_Schedule(
            50,
            [](void*) {
                if (g_close.closeDuringConnect) {
                    // The 150 ms count from just before the run is started. With an identification
                    // delayed by 500 ms, the close falls while the station still waits for the
                    // answer.
                    UiTest_Schedule(
                        150, [](void*) { UiTest_ClosePanel(Panels.mainPanel); }, nullptr);
                    // A run that lost the close would go on without end: end it here so
                    // that the test fails on its time instead of hanging.
                    UiTest_Schedule(
                        6000,
                        [](void*) {
                            // This timer may still be waiting when the station has ended, so it
                            // acts only while StationMain is active and a run is on. At 6 s it
                            // comes after the 5 s the test allows, so a run ended here still
                            // fails.
                            if (g_close.active && RunStatus.runFlag)
                                UiTest_ChooseMenuItem(Panels.menuBar, MENUBAR_RUN_STOP);
                        },
                        nullptr);
                } else {
                    When([] { return measurementCounter[0] >= 3; },
                         [] {
                             // Read before the close, which may end the run before it returns.
                             g_close.counterAtClose = measurementCounter[0];
                             UiTest_ClosePanel(Panels.mainPanel);
                             // Zero means one close only. Otherwise the second watch is set after
                             // the first close has returned: with 8, the first close comes at a
                             // count of 3 or more and the second at 8 or more.
                             if (g_close.closeAgainAt > 0)
                                 When([] { return measurementCounter[0] >= g_close.closeAgainAt; },
                                      [] {
                                          g_close.counterAtSecondClose = measurementCounter[0];
                                          UiTest_ClosePanel(Panels.mainPanel);
                                      });
                         });
                }
                // Chosen last, so that the closes are already arranged however long the start of
                // the run keeps this callback.
                UiTest_ChooseMenuItem(Panels.menuBar, MENUBAR_RUN_START);
            },
            nullptr);
        char arg0[] = "station";
        char* argv[] = {arg0, nullptr};
        g_close.active = true;
        int code = StationMain(1, argv);
        g_close.active = false;
        return code;
    }
    // Writes the startup file for one sensor, so it has to come before StationMain. The sensor's
    // name "Closing" is what the tests look for in the output file "_Closing.dat".
    void configure(ScriptSensor& s, int mode) {
        StationConfig c;
        c.sensors = {tcpSensor(1, s.port(), "Closing")};
        c.outputDirectory = outputDir();
        c.recordMode = mode;
        fs::create_directories(c.outputDirectory);
        WriteFileBytes(dir_.file("StartupFile.cfg"), ConfigFileText(c));
    }
};
} // namespace

TEST_F(StationClose, ClosingDuringARunEndsItStopsTheSensorsAndExitsWithZero) {
    for (int mode : {1, 2}) {
        SCOPED_TRACE(mode);
        ScriptSensor::Options o;
        o.rateHz = 50;
        ScriptSensor& s = tcpScript(o);
        // Output and panel settings of the first pass are removed, so the second mode cannot pass
        // on files left by the first.
        fs::remove_all(outputDir());
        configure(s, mode);
        fs::remove(dir_.file("PanelSettings.cfg"));
        g_close = {};
        popups_.clear();
        popups_.answerConfirm(true);
        double start = Timer();
        EXPECT_EQ(runStationMain(), 0);
        ASSERT_EQ(popups_.shown().size(), 1u) << "asked first";
        EXPECT_EQ(popups_.shown()[0].text, "A recording is running. Stop it and close the station?");
        // With No as the default, a stray Enter does not end a recording.
        EXPECT_EQ(popups_.shown()[0].defaultButton, VAL_CONFIRM_NO_DEFAULT);
        EXPECT_LT(Timer() - start, 10.0);
        EXPECT_GE(g_close.counterAtClose, 3.0);
        EXPECT_TRUE(fs::exists(dir_.file("PanelSettings.cfg"))) << "the panel settings were written";
        settle(s, 1000);
        EXPECT_TRUE(s.peerClosed()) << "the link is closed";
        auto orders = s.orders();
        ASSERT_FALSE(orders.empty());
        // In mode 2 the sensor sends by itself and has to be switched off, which is the auto-send
        // order with argument 0. In mode 1 the last order is a plain request for data, with no
        // sending to switch off.
        if (mode == 2) {
            EXPECT_EQ(orders.back().order, ORDER_AUTO_SEND) << "the sensor is told to stop sending first";
            EXPECT_EQ(orders.back().argument, 0);
        } else {
            EXPECT_EQ(orders.back().order, ORDER_GET_DATA);
        }
        std::vector<std::string> rows = DataRows(outputDir() + "/_Closing.dat");
        EXPECT_GE(rows.size(), 3u);
    }
}

// Closing the station with rows waiting asks the same question before it ends; Discard drops them.
// The site sends waiting rows to the journal at once here: the question counts them, and Discard
// deletes the journal.
TEST_F(StationClose, ClosingWithRowsWaitingAsksBeforeTheyAreDropped) {
    ScriptSensor::Options o;
    o.rateHz = 50;
    ScriptSensor& s = tcpScript(o);
    configure(s, 2);
    std::string ini = ReadFileBytes(dir_.file("Station.ini"));
    ASSERT_NE(ini.find(";Memory per sensor = 64"), std::string::npos);
    ini.replace(ini.find(";Memory per sensor = 64"), 23, "Memory per sensor = 0");
    WriteFileBytes(dir_.file("Station.ini"), ini);
    g_close = {};
    static std::string journal;
    static long long inJournal = 0;
    UiTest_Schedule(
        50,
        [](void*) {
            When([] { return measurementCounter[0] >= 2; }, [] { blockFile(OutputFileName(1)); });
            When([] { return PendingRowCount(1) >= 3; },
                 [] {
                     journal = JournalPath(1);
                     inJournal = JournalRowCount(1);
                     UiTest_ClosePanel(Panels.mainPanel);
                 });
            UiTest_ChooseMenuItem(Panels.menuBar, MENUBAR_RUN_START);
        },
        nullptr);
    popups_.answerConfirm(true); // yes, stop the recording and close
    popups_.answerChoice(1);     // Retry: still unwritable, so asked again
    popups_.answerChoice(3);
    char arg0[] = "station";
    char* argv[] = {arg0, nullptr};
    EXPECT_EQ(StationMain(1, argv), 0);
    const std::string file = outputDir() + PATH_SEPARATOR + "_Closing.dat";
    unblockFile(file);
    int questions = 0;
    for (const auto& shown : popups_.shown())
        if (shown.kind == PopupKind::Choice) {
            ++questions;
            EXPECT_NE(shown.text.find(file + ": "), std::string::npos) << shown.text;
        }
    EXPECT_EQ(questions, 2);
    EXPECT_EQ(popups_.pending(), 0u);
    EXPECT_GE(DataRows(file).size(), 2u);
    EXPECT_GE(inJournal, 3);
    ASSERT_FALSE(journal.empty());
    EXPECT_FALSE(fs::exists(journal)) << "discarded";
}

// A stray click on the close box, answered No: the recording goes on and loses nothing.
TEST_F(StationClose, ClosingDuringARunAnsweredNoKeepsRecording) {
    ScriptSensor::Options o;
    o.rateHz = 50;
    ScriptSensor& s = tcpScript(o);
    configure(s, 1);
    g_close = {};
    g_close.closeAgainAt = 8;
    popups_.pressEnterOnConfirm(); // the default button is No
    popups_.answerConfirm(true);
    EXPECT_EQ(runStationMain(), 0);
    EXPECT_GE(g_close.counterAtSecondClose, 8.0) << "the run went on after the first close";
    // One question for each close.
    EXPECT_EQ(popups_.shown().size(), 2u);
    EXPECT_GE(DataRows(outputDir() + "/_Closing.dat").size(), 8u);
}

// Here the close comes before any measurement, so no question is expected and no answer is queued.
TEST_F(StationClose, ClosingWhileTheSensorsAreConnectedEndsTheRunBeforeItsLoop) {
    ScriptSensor::Options o;
    o.identDelayMs = 500;
    ScriptSensor& s = tcpScript(o);
    configure(s, 2);
    g_close = {};
    g_close.closeDuringConnect = true;
    double start = Timer();
    EXPECT_EQ(runStationMain(), 0);
    EXPECT_LT(Timer() - start, 5.0) << "the run did not go on without end";
    settle(s, 1000);
    const std::vector<std::uint8_t> expected = {ORDER_AUTO_SEND, ORDER_IDENTIFY, ORDER_AUTO_SEND};
    EXPECT_EQ(orderCodes(s), expected) << "identified, then only told to stop at the end";
    // A normal triggered run opens with the same three orders, but there the third has argument 1
    // and starts the sending. Only the argument 0 shows that this one is the stop.
    EXPECT_EQ(s.orders().back().argument, 0);
    EXPECT_EQ(s.measurementsSent(), 0);
    EXPECT_TRUE(fs::is_empty(outputDir())) << "no output file was set up";
    EXPECT_TRUE(popups_.shown().empty()) << "nothing asked or told after the close";
}
