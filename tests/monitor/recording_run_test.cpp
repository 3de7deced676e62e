// Cyclic recording runs end to end, driven through the menus as a user drives them, against the
// sensor simulator and against sensors played by the test, over TCP on 127.0.0.1 and over
// pseudo-terminals: what is polled, what is evaluated, what lands in the files, what the menus
// show, and how a start that does not begin or rows that wait at Stop are handled.
#include "app/startup.h"
#include "app/statusline.h"
#include "link/frame.h"
#include "link/slots.h"
#include "monitor/evaluation.h"
#include "monitor/runstate.h"
#include "recording/recording.h"
#include "runtime/core/eventloop.h"
#include "runtime/ui/internal.h"
#include "runtime/ui/stripchart.h"
#include "runtime/ui/uitest.h"
#include "runtime/ui/userint.h"
#include "tests/monitor/recording_run.h"
#include "tests/support/pty_pair.h"
#include "ui/ids.h"
#include "ui/panelset.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace testsupport;

// ---- cyclic runs ------------------------------------------------------------------------------

TEST_F(RecordingRun, ModeZeroPollsExactlyNTimesOverTcpAndSerialAndWritesNRows) {
    sim_ = std::make_unique<SimProcess>(
        std::vector<std::string>{"--sensor", "1:tcp=0,id=VX-TCP,x=100,y=-200,int=32767,noise=0", "--sensor",
                                 "2:pty,id=VX-PTY,x=-32768,y=32767,int=0,noise=0"});
    ASSERT_TRUE(sim_->waitReady());
    WriteSerialPortTable(dir_.str(), {{4, sim_->ptyPaths[2]}});
    StationConfig c;
    c.sensors = {fixedAt(tcpSensor(1, sim_->tcpPorts[1], "Line A"), 100, -200, 32767, 10),
                 fixedAt(serialSensor(2, 4, "Line B"), 0, 0, 0, 10)};
    c.recordMode = 0;
    c.recordInterval = 1;
    c.recordCycles = 2;
    c.saveFlags = columns({4, 5, 6, 7, 8});
    startWith(c);
    double start = Timer();
    runRecording();
    EXPECT_GT(Timer() - start, 1.5) << "two cycles of one second";

    std::string rest;
    ASSERT_EQ(sim_->stop(rest), 0);
    auto sent = FramesSent(rest);
    // Each sensor answered the stop of its own sending, the identification and exactly two polls.
    EXPECT_EQ(sent[1], 4);
    EXPECT_EQ(sent[2], 4);

    std::vector<std::string> rows1 = DataRows(fileOf(1)), rows2 = DataRows(fileOf(2));
    ASSERT_EQ(rows1.size(), 2u);
    ASSERT_EQ(rows2.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        std::string number = std::to_string(i + 2); // DATA8 is the measurement number + 1
        expectRow(rows1[static_cast<std::size_t>(i)], {"100", "-200", "32767", "0", number});
        // sqrt(32768^2 + 32767^2) = 46340.2: its low 16 bits read as -19196.
        expectRow(rows2[static_cast<std::size_t>(i)], {"-32768", "32767", "0", "-19196", number});
    }
    EXPECT_EQ(counterOf(1), 2.0);
    EXPECT_EQ(counterOf(2), 2.0);
    EXPECT_EQ(textOf(sensorPanel(1), PAGEPC4_STATUS), "VX-TCP");
    EXPECT_EQ(textOf(compactPanel(2), PAGEPC8_STATUS), "VX-PTY");
    EXPECT_FALSE(errorShown(1));
    EXPECT_EQ(Slots[1].tcpConnected, 0) << "the links are closed";
    EXPECT_TRUE(messages().empty());
}

TEST_F(RecordingRun, HeaderAndRowBytesAsTheExamplesGiveThem) {
    ScriptSensor& s = tcpScript(withWords({0, 0, 0, 512, -12, 300}));
    StationConfig c;
    c.sensors = {fixedAt(tcpSensor(1, s.port(), "Sensor 1"), 512, -12, 307, 10)};
    c.recordCycles = 2;
    c.parameterEnabled[0] = 1;
    c.parameters[0] = "ABC";
    c.parameterEnabled[5] = 1;
    c.parameters[5] = "Batch";
    c.saveFlags = columns({4, 7});
    startWith(c);
    popups_.answerPrompt("42");
    runRecording();
    const std::string bytes = ReadFileBytes(fileOf(1));
    const std::string header = "\tData Monitoring Results \r\n\r\nSensor:\tSensor 1\r\nParameter 1:\tABC\r\n"
                               "Parameter 6:\tBatch = 42\r\n\r\nDATE\tTIME\tX\tdC\t\r\n";
    ASSERT_EQ(bytes.substr(0, header.size()), header);
    std::vector<std::string> rows = DataRows(fileOf(1));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
    expectRow(rows[0], {"512", "7"});
    expectRow(rows[1], {"512", "7"});
}

TEST_F(RecordingRun, NoColumnSelectedAndSavingDisabled) {
    ScriptSensor& s = tcpScript();
    StationConfig c;
    c.sensors = {tcpSensor(1, s.port(), "Plain")};
    c.recordCycles = 2;
    startWith(c);
    runRecording();
    const std::string bytes = ReadFileBytes(fileOf(1));
    EXPECT_NE(bytes.find("\r\nDATE\tTIME\t\r\n"), std::string::npos);
    std::vector<std::string> rows = DataRows(fileOf(1));
    ASSERT_GE(rows.size(), 2u);
    expectRow(rows[0], {});
    expectRow(rows[1], {});

    // Saving off: the run goes on, nothing is written, the names say so.
    fs::remove(fileOf(1));
    SetCtrlVal(Panels.outputPanel, OUTPUTP_SAVE, 0);
    UiTest_ClosePanel(Panels.outputPanel);
    runRecording();
    EXPECT_STREQ(OutputFileName(1), "Data saving is disabled");
    EXPECT_TRUE(fs::is_empty(outputDir()));
    EXPECT_EQ(counterOf(1), 2.0);
    settle(s, 8);
    EXPECT_EQ(s.count(ORDER_GET_DATA), 4);
}

TEST_F(RecordingRun, StopWhileWaitingForTheTickStillReadsThatCycle) {
    ScriptSensor& s = tcpScript();
    StationConfig c;
    c.sensors = {tcpSensor(1, s.port(), "Waiting")};
    c.recordMode = 1;
    c.recordInterval = 5;
    c.saveFlags = columns({8});
    startWith(c);
    // The answer to the first poll is there at once; Stop comes while the loop waits for the tick.
    When([&] { return s.measurementsSent() == 1; }, [] { ChooseLater(MENUBAR_RUN_STOP, 200); });
    double start = Timer();
    runRecording();
    EXPECT_LT(Timer() - start, 3.0) << "Stop ends the wait at once";
    settle(s, 1000);
    EXPECT_EQ(s.count(ORDER_GET_DATA), 1);
    std::vector<std::string> rows = DataRows(fileOf(1));
    ASSERT_GE(rows.size(), 1u);
    expectRow(rows[0], {"1"});
    EXPECT_EQ(counterOf(1), 1.0);
}

TEST_F(RecordingRun, PauseInACyclicRunSendsNothingAndStopWhilePausedEndsIt) {
    ScriptSensor& s = tcpScript();
    StationConfig c;
    c.sensors = {tcpSensor(1, s.port(), "Cyclic")};
    c.recordMode = 1;
    c.recordInterval = 0;
    startWith(c);
    SetMenuBarAttribute(Panels.menuBar, MENUBAR_PRINT, ATTR_DIMMED, 1);
    static int pollsWhenStopped;
    static bool printEnabledWhilePaused;
    pollsWhenStopped = -1;
    printEnabledWhilePaused = false;
    When([] { return measurementCounter[0] >= 3; },
         [&] {
             ASSERT_EQ(UiTest_ChooseMenuItem(Panels.menuBar, MENUBAR_RUN_PAUSE), 0);
             When([] { return false; },
                  [&] {
                      printEnabledWhilePaused = !dimmed(MENUBAR_PRINT);
                      pollsWhenStopped = s.count(ORDER_GET_DATA);
                      UiTest_ChooseMenuItem(Panels.menuBar, MENUBAR_RUN_STOP);
                  },
                  0.5);
         });
    runRecording();
    EXPECT_TRUE(printEnabledWhilePaused);
    EXPECT_EQ(s.count(ORDER_GET_DATA), pollsWhenStopped) << "no cycle after Stop";
    EXPECT_EQ(s.count(ORDER_PAUSE), 0) << "a cyclic run tells the sensors nothing";
    EXPECT_EQ(s.orders().back().order, ORDER_GET_DATA) << "nor at its end";
    EXPECT_TRUE(dimmed(MENUBAR_PRINT)) << "back to its saved state although Pause had enabled it";
    EXPECT_EQ(RunStatus.pauseFlag, 0);
}

TEST_F(RecordingRun, IntervalZeroPollsAtTheShortestPeriodInsteadOfSpinning) {
    ScriptSensor& s = tcpScript();
    StationConfig c;
    c.sensors = {tcpSensor(1, s.port(), "Fast")};
    c.recordMode = 0;
    c.recordInterval = 0;
    c.recordCycles = 5;
    startWith(c);
    double start = Timer();
    runRecording();
    double elapsed = Timer() - start;
    EXPECT_GT(elapsed, 0.4) << "five cycles of 0.1 s";
    EXPECT_LT(elapsed, 4.0);
    settle(s, 7);
    EXPECT_EQ(s.count(ORDER_GET_DATA), 5);
    EXPECT_EQ(counterOf(1), 5.0) << "every poll had time to be answered";
}

TEST_F(RecordingRun, ADisconnectedSensorIsDroppedWhileTheOthersGoOn) {
    sim_ = std::make_unique<SimProcess>(
        std::vector<std::string>{"--sensor", "1:tcp=0", "--sensor", "2:tcp=0,close-after=5"});
    ASSERT_TRUE(sim_->waitReady());
    StationConfig c;
    c.sensors = {tcpSensor(1, sim_->tcpPorts[1], "Stays"), tcpSensor(2, sim_->tcpPorts[2], "Leaves")};
    c.recordMode = 1;
    startWith(c);
    // The status line counts the sensors still connected.
    static std::string bothThere, oneLeft;
    bothThere = oneLeft = "";
    When([] { return measurementCounter[0] >= 1; },
         [] {
             RefreshStatusLine(); // as the status timer does a few times a second
             bothThere = textOf(Panels.mainPanel, MAINP_STATUS_SENSORS);
         });
    When([] { return measurementCounter[0] >= 8; },
         [] {
             RefreshStatusLine();
             oneLeft = textOf(Panels.mainPanel, MAINP_STATUS_SENSORS);
             UiTest_ChooseMenuItem(Panels.menuBar, MENUBAR_RUN_STOP);
         });
    runRecording();
    EXPECT_EQ(bothThere, "2 of 2 sensors connected");
    EXPECT_EQ(oneLeft, "1 of 2 sensors connected");
    EXPECT_EQ(textOf(Panels.mainPanel, MAINP_STATUS_SENSORS), "") << "said only during a run";
    EXPECT_GE(counterOf(1), 8.0);
    // Stop, identification and three measurements, then the sensor closed its conversation; a
    // measurement that came together with the close is still read before the sensor is dropped.
    EXPECT_EQ(counterOf(2), 3.0);
    EXPECT_TRUE(errorShown(2)) << "a lost sensor is seen from a distance";
    EXPECT_FALSE(errorShown(1));
    EXPECT_EQ(textOf(sensorPanel(2), PAGEPC4_STATUS), "Sensor is Disconnected");
    EXPECT_EQ(textOf(compactPanel(2), PAGEPC8_STATUS), "Sensor is Disconnected");
    EXPECT_EQ(static_cast<double>(DataRows(fileOf(2)).size()), counterOf(2));
    EXPECT_EQ(static_cast<double>(DataRows(fileOf(1)).size()), counterOf(1));
    EXPECT_TRUE(messages().empty()) << "no message box for a lost sensor";
}

// While its output file cannot be written the sensor's status text says so; once rows reach the
// file again, the identification is back.
TEST_F(RecordingRun, TheIdentificationComesBackWhenTheFileCanBeWrittenAgain) {
    ScriptSensor::Options o;
    o.id = "VX-STATUS";
    ScriptSensor& s = tcpScript(o);
    StationConfig c;
    c.sensors = {tcpSensor(1, s.port(), "Status")};
    c.recordMode = 1;
    startWith(c);
    static std::string during, after;
    during = after = "";
    // A directory in the file's place: no row can be appended, whoever runs the test.
    When([] { return measurementCounter[0] >= 2; },
         [] {
             const std::string file = fileOf(1);
             fs::rename(file, file + ".aside");
             fs::create_directory(file);
         });
    When([] { return measurementCounter[0] >= 5; },
         [] {
             during = textOf(sensorPanel(1), PAGEPC4_STATUS);
             const std::string file = fileOf(1);
             fs::remove(file);
             fs::rename(file + ".aside", file);
         });
    When([] { return measurementCounter[0] >= 8; },
         [] {
             after = textOf(sensorPanel(1), PAGEPC4_STATUS) + "|" + textOf(compactPanel(1), PAGEPC8_STATUS);
             UiTest_ChooseMenuItem(Panels.menuBar, MENUBAR_RUN_STOP);
         });
    runRecording();
    EXPECT_EQ(during.rfind("Output file not writable: ", 0), 0u) << during;
    EXPECT_EQ(after, "VX-STATUS|VX-STATUS");
    EXPECT_EQ(static_cast<double>(DataRows(fileOf(1)).size()), counterOf(1)) << "no row lost";
}

// ---- a start that does not begin --------------------------------------------------------------

namespace {
// Notes what the status line says while each pop-up is open, then lets the scripted pop-ups
// answer.
class StatusSpy : public PopupResponder {
  public:
    explicit StatusSpy(rt::ScriptedPopups& inner) : inner_(inner) { SetPopupResponder(this); }
    ~StatusSpy() override { SetPopupResponder(&inner_); }
    PopupAnswer respond(const PopupRequest& r) override {
        seen.push_back(textOf(Panels.mainPanel, MAINP_STATUS_STATE) + "|" +
                       textOf(Panels.mainPanel, MAINP_STATUS_TIME));
        return inner_.respond(r);
    }
    std::vector<std::string> seen;

  private:
    rt::ScriptedPopups& inner_;
};
} // namespace

// No to the overwrite question, or an output folder that is gone: the last run's counters and
// charts stay to be looked at and printed, and the status line says Idle while the message is
// open, with the last run's time and rows rather than those of a run that never began.
TEST_F(RecordingRun, ADeclinedOrFailedStartKeepsTheLastRunsChartsAndCounters) {
    ScriptSensor& s = tcpScript(withWords({1, 2, 3, 400, 500, 600}));
    StationConfig c;
    c.sensors = {tcpSensor(1, s.port(), "Kept")};
    c.recordCycles = 3;
    startWith(c);
    runRecording();
    ASSERT_EQ(counterOf(1), 3.0);
    const SensorHistories charts = Histories[0];
    ASSERT_NE(charts.valueHistory[3 * (HISTORY_POINTS - 1)], 0) << "the run left points in its charts";
    const std::string lastTime = textOf(Panels.mainPanel, MAINP_STATUS_TIME);
    ASSERT_NE(lastTime, "");
    ASSERT_EQ(textOf(Panels.mainPanel, MAINP_STATUS_ROWS), "Rows written 3");

    struct Case {
        const char* name;
        bool removeFolder;
    };
    for (const Case& k : {Case{"No to the overwrite question", false}, Case{"output folder gone", true}}) {
        SCOPED_TRACE(k.name);
        if (k.removeFolder)
            fs::remove_all(outputDir());
        popups_.clear();
        if (!k.removeFolder)
            popups_.answerConfirm(false);
        StatusSpy spy(popups_);
        runRecording();
        ASSERT_FALSE(spy.seen.empty());
        if (!k.removeFolder) {
            EXPECT_EQ(spy.seen.front(), "Connecting|") << "no stale time while the run is set up";
        }
        EXPECT_EQ(spy.seen.back(), "Idle|" + lastTime) << "while the last message is open";
        EXPECT_EQ(counterOf(1), 3.0);
        double shown = 0;
        GetCtrlVal(sensorPanel(1), PAGEPC4_COUNTER, &shown);
        EXPECT_EQ(shown, 3.0);
        GetCtrlVal(compactPanel(1), PAGEPC8_COUNTER, &shown);
        EXPECT_EQ(shown, 3.0);
        EXPECT_EQ(Histories[0].deltaCHistory, charts.deltaCHistory);
        EXPECT_EQ(Histories[0].valueHistory, charts.valueHistory);
        EXPECT_EQ(Histories[0].dataHistory, charts.dataHistory);
        EXPECT_EQ(textOf(Panels.mainPanel, MAINP_STATUS_STATE), "Idle");
        EXPECT_EQ(textOf(Panels.mainPanel, MAINP_STATUS_ROWS), "Rows written 3") << "the last run's rows";
    }
    EXPECT_EQ(messages().size(), 1u) << "the folder's failure is told";

    // A run that really begins starts from empty charts and counters.
    fs::create_directories(outputDir());
    popups_.clear();
    popups_.answerConfirm(true); // the files of the first run are overwritten
    runRecording();
    EXPECT_EQ(counterOf(1), 3.0);
    EXPECT_EQ(Histories[0].valueHistory[3 * (HISTORY_POINTS - 4)], 0) << "the old points are gone";
}

// ---- menus ------------------------------------------------------------------------------------

TEST_F(RecordingRun, MenuStatesAroundARunAndAfterAFailedSetUp) {
    ScriptSensor& s = tcpScript();
    StationConfig c;
    c.sensors = {tcpSensor(1, s.port(), "Menus")};
    c.recordMode = 1;
    startWith(c);
    // As the password protection leaves them: File and Configure locked, Password and Print open.
    SetMenuBarAttribute(Panels.menuBar, MENUBAR_FILE, ATTR_DIMMED, 1);
    SetMenuBarAttribute(Panels.menuBar, MENUBAR_CONFIGURE, ATTR_DIMMED, 1);
    SetMenuBarAttribute(Panels.menuBar, MENUBAR_PASSWORD, ATTR_DIMMED, 0);
    SetMenuBarAttribute(Panels.menuBar, MENUBAR_PRINT, ATTR_DIMMED, 0);

    using States = std::vector<bool>;
    static std::map<std::string, States> seen;
    seen.clear();
    auto snapshot = [this] {
        return States{dimmed(MENUBAR_RUN_START), dimmed(MENUBAR_RUN_PAUSE), dimmed(MENUBAR_RUN_CONTINUE),
                      dimmed(MENUBAR_RUN_STOP),  dimmed(MENUBAR_FILE),      dimmed(MENUBAR_CONFIGURE),
                      dimmed(MENUBAR_PASSWORD),  dimmed(MENUBAR_PRINT)};
    };
    seen["idle"] = snapshot();
    When([] { return measurementCounter[0] >= 1; },
         [this, snapshot] {
             seen["running"] = snapshot();
             choose(MENUBAR_RUN_PAUSE);
             seen["paused"] = snapshot();
             choose(MENUBAR_RUN_CONTINUE);
             seen["continued"] = snapshot();
             choose(MENUBAR_RUN_STOP);
         });
    runRecording();
    seen["after"] = snapshot();
    //                  Start  Pause  Cont.  Stop   File   Conf.  Passw. Print
    EXPECT_EQ(seen["idle"], (States{false, true, true, true, true, true, false, false}));
    EXPECT_EQ(seen["running"], (States{true, false, true, false, true, true, true, true}));
    EXPECT_EQ(seen["paused"], (States{true, true, false, false, true, true, true, false}));
    EXPECT_EQ(seen["continued"], (States{true, false, true, false, true, true, true, true}));
    EXPECT_EQ(seen["after"], seen["idle"]) << "the protection-dimmed menus stay dimmed";

    // A forbidden character in parameter 1: only its own message, no sensor contacted, menus back.
    settle(s, 1000);
    const int ordersBefore = static_cast<int>(s.orders().size());
    SetCtrlVal(Panels.productParameterPanel, PRODPARAP_ENABLE_1, 1);
    SetCtrlVal(Panels.productParameterPanel, PRODPARAP_PARAM_1, "a.b");
    UiTest_ClosePanel(Panels.productParameterPanel);
    popups_.clear();
    runRecording();
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0], "ATTENTION!|Don't use the signs / \\ : . * ? \" < > | for Parameter 1");
    EXPECT_EQ(static_cast<int>(s.orders().size()), ordersBefore);
    EXPECT_EQ(snapshot(), seen["idle"]);
}

TEST_F(RecordingRun, UnsafeAndDuplicateNamesAreRefusedWithOneMessageAndNoFile) {
    ScriptSensor& a = tcpScript();
    ScriptSensor& b = tcpScript();
    StationConfig c;
    c.sensors = {tcpSensor(1, a.port(), "../x"), tcpSensor(2, b.port(), "Fine")};
    startWith(c);
    runRecording();
    ASSERT_EQ(messages().size(), 1u) << "the refusal, and not the no-file-name message as well";
    EXPECT_EQ(messages()[0].rfind("ATTENTION!|", 0), 0u);
    EXPECT_NE(messages()[0].find("Sensor 1"), std::string::npos) << messages()[0];
    EXPECT_TRUE(fs::is_empty(outputDir()));
    EXPECT_FALSE(fs::exists(dir_.file("x.dat")));
    EXPECT_EQ(a.count(ORDER_GET_DATA), 0);
    EXPECT_FALSE(dimmed(MENUBAR_RUN_START));

    // Two sensors whose files would be one.
    ASSERT_EQ(UiTest_EnterText(Panels.sensorConfigRows[0], SENSROWP_NAME, "Fine"), 0);
    UiTest_ClosePanel(Panels.sensorConfigPanel);
    popups_.clear();
    runRecording();
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0].rfind("ATTENTION!|", 0), 0u);
    EXPECT_TRUE(fs::is_empty(outputDir()));
}

// ---- the connection question (identification time-outs: slow) ---------------------------------

TEST_F(RecordingRun, ConnectionQuestionDropsOrAbortsSlow) {
    ScriptSensor& s = tcpScript();
    StationConfig c;
    c.sensors = {tcpSensor(1, s.port(), "Good"), tcpSensor(2, 1, "Unreachable")};
    c.sensors[1].port = "70000"; // outside 1..65535: the connect fails with the parameter error
    c.recordCycles = 2;
    startWith(c);

    popups_.answerConfirm(true);
    runRecording();
    ASSERT_EQ(popups_.shown().size(), 1u);
    EXPECT_EQ(popups_.shown()[0].kind, PopupKind::Confirm);
    EXPECT_EQ(popups_.shown()[0].title, "ATTENTION!");
    EXPECT_EQ(popups_.shown()[0].text,
              "Can not establish connection to Sensor:\nUnreachable\nPlease check connection "
              "or disable sensor.\n\nDo you want to proceed anyway?");
    EXPECT_EQ(textOf(sensorPanel(2), PAGEPC4_STATUS), "CONNECTION FAILURE");
    EXPECT_TRUE(errorShown(2));
    EXPECT_EQ(s.count(ORDER_GET_DATA), 2);
    EXPECT_EQ(DataRows(fileOf(1)).size(), 2u);
    // Gone on without, it is tried again during the run, so its rows have a file from the start.
    ASSERT_TRUE(fs::exists(outputDir() + "/_Unreachable.dat"));
    EXPECT_TRUE(DataRows(outputDir() + "/_Unreachable.dat").empty());

    // The next run tries it again; No abandons the run.
    popups_.clear();
    popups_.answerConfirm(false);
    runRecording();
    ASSERT_EQ(popups_.shown().size(), 2u) << "the question again, then the message";
    EXPECT_EQ(messages(), std::vector<std::string>{"INFO!|Recording aborted."});
    settle(s, 6);
    EXPECT_EQ(s.count(ORDER_GET_DATA), 2);
    EXPECT_FALSE(dimmed(MENUBAR_RUN_START));
    EXPECT_TRUE(dimmed(MENUBAR_RUN_STOP));
}

// Stop with rows waiting for an unwritable file: the operator is asked and chooses another folder;
// the rows land there, behind a header, and none is lost.
TEST_F(RecordingRun, RowsWaitingAtStopGoIntoAnotherFolderWhenTheOperatorSaysSo) {
    ScriptSensor::Options o;
    o.rateHz = 50;
    ScriptSensor& s = tcpScript(o);
    StationConfig c;
    c.sensors = {tcpSensor(1, s.port(), "Full")};
    c.recordMode = 2;
    c.saveFlags = columns({8});
    startWith(c);
    const std::string elsewhere = dir_.file("elsewhere");
    fs::create_directory(elsewhere);
    When([] { return measurementCounter[0] >= 3; },
         [] {
             blockFile(OutputFileName(1));
             When([] { return PendingRowCount(1) >= 5; },
                  [] { UiTest_ChooseMenuItem(Panels.menuBar, MENUBAR_RUN_STOP); });
         });
    popups_.answerChoice(2);
    popups_.answerDir(elsewhere);
    runRecording();
    unblockFile(fileOf(1));
    ASSERT_EQ(popups_.shown().size(), 2u) << "the question and the folder dialog, nothing else";
    EXPECT_NE(popups_.shown()[0].text.find(fileOf(1) + ": "), std::string::npos) << popups_.shown()[0].text;
    const std::vector<std::string> before = DataRows(fileOf(1));
    const std::vector<std::string> after =
        DataRows(elsewhere + "/" + fs::path(fileOf(1)).filename().string());
    ASSERT_GE(before.size(), 3u);
    ASSERT_GE(after.size(), 5u);
    EXPECT_EQ(static_cast<double>(before.size() + after.size()), counterOf(1))
        << "every measurement is a row";
    std::vector<int> all;
    for (const auto* rows : {&before, &after})
        for (const std::string& row : *rows)
            all.push_back(std::stoi(RowFields(row)[2]));
    for (std::size_t i = 0; i < all.size(); ++i)
        EXPECT_EQ(all[i], static_cast<int>(i) + 1);
}

// A pause shorter than the gaps a chart finds by itself (ten intervals) still leaves a gap in
// every chart: the first point after Continue is not joined to the last one before Pause.
TEST_F(RecordingRun, APauseIsAGapInTheCharts) {
    ScriptSensor& s = tcpScript();
    StationConfig c;
    c.sensors = {tcpSensor(1, s.port(), "Pausing")};
    c.recordMode = 1;
    c.recordInterval = 1;
    startWith(c);
    static double pausedAt = 0;
    static double countAtPause = 0;
    When([] { return measurementCounter[0] >= 2; },
         [this] {
             choose(MENUBAR_RUN_PAUSE);
             pausedAt = Timer();
             countAtPause = measurementCounter[0];
             When([] { return Timer() - pausedAt > 0.4; },
                  [this] {
                      choose(MENUBAR_RUN_CONTINUE);
                      When([] { return measurementCounter[0] >= countAtPause + 2; },
                           [this] { choose(MENUBAR_RUN_STOP); });
                  });
         });
    runRecording();
    ASSERT_GE(measurementCounter[0], countAtPause + 2);
    for (int page = 0; page < 3; ++page) {
        SCOPED_TRACE(page);
        const rt::StripChart& chart =
            *rt::FindControl(Panels.chartPages[0][static_cast<std::size_t>(page)], CHART_GRAPH, "test")
                 ->chart;
        // The measured points are the newest ones; the gaps among them.
        const int measured = static_cast<int>(measurementCounter[0]);
        const int first = chart.pointCount(0) - measured;
        std::vector<int> gaps;
        for (int i = first + 1; i < chart.pointCount(0); ++i)
            if (chart.followsGap(i))
                gaps.push_back(i - first + 1); // the measurement's number
        EXPECT_EQ(gaps, (std::vector<int>{static_cast<int>(countAtPause) + 1}));
    }
}
