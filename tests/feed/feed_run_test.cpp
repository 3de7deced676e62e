// Recording runs of the station with the plant feed on, against a real broker and a real
// subscriber: every row one message with the row's values, a broker that goes away and comes back,
// a full queue, a wrong password, and the last will of a station that is killed.
#include "app/startup.h"
#include "app/statusline.h"
#include "feed/feed.h"
#include "monitor/alarm.h"
#include "monitor/evaluation.h"
#include "recording/recording.h"
#include "runtime/core/eventloop.h"
#include "runtime/process/process.h"
#include "runtime/ui/uitest.h"
#include "runtime/ui/userint.h"
#include "tests/feed/broker.h"
#include "tests/feed/station_ini.h"
#include "tests/monitor/run_fixture.h"
#include "tests/support/sim_process.h"
#include "ui/ids.h"
#include "ui/panelset.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace testsupport;

namespace {
constexpr const char* kStation = kFeedStation;

std::string feedSection(int port, const std::string& more = "") {
    return FeedSection(port, more);
}

std::string measurementTopic(int n) {
    return std::string("vorlanix/") + kStation + "/sensor/" + std::to_string(n) + "/measurement";
}
const std::string kRunTopic = std::string("vorlanix/") + kStation + "/run";

std::string feedField() {
    char text[512] = {};
    GetCtrlVal(Panels.mainPanel, MAINP_STATUS_FEED, text);
    return text;
}
// Which status line texts keep their room first when the line is too short (smaller first).
int statusPriority(int control) {
    int priority = 0;
    GetCtrlAttribute(Panels.mainPanel, control, ATTR_STATUS_PRIORITY, &priority);
    return priority;
}

// Keeps the order of arrival, on which the checks of numbering and of run[0] as start and run[1]
// as stop depend.
std::vector<Received> onTopic(const std::vector<Received>& all, const std::string& topic) {
    std::vector<Received> out;
    for (const Received& r : all)
        if (r.topic == topic)
            out.push_back(r);
    return out;
}

// Serves as a waitFor condition. It looks through all messages, not just the newest, since a state
// message may follow the stop.
bool hasStop(const std::vector<Received>& got) {
    for (const Received& r : got)
        if (r.topic == kRunTopic && JsonField(r.payload, "event") == "stop")
            return true;
    return false;
}

// Lets the station's events run until `done` holds or `seconds` have passed.
template <class Done> void runEventsUntil(Done done, double seconds) {
    const auto deadline = Timer() + seconds;
    while (!done() && Timer() < deadline)
        ProcessSystemEvents();
}
bool feedConnected() {
    return FeedCurrentCounts().state == FeedState::Connected;
}

// Counts the alarm events of the run, each a message of its own.
long long g_alarmEvents = 0;
void countAlarm(int, AlarmEvent, const AlarmCounts&, void*) {
    ++g_alarmEvents;
}

class FeedRun : public RunTest {
  protected:
    void TearDown() override {
        RunTest::TearDown();
        sim_.reset();
    }
    // Sensors 1..count on the simulator at `rate` frames a second each, all sixteen values recorded.
    void startRun(int count, int rate, const std::string& section) {
        std::vector<std::string> args;
        for (int n = 1; n <= count; ++n) {
            args.push_back("--sensor");
            args.push_back(std::to_string(n) + ":tcp=0,rate=" + std::to_string(rate) + ",noise=40");
        }
        sim_ = std::make_unique<SimProcess>(args);
        ASSERT_TRUE(sim_->waitReady());
        StationConfig c;
        for (int n = 1; n <= count; ++n) {
            SensorConfig s;
            s.n = n;
            s.name = "Sensor \xC4" + std::to_string(n); // a Latin-1 name
            s.port = std::to_string(sim_->tcpPorts[n]);
            s.fixedSetvalue = 1;
            s.setX = 1000;
            s.setY = 1000;
            s.setInt = 2000;
            s.tolerance = 40; // some out of tolerance, most not
            c.sensors.push_back(s);
        }
        c.recordMode = 2;
        c.saveFlags.fill(1);
        WriteStationIni(dir_.file("Station.ini"), section);
        startWith(c);
        count_ = count;
    }
    // Records the run; the messages it made: the start, one a row, one an alarm event, the stop.
    long long runCountingMessages() {
        g_alarmEvents = 0;
        AddAlarmListener(countAlarm, nullptr);
        runRecording();
        RemoveAlarmListener(countAlarm, nullptr);
        long long rows = 0;
        for (int n = 1; n <= count_; ++n)
            rows += static_cast<long long>(counterOf(n));
        return 1 + rows + g_alarmEvents + 1;
    }
    void stopWhenAllReach(double rows) {
        static double target;
        static int count;
        target = rows;
        count = count_;
        When(
            [] {
                for (int n = 1; n <= count; ++n)
                    if (measurementCounter[static_cast<std::size_t>(n - 1)] < target)
                        return false;
                return true;
            },
            [] { UiTest_ChooseMenuItem(Panels.menuBar, MENUBAR_RUN_STOP); }, 60);
    }
    // Every row of sensor n has exactly one message (a QoS 1 duplicate counted once), in order,
    // with the row's sixteen values.
    void expectRowsPublished(int n, const std::vector<Received>& got, const std::string& runId) {
        SCOPED_TRACE(::testing::Message() << "sensor " << n);
        const std::vector<std::string> rows = DataRows(fileOf(n));
        ASSERT_EQ(static_cast<double>(rows.size()), counterOf(n));
        std::vector<std::string> messages;
        long long last = 0;
        for (const Received& r : onTopic(got, measurementTopic(n))) {
            const long long number = JsonInt(r.payload, "number");
            EXPECT_EQ(JsonField(r.payload, "run"), runId);
            if (number <= last) {
                // A duplicate of QoS 1: the same run and number as one received before.
                EXPECT_EQ(r.payload, messages[static_cast<std::size_t>(number - 1)])
                    << "a duplicate is the same";
                continue;
            }
            EXPECT_EQ(number, last + 1) << "in order, none missing";
            last = number;
            messages.push_back(r.payload);
        }
        ASSERT_EQ(messages.size(), rows.size());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const std::vector<std::string> fields = RowFields(rows[i]);
            ASSERT_EQ(fields.size(), 18u);
            const std::string& m = messages[i];
            for (int k = 1; k <= 16; ++k)
                ASSERT_EQ(JsonField(m, "DATA" + std::to_string(k)), fields[static_cast<std::size_t>(k + 1)])
                    << "row " << i + 1 << " DATA" << k << ": " << m;
            const int deltaC = std::stoi(fields[8]);
            EXPECT_EQ(JsonInt(m, "delta_c"), deltaC);
            EXPECT_EQ(JsonInt(m, "tolerance"), 40);
            EXPECT_EQ(JsonField(m, "verdict"), deltaC > 40 ? "out of tolerance" : "in tolerance");
            EXPECT_EQ(JsonInt(m, "sensor"), n);
        }
        EXPECT_EQ(JsonField(messages[0], "name"), "Sensor \xC3\x84" + std::to_string(n));
        EXPECT_EQ(JsonField(messages[0], "station"), kStation);
        const std::string time = JsonField(messages[0], "time");
        EXPECT_EQ(time.size(), 29u) << time; // 2026-12-17T04:12:33.123+01:00
        EXPECT_TRUE(time[23] == '+' || time[23] == '-') << time;
    }
    // The station's names are Latin-1; the file system's are UTF-8.
    std::string fileOf(int n) const {
        std::string utf8;
        for (const unsigned char* p = reinterpret_cast<const unsigned char*>(OutputFileName(n)); *p; ++p) {
            if (*p < 0x80) {
                utf8 += static_cast<char>(*p);
            } else {
                utf8 += static_cast<char>(0xC0 | (*p >> 6));
                utf8 += static_cast<char>(0x80 | (*p & 0x3F));
            }
        }
        return utf8;
    }
    std::unique_ptr<SimProcess> sim_;
    int count_ = 0;
};

// Returns an empty string when no start event arrived.
std::string runIdOf(const std::vector<Received>& got) {
    for (const Received& r : got)
        if (r.topic == kRunTopic && JsonField(r.payload, "event") == "start")
            return JsonField(r.payload, "run");
    return "";
}
} // namespace

TEST_F(FeedRun, EveryRowOfEightSensorsIsOneMessageInOrderWithTheRowsValues) {
    TestBroker broker(dir_.file("broker"));
    fs::create_directories(dir_.file("broker"));
    ASSERT_TRUE(broker.start());
    TestSubscriber sub(broker.subscriberPort(), "vorlanix/#");
    ASSERT_TRUE(sub.subscribed());
    startRun(8, 100, feedSection(broker.port()));
    static std::string during;
    static int duringPriority;
    When([] { return measurementCounter[0] >= 30; },
         [] {
             during = feedField();
             duringPriority = statusPriority(MAINP_STATUS_FEED);
         });
    stopWhenAllReach(150);
    runRecording();
    double total = 0;
    for (int n = 1; n <= 8; ++n)
        total += counterOf(n);
    ASSERT_TRUE(sub.waitFor(hasStop, 20)) << broker.log();
    const std::vector<Received> got = sub.messages();
    EXPECT_EQ(during, "Feed: connected");
    EXPECT_GT(duringPriority, statusPriority(MAINP_STATUS_ROWS)) << "a working feed makes way for the rows";
    const std::string runId = runIdOf(got);
    ASSERT_EQ(runId.size(), 20u) << runId;
    for (int n = 1; n <= 8; ++n)
        expectRowsPublished(n, got, runId);

    // The run's events: the start with the record mode and the sensors, the stop with their rows.
    const std::vector<Received> run = onTopic(got, kRunTopic);
    ASSERT_EQ(run.size(), 2u);
    EXPECT_EQ(JsonInt(run[0].payload, "record_mode"), 2);
    EXPECT_NE(run[0].payload.find("\"sensors\":[{\"sensor\":1,\"name\":\"Sensor \xC3\x84"
                                  "1\",\"file\":\""),
              std::string::npos)
        << run[0].payload;
    EXPECT_NE(run[0].payload.find("{\"sensor\":8,"), std::string::npos);
    for (int n = 1; n <= 8; ++n)
        EXPECT_NE(run[1].payload.find("{\"sensor\":" + std::to_string(n) + ",\"rows\":" +
                                      std::to_string(static_cast<long long>(counterOf(n))) + "}"),
                  std::string::npos)
            << run[1].payload;
    const std::vector<Received> state = onTopic(got, std::string("vorlanix/") + kStation + "/state");
    ASSERT_FALSE(state.empty());
    EXPECT_EQ(JsonField(state[0].payload, "state"), "online");
    // The subscriber may have the last messages before the feed's thread has read the broker's
    // confirmations of them (within a work cycle).
    runEventsUntil([] { return FeedCurrentCounts().queued == 0; }, 5);
    EXPECT_EQ(FeedCurrentCounts().queued, 0);
    EXPECT_EQ(FeedCurrentCounts().dropped, 0);
    EXPECT_GE(total, 8 * 150.0);
}

// A sensor that closes its conversation and is connected again: the plant hears when it left and
// when it was back, each time with the rows it had recorded so far.
TEST_F(FeedRun, ASensorLostAndBackIsPublishedWithItsRows) {
    fs::create_directories(dir_.file("broker"));
    TestBroker broker(dir_.file("broker"));
    ASSERT_TRUE(broker.start());
    TestSubscriber sub(broker.subscriberPort(), "vorlanix/#");
    ASSERT_TRUE(sub.subscribed());
    sim_ =
        std::make_unique<SimProcess>(std::vector<std::string>{"--sensor", "1:tcp=0,rate=50,close-after=25"});
    ASSERT_TRUE(sim_->waitReady());
    StationConfig c;
    SensorConfig s;
    s.n = 1;
    s.name = "Comes back";
    s.port = std::to_string(sim_->tcpPorts[1]);
    c.sensors.push_back(s);
    c.recordMode = 2;
    WriteStationIni(dir_.file("Station.ini"), feedSection(broker.port()));
    startWith(c);
    When([] { return measurementCounter[0] >= 30; },
         [] { UiTest_ChooseMenuItem(Panels.menuBar, MENUBAR_RUN_STOP); });
    runRecording();
    ASSERT_TRUE(sub.waitFor(hasStop, 20)) << broker.log();
    std::vector<std::string> events;
    std::vector<long long> rows;
    for (const Received& r : onTopic(sub.messages(), kRunTopic)) {
        const std::string event = JsonField(r.payload, "event");
        if (event != "disconnected" && event != "reconnected")
            continue;
        events.push_back(event);
        rows.push_back(JsonInt(r.payload, "rows"));
        EXPECT_EQ(JsonInt(r.payload, "sensor"), 1);
        EXPECT_EQ(JsonField(r.payload, "name"), "Comes back");
        EXPECT_FALSE(JsonField(r.payload, "time").empty());
    }
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[0], "disconnected");
    EXPECT_EQ(events[1], "reconnected");
    EXPECT_GT(rows[0], 0);
    EXPECT_EQ(rows[1], rows[0]) << "no rows while it was away";
}

TEST_F(FeedRun, ABrokerAwayForThreeSecondsMidRunMissesNoMeasurement) {
    fs::create_directories(dir_.file("broker"));
    TestBroker broker(dir_.file("broker"));
    ASSERT_TRUE(broker.start());
    TestSubscriber sub(broker.subscriberPort(), "vorlanix/#");
    ASSERT_TRUE(sub.subscribed());
    startRun(8, 100, feedSection(broker.port()));
    // Points to the test's local broker, so the steps below may use it during this test's run and
    // not later.
    static TestBroker* b;
    static std::string away;
    static double restartedAt;
    b = &broker;
    // Three steps, each armed by the one before: stop the broker at 50 rows of sensor 1, start it
    // again 3 seconds later, then end the run after 100 more rows. Arming them all at once would
    // let the stop come before the outage is over.
    When([] { return measurementCounter[0] >= 50; },
         [this] {
             b->stop();
             const double stoppedAt = Timer();
             // stoppedAt is captured by value because the enclosing step has returned long before
             // this condition holds.
             When([stoppedAt] { return Timer() - stoppedAt >= 3.0; },
                  [this] {
                      // Must be read before the broker is started again, or the field could
                      // already show a connection.
                      away = feedField();
                      ASSERT_TRUE(b->start());
                      // The end is counted from here: if sensor 1 has 350 rows at the restart, the
                      // run goes on until all eight have 450. That leaves live messages to follow
                      // the queued ones.
                      restartedAt = measurementCounter[0];
                      stopWhenAllReach(restartedAt + 100);
                  });
         });
    runRecording();
    // rfind from position 0 tests for a prefix; the number queued follows it.
    EXPECT_EQ(away.rfind("Feed: offline, ", 0), 0u) << away;
    // Eight sensors at 100 a second queue about 2400 messages in 3 seconds. The bound of 800, one
    // second's worth, leaves room for a slow machine.
    EXPECT_GT(std::atol(away.c_str() + std::strlen("Feed: offline, ")), 8 * 100)
        << "seconds of eight sensors queued";
    ASSERT_TRUE(sub.waitFor(hasStop, 30)) << broker.log();
    const std::vector<Received> got = sub.messages();
    const std::string runId = runIdOf(got);
    // Rows measured during the outage get the same check as the others: present, in order and with
    // their values.
    for (int n = 1; n <= 8; ++n)
        expectRowsPublished(n, got, runId);
    EXPECT_EQ(FeedCurrentCounts().dropped, 0);
}

namespace {
// The sequence numbers of the messages received (a QoS 1 duplicate once), in order of number.
std::vector<long long> seqsOf(const std::vector<Received>& got) {
    std::set<long long> seqs;
    for (const Received& r : got)
        if (r.topic.size() < 6 || r.topic.compare(r.topic.size() - 6, 6, "/state") != 0)
            seqs.insert(JsonInt(r.payload, "seq"));
    return {seqs.begin(), seqs.end()};
}

std::vector<long long> oneTo(long long n) {
    std::vector<long long> out;
    for (long long k = 1; k <= n; ++k)
        out.push_back(k);
    return out;
}

std::uintmax_t journalBytes(const fs::path& programDir) {
    std::uintmax_t n = 0;
    for (const auto& e : fs::directory_iterator(programDir / "FeedJournal"))
        if (e.path().extension() == ".jnl")
            n += fs::file_size(e.path());
    return n;
}
} // namespace

// With the broker away the journal fills up to its size on the disk; beyond it new messages are
// dropped and counted, the recording goes on, and what the journal holds reaches the broker when
// it is back: the oldest messages, in order, their numbers without a gap.
TEST_F(FeedRun, AFullJournalDropsNewMessagesCountsThemAndRecordingGoesOn) {
    fs::create_directories(dir_.file("broker"));
    TestBroker broker(dir_.file("broker"));
    ASSERT_TRUE(KeepSubscriberSessionAndStop(broker)) << broker.log();
    startRun(4, 200, feedSection(broker.port(), "Queue size = \"1 MB\"\r\n"));
    stopWhenAllReach(1000); // about twice what a megabyte holds
    const long long messages = runCountingMessages();
    for (int n = 1; n <= 4; ++n)
        EXPECT_EQ(static_cast<double>(DataRows(fileOf(n)).size()), counterOf(n)) << "every row in its file";
    const FeedCounts counts = FeedCurrentCounts();
    EXPECT_GT(counts.dropped, messages / 4);
    EXPECT_EQ(counts.queued + counts.dropped, messages);
    EXPECT_LE(journalBytes(dir_.path()), 1u << 20);
    RefreshStatusLine();
    EXPECT_EQ(feedField(), "Feed: offline, " + std::to_string(counts.queued) + " queued, " +
                               std::to_string(counts.dropped) + " dropped");

    ASSERT_TRUE(broker.start());
    TestSubscriber sub(broker.subscriberPort(), "vorlanix/#");
    ASSERT_TRUE(sub.waitFor(
        [&](const std::vector<Received>& got) {
            return seqsOf(got).size() >= static_cast<std::size_t>(counts.queued);
        },
        30))
        << broker.log();
    const std::vector<Received> got = sub.messages();
    EXPECT_EQ(seqsOf(got), oneTo(counts.queued)) << "the first ones, without a gap";
    for (int n = 1; n <= 4; ++n) {
        std::set<long long> numbers;
        for (const Received& r : onTopic(got, measurementTopic(n)))
            numbers.insert(JsonInt(r.payload, "number"));
        ASSERT_FALSE(numbers.empty());
        EXPECT_EQ(std::vector<long long>(numbers.begin(), numbers.end()), oneTo(*numbers.rbegin()))
            << "sensor " << n << ": from the first measurement on";
    }
    runEventsUntil(feedConnected, 5);
    RefreshStatusLine();
    EXPECT_EQ(feedField(), "Feed: connected, " + std::to_string(counts.dropped) + " dropped");
}

// Closed while the broker is away, the station keeps what waits in its journal; started again
// with the broker back it sends all of it first, and its numbers go on where they were.
TEST_F(FeedRun, ClosedDuringAnOutageTheNextStartSendsEverythingAndTheNumbersGoOn) {
    fs::create_directories(dir_.file("broker"));
    TestBroker broker(dir_.file("broker"));
    ASSERT_TRUE(KeepSubscriberSessionAndStop(broker)) << broker.log();
    startRun(2, 100, feedSection(broker.port()));
    stopWhenAllReach(150);
    const long long messages = runCountingMessages();
    RefreshStatusLine();
    EXPECT_EQ(feedField(), "Feed: offline, " + std::to_string(messages) + " queued");
    const std::array<double, 2> rows = {counterOf(1), counterOf(2)};

    // The close, as the close box ends the station.
    ShutdownStation();
    started_ = false;
    ASSERT_TRUE(broker.start());
    TestSubscriber sub(broker.subscriberPort(), "vorlanix/#");
    ASSERT_TRUE(sub.subscribed());
    start();
    ASSERT_TRUE(sub.waitFor(hasStop, 20)) << broker.log();
    std::vector<Received> got = sub.messages();
    const std::string runId = runIdOf(got);
    ASSERT_FALSE(runId.empty());
    for (int n = 1; n <= 2; ++n) {
        std::set<long long> numbers;
        for (const Received& r : onTopic(got, measurementTopic(n))) {
            EXPECT_EQ(JsonField(r.payload, "run"), runId);
            numbers.insert(JsonInt(r.payload, "number"));
        }
        EXPECT_EQ(std::vector<long long>(numbers.begin(), numbers.end()),
                  oneTo(static_cast<long long>(rows[static_cast<std::size_t>(n - 1)])));
    }
    for (const Received& r : onTopic(got, kRunTopic))
        EXPECT_NE(JsonField(r.payload, "event"), "end") << "the run was stopped: " << r.payload;
    EXPECT_EQ(seqsOf(got), oneTo(messages));

    // The next message takes the next number.
    FeedAlarmCounts counts;
    FeedPublishAlarm(1, "Sensor 1", FeedAlarmEvent::Acknowledged, counts);
    const std::string alarmTopic = std::string("vorlanix/") + kStation + "/sensor/1/alarm";
    ASSERT_TRUE(sub.waitFor(
        [&](const std::vector<Received>& all) {
            return seqsOf(all).size() == static_cast<std::size_t>(messages + 1);
        },
        10));
    got = sub.messages();
    EXPECT_EQ(JsonInt(onTopic(got, alarmTopic).back().payload, "seq"), messages + 1);
}

TEST_F(FeedRun, AWrongPasswordIsRefusedAndTheFilesAreComplete) {
    fs::create_directories(dir_.file("broker"));
    TestBroker broker(dir_.file("broker"));
    const std::string pw = dir_.file("broker/passwords");
    ASSERT_TRUE(Shell(std::string(MOSQUITTO_PASSWD_PATH) + " -b -c '" + pw + "' feeder right-secret"));
    broker.setGlobalOptions("allow_anonymous false\npassword_file " + pw + "\n");
    ASSERT_TRUE(broker.start());
    WriteFileBytes(dir_.file("feed.pw"), "wrong-secret\n");
    fs::permissions(dir_.file("feed.pw"), fs::perms::owner_read | fs::perms::owner_write);
    startRun(2, 100, feedSection(broker.port(), "Username = \"feeder\"\r\nPassword file = \"feed.pw\"\r\n"));
    static std::string during;
    When([] { return measurementCounter[0] >= 60; }, [] { during = feedField(); });
    stopWhenAllReach(100);
    runRecording();
    EXPECT_EQ(during, "Feed: refused (not authorised: user name or password)");
    EXPECT_EQ(during.find("secret"), std::string::npos);
    for (int n = 1; n <= 2; ++n)
        EXPECT_EQ(static_cast<double>(DataRows(fileOf(n)).size()), counterOf(n)) << "every row in its file";

    // The same settings with the right password are taken.
    WriteFileBytes(dir_.file("feed.pw"), "right-secret\n");
    StartPlantFeed(dir_.file("Station.ini").c_str(), dir_.str().c_str());
    runEventsUntil(feedConnected, 10);
    EXPECT_EQ(FeedCurrentCounts().state, FeedState::Connected);
}

TEST_F(FeedRun, ABadSettingIsNamedInTheStatusLineAtStartUp) {
    WriteStationIni(dir_.file("Station.ini"), feedSection(FreePort(), "Queue size = \"lots\"\r\n"));
    start();
    int visible = 0;
    GetCtrlAttribute(Panels.mainPanel, MAINP_STATUS_FEED, ATTR_VISIBLE, &visible);
    EXPECT_EQ(visible, 1);
    EXPECT_EQ(feedField(), "Feed: refused (Queue size \"lots\" is not a size from 1 MB to 1024 GB)");
    // A refused feed keeps its room in a short status line before the run's time and rows.
    EXPECT_LT(statusPriority(MAINP_STATUS_FEED), statusPriority(MAINP_STATUS_TIME));
    EXPECT_LT(statusPriority(MAINP_STATUS_FEED), statusPriority(MAINP_STATUS_ROWS));
}

TEST_F(FeedRun, WithoutABrokerTheFeedFieldStaysHidden) {
    start();
    // Starts at 1 for the same reason: an untouched value must not pass as hidden.
    int visible = 1;
    GetCtrlAttribute(Panels.mainPanel, MAINP_STATUS_FEED, ATTR_VISIBLE, &visible);
    EXPECT_EQ(visible, 0);
    EXPECT_EQ(feedField(), "");
}

// The station program killed outright: the broker tells everyone with the last will.
TEST(FeedProgram, TheLastWillSaysOfflineWhenTheStationIsKilled) {
    TempDir dir;
    CopyResources(dir.path());
    fs::create_directories(dir.file("broker"));
    TestBroker broker(dir.file("broker"));
    ASSERT_TRUE(broker.start());
    TestSubscriber sub(broker.subscriberPort(), std::string("vorlanix/") + kStation + "/state");
    ASSERT_TRUE(sub.subscribed());
    WriteStationIni(dir.file("Station.ini"), feedSection(broker.port()));
    const fs::path exe = dir.path() / fs::path(STATION_EXE).filename();
    fs::copy_file(STATION_EXE, exe);
    proc::StartOptions options;
    options.setVariables = {{"QT_QPA_PLATFORM", "offscreen"}, {"ASAN_OPTIONS", "detect_leaks=0"}};
    proc::Process station;
    ASSERT_TRUE(station.start(exe.string(), {}, options));
    const bool online = sub.waitFor(
        [](const std::vector<Received>& got) {
            return !got.empty() && JsonField(got.back().payload, "state") == "online";
        },
        30);
    station.kill();
    station.wait();
    ASSERT_TRUE(online) << broker.log();
    EXPECT_TRUE(sub.waitFor(
        [](const std::vector<Received>& got) { return JsonField(got.back().payload, "state") == "offline"; },
        10))
        << broker.log();
}
