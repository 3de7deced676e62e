#pragma once
// The plant feed: every measurement, alarm and run event of the station published to the plant's
// MQTT broker, as one UTF-8 JSON object per message.
//
// The station's own thread only formats a message and writes it to the feed's journal in the
// program directory, where it waits, across a kill or a power loss, until the broker has confirmed
// it; a thread of the feed talks to the broker (libmosquitto, QoS 1, a persistent session,
// keep-alive, reconnect with back-off). Every message carries "seq", the station's sequence
// number, kept with the journal across starts. The journal holds up to the configured size on the
// disk; beyond it new messages are dropped and counted. Nothing here ever waits on the network,
// and nothing here can stop the station from recording.
//
// Texts given to these functions are the station's own (single-byte, Latin-1); the feed turns them
// into UTF-8.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

// The section of Station.ini and its keys.
inline constexpr const char* FEED_SECTION = "Plant feed";
inline constexpr const char* FEED_KEY_BROKER = "Broker";
inline constexpr const char* FEED_KEY_STATION = "Station";
inline constexpr const char* FEED_KEY_TOPIC_PREFIX = "Topic prefix";
inline constexpr const char* FEED_KEY_USERNAME = "Username";
inline constexpr const char* FEED_KEY_PASSWORD_FILE = "Password file";
inline constexpr const char* FEED_KEY_TLS_CA_FILE = "TLS CA file";
inline constexpr const char* FEED_KEY_QUEUE_SIZE = "Queue size";
inline constexpr const char* FEED_DEFAULT_TOPIC_PREFIX = "vorlanix";
inline constexpr const char* FEED_DEFAULT_QUEUE_SIZE = "1 GB";

// Reads the [Plant feed] section of the settings file at settingsPath and, when a broker is named,
// starts the feed. A relative file name in the settings counts from programDir. A bad setting
// leaves the feed refused, with the setting named in FeedStatusText. Any feed already running is
// stopped first.
void StartPlantFeed(const char* settingsPath, const char* programDir);
// Gives the journal a short while to reach the broker when it is connected, publishes the retained
// "offline" state, disconnects cleanly and ends the feed's thread; what waits stays in the journal
// for the next start. Nothing happens when it is off.
void StopPlantFeed();
// StopPlantFeed and the start-up values (feed off, counters zero).
void ResetFeedState();

// The recorded values of one record row, as the row has them: DATA1 to DATA16 with DATA7 the
// station's delta C, the measurement's number in the run, the tolerance and its verdict.
struct FeedMeasurement {
    int sensor = 0;                      // 1..8
    const char* sensorName = "";         // the run's name of the sensor
    double number = 0;                   // measurements of this sensor in the run, this one included
    std::array<std::int16_t, 16> data{}; // data[k-1] is DATA k
    std::int32_t tolerance = 0;
    bool outOfTolerance = false;
};
void FeedPublishMeasurement(const FeedMeasurement& m);

// A sensor's latched alarm: lit when it latched, or acknowledged by the operator, with its counts.
enum class FeedAlarmEvent { Lit, Acknowledged };
struct FeedAlarmCounts {
    long long outOfTolerance = 0; // measurements out of tolerance in the run
    long long total = 0;          // measurements in the run
    double share = 0;             // outOfTolerance / total, 0..1
    const char* lastTime = "";    // when the last one out of tolerance came, as the station shows it
    long long longestRun = 0;     // the longest run of consecutive ones out of tolerance
};
void FeedPublishAlarm(int sensor, const char* sensorName, FeedAlarmEvent event,
                      const FeedAlarmCounts& counts);

// Run events. A run's messages carry its id, set by FeedPublishRunStart.
struct FeedRunSensor {
    int sensor = 0; // 0: not in the run
    const char* name = "";
    const char* file = ""; // its output file, or the text the station shows when saving is off
};
struct FeedRunParameter {
    int number = 0; // 1..10; 0: not in use
    const char* name = "";
    const char* value = "";
};
struct FeedRunStart {
    int recordMode = 0;
    int interval = 0; // seconds, modes 0 and 1
    int cycles = 0;   // mode 0
    std::array<FeedRunParameter, 10> parameters{};
    std::array<FeedRunSensor, 8> sensors{}; // sensors[n-1] is sensor n
};
void FeedPublishRunStart(const FeedRunStart& start);
void FeedPublishRunPause();
void FeedPublishRunContinue();
// rows[n-1]: the rows sensor n recorded in the run.
void FeedPublishRunStop(const std::array<long long, 8>& rows);
// A sensor's link during the run: lost ("disconnected") or back ("reconnected"), with the rows it
// recorded in the run so far.
void FeedPublishSensorLink(int sensor, const char* sensorName, bool reconnected, long long rows);

// A run that the previous start of the station began and never stopped (the station was killed
// or lost its power): its sensors' output files, as its start named them. Known after
// StartPlantFeed, until FeedPublishRunEnd.
struct FeedLeftRun {
    std::array<bool, 8> inRun{}; // inRun[n-1]: sensor n was in the run
    std::array<std::string, 8> files{};
};
bool FeedRunLeftOpen(FeedLeftRun& run);
// The end of that run, after everything the journal still held of it: the run event "end" with the
// rows each sensor's file holds.
void FeedPublishRunEnd(const std::array<long long, 8>& rows);

// The feed's state for the status line: "" when the feed is off, else "Feed: connected",
// "Feed: offline, N queued", either followed by ", N dropped" once messages were dropped and by
// ", session taken over N times in a minute" while another client keeps taking the session, or
// "Feed: refused (reason)".
void FeedStatusText(char* out, std::size_t size);

enum class FeedState { Off, Offline, Connected, Refused };
struct FeedCounts {
    FeedState state = FeedState::Off;
    long long queued = 0;    // in the journal and not yet confirmed by the broker
    long long dropped = 0;   // not taken by the full journal
    long long confirmed = 0; // confirmed by the broker
};
FeedCounts FeedCurrentCounts();
// CPU seconds the feed's own thread has used so far (0 when the feed is off), for the benchmark.
double FeedThreadCpuSeconds();
// The id of the current or last run ("" before the first).
const char* FeedRunId();
