// The feed's settings, its alarm messages and TLS, without a station around it: the feed started
// from a Station.ini of the test against a real broker.
#include "feed/feed.h"
#include "feed/feed_internal.h"
#include "tests/feed/broker.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <thread>

using namespace testsupport;

namespace {
// Runs the feed on a Station.ini written by the test and checks what it shows from outside: its
// status text, the alarm messages a subscriber receives, and the number of alarms held back. The
// settings cases need no broker, the TLS test starts one with certificates of its own. The feed's
// state outlives a single start, so it is reset before each start and after each test. The time
// test stands apart and calls the feed's time formatter directly between two readings of the
// clock.
std::string statusText() {
    char text[512];
    FeedStatusText(text, sizeof text);
    return text;
}

// Polls every 10 ms. The state is looked at before the clock, so one that is already reached
// counts whatever the limit; false means the time ran out in another state.
bool waitForState(FeedState state, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (FeedCurrentCounts().state != state) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

class FeedSettings : public ::testing::Test {
  protected:
    void TearDown() override { ResetFeedState(); }
    // Starts the feed from a Station.ini holding `section` below "[Plant feed]".
    void startWith(const std::string& section) {
        // One test may start the feed many times while TearDown runs only once at its end, so what
        // the previous start left must go here.
        ResetFeedState();
        WriteFileBytes(dir_.file("Station.ini"), "[Plant feed]\r\n" + section);
        StartPlantFeed(dir_.file("Station.ini").c_str(), dir_.str().c_str());
    }
    // Returns the bare name, ready to be put into the section; the refusals expected below show it
    // as a path in the test's directory. The mode is set after writing and replaces the one the
    // file was created with, so the umask has no say.
    std::string writeSecret(const std::string& name, const std::string& text, std::filesystem::perms mode) {
        WriteFileBytes(dir_.file(name), text);
        std::filesystem::permissions(dir_.file(name), mode);
        return name;
    }
    TempDir dir_;
};
} // namespace

TEST_F(FeedSettings, EachBadSettingIsNamedAndTheFeedStaysOffWithoutABroker) {
    // A well-formed address, so that a case gets past the Broker check to the setting it is about.
    // With nobody listening there, acceptable settings end as "offline".
    const std::string unused = "Broker = \"127.0.0.1:" + std::to_string(FreePort()) + "\"\r\n";
    using std::filesystem::perms;
    writeSecret("open.pw", "s3cret-open\n",
                perms::owner_read | perms::owner_write | perms::group_read | perms::others_read);
    writeSecret("ok.pw", "s3cret-ok\n", perms::owner_read | perms::owner_write);
    struct Case {
        std::string section;
        std::string status;
    };
    // An empty status stands for a feed that is not configured: without a Broker line even a
    // Station changes nothing. The sizes probe both ends of the range (0.5 MB, 1025 GB) and the
    // spelling: a fraction with a lower-case unit and a bare number are accepted. The last case
    // differs from the refused "open.pw" one only in the file's mode.
    const Case cases[] = {
        {"", ""},
        {"Station = \"line-3\"\r\n", ""},
        {"Broker = \"localhost\"\r\n", "Feed: refused (Broker \"localhost\" is not host:port)"},
        {"Broker = \"localhost:70000\"\r\n", "Feed: refused (Broker \"localhost:70000\" is not host:port)"},
        {unused + "Queue size = \"many\"\r\n",
         "Feed: refused (Queue size \"many\" is not a size from 1 MB to 1024 GB)"},
        {unused + "Queue size = \"0.5 MB\"\r\n",
         "Feed: refused (Queue size \"0.5 MB\" is not a size from 1 MB to 1024 GB)"},
        {unused + "Queue size = \"2 TB\"\r\n",
         "Feed: refused (Queue size \"2 TB\" is not a size from 1 MB to 1024 GB)"},
        {unused + "Queue size = \"1025 GB\"\r\n",
         "Feed: refused (Queue size \"1025 GB\" is not a size from 1 MB to 1024 GB)"},
        {unused + "Queue size = \"1.5 gb\"\r\n", "Feed: offline, 0 queued"},
        {unused + "Queue size = 200\r\n", "Feed: offline, 0 queued"},
        {unused + "Station = \"line/3\"\r\n",
         "Feed: refused (Station \"line/3\" must be one topic level without / + #)"},
        {unused + "Topic prefix = \"plant/#\"\r\n",
         "Feed: refused (Topic prefix \"plant/#\" must not hold + # or empty levels)"},
        {unused + "Username = \"feeder\"\r\nPassword file = \"open.pw\"\r\n",
         "Feed: refused (Password file \"" + dir_.file("open.pw") + "\" may be read by others: chmod o-rw)"},
        {unused + "Password file = \"ok.pw\"\r\n", "Feed: refused (Password file needs a Username)"},
        {unused + "Username = \"feeder\"\r\nPassword file = \"missing.pw\"\r\n",
         "Feed: refused (Password file \"" + dir_.file("missing.pw") +
             "\" cannot be read: No such file or directory)"},
        {unused + "TLS CA file = \"missing-ca.crt\"\r\n",
         "Feed: refused (TLS CA file \"" + dir_.file("missing-ca.crt") + "\" cannot be read)"},
        {unused + "Username = \"feeder\"\r\nPassword file = \"ok.pw\"\r\n", "Feed: offline, 0 queued"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.section);
        startWith(c.section);
        // Read at once, without a wait: a refusal has to stand by the time StartPlantFeed returns.
        const std::string text = statusText();
        EXPECT_EQ(text, c.status);
        // Both password files begin with "s3cret", so one search covers either of them.
        EXPECT_EQ(text.find("s3cret"), std::string::npos) << "a password never shows";
    }
}

// A CA and a broker certificate made by the test; the station trusts its CA file and nothing else.
TEST_F(FeedSettings, TlsWithTheRightCaCarriesAlarmsAndAWrongCaIsRefused) {
    const std::string d = dir_.str();
    // -nodes leaves the keys unencrypted, so nothing stops to ask for a passphrase.
    const std::string ec = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes ";
    WriteFileBytes(dir_.file("san.ext"), "subjectAltName=IP:127.0.0.1,DNS:localhost\n");
    // Makes two unrelated CAs and one server certificate signed by the first. The steps are joined
    // by &&, so a failure in any of them fails the assertion.
    ASSERT_TRUE(
        Shell("cd '" + d + "' && " OPENSSL_PATH " req -x509" + ec +
              "-keyout ca.key -out ca.crt -days 2 -subj '/CN=Feed test CA' 2>/dev/null && " OPENSSL_PATH
              " req -x509" +
              ec + "-keyout other.key -out other-ca.crt -days 2 -subj '/CN=Another CA' 2>/dev/null && " +
              OPENSSL_PATH " req" + ec +
              "-keyout server.key -out server.csr -subj '/CN=localhost' 2>/dev/null && " OPENSSL_PATH
              " x509 -req -in server.csr -CA ca.crt -CAkey ca.key -CAcreateserial -out server.crt "
              "-days 2 -extfile san.ext 2>/dev/null"));
    TestBroker broker(d);
    broker.setListenerOptions("cafile " + d + "/ca.crt\ncertfile " + d + "/server.crt\nkeyfile " + d +
                              "/server.key\n");
    ASSERT_TRUE(broker.start()) << broker.log();
    // Subscribed before the feed starts, so that its first messages are not missed.
    TestSubscriber sub(broker.subscriberPort(), "vorlanix/#");
    ASSERT_TRUE(sub.subscribed());

    // Shared by both starts: only the CA file differs, so the later refusal can come from nothing
    // else.
    const std::string at =
        "Broker = \"127.0.0.1:" + std::to_string(broker.port()) + "\"\r\nStation = \"tls-line\"\r\n";
    startWith(at + "TLS CA file = \"ca.crt\"\r\n");
    ASSERT_TRUE(waitForState(FeedState::Connected, 10)) << statusText() << "\n" << broker.log();
    EXPECT_EQ(statusText(), "Feed: connected");

    FeedAlarmCounts counts;
    counts.outOfTolerance = 5;
    counts.total = 40;
    // 5 / 40, which prints exactly; the second alarm's 6 / 41 = 0.14634146... shows the rounding
    // to 0.146341.
    counts.share = 0.125;
    counts.lastTime = "04:12:33";
    counts.longestRun = 3;
    // E9 is "é" in the single-byte Western code page; the message must carry it as the two bytes
    // C3 A9.
    FeedPublishAlarm(3, "Lime \xE9", FeedAlarmEvent::Lit, counts);
    counts.outOfTolerance = 6;
    counts.total = 41;
    counts.share = 6.0 / 41.0;
    FeedPublishAlarm(3, "Lime \xE9", FeedAlarmEvent::Acknowledged, counts);
    StopPlantFeed();
    const std::string alarmTopic = "vorlanix/tls-line/sensor/3/alarm";
    // The offline state must be the last message received, so the alarms published before the stop
    // are in by then and can be counted.
    ASSERT_TRUE(sub.waitFor(
        [&](const std::vector<Received>& got) {
            return !got.empty() && got.back().topic == "vorlanix/tls-line/state" &&
                   JsonField(got.back().payload, "state") == "offline";
        },
        5));
    std::vector<std::string> alarms;
    for (const Received& r : sub.messages())
        if (r.topic == alarmTopic)
            alarms.push_back(r.payload);
    // An assertion rather than an expectation, because alarms[0] and alarms[1] are read below.
    ASSERT_EQ(alarms.size(), 2u);
    EXPECT_EQ(JsonField(alarms[0], "alarm"), "lit");
    EXPECT_EQ(JsonField(alarms[0], "name"), "Lime \xC3\xA9") << "UTF-8";
    EXPECT_EQ(JsonInt(alarms[0], "sensor"), 3);
    EXPECT_EQ(JsonInt(alarms[0], "out_of_tolerance"), 5);
    EXPECT_EQ(JsonInt(alarms[0], "measurements"), 40);
    EXPECT_EQ(JsonField(alarms[0], "share"), "0.125");
    EXPECT_EQ(JsonField(alarms[0], "last_out_of_tolerance"), "04:12:33");
    EXPECT_EQ(JsonInt(alarms[0], "longest_run"), 3);
    EXPECT_EQ(JsonField(alarms[0], "station"), "tls-line");
    EXPECT_EQ(JsonField(alarms[1], "alarm"), "acknowledged");
    EXPECT_EQ(JsonInt(alarms[1], "out_of_tolerance"), 6);
    EXPECT_EQ(JsonField(alarms[1], "share"), "0.146341");
    EXPECT_EQ(statusText(), "") << "stopped";

    startWith(at + "TLS CA file = \"other-ca.crt\"\r\n");
    ASSERT_TRUE(waitForState(FeedState::Refused, 10)) << statusText();
    EXPECT_EQ(statusText(),
              "Feed: refused (bad certificate: the broker's certificate is not signed by the TLS CA file)");
    FeedPublishAlarm(3, "Lime", FeedAlarmEvent::Lit, counts);
    // Exactly 1: the alarms of the first start are not counted again.
    EXPECT_EQ(FeedCurrentCounts().queued, 1) << "held while refused";
}

// A message's time is worked out from the local time once a second and the milliseconds each
// time: over several seconds' boundaries every time read must still lie between the clock's
// readings taken just before and just after it.
TEST(FeedTime, EachMessageTimeIsTheClocksLocalTimeToTheMillisecond) {
    auto format = [](const timespec& t) {
        tm local{};
#ifdef _WIN32
        localtime_s(&local, &t.tv_sec);
        tm copy = local; // _mkgmtime reads the local calendar fields as UTC: the difference is the offset
        long offset = static_cast<long>(_mkgmtime(&copy) - t.tv_sec) / 60;
#else
        localtime_r(&t.tv_sec, &local);
        // tm_gmtoff is in seconds east of UTC: 7200 gives 120 minutes, printed as +02:00.
        long offset = local.tm_gmtoff / 60;
#endif
        // The sign is taken off first, since division and remainder would both be negative: -210
        // minutes must read -03:30.
        const char sign = offset < 0 ? '-' : '+';
        if (offset < 0)
            offset = -offset;
        char text[64];
        // The division cuts the milliseconds off instead of rounding, so 999999999 ns gives .999
        // and never a fourth digit.
        std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03ld%c%02ld:%02ld",
                      local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                      local.tm_sec, t.tv_nsec / 1000000, sign, offset / 60, offset % 60);
        return std::string(text);
    };
    int seconds = 0;
    std::string last;
    // Ends at the third change of second; the 2000 rounds, at least 3 ms each, only keep a
    // standing clock from looping forever.
    for (int i = 0; i < 2000 && seconds < 3; ++i) {
        timespec before{}, after{};
        char got[64];
        clock_gettime(CLOCK_REALTIME, &before);
        feed_detail::IsoTimeNow(got, sizeof got);
        clock_gettime(CLOCK_REALTIME, &after);
        // Fixed width: the texts compare as the times do.
        ASSERT_LE(format(before), got);
        ASSERT_LE(std::string(got), format(after));
        // The first 19 characters are the date and time down to the second, as in
        // 2024-05-06T07:08:09.
        if (!last.empty() && last.compare(0, 19, got, 19) != 0)
            ++seconds;
        last = got;
        // Pauses of 3 to 7 ms in turn, so the readings do not keep falling on the same
        // milliseconds.
        std::this_thread::sleep_for(std::chrono::milliseconds(3 + i % 5));
    }
    EXPECT_GE(seconds, 2) << "the second changed while it was read";
    // Room for 11 characters and the terminating zero, where the whole time takes 29.
    char shortText[12];
    feed_detail::IsoTimeNow(shortText, sizeof shortText);
    EXPECT_EQ(std::string(shortText).size(), sizeof shortText - 1) << "cut off, still ended";
}
