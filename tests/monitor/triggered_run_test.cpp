// Sensor-triggered recording runs: sensors played by the test over TCP and over a pseudo-terminal
// send by themselves, glued, cut, garbled, flooding or stalled; Pause, Continue and Stop while they
// are connected or send; every measurement sent is a row, in order, and nothing else is.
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

#include <chrono>
#include <cstdint>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace testsupport;

namespace {
class TriggeredRun : public RecordingRun {
  protected:
    // One sensor played by the test over TCP and one over a pseudo-terminal (COM3), both as o says;
    // the configuration of the two, to be completed and started.
    StationConfig twoSensors(ScriptSensor::Options o) {
        EXPECT_TRUE(pty_.ok());
        WriteSerialPortTable(dir_.str(), {{3, pty_.slavePath()}});
        tcp_ = &tcpScript(o);
        sensors_.push_back(ScriptSensor::onPty(pty_.master(), o));
        serial_ = sensors_.back().get();
        StationConfig c;
        c.sensors = {tcpSensor(1, tcp_->port(), "Over TCP"), serialSensor(2, 3, "Over serial")};
        return c;
    }
    // The two sensors sending by themselves (mode 2).
    void startTwo(ScriptSensor::Options o, std::array<int, 16> saveFlags = {}) {
        StationConfig c = twoSensors(o);
        c.recordMode = 2;
        c.saveFlags = saveFlags;
        startWith(c);
    }
    // Four cycles of mode 0 with both sensors answering as o says: every answer is recorded.
    void expectEveryCyclicAnswerRecorded(ScriptSensor::Options o) {
        StationConfig c = twoSensors(o);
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

// Pause and Stop, both chosen while the first identification is awaited, in either order: no pause
// order lands inside the exchanges, and the run then does what the last choice says.
//  - Stop, then Pause: Stop has no lasting effect (the loop sets the run flag again); Pause holds the
//    run from the start of the sending, and Continue lets the sensors go.
//  - Pause, then Stop: Stop takes the pause back and the run goes on, so it records and its menus
//    must say it runs; a Pause and Continue afterwards hold the sensors and let them go again.
namespace {
struct WhileConnecting {
    const char* name;
    int first, second; // the menu items chosen 100 and 150 ms into the run
    bool beginsHeld;   // the run holds the sensors as soon as they send
};
// The case's name stands for it in the test's name.
void PrintTo(const WhileConnecting& k, std::ostream* out) {
    *out << k.name;
}
class PauseAndStopWhileConnecting : public TriggeredRun,
                                    public ::testing::WithParamInterface<WhileConnecting> {};
} // namespace

TEST_P(PauseAndStopWhileConnecting, LeaveTheExchangesAloneAndTheRunGoesOnAsTheLastChoiceSays) {
    const WhileConnecting k = GetParam();
    ScriptSensor::Options o;
    o.rateHz = 50;
    o.identDelayMs = 400;
    startTwo(o);
    ChooseLater(k.first, 100);
    ChooseLater(k.second, 150);
    static double heldCounter, secondSensorTarget;
    static int pauseDimmed, continueDimmed, printDimmed;
    heldCounter = -1;
    secondSensorTarget = k.beginsHeld ? 3 : 6;
    pauseDimmed = continueDimmed = printDimmed = -1;
    // With the sensors held: 0.3 s later Continue, and Stop once both sent again.
    auto holdThenGo = [this] {
        When([] { return false; },
             [this] {
                 heldCounter = measurementCounter[0];
                 ASSERT_EQ(choose(MENUBAR_RUN_CONTINUE), 0);
                 When(
                     [] {
                         return measurementCounter[0] >= heldCounter + 3 &&
                                measurementCounter[1] >= secondSensorTarget;
                     },
                     [this] { choose(MENUBAR_RUN_STOP); });
             },
             0.3);
    };
    if (k.beginsHeld) {
        When([this] { return serial_->count(ORDER_PAUSE) == 1 && tcp_->count(ORDER_PAUSE) == 1; },
             holdThenGo);
    } else {
        When([] { return measurementCounter[0] >= 3 && measurementCounter[1] >= 3; },
             [this, holdThenGo] {
                 pauseDimmed = dimmed(MENUBAR_RUN_PAUSE);
                 continueDimmed = dimmed(MENUBAR_RUN_CONTINUE);
                 printDimmed = dimmed(MENUBAR_PRINT);
                 ASSERT_EQ(choose(MENUBAR_RUN_PAUSE), 0);
                 holdThenGo();
             });
    }
    runRecording();
    settle(*tcp_, 6);
    settle(*serial_, 6);
    for (ScriptSensor* s : {tcp_, serial_}) {
        const std::vector<std::uint8_t> expected = {ORDER_AUTO_SEND, ORDER_IDENTIFY, ORDER_AUTO_SEND,
                                                    ORDER_PAUSE,     ORDER_PAUSE,    ORDER_AUTO_SEND};
        EXPECT_EQ(orderCodes(*s), expected)
            << "no pause order inside the exchanges, one to hold, one to go on";
    }
    EXPECT_EQ(textOf(sensorPanel(1), PAGEPC4_STATUS), "VX-SCRIPT") << "the identification was not disturbed";
    EXPECT_EQ(textOf(sensorPanel(2), PAGEPC4_STATUS), "VX-SCRIPT");
    EXPECT_GE(counterOf(1), heldCounter + 3) << "Continue let the sensors send again";
    if (k.beginsHeld) {
        EXPECT_LE(heldCounter, 2.0) << "held from the start of the sending";
    } else {
        EXPECT_EQ(pauseDimmed, 0) << "a running run offers Pause";
        EXPECT_EQ(continueDimmed, 1);
        EXPECT_EQ(printDimmed, 1);
    }
    EXPECT_FALSE(dimmed(MENUBAR_RUN_START));
}
INSTANTIATE_TEST_SUITE_P(
    TriggeredRun, PauseAndStopWhileConnecting,
    ::testing::Values(WhileConnecting{"StopThenPause", MENUBAR_RUN_STOP, MENUBAR_RUN_PAUSE, true},
                      WhileConnecting{"PauseThenStop", MENUBAR_RUN_PAUSE, MENUBAR_RUN_STOP, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Measurements glued into one write, each write led by a header-only acknowledgement that is no
// measurement, and the first measurement glued to the answer that starts the sending.
namespace {
class FramesInOneWrite : public TriggeredRun, public ::testing::WithParamInterface<int> {};
} // namespace

TEST_P(FramesInOneWrite, AreAllRecordedInOrder) {
    ScriptSensor::Options o;
    o.rateHz = 20;
    o.framesPerWrite = GetParam();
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
INSTANTIATE_TEST_SUITE_P(TriggeredRun, FramesInOneWrite, ::testing::Values(2, 10), [](const auto& info) {
    return info.param == 2 ? std::string("Two") : std::string("Ten");
});

// Stop against sensors that answer it in unexpected ways, on both link kinds: every measurement
// sent before the sensor heard the order is a row, the answer never is, and Stop returns within its
// bound (a second of waiting) however the sensor behaves.
namespace {
struct StopCase {
    const char* name;
    ScriptSensor::Options::StopAnswer answer;
    bool sendsAfterStop;
};
void PrintTo(const StopCase& k, std::ostream* out) {
    *out << k.name;
}
class StopAgainst : public TriggeredRun, public ::testing::WithParamInterface<StopCase> {};
} // namespace

TEST_P(StopAgainst, RecordsWhatCameBeforeTheOrderAndHoldsItASecondAtMost) {
    const StopCase k = GetParam();
    ScriptSensor::Options o;
    o.rateHz = 100;
    o.stopAnswer = k.answer;
    o.sendsAfterStop = k.sendsAfterStop;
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
        if (k.answer != ScriptSensor::Options::StopAnswer::None)
            EXPECT_EQ(static_cast<int>(rows.size()), atStop) << "nothing behind the answer";
        else
            EXPECT_LE(static_cast<int>(rows.size()), atStop + 50) << "no rows from long after Stop";
        EXPECT_EQ(static_cast<double>(rows.size()), measurementCounter[static_cast<std::size_t>(n - 1)]);
    }
}
using StopAnswer = ScriptSensor::Options::StopAnswer;
INSTANTIATE_TEST_SUITE_P(TriggeredRun, StopAgainst,
                         ::testing::Values(StopCase{"AnAnswerCarryingData", StopAnswer::WithData, false},
                                           StopCase{"FramesBehindTheAnswer", StopAnswer::WithData, true},
                                           StopCase{"ASensorThatNeverAnswers", StopAnswer::None, false},
                                           StopCase{"ASensorThatGoesOnSending", StopAnswer::None, true}),
                         [](const auto& info) { return std::string(info.param.name); });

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
                return RunStatus.runFlag == 1 && measurementCounter[0] >= 200 && measurementCounter[1] >= 200;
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

// In the cyclic modes an answer behind stray bytes, or behind a whole frame that fails its check,
// is found and recorded in the same cycle (its CRC guards it), over both link kinds.
TEST_F(TriggeredRun, ACyclicAnswerBehindStrayBytesIsRecordedOverEitherLink) {
    ScriptSensor::Options o;
    o.garbageBefore = 13;
    expectEveryCyclicAnswerRecorded(o);
}
TEST_F(TriggeredRun, ACyclicAnswerBehindADamagedFrameIsRecordedOverEitherLink) {
    ScriptSensor::Options o;
    o.damagedBefore = true;
    expectEveryCyclicAnswerRecorded(o);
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
