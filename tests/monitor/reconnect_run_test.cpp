// Sensors that go away during a run and come back into it: over TCP a sensor that closes its
// conversation and refuses connections for a while, over a pseudo-terminal a line that goes and a
// new one on the same port; in every record mode the rows go on in the same file, without a gap or
// a duplicate, while the other sensor records as if nothing happened.
#include "link/slots.h"
#include "monitor/evaluation.h"
#include "monitor/reconnect.h"
#include "monitor/runstate.h"
#include "runtime/core/eventloop.h"
#include "runtime/ui/uitest.h"
#include "tests/monitor/recording_run.h"
#include "tests/support/pty_pair.h"
#include "ui/ids.h"
#include "ui/panelset.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

using namespace testsupport;

namespace {
// What the station showed of sensor 2 while it was away, sampled as the run went on.
struct Seen {
    std::set<std::string> statuses;
    std::set<std::string> sensorsLine;
    bool lampLitWhileAway = false;
    bool lampOutWhileAway = false;

    void sample() {
        const std::string status = textOf(sensorPanel(2), PAGEPC4_STATUS);
        statuses.insert(status);
        if (status.rfind("Reconnecting", 0) == 0)
            (errorShown(2) ? lampLitWhileAway : lampOutWhileAway) = true;
        sensorsLine.insert(textOf(Panels.mainPanel, MAINP_STATUS_SENSORS));
    }
};

class ReconnectRun : public RecordingRun {
  protected:
    // Sensor 1 steady, sensor 2 gone after ten writes for outageMs, both at 50 frames a second when
    // sending by themselves.
    void startSteadyAndAway(int mode, int outageMs) {
        ScriptSensor::Options o;
        o.rateHz = 50;
        steady_ = &tcpScript(o);
        o.closeAfterWrites = 10;
        o.outageMs = outageMs;
        away_ = &tcpScript(o);
        StationConfig c;
        c.sensors = {tcpSensor(1, steady_->port(), "Steady"), tcpSensor(2, away_->port(), "Away")};
        c.recordMode = mode;
        c.recordInterval = 0;
        c.recordCycles = 70;
        c.saveFlags = columns({8});
        startWith(c);
    }
    ScriptSensor* steady_ = nullptr;
    ScriptSensor* away_ = nullptr;
    static inline Seen seen_;
};

struct ModeCase {
    const char* name;
    int mode;
};
// The case's name stands for it in the test's name.
void PrintTo(const ModeCase& c, std::ostream* out) {
    *out << c.name;
}
class ReconnectInEveryMode : public ReconnectRun, public ::testing::WithParamInterface<ModeCase> {};
} // namespace

// Gone five writes in (a tenth of a second apart in the cyclic modes, a fiftieth in mode 2), back
// two seconds later on the same port: tried after 1 s (refused) and again 2 s after that.
TEST_P(ReconnectInEveryMode, ATcpSensorGoneAndBackOnTheSamePortGoesOnInTheSameFile) {
    const int mode = GetParam().mode;
    startSteadyAndAway(mode, 2000);
    seen_ = Seen{};
    When(
        [this] {
            seen_.sample();
            return away_->connections() >= 2 && measurementCounter[1] >= 25;
        },
        [mode] {
            if (mode != RECORD_MODE_FIXED_COUNT)
                UiTest_ChooseMenuItem(Panels.menuBar, MENUBAR_RUN_STOP);
        },
        30);
    runRecording();
    settle(*away_);

    EXPECT_EQ(away_->connections(), 2) << "connected at Start, and once more";
    const std::vector<int> rows = recordedSequence(2);
    ASSERT_GT(rows.size(), 10u) << "rows after the outage";
    EXPECT_EQ(rows, oneTo(away_->lastSequence())) << "in one file, in order, none twice, none missing";
    EXPECT_EQ(rows.size(), static_cast<std::size_t>(counterOf(2)));
    expectEveryMeasurementRecorded(1, *steady_);
    if (mode == RECORD_MODE_FIXED_COUNT) {
        EXPECT_EQ(counterOf(1), 70.0) << "the other sensor answered every cycle";
    }
    EXPECT_TRUE(seen_.statuses.count("Reconnecting (1)"));
    EXPECT_EQ(ReconnectAttempt(2), 2) << "refused once, back at the second attempt";
    EXPECT_TRUE(seen_.lampLitWhileAway);
    EXPECT_FALSE(seen_.lampOutWhileAway);
    EXPECT_TRUE(seen_.sensorsLine.count("1 of 2 sensors connected"));
    EXPECT_TRUE(seen_.sensorsLine.count("2 of 2 sensors connected"));
    EXPECT_EQ(textOf(sensorPanel(2), PAGEPC4_STATUS), "VX-SCRIPT") << "its identification again";
    EXPECT_FALSE(errorShown(2));
    if (mode == RECORD_MODE_TRIGGERED) {
        EXPECT_EQ(away_->count(ORDER_AUTO_SEND, 1), 2) << "told to send again";
        EXPECT_EQ(away_->count(ORDER_IDENTIFY), 2);
    }
}
INSTANTIATE_TEST_SUITE_P(Modes, ReconnectInEveryMode,
                         ::testing::Values(ModeCase{"FixedCount", 0}, ModeCase{"Endless", 1},
                                           ModeCase{"SensorTriggered", 2}),
                         [](const auto& info) { return std::string(info.param.name); });

// The site setting off: a lost sensor stays out of the run, as it always did.
TEST_F(ReconnectRun, WithTheSiteSettingOffALostSensorStaysOut) {
    std::string ini = ReadFileBytes(dir_.file("Station.ini"));
    const std::size_t at = ini.find("Reconnect = 1");
    ASSERT_NE(at, std::string::npos) << "the delivered file names the setting";
    ini.replace(at, 13, "Reconnect = 0");
    WriteFileBytes(dir_.file("Station.ini"), ini);
    startSteadyAndAway(RECORD_MODE_ENDLESS, 1000);
    static double lostAt = 0;
    When([] { return Slots[2].enabled == 0; }, [] { lostAt = Timer(); });
    When([] { return lostAt > 0 && Timer() - lostAt > 3.5; },
         [] { UiTest_ChooseMenuItem(Panels.menuBar, MENUBAR_RUN_STOP); });
    runRecording();
    EXPECT_EQ(away_->connections(), 1);
    EXPECT_EQ(recordedSequence(2), oneTo(10));
    EXPECT_EQ(textOf(sensorPanel(2), PAGEPC4_STATUS), "Sensor is Disconnected");
    EXPECT_EQ(ReconnectAttempt(2), 0);
    expectEveryMeasurementRecorded(1, *steady_);
}

// A sensor that never comes back is tried on and on, with growing pauses, while the other sensor
// records; Stop in the middle of the attempts ends the run at once.
TEST_F(ReconnectRun, ASensorThatNeverComesBackHoldsUpNothingAndStopAnswersAtOnce) {
    startSteadyAndAway(RECORD_MODE_TRIGGERED, 600000);
    static double stopChosen = 0;
    When([] { return ReconnectAttempt(2) >= 3; },
         [] {
             stopChosen = Timer();
             UiTest_ChooseMenuItem(Panels.menuBar, MENUBAR_RUN_STOP);
         });
    const double started = Timer();
    runRecording();
    const double ended = Timer();
    EXPECT_LT(ended - stopChosen, 1.5) << "Stop answered at once";
    // Attempts 1, 2 and 3 come 1, 1 + 2 and 1 + 2 + 4 seconds after the loss.
    EXPECT_GT(ended - started, 6.5);
    EXPECT_LT(ended - started, 12.0);
    expectEveryMeasurementRecorded(1, *steady_);
    EXPECT_GT(counterOf(1), 300.0);
    EXPECT_EQ(recordedSequence(2), oneTo(10));
    EXPECT_EQ(textOf(sensorPanel(2), PAGEPC4_STATUS), "Reconnecting (3)");
    EXPECT_TRUE(errorShown(2));
}

// Paused while a sensor is away: when it is back it is held with the others, and Continue lets it
// go with them.
TEST_F(ReconnectRun, ASensorBackDuringAPauseIsHeldAsItJoins) {
    startSteadyAndAway(RECORD_MODE_TRIGGERED, 1500);
    static int sentWhenBack = 0;
    static int sentLater = 0;
    static double rowsWhenBack = 0;
    static ScriptSensor* away = nullptr;
    away = away_;
    When([] { return SensorAway(2); },
         [] {
             UiTest_ChooseMenuItem(Panels.menuBar, MENUBAR_RUN_PAUSE);
             When([] { return !SensorAway(2) && Slots[2].enabled == 1; },
                  [] {
                      sentWhenBack = away->measurementsSent();
                      rowsWhenBack = measurementCounter[1];
                      When([] { return false; },
                           [] {
                               sentLater = away->measurementsSent();
                               UiTest_ChooseMenuItem(Panels.menuBar, MENUBAR_RUN_CONTINUE);
                               When([] { return measurementCounter[1] >= rowsWhenBack + 10; },
                                    [] { UiTest_ChooseMenuItem(Panels.menuBar, MENUBAR_RUN_STOP); });
                           },
                           0.5);
                  });
         });
    runRecording();
    settle(*away_);
    EXPECT_GT(sentWhenBack, 0);
    EXPECT_LE(sentLater - sentWhenBack, 1) << "held while the run was paused";
    EXPECT_EQ(recordedSequence(2), oneTo(away_->lastSequence()));
    EXPECT_GT(counterOf(2), rowsWhenBack) << "and sending again after Continue";
    expectEveryMeasurementRecorded(1, *steady_);
}

// A sensor that could not be reached at Start, gone on without when asked, joins the run once it
// answers.
TEST_F(ReconnectRun, ASensorGoneOnWithoutAtStartJoinsWhenItAnswers) {
    ScriptSensor::Options o;
    o.rateHz = 50;
    ScriptSensor& steady = tcpScript(o);
    o.absentAtStartMs = 1500;
    ScriptSensor& late = tcpScript(o);
    StationConfig c;
    c.sensors = {tcpSensor(1, steady.port(), "Steady"), tcpSensor(2, late.port(), "Late")};
    c.recordMode = RECORD_MODE_TRIGGERED;
    c.saveFlags = columns({8});
    startWith(c);
    popups_.answerConfirm(true);
    When([] { return measurementCounter[1] >= 20; },
         [] { UiTest_ChooseMenuItem(Panels.menuBar, MENUBAR_RUN_STOP); });
    runRecording();
    ASSERT_EQ(popups_.shown().size(), 1u) << "the question at Start";
    expectEveryMeasurementRecorded(2, late);
    expectEveryMeasurementRecorded(1, steady);
    EXPECT_EQ(textOf(sensorPanel(2), PAGEPC4_STATUS), "VX-SCRIPT");
}

// A serial line that goes (the pseudo-terminal's far end closes) and a new one on the same port:
// the port is opened again and the new sensor's rows follow in the same file.
TEST_F(ReconnectRun, ASerialLineGoneAndANewOneOnTheSamePort) {
    const std::string link = dir_.file("com3");
    auto first = std::make_unique<PtyPair>();
    ASSERT_TRUE(first->ok());
    std::filesystem::create_symlink(first->slavePath(), link);
    WriteSerialPortTable(dir_.str(), {{3, link}});
    ScriptSensor::Options o;
    o.rateHz = 50;
    ScriptSensor& steady = tcpScript(o);
    static std::unique_ptr<ScriptSensor> serial;
    static std::unique_ptr<PtyPair> second;
    static int firstSent = 0;
    serial = ScriptSensor::onPty(first->master(), o);
    StationConfig c;
    c.sensors = {tcpSensor(1, steady.port(), "Steady"), serialSensor(2, 3, "Serial")};
    c.recordMode = RECORD_MODE_TRIGGERED;
    c.saveFlags = columns({8});
    startWith(c);
    static PtyPair* firstLine = first.get();
    static std::string linkPath = link;
    seen_ = Seen{};
    When([] { return measurementCounter[1] >= 20; },
         [] {
             // The line goes: its sensor stops, its far end closes.
             firstSent = serial->lastSequence();
             serial.reset();
             firstLine->closeMaster();
             When([] { return false; },
                  [] {
                      // A new line under the same name, and a sensor on it.
                      second = std::make_unique<PtyPair>();
                      std::filesystem::remove(linkPath);
                      std::filesystem::create_symlink(second->slavePath(), linkPath);
                      ScriptSensor::Options again;
                      again.rateHz = 50;
                      serial = ScriptSensor::onPty(second->master(), again);
                      When(
                          [] {
                              seen_.sample();
                              return measurementCounter[1] >= firstSent + 20;
                          },
                          [] { UiTest_ChooseMenuItem(Panels.menuBar, MENUBAR_RUN_STOP); });
                  },
                  1.5);
         });
    runRecording();
    std::vector<int> expected = oneTo(firstSent);
    const std::vector<int> after = oneTo(serial->lastSequence());
    expected.insert(expected.end(), after.begin(), after.end());
    EXPECT_EQ(recordedSequence(2), expected) << "the first line's rows, then the new one's";
    expectEveryMeasurementRecorded(1, steady);
    EXPECT_EQ(textOf(sensorPanel(2), PAGEPC4_STATUS), "VX-SCRIPT");
    EXPECT_FALSE(errorShown(2));
    serial.reset();
    second.reset();
}
