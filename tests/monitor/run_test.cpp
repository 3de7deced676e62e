// Recording runs end to end, driven through the menus as a user drives them, against the sensor
// simulator and against sensors played by the test, over TCP on 127.0.0.1 and over
// pseudo-terminals: what is polled, what is evaluated, what lands in the files, what the menus
// show, and how Stop, Pause, Continue and closing the main window end or hold a run.
#include "app/startup.h"
#include "app/statusline.h"
#include "link/frame.h"
#include "link/slots.h"
#include "monitor/evaluation.h"
#include "monitor/runstate.h"
#include "recording/recording.h"
#include "runtime/core/eventloop.h"
#include "runtime/ui/uitest.h"
#include "runtime/ui/userint.h"
#include "tests/monitor/run_fixture.h"
#include "tests/monitor/script_sensor.h"
#include "tests/support/pty_pair.h"
#include "tests/support/sim_process.h"
#include "ui/ids.h"
#include "ui/panelset.h"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace testsupport;

namespace {
SensorConfig tcpSensor(int n, int port, const std::string& name) {
    SensorConfig s;
    s.n = n;
    s.name = name;
    s.protocol = 1;
    s.port = std::to_string(port);
    return s;
}
SensorConfig serialSensor(int n, int comPort, const std::string& name) {
    SensorConfig s;
    s.n = n;
    s.name = name;
    s.protocol = 0;
    s.comPort = comPort;
    return s;
}
SensorConfig fixedAt(SensorConfig s, int x, int y, int intensity, int tolerance) {
    s.fixedSetvalue = 1;
    s.setX = x;
    s.setY = y;
    s.setInt = intensity;
    s.tolerance = tolerance;
    return s;
}
std::array<int, 16> columns(std::initializer_list<int> ks) {
    std::array<int, 16> flags{};
    for (int k : ks)
        flags[static_cast<std::size_t>(k - 1)] = 1;
    return flags;
}

std::string textOf(int panel, int control) {
    char buf[300] = {};
    GetCtrlVal(panel, control, buf);
    return buf;
}
int sensorPanel(int n) {
    return Panels.sensorPanels[static_cast<std::size_t>(n - 1)];
}
int compactPanel(int n) {
    return Panels.compactSensorPanels[static_cast<std::size_t>(n - 1)];
}
bool errorShown(int n) {
    int a = 0, b = 0;
    GetCtrlAttribute(sensorPanel(n), PAGEPC4_ERROR, ATTR_VISIBLE, &a);
    GetCtrlAttribute(compactPanel(n), PAGEPC8_ERROR, ATTR_VISIBLE, &b);
    EXPECT_EQ(a, b) << "both panels of sensor " << n << " agree";
    return a != 0;
}

// text has the shape of pattern, where '9' stands for any digit.
bool shaped(const std::string& text, const std::string& pattern) {
    if (text.size() != pattern.size())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (pattern[i] == '9' ? !std::isdigit(static_cast<unsigned char>(text[i])) : text[i] != pattern[i])
            return false;
    return true;
}

// The date and time fields of a row, then the selected values.
void expectRow(const std::string& row, const std::vector<std::string>& values) {
    std::vector<std::string> fields = RowFields(row);
    ASSERT_EQ(fields.size(), values.size() + 2) << row;
    EXPECT_TRUE(shaped(fields[0], "99-99-9999")) << fields[0];
    EXPECT_TRUE(shaped(fields[1], "99:99:99")) << fields[1];
    for (std::size_t i = 0; i < values.size(); ++i)
        EXPECT_EQ(fields[i + 2], values[i]) << "column " << i;
    EXPECT_EQ(row.back(), '\t') << "a row ends with a TAB before its CR LF";
}

std::string fileOf(int n) {
    return OutputFileName(n);
}
std::vector<std::uint8_t> orderCodes(const ScriptSensor& s) {
    std::vector<std::uint8_t> out;
    for (const auto& o : s.orders())
        out.push_back(o.order);
    return out;
}

// The sensor reads on a thread of its own: waits until it has taken in `count` orders (or the
// station's closing of its TCP conversation, after which nothing more comes).
void settle(const ScriptSensor& s, std::size_t count = 0) {
    double start = Timer();
    while (Timer() - start < 3.0 && s.orders().size() < count && !s.peerClosed())
        ProcessSystemEvents();
}

ScriptSensor::Options withWords(std::array<std::int16_t, 16> words) {
    ScriptSensor::Options o;
    o.words = words;
    return o;
}

class RecordingRun : public RunTest {
  protected:
    void TearDown() override {
        RunTest::TearDown();
        sensors_.clear();
    }
    ScriptSensor& tcpScript(ScriptSensor::Options o = {}) {
        sensors_.push_back(ScriptSensor::onTcp(o));
        return *sensors_.back();
    }
    std::unique_ptr<SimProcess> sim_;
    std::vector<std::unique_ptr<ScriptSensor>> sensors_;
};
} // namespace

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
// open, with the last run's time rather than a clock of a run that never began.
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
    popups_.clear();
    SetCtrlVal(sensorPanel(1), PAGEPC4_NAME, "Fine");
    SetCtrlVal(Panels.sensorConfigRows[0], SENSROWP_NAME, "Fine");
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
    EXPECT_STREQ(LinkStatusText, "InvalidParameter");
    EXPECT_EQ(textOf(sensorPanel(2), PAGEPC4_STATUS), "CONNECTION FAILURE");
    EXPECT_TRUE(errorShown(2));
    EXPECT_EQ(s.count(ORDER_GET_DATA), 2);
    EXPECT_EQ(DataRows(fileOf(1)).size(), 2u);
    EXPECT_FALSE(fs::exists(outputDir() + "/_Unreachable.dat")) << "a dropped sensor gets no file";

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

// ---- sensor-triggered runs ----------------------------------------------------------------------

namespace {
class TriggeredRun : public RecordingRun {
  protected:
    // One sensor played by the test over TCP and one over a pseudo-terminal (COM3).
    void startTwo(ScriptSensor::Options o, std::array<int, 16> saveFlags = {}) {
        ASSERT_TRUE(pty_.ok());
        WriteSerialPortTable(dir_.str(), {{3, pty_.slavePath()}});
        tcp_ = &tcpScript(o);
        sensors_.push_back(ScriptSensor::onPty(pty_.master(), o));
        serial_ = sensors_.back().get();
        StationConfig c;
        c.sensors = {tcpSensor(1, tcp_->port(), "Over TCP"), serialSensor(2, 3, "Over serial")};
        c.recordMode = 2;
        c.saveFlags = saveFlags;
        startWith(c);
    }
    void runGlued(int glued);
    void stopAgainst(ScriptSensor::Options::StopAnswer answer, bool sendsAfterStop);
    PtyPair pty_;
    ScriptSensor* tcp_ = nullptr;
    ScriptSensor* serial_ = nullptr;
};
} // namespace

TEST_F(TriggeredRun, PauseAndContinueBroadcastThePauseOrderAndTheEndStopsTheSending) {
    ScriptSensor::Options o;
    o.rateHz = 50;
    startTwo(o);
    static int heldAt[2], heldLater[2];
    When([] { return measurementCounter[0] >= 5 && measurementCounter[1] >= 5; },
         [this] {
             choose(MENUBAR_RUN_PAUSE);
             When([] { return false; },
                  [this] {
                      heldAt[0] = tcp_->measurementsSent();
                      heldAt[1] = serial_->measurementsSent();
                      When([] { return false; },
                           [this] {
                               heldLater[0] = tcp_->measurementsSent();
                               heldLater[1] = serial_->measurementsSent();
                               choose(MENUBAR_RUN_CONTINUE);
                               const double resumeFrom = measurementCounter[0] + 5;
                               static double target;
                               target = resumeFrom;
                               When(
                                   [] {
                                       return measurementCounter[0] >= target && measurementCounter[1] >= 5;
                                   },
                                   [this] { choose(MENUBAR_RUN_STOP); });
                           },
                           0.3);
                  },
                  0.1);
         });
    runRecording();
    settle(*tcp_, 6);
    settle(*serial_, 6);
    EXPECT_EQ(heldLater[0], heldAt[0]) << "the TCP sensor held while paused";
    EXPECT_EQ(heldLater[1], heldAt[1]) << "the serial sensor held while paused";
    const std::vector<std::uint8_t> expected = {ORDER_AUTO_SEND, ORDER_IDENTIFY, ORDER_AUTO_SEND,
                                                ORDER_PAUSE,     ORDER_PAUSE,    ORDER_AUTO_SEND};
    for (ScriptSensor* s : {tcp_, serial_}) {
        EXPECT_EQ(orderCodes(*s), expected);
        auto orders = s->orders();
        ASSERT_EQ(orders.size(), expected.size());
        EXPECT_EQ(orders[2].argument, 1) << "the run starts the sending";
        EXPECT_EQ(orders[3].argument, 0);
        EXPECT_EQ(orders[4].argument, 0);
        EXPECT_EQ(orders[5].argument, 0) << "and stops it at its end";
    }
    EXPECT_TRUE(tcp_->peerClosed());
    EXPECT_GE(counterOf(1), 10.0);
}

TEST_F(TriggeredRun, PauseAndStopWhileConnectingOnlyChangeTheFlags) {
    ScriptSensor::Options o;
    o.rateHz = 50;
    o.identDelayMs = 400;
    startTwo(o);
    // Both come while the first sensor's identification is awaited. Stop has no lasting effect (the
    // loop sets the run flag again); Pause holds the run once the sensors send.
    ChooseLater(MENUBAR_RUN_STOP, 100);
    ChooseLater(MENUBAR_RUN_PAUSE, 150);
    static double heldCounter;
    When([this] { return serial_->count(ORDER_PAUSE) == 1 && tcp_->count(ORDER_PAUSE) == 1; },
         [this] {
             When([] { return false; },
                  [this] {
                      heldCounter = measurementCounter[0];
                      ASSERT_EQ(choose(MENUBAR_RUN_CONTINUE), 0);
                      When(
                          [] {
                              return measurementCounter[0] >= heldCounter + 3 && measurementCounter[1] >= 3;
                          },
                          [this] { choose(MENUBAR_RUN_STOP); });
                  },
                  0.3);
         });
    runRecording();
    settle(*tcp_, 6);
    settle(*serial_, 6);
    for (ScriptSensor* s : {tcp_, serial_}) {
        const std::vector<std::uint8_t> expected = {ORDER_AUTO_SEND, ORDER_IDENTIFY, ORDER_AUTO_SEND,
                                                    ORDER_PAUSE,     ORDER_PAUSE,    ORDER_AUTO_SEND};
        EXPECT_EQ(orderCodes(*s), expected) << "no pause order inside the exchanges, one once sending";
    }
    EXPECT_EQ(textOf(sensorPanel(1), PAGEPC4_STATUS), "VX-SCRIPT") << "the identification was not disturbed";
    EXPECT_EQ(textOf(sensorPanel(2), PAGEPC4_STATUS), "VX-SCRIPT");
    EXPECT_LE(heldCounter, 2.0) << "held from the start of the sending";
    EXPECT_GE(counterOf(1), heldCounter + 3);
}

// Pause, then Stop, while the first identification is awaited: Stop takes the pause back and the
// run goes on, so it records and its menus must say it runs; a Pause and Continue afterwards hold
// the sensors and let them go again.
TEST_F(TriggeredRun, PauseThenStopWhileConnectingGivesARunningRunWithMenusThatSaySo) {
    ScriptSensor::Options o;
    o.rateHz = 50;
    o.identDelayMs = 400;
    startTwo(o);
    ChooseLater(MENUBAR_RUN_PAUSE, 100);
    ChooseLater(MENUBAR_RUN_STOP, 150);
    static int pauseDimmed, continueDimmed, printDimmed;
    static double pausedAt;
    pauseDimmed = continueDimmed = printDimmed = -1;
    When([] { return measurementCounter[0] >= 3 && measurementCounter[1] >= 3; },
         [this] {
             pauseDimmed = dimmed(MENUBAR_RUN_PAUSE);
             continueDimmed = dimmed(MENUBAR_RUN_CONTINUE);
             printDimmed = dimmed(MENUBAR_PRINT);
             ASSERT_EQ(choose(MENUBAR_RUN_PAUSE), 0);
             When([] { return false; },
                  [this] {
                      pausedAt = measurementCounter[0];
                      ASSERT_EQ(choose(MENUBAR_RUN_CONTINUE), 0);
                      When([] { return measurementCounter[0] >= pausedAt + 3 && measurementCounter[1] >= 6; },
                           [this] { choose(MENUBAR_RUN_STOP); });
                  },
                  0.3);
         });
    runRecording();
    settle(*tcp_, 6);
    settle(*serial_, 6);
    EXPECT_EQ(pauseDimmed, 0) << "a running run offers Pause";
    EXPECT_EQ(continueDimmed, 1);
    EXPECT_EQ(printDimmed, 1);
    for (ScriptSensor* s : {tcp_, serial_}) {
        const std::vector<std::uint8_t> expected = {ORDER_AUTO_SEND, ORDER_IDENTIFY, ORDER_AUTO_SEND,
                                                    ORDER_PAUSE,     ORDER_PAUSE,    ORDER_AUTO_SEND};
        EXPECT_EQ(orderCodes(*s), expected) << "one pause order to hold, one to go on";
    }
    EXPECT_GE(counterOf(1), pausedAt + 3) << "Continue let the sensors send again";
    EXPECT_FALSE(dimmed(MENUBAR_RUN_START));
}

namespace {
// The DATA8 column of a sensor's rows: the sequence numbers of the measurements recorded.
std::vector<int> recordedSequence(int n) {
    std::vector<int> out;
    for (const std::string& row : DataRows(fileOf(n))) {
        std::vector<std::string> f = RowFields(row);
        out.push_back(f.size() == 3 ? std::stoi(f[2]) : -1);
    }
    return out;
}
std::vector<int> oneTo(int n) {
    std::vector<int> v;
    for (int i = 1; i <= n; ++i)
        v.push_back(i);
    return v;
}
// Every measurement the sensor wrote is a row, in order, and the counter says so.
void expectEveryMeasurementRecorded(int n, const ScriptSensor& s) {
    SCOPED_TRACE(::testing::Message() << "sensor " << n);
    std::vector<int> rows = recordedSequence(n);
    EXPECT_EQ(rows, oneTo(s.lastSequence()));
    EXPECT_EQ(static_cast<double>(rows.size()), measurementCounter[static_cast<std::size_t>(n - 1)]);
}
} // namespace

void TriggeredRun::runGlued(int glued) {
    ScriptSensor::Options o;
    o.rateHz = 20;
    o.framesPerWrite = glued;
    o.ackInEveryWrite = true;
    o.firstNow = true;
    startTwo(o, columns({8}));
    When([] { return measurementCounter[0] >= 30 && measurementCounter[1] >= 30; },
         [] { UiTest_ChooseMenuItem(Panels.menuBar, MENUBAR_RUN_STOP); });
    runRecording();
    expectEveryMeasurementRecorded(1, *tcp_);
    expectEveryMeasurementRecorded(2, *serial_);
    EXPECT_FALSE(errorShown(1));
    EXPECT_FALSE(errorShown(2));
}

// Measurements glued into one write, each write led by a header-only acknowledgement that is no
// measurement, and the first measurement glued to the answer that starts the sending.
TEST_F(TriggeredRun, TwoFramesInOneWriteAreAllRecordedInOrder) {
    runGlued(2);
}
TEST_F(TriggeredRun, TenFramesInOneWriteAreAllRecordedInOrder) {
    runGlued(10);
}

// Stop against sensors that answer it in unexpected ways, on both link kinds: every measurement
// sent before the sensor heard the order is a row, the answer never is, and Stop returns within its
// bound (a second of waiting) however the sensor behaves.
void TriggeredRun::stopAgainst(ScriptSensor::Options::StopAnswer answer, bool sendsAfterStop) {
    ScriptSensor::Options o;
    o.rateHz = 100;
    o.stopAnswer = answer;
    o.sendsAfterStop = sendsAfterStop;
    startTwo(o, columns({8}));
    static double stopChosenAt;
    stopChosenAt = 0;
    When([] { return measurementCounter[0] >= 20 && measurementCounter[1] >= 20; },
         [] {
             stopChosenAt = Timer();
             UiTest_ChooseMenuItem(Panels.menuBar, MENUBAR_RUN_STOP);
         });
    runRecording();
    ASSERT_GT(stopChosenAt, 0.0);
    EXPECT_LT(Timer() - stopChosenAt, 2.5) << "Stop is held a second at most, with a wide margin";
    for (auto [n, sensor] : {std::pair{1, tcp_}, std::pair{2, serial_}}) {
        SCOPED_TRACE(n == 1 ? "TCP" : "serial");
        const int atStop = sensor->sequenceAtStop();
        ASSERT_GT(atStop, 0) << "the sensor heard the stop order";
        const std::vector<int> rows = recordedSequence(n);
        EXPECT_EQ(rows, oneTo(static_cast<int>(rows.size()))) << "in order, no gap, no row from the answer";
        EXPECT_GE(static_cast<int>(rows.size()), atStop) << "everything sent before the order was heard";
        if (answer != ScriptSensor::Options::StopAnswer::None)
            EXPECT_EQ(static_cast<int>(rows.size()), atStop) << "nothing behind the answer";
        else
            EXPECT_LE(static_cast<int>(rows.size()), atStop + 50) << "no rows from long after Stop";
        EXPECT_EQ(static_cast<double>(rows.size()), measurementCounter[static_cast<std::size_t>(n - 1)]);
    }
}

TEST_F(TriggeredRun, AStopAnswerCarryingDataIsNoRow) {
    stopAgainst(ScriptSensor::Options::StopAnswer::WithData, false);
}
TEST_F(TriggeredRun, FramesBehindAStopAnswerAreNoRows) {
    stopAgainst(ScriptSensor::Options::StopAnswer::WithData, true);
}
TEST_F(TriggeredRun, ASensorThatNeverAnswersStopHoldsItASecondAtMost) {
    stopAgainst(ScriptSensor::Options::StopAnswer::None, false);
}
TEST_F(TriggeredRun, ASensorThatGoesOnSendingGetsNoRowsAfterStop) {
    stopAgainst(ScriptSensor::Options::StopAnswer::None, true);
}

// A sensor that sends as fast as the link takes them, then Stop, four runs in a row over both link
// kinds: every measurement sent before the answer to the stop is a row, none missing in between.
TEST_F(TriggeredRun, AFloodThenStopLosesNoFrameOverEitherLink) {
    ScriptSensor::Options o;
    o.flood = true;
    startTwo(o, columns({8}));
    int firstOf[3] = {0, 1, 1};
    for (int round = 1; round <= 4; ++round) {
        SCOPED_TRACE(round);
        // The last round's counters stay on the panels until this run really begins.
        When(
            [] {
                return CurrentRunPhase() == RunPhase::Running && measurementCounter[0] >= 200 &&
                       measurementCounter[1] >= 200;
            },
            [] { UiTest_ChooseMenuItem(Panels.menuBar, MENUBAR_RUN_STOP); });
        popups_.clear();
        popups_.answerConfirm(true); // the files of the last round are replaced
        runRecording();
        for (auto [n, sensor] : {std::pair{1, tcp_}, std::pair{2, serial_}}) {
            SCOPED_TRACE(n == 1 ? "TCP" : "serial");
            const int atStop = sensor->sequenceAtStop();
            std::vector<int> expected;
            for (int m = firstOf[n]; m <= atStop; ++m)
                expected.push_back(static_cast<std::int16_t>(static_cast<std::uint16_t>(m)));
            const std::vector<int> rows = recordedSequence(n);
            EXPECT_EQ(rows.size(), expected.size());
            EXPECT_EQ(rows, expected);
            firstOf[n] = atStop + 1;
        }
    }
}

// In the cyclic modes an answer behind stray bytes is found and recorded (its CRC guards it), over
// both link kinds.
TEST_F(TriggeredRun, ACyclicAnswerBehindStrayBytesIsRecordedOverEitherLink) {
    ASSERT_TRUE(pty_.ok());
    WriteSerialPortTable(dir_.str(), {{3, pty_.slavePath()}});
    ScriptSensor::Options o;
    o.garbageBefore = 13;
    tcp_ = &tcpScript(o);
    sensors_.push_back(ScriptSensor::onPty(pty_.master(), o));
    serial_ = sensors_.back().get();
    StationConfig c;
    c.sensors = {tcpSensor(1, tcp_->port(), "Over TCP"), serialSensor(2, 3, "Over serial")};
    c.recordMode = 0;
    c.recordInterval = 0;
    c.recordCycles = 4;
    c.saveFlags = columns({8});
    startWith(c);
    runRecording();
    for (auto [n, sensor] : {std::pair{1, tcp_}, std::pair{2, serial_}}) {
        SCOPED_TRACE(n == 1 ? "TCP" : "serial");
        EXPECT_EQ(sensor->measurementsSent(), 4);
        EXPECT_EQ(recordedSequence(n), oneTo(4));
        EXPECT_FALSE(errorShown(n));
    }
}

TEST_F(TriggeredRun, AStallOfThreeSecondsLosesNothing) {
    // The station does not read for 3 s (a question open, a busy machine) while both sensors send
    // 100 measurements a second: afterwards the backlog is worked off, in order.
    ScriptSensor::Options o;
    o.rateHz = 100;
    startTwo(o, columns({8}));
    When([] { return measurementCounter[0] >= 20 && measurementCounter[1] >= 20; },
         [] {
             std::this_thread::sleep_for(std::chrono::seconds(3));
             When([] { return measurementCounter[0] >= 400 && measurementCounter[1] >= 400; },
                  [] { UiTest_ChooseMenuItem(Panels.menuBar, MENUBAR_RUN_STOP); });
         });
    runRecording();
    expectEveryMeasurementRecorded(1, *tcp_);
    expectEveryMeasurementRecorded(2, *serial_);
    EXPECT_GE(counterOf(1), 400.0);
}

TEST_F(TriggeredRun, CutFramesAndGarbageLoseOnlyThemselves) {
    // Every fifth measurement is cut short after 18 bytes and the sensor falls silent for 0.3 s:
    // the cut one is dropped, the next one is not made part of it.
    ScriptSensor::Options o;
    o.rateHz = 50;
    o.cutEvery = 5;
    startTwo(o, columns({8}));
    When([] { return measurementCounter[0] >= 24 && measurementCounter[1] >= 24; },
         [] { UiTest_ChooseMenuItem(Panels.menuBar, MENUBAR_RUN_STOP); });
    runRecording();
    for (auto [n, sensor] : {std::pair{1, tcp_}, std::pair{2, serial_}}) {
        SCOPED_TRACE(n);
        std::vector<int> expected;
        for (int i = 1; i <= sensor->lastSequence(); ++i)
            if (i % 5 != 0)
                expected.push_back(i);
        EXPECT_EQ(recordedSequence(n), expected);
    }
}

TEST_F(TriggeredRun, GarbageAndDamagedFramesBetweenIntactOnes) {
    // Sensor 1 damages the data CRC of every fourth measurement, sensor 2 sends 13 bytes of garbage
    // behind every third, sensor 3 damages every measurement.
    sim_ = std::make_unique<SimProcess>(
        std::vector<std::string>{"--sensor", "1:tcp=0,rate=50,bad-data-crc,fault-on=data,fault-every=4",
                                 "--sensor", "2:pty,rate=50,garbage=13,fault-on=data,fault-every=3",
                                 "--sensor", "3:tcp=0,rate=50,bad-data-crc,fault-on=data"});
    ASSERT_TRUE(sim_->waitReady());
    WriteSerialPortTable(dir_.str(), {{5, sim_->ptyPaths[2]}});
    StationConfig c;
    c.sensors = {tcpSensor(1, sim_->tcpPorts[1], "Damaged"), serialSensor(2, 5, "Garbage"),
                 tcpSensor(3, sim_->tcpPorts[3], "Broken")};
    c.recordMode = 2;
    c.saveFlags = columns({1});
    startWith(c);
    // Sensor 3 shows its indicators once its frames have kept failing for a second.
    When([] { return measurementCounter[0] >= 30 && measurementCounter[1] >= 40 && errorShown(3); },
         [] { UiTest_ChooseMenuItem(Panels.menuBar, MENUBAR_RUN_STOP); }, 15);
    runRecording();
    // DATA1 is the simulator's measurement number (modulo 1000).
    auto numbers = [](int n) {
        std::vector<int> out;
        for (const std::string& row : DataRows(fileOf(n)))
            out.push_back(std::stoi(RowFields(row)[2]));
        return out;
    };
    std::vector<int> damaged = numbers(1);
    ASSERT_GE(damaged.size(), 30u);
    std::vector<int> expected;
    for (int m = 1; static_cast<int>(expected.size()) < static_cast<int>(damaged.size()); ++m)
        if (m % 4 != 0)
            expected.push_back(m);
    EXPECT_EQ(damaged, expected) << "only the damaged measurements are missing";
    std::vector<int> garbage = numbers(2);
    ASSERT_GE(garbage.size(), 40u);
    EXPECT_EQ(garbage, oneTo(static_cast<int>(garbage.size()))) << "garbage costs no measurement";
    EXPECT_EQ(counterOf(3), 0.0);
    EXPECT_TRUE(errorShown(3)) << "a sensor whose frames keep failing is shown";
    EXPECT_FALSE(errorShown(1)) << "good frames between the damaged ones clear the indicators";
    EXPECT_FALSE(errorShown(2));
}

TEST_F(TriggeredRun, AFloodingSensorKeepsMemoryBoundedAndTheOthersComplete) {
    ScriptSensor::Options steady;
    steady.rateHz = 50;
    ScriptSensor::Options flood;
    flood.flood = true;
    flood.framesPerWrite = 50;
    ScriptSensor& floodSensor = tcpScript(flood);
    tcp_ = &tcpScript(steady);
    StationConfig c;
    c.sensors = {tcpSensor(1, floodSensor.port(), "Flood"), tcpSensor(2, tcp_->port(), "Steady")};
    c.recordMode = 2;
    c.saveFlags = columns({8});
    startWith(c);
    When([] { return measurementCounter[1] >= 150; },
         [] { UiTest_ChooseMenuItem(Panels.menuBar, MENUBAR_RUN_STOP); });
    runRecording();
    expectEveryMeasurementRecorded(2, *tcp_);
    std::vector<int> flooded = recordedSequence(1);
    ASSERT_GT(flooded.size(), 1000u) << "the flooding sensor is read too";
    // The sequence number is a 16-bit word: past 32767 it reads on from -32768.
    std::vector<int> sequence = oneTo(static_cast<int>(flooded.size()));
    for (int& m : sequence)
        m = static_cast<std::int16_t>(static_cast<std::uint16_t>(m));
    EXPECT_EQ(flooded, sequence) << "in order and without gaps";
    // The station buffers a bounded amount; the rest is held back in the sensor by TCP's flow
    // control. (Memory itself is watched by the benchmark: under the sanitizer freed memory is
    // kept in quarantine.) Unbounded, the station took in millions of frames within these seconds.
    const int inFlight = floodSensor.measurementsSent() - static_cast<int>(flooded.size());
    EXPECT_LT(inFlight, 300000) << "at most the station's bound and the system's socket buffers";
}

TEST_F(TriggeredRun, ABurstRightBeforeADisconnectIsRecorded) {
    ScriptSensor::Options o;
    o.rateHz = 20;
    o.framesPerWrite = 10;
    o.closeAfterWrites = 3;
    tcp_ = &tcpScript(o);
    ScriptSensor& other = tcpScript(ScriptSensor::Options{});
    StationConfig c;
    c.sensors = {tcpSensor(1, tcp_->port(), "Leaves"), tcpSensor(2, other.port(), "Stays")};
    c.recordMode = 2;
    c.saveFlags = columns({8});
    startWith(c);
    When([] { return Slots[1].enabled == 0 && measurementCounter[1] >= 40; },
         [] { UiTest_ChooseMenuItem(Panels.menuBar, MENUBAR_RUN_STOP); }, 15);
    runRecording();
    EXPECT_EQ(recordedSequence(1), oneTo(30)) << "the last burst came with the close";
    EXPECT_EQ(textOf(sensorPanel(1), PAGEPC4_STATUS), "Sensor is Disconnected");
    EXPECT_TRUE(errorShown(1));
    expectEveryMeasurementRecorded(2, other);
}

TEST_F(TriggeredRun, HeadersAnnouncingMoreThanTheBufferHoldsAreSkipped) {
    sim_ = std::make_unique<SimProcess>(
        std::vector<std::string>{"--sensor", "1:tcp=0,rate=50,announce=2000,fault-on=data,fault-every=2",
                                 "--sensor", "2:pty,rate=50,announce=1017,fault-on=data,fault-every=2"});
    ASSERT_TRUE(sim_->waitReady());
    WriteSerialPortTable(dir_.str(), {{5, sim_->ptyPaths[2]}});
    StationConfig c;
    c.sensors = {tcpSensor(1, sim_->tcpPorts[1], "Long TCP"), serialSensor(2, 5, "Long serial")};
    c.recordMode = 2;
    startWith(c);
    When([] { return measurementCounter[0] >= 8 && measurementCounter[1] >= 8; },
         [] { UiTest_ChooseMenuItem(Panels.menuBar, MENUBAR_RUN_STOP); }, 15);
    runRecording();
    EXPECT_GE(counterOf(1), 8.0) << "the TCP slot looks for the next header instead of waiting forever";
    EXPECT_GE(counterOf(2), 8.0) << "the serial slot never reads past its buffer";
}

// ---- rows waiting at the end of a run -----------------------------------------------------------

namespace {
// The output file cannot be opened for writing any more (a directory takes its place; the station
// runs as root here, which may write read-only files), and back again.
void blockFile(const std::string& path) {
    fs::rename(path, path + ".aside");
    fs::create_directory(path);
}
void unblockFile(const std::string& path) {
    fs::remove(path);
    fs::rename(path + ".aside", path);
}
} // namespace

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

// ---- closing the main window --------------------------------------------------------------------

namespace {
struct CloseScenario {
    ScriptSensor* sensor = nullptr;
    double counterAtClose = -1;
    double closeAgainAt = 0; // a second close when the counter reaches this (the first answered No)
    double counterAtSecondClose = -1;
    bool closeDuringConnect = false;
    bool active = false; // while StationMain runs
};
CloseScenario g_close;

class StationClose : public RecordingRun {
  protected:
    int runStationMain() {
        UiTest_Schedule(
            50,
            [](void*) {
                if (g_close.closeDuringConnect) {
                    UiTest_Schedule(
                        150, [](void*) { UiTest_ClosePanel(Panels.mainPanel); }, nullptr);
                    // A run that lost the close would go on without end: end it here so
                    // that the test fails on its time instead of hanging.
                    UiTest_Schedule(
                        6000,
                        [](void*) {
                            if (g_close.active && RunStatus.runFlag)
                                UiTest_ChooseMenuItem(Panels.menuBar, MENUBAR_RUN_STOP);
                        },
                        nullptr);
                } else {
                    When([] { return measurementCounter[0] >= 3; },
                         [] {
                             g_close.counterAtClose = measurementCounter[0];
                             UiTest_ClosePanel(Panels.mainPanel);
                             if (g_close.closeAgainAt > 0)
                                 When([] { return measurementCounter[0] >= g_close.closeAgainAt; },
                                      [] {
                                          g_close.counterAtSecondClose = measurementCounter[0];
                                          UiTest_ClosePanel(Panels.mainPanel);
                                      });
                         });
                }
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
        EXPECT_EQ(popups_.shown()[0].defaultButton, VAL_CONFIRM_NO_DEFAULT);
        EXPECT_LT(Timer() - start, 10.0);
        EXPECT_GE(g_close.counterAtClose, 3.0);
        EXPECT_TRUE(fs::exists(dir_.file("PanelSettings.cfg"))) << "the panel settings were written";
        settle(s, 1000);
        EXPECT_TRUE(s.peerClosed()) << "the link is closed";
        auto orders = s.orders();
        ASSERT_FALSE(orders.empty());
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
TEST_F(StationClose, ClosingWithRowsWaitingAsksBeforeTheyAreDropped) {
    ScriptSensor::Options o;
    o.rateHz = 50;
    ScriptSensor& s = tcpScript(o);
    configure(s, 2);
    g_close = {};
    UiTest_Schedule(
        50,
        [](void*) {
            When([] { return measurementCounter[0] >= 2; }, [] { blockFile(OutputFileName(1)); });
            When([] { return PendingRowCount(1) >= 3; }, [] { UiTest_ClosePanel(Panels.mainPanel); });
            UiTest_ChooseMenuItem(Panels.menuBar, MENUBAR_RUN_START);
        },
        nullptr);
    popups_.answerConfirm(true); // yes, stop the recording and close
    popups_.answerChoice(1);     // Retry: still unwritable, so asked again
    popups_.answerChoice(3);
    char arg0[] = "station";
    char* argv[] = {arg0, nullptr};
    EXPECT_EQ(StationMain(1, argv), 0);
    const std::string file = outputDir() + "/_Closing.dat";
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
    EXPECT_EQ(popups_.shown().size(), 2u);
    EXPECT_GE(DataRows(outputDir() + "/_Closing.dat").size(), 8u);
}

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
    EXPECT_EQ(s.orders().back().argument, 0);
    EXPECT_EQ(s.measurementsSent(), 0);
    EXPECT_TRUE(fs::is_empty(outputDir())) << "no output file was set up";
    EXPECT_TRUE(popups_.shown().empty()) << "nothing asked or told after the close";
}
