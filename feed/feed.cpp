// The feed's messages: formatted on the caller's thread into one buffer, then queued.
#include "feed/feed.h"
#include "feed/feed_internal.h"
#include "feed/feed_journal.h"
#include "runtime/sys/sys.h"

#include <chrono>
#include <cstdio>
#include <string>

using namespace feed_detail;

namespace {
// A measurement is about 500 bytes; a run start with ten parameters and eight sensors with their
// file paths (260 bytes each, up to twice that in UTF-8) stays below this.
constexpr std::size_t MESSAGE_LEN = 16384;
char g_message[MESSAGE_LEN];

constexpr std::size_t RUN_ID_LEN = 96; // 20 in practice; the compiler reckons with any year
char g_runId[RUN_ID_LEN] = "";
std::string g_station;         // UTF-8, for the messages' "station"
std::array<bool, 8> g_inRun{}; // the sensors of the current or last run

// The run the previous start left open, until its end is published (no run id: none).
JournalRun g_leftRun;

// The members every message begins with.
Json begin(const char* runId = g_runId) {
    Json j(g_message, sizeof g_message);
    char time[48];
    IsoTimeNow(time, sizeof time);
    j.open().key("time").raw("\"").raw(time).raw("\"");
    j.key("station").utf8(g_station);
    j.key("run").raw("\"").raw(runId).raw("\"");
    return j;
}

// Every message ends with its sequence number, so the members before it stay as they were.
void send(TopicKind kind, int sensor, Json& j) {
    const std::uint64_t seq = ClientTakeSeq();
    j.key("seq").integer(static_cast<long long>(seq));
    j.close();
    // A message too long for the buffer would be broken JSON; it is not sent (its number stays a
    // gap, as a dropped message's does).
    if (j.ok())
        ClientQueue(kind, sensor, j.text(), j.length(), seq);
}

bool validSensor(int sensor) {
    return sensor >= 1 && sensor <= 8;
}

// The run's id: when it started, in UTC, to the millisecond. With the station in the topic and
// the measurement number this names every measurement once, so QoS 1 duplicates are recognisable.
void newRunId() {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
    SysDateTime utc;
    SysUtcTime(ms / 1000, utc);
    std::snprintf(g_runId, sizeof g_runId, "%04d%02d%02dT%02d%02d%02d.%03ldZ", utc.year, utc.month, utc.day,
                  utc.hour, utc.minute, utc.second, static_cast<long>(ms % 1000));
}

void rowsOf(Json& j, const std::array<bool, 8>& inRun, const std::array<long long, 8>& rows) {
    j.key("rows").openArray();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (!inRun[i])
            continue;
        j.element().open();
        j.key("sensor").integer(static_cast<long long>(i) + 1);
        j.key("rows").integer(rows[i]);
        j.close();
    }
    j.closeArray();
}

void runEvent(const char* event) {
    if (!ClientRunning())
        return;
    Json j = begin();
    j.key("event").raw("\"").raw(event).raw("\"");
    send(TOPIC_RUN, 0, j);
}
} // namespace

void StartPlantFeed(const char* settingsPath, const char* programDir) {
    ClientReset();
    Settings settings;
    std::string error;
    if (!LoadFeedSettings(settingsPath, programDir, settings, error)) {
        if (!error.empty())
            ClientRefuse(error);
        return;
    }
    g_station = settings.station;
    if (ClientStart(std::move(settings)))
        ClientTakeLeftRun(g_leftRun);
}

void StopPlantFeed() {
    ClientStop();
}

void ResetFeedState() {
    ClientReset();
    g_runId[0] = '\0';
    g_station.clear();
    g_inRun.fill(false);
    g_leftRun = JournalRun{};
}

double FeedThreadCpuSeconds() {
    return ThreadCpuSeconds();
}

const char* FeedRunId() {
    return g_runId;
}

void FeedPublishMeasurement(const FeedMeasurement& m) {
    if (!ClientRunning() || !validSensor(m.sensor))
        return;
    Json j = begin();
    j.key("sensor").integer(m.sensor);
    j.key("name").latin1(m.sensorName ? m.sensorName : "");
    j.key("number").number(m.number);
    static const char* const names[16] = {"DATA1",  "DATA2",  "DATA3",  "DATA4",  "DATA5",  "DATA6",
                                          "DATA7",  "DATA8",  "DATA9",  "DATA10", "DATA11", "DATA12",
                                          "DATA13", "DATA14", "DATA15", "DATA16"};
    j.key("values").open();
    for (std::size_t k = 0; k < 16; ++k)
        j.key(names[k]).integer(m.data[k]);
    j.close();
    j.key("delta_c").integer(m.data[6]);
    j.key("tolerance").integer(m.tolerance);
    j.key("verdict").raw(m.outOfTolerance ? "\"out of tolerance\"" : "\"in tolerance\"");
    send(TOPIC_MEASUREMENT, m.sensor, j);
}

void FeedPublishAlarm(int sensor, const char* sensorName, FeedAlarmEvent event,
                      const FeedAlarmCounts& counts) {
    if (!ClientRunning() || !validSensor(sensor))
        return;
    Json j = begin();
    j.key("sensor").integer(sensor);
    j.key("name").latin1(sensorName ? sensorName : "");
    j.key("alarm").raw(event == FeedAlarmEvent::Lit ? "\"lit\"" : "\"acknowledged\"");
    j.key("out_of_tolerance").integer(counts.outOfTolerance);
    j.key("measurements").integer(counts.total);
    j.key("share").number(counts.share);
    j.key("last_out_of_tolerance");
    if (counts.lastTime && counts.lastTime[0])
        j.latin1(counts.lastTime);
    else
        j.null();
    j.key("longest_run").integer(counts.longestRun);
    send(TOPIC_ALARM, sensor, j);
}

void FeedPublishRunStart(const FeedRunStart& start) {
    newRunId();
    for (std::size_t i = 0; i < g_inRun.size(); ++i)
        g_inRun[i] = validSensor(start.sensors[i].sensor);
    if (!ClientRunning())
        return;
    Json j = begin();
    j.key("event").raw("\"start\"");
    j.key("record_mode").integer(start.recordMode);
    j.key("interval").integer(start.interval);
    j.key("cycles").integer(start.cycles);
    j.key("parameters").openArray();
    for (const FeedRunParameter& p : start.parameters) {
        if (p.number < 1 || p.number > 10)
            continue;
        j.element().open();
        j.key("number").integer(p.number);
        j.key("name").latin1(p.name ? p.name : "");
        j.key("value").latin1(p.value ? p.value : "");
        j.close();
    }
    j.closeArray();
    j.key("sensors").openArray();
    for (const FeedRunSensor& s : start.sensors) {
        if (!validSensor(s.sensor))
            continue;
        j.element().open();
        j.key("sensor").integer(s.sensor);
        j.key("name").latin1(s.name ? s.name : "");
        j.key("file").latin1(s.file ? s.file : "");
        j.close();
    }
    j.closeArray();
    send(TOPIC_RUN, 0, j);
    // Kept beside the journal until the stop: a station killed meanwhile ends the run at its next
    // start with the rows its files hold.
    std::array<std::string, 8> files;
    for (std::size_t i = 0; i < files.size(); ++i)
        if (g_inRun[i])
            files[i] = start.sensors[i].file ? start.sensors[i].file : "";
    ClientRunStarted(g_runId, g_inRun, files);
}

void FeedPublishRunPause() {
    runEvent("pause");
}

void FeedPublishRunContinue() {
    runEvent("continue");
}

void FeedPublishRunStop(const std::array<long long, 8>& rows) {
    if (!ClientRunning())
        return;
    Json j = begin();
    j.key("event").raw("\"stop\"");
    rowsOf(j, g_inRun, rows);
    send(TOPIC_RUN, 0, j);
    ClientRunEnded();
}

bool FeedRunLeftOpen(FeedLeftRun& run) {
    if (g_leftRun.runId.empty() || !ClientRunning())
        return false;
    run.inRun = g_leftRun.inRun;
    run.files = g_leftRun.files;
    return true;
}

void FeedPublishRunEnd(const std::array<long long, 8>& rows) {
    if (g_leftRun.runId.empty() || !ClientRunning())
        return;
    Json j = begin(g_leftRun.runId.c_str());
    j.key("event").raw("\"end\"");
    j.key("reason").raw("\"the station ended without Stop\"");
    rowsOf(j, g_leftRun.inRun, rows);
    send(TOPIC_RUN, 0, j);
    g_leftRun = JournalRun{};
    ClientRunEnded();
}

void FeedPublishSensorLink(int sensor, const char* sensorName, bool reconnected, long long rows) {
    if (!ClientRunning() || !validSensor(sensor))
        return;
    Json j = begin();
    j.key("event").raw(reconnected ? "\"reconnected\"" : "\"disconnected\"");
    j.key("sensor").integer(sensor);
    j.key("name").latin1(sensorName ? sensorName : "");
    j.key("rows").integer(rows);
    send(TOPIC_RUN, 0, j);
}
