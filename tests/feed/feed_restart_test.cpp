// The plant feed across the end of a station process: a real station killed with SIGKILL in the
// middle of a run while the broker is away, then started again with the broker back; and what the
// broker sees of a station that cannot log in, or whose session another client keeps taking.
#include "feed/feed.h"
#include "runtime/process/process.h"
#include "tests/feed/broker.h"
#include "tests/feed/station_ini.h"
#include "tests/monitor/run_fixture.h"
#include "tests/support/sim_process.h"
#include "tests/support/station_fixture.h"

#include <gtest/gtest.h>
#include <mosquitto.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace testsupport;

namespace {
const std::string kPrefix = std::string("vorlanix/") + kFeedStation + "/";

// A program of the build started in `dir` on the offscreen platform; killed with SIGKILL when the
// object goes.
class Program {
  public:
    Program(const std::string& exe, const std::vector<std::string>& args) {
        proc::StartOptions options;
        options.setVariables = {{"QT_QPA_PLATFORM", "offscreen"}, {"ASAN_OPTIONS", "detect_leaks=0"}};
        process_.start(exe, args, options);
    }
    ~Program() { kill9(); }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;
    bool started() const { return process_.started(); }
    // true when it was still running (it did not end by itself).
    bool kill9() {
        if (!process_.started() || killed_)
            return false;
        const bool running = !process_.wait(0);
        process_.kill();
        process_.wait();
        killed_ = true;
        return running;
    }

  private:
    proc::Process process_;
    bool killed_ = false;
};

bool waitUntil(const std::function<bool()>& done, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

std::string outputFileOf(const fs::path& outDir, const std::string& sensorName) {
    if (fs::is_directory(outDir))
        for (const auto& e : fs::directory_iterator(outDir))
            if (e.path().filename().string().find(sensorName) != std::string::npos)
                return e.path().string();
    return "";
}

bool hasRunEvent(const std::vector<Received>& got, const std::string& event) {
    for (const Received& r : got)
        if (r.topic == kPrefix + "run" && JsonField(r.payload, "event") == event)
            return true;
    return false;
}
} // namespace

// Broker down, the station killed outright in the middle of a run, broker up, station started
// again: every row of the killed run reaches the broker, in order, followed by the run's end with
// the rows each file holds; the numbers of all messages have no gap across the two processes.
TEST(FeedKilledStation, EveryRowOfTheKilledRunAndItsEndArriveWhenTheStationStartsAgain) {
    TempDir dir;
    CopyResources(dir.path());
    fs::create_directories(dir.file("broker"));
    TestBroker broker(dir.file("broker"));
    ASSERT_TRUE(KeepSubscriberSessionAndStop(broker)) << broker.log();

    SimProcess sim({"--sensor", "1:tcp=0,rate=100,noise=40", "--sensor", "2:tcp=0,rate=100,noise=40"});
    ASSERT_TRUE(sim.waitReady());
    StationConfig config;
    for (int n = 1; n <= 2; ++n) {
        SensorConfig s;
        s.n = n;
        s.name = "Killed " + std::to_string(n);
        s.port = std::to_string(sim.tcpPorts[n]);
        s.fixedSetvalue = 1;
        s.setX = 1000;
        s.setY = 1000;
        s.setInt = 2000;
        s.tolerance = 40;
        config.sensors.push_back(s);
    }
    config.recordMode = 2;
    config.saveFlags.fill(1);
    config.outputDirectory = dir.file("out");
    fs::create_directories(config.outputDirectory);
    WriteFileBytes(dir.file("StartupFile.cfg"), ConfigFileText(config));
    WriteStationIni(dir.file("Station.ini"), FeedSection(broker.port()));

    std::array<std::size_t, 2> rows{};
    {
        Program station(FEED_RECORDING_STATION, {dir.str()});
        ASSERT_TRUE(station.started());
        ASSERT_TRUE(waitUntil(
            [&] {
                for (int n = 1; n <= 2; ++n) {
                    const std::string f = outputFileOf(dir.file("out"), "Killed " + std::to_string(n));
                    if (f.empty() || DataRows(f).size() < 300)
                        return false;
                }
                return true;
            },
            60));
        ASSERT_TRUE(station.kill9()) << "it was recording";
    }
    for (int n = 1; n <= 2; ++n)
        rows[static_cast<std::size_t>(n - 1)] =
            DataRows(outputFileOf(dir.file("out"), "Killed " + std::to_string(n))).size();
    ASSERT_TRUE(fs::exists(dir.path() / "FeedJournal" / "run")) << "the run is known to have begun";

    ASSERT_TRUE(broker.start());
    TestSubscriber sub(broker.subscriberPort(), "vorlanix/#");
    ASSERT_TRUE(sub.subscribed());
    fs::copy_file(STATION_EXE, dir.path() / "VorlanixMonitoring");
    Program again(dir.file("VorlanixMonitoring"), {});
    ASSERT_TRUE(sub.waitFor([](const std::vector<Received>& got) { return hasRunEvent(got, "end"); }, 60))
        << broker.log();
    again.kill9();
    const std::vector<Received> got = sub.messages();

    std::string runId;
    std::size_t endAt = 0;
    for (std::size_t i = 0; i < got.size(); ++i) {
        if (got[i].topic != kPrefix + "run")
            continue;
        if (JsonField(got[i].payload, "event") == "start")
            runId = JsonField(got[i].payload, "run");
        if (JsonField(got[i].payload, "event") == "end")
            endAt = i;
    }
    ASSERT_EQ(runId.size(), 20u);
    const std::string& end = got[endAt].payload;
    EXPECT_EQ(JsonField(end, "run"), runId);
    EXPECT_EQ(JsonField(end, "reason"), "the station ended without Stop");
    for (int n = 1; n <= 2; ++n)
        EXPECT_NE(end.find("{\"sensor\":" + std::to_string(n) +
                           ",\"rows\":" + std::to_string(rows[static_cast<std::size_t>(n - 1)]) + "}"),
                  std::string::npos)
            << end;
    EXPECT_FALSE(hasRunEvent(got, "stop"));

    for (int n = 1; n <= 2; ++n) {
        SCOPED_TRACE(::testing::Message() << "sensor " << n);
        std::set<long long> numbers;
        long long last = 0;
        for (std::size_t i = 0; i < got.size(); ++i) {
            if (got[i].topic != kPrefix + "sensor/" + std::to_string(n) + "/measurement")
                continue;
            EXPECT_EQ(JsonField(got[i].payload, "run"), runId);
            EXPECT_LT(i, endAt) << "the end comes after the run's measurements";
            const long long number = JsonInt(got[i].payload, "number");
            if (numbers.insert(number).second) {
                EXPECT_EQ(number, last + 1) << "in order";
                last = number;
            }
        }
        // Every row of the file was published; a measurement evaluated at the kill may have been
        // published without its row reaching the file.
        EXPECT_GE(last, static_cast<long long>(rows[static_cast<std::size_t>(n - 1)]));
        EXPECT_LE(last, static_cast<long long>(rows[static_cast<std::size_t>(n - 1)]) + 1);
    }
    std::set<long long> seqs;
    for (const Received& r : got)
        if (r.topic != kPrefix + "state")
            seqs.insert(JsonInt(r.payload, "seq"));
    ASSERT_FALSE(seqs.empty());
    EXPECT_EQ(*seqs.begin(), 1);
    EXPECT_EQ(static_cast<long long>(seqs.size()), *seqs.rbegin()) << "no number missing";
    EXPECT_EQ(JsonInt(end, "seq"), *seqs.rbegin()) << "the end is the first message of the new start";
}

namespace {
class FeedBroker : public ::testing::Test {
  protected:
    void TearDown() override { ResetFeedState(); }
    void startFeed(const std::string& more) {
        ResetFeedState();
        WriteFileBytes(dir_.file("Station.ini"), FeedSection(broker_.port(), more));
        StartPlantFeed(dir_.file("Station.ini").c_str(), dir_.str().c_str());
    }
    std::string status() const {
        char text[512];
        FeedStatusText(text, sizeof text);
        return text;
    }
    // The connections the broker took on the station's port.
    int connections() const {
        const std::string log = broker_.log();
        const std::string mark = " on port " + std::to_string(broker_.port()) + ".";
        int n = 0;
        for (std::size_t at = log.find(mark); at != std::string::npos; at = log.find(mark, at + 1))
            ++n;
        return n;
    }
    // The logins the broker refused or took (its own check of the port at its start is none).
    int logins() const {
        const std::string log = broker_.log();
        int n = 0;
        for (std::size_t at = log.find("Sending CONNACK"); at != std::string::npos;
             at = log.find("Sending CONNACK", at + 1))
            ++n;
        return n;
    }
    TempDir dir_;
    TestBroker broker_{dir_.str()};
};
} // namespace

// A broker that refuses the station's login is asked again after 0.25 s, then after twice as long
// each time up to 30 s: over 30 seconds that is 7 or 8 logins (the waits drawn within 20 % either
// side), not several a second.
TEST_F(FeedBroker, AWrongPasswordIsTriedAtMostEightTimesIn30Seconds) {
    const std::string pw = dir_.file("passwords");
    ASSERT_TRUE(Shell(std::string(MOSQUITTO_PASSWD_PATH) + " -b -c '" + pw + "' feeder right-secret"));
    broker_.setGlobalOptions("allow_anonymous false\npassword_file " + pw + "\n");
    ASSERT_TRUE(broker_.start());
    WriteFileBytes(dir_.file("feed.pw"), "wrong-secret\n");
    fs::permissions(dir_.file("feed.pw"), fs::perms::owner_read | fs::perms::owner_write);
    startFeed("Username = \"feeder\"\r\nPassword file = \"feed.pw\"\r\n");
    std::this_thread::sleep_for(std::chrono::seconds(30));
    EXPECT_EQ(status(), "Feed: refused (not authorised: user name or password)");
    const int n = logins();
    EXPECT_GE(n, 7) << broker_.log();
    EXPECT_LE(n, 8) << broker_.log();
}

// The client id is the prefix, the station and the installation's own id; a client that keeps
// taking the station's session over (a copy of the same installation) is named in the status line.
TEST_F(FeedBroker, AStationWhoseSessionIsTakenOverRepeatedlySaysSo) {
    ASSERT_TRUE(broker_.start());
    startFeed("");
    ASSERT_TRUE(waitUntil([] { return FeedCurrentCounts().state == FeedState::Connected; }, 10));
    const std::string id = ReadFileBytes(dir_.file("Installation.id"));
    ASSERT_EQ(id.size(), 17u) << id;
    const std::string clientId = std::string("vorlanix-") + kFeedStation + "-" + id.substr(0, 16);
    EXPECT_NE(broker_.log().find(" as " + clientId + " "), std::string::npos) << broker_.log();
    EXPECT_EQ(status(), "Feed: connected");

    mosquitto_lib_init();
    for (int i = 1; i <= 3; ++i) {
        const int before = connections();
        mosquitto* other = mosquitto_new(clientId.c_str(), false, nullptr);
        ASSERT_EQ(mosquitto_connect(other, "127.0.0.1", broker_.port(), 30), MOSQ_ERR_SUCCESS);
        for (int k = 0; k < 20; ++k)
            mosquitto_loop(other, 10, 1);
        // The station comes back at once (its wait starts again from the first when it was let
        // in) and takes the session back.
        EXPECT_TRUE(waitUntil([&] { return connections() >= before + 2; }, 5)) << broker_.log();
        EXPECT_TRUE(waitUntil([] { return FeedCurrentCounts().state == FeedState::Connected; }, 5));
        mosquitto_destroy(other);
        if (i < 3) {
            EXPECT_EQ(status(), "Feed: connected") << "once or twice is no pattern";
        }
    }
    EXPECT_EQ(status(), "Feed: connected, session taken over 3 times in a minute");

    // A station with an installation of its own (a fresh program directory) has an id of its own.
    TempDir other;
    WriteFileBytes(other.file("Station.ini"), FeedSection(broker_.port()));
    ResetFeedState();
    StartPlantFeed(other.file("Station.ini").c_str(), other.str().c_str());
    EXPECT_NE(ReadFileBytes(other.file("Installation.id")), id);
}
