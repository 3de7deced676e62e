#pragma once
// Inside the feed: its settings, the JSON text builder and the client that owns the queue.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace feed_detail {

struct Settings {
    std::string host;
    int port = 0;
    std::string station;          // UTF-8
    std::string topicPrefix;      // UTF-8
    std::string username;         // UTF-8
    std::string password;         // from the password file; wiped when the client has it
    std::string caFile;           // empty: no TLS
    std::uint64_t queueBytes = 0; // the journal's limit on the disk
    std::string programDir;       // Latin-1: the journal and the installation id live there
};

// Reads the [Plant feed] section. true with settings filled when a broker is named; false with
// `error` empty when the feed is off, or with `error` naming the bad setting (never the password).
bool LoadFeedSettings(const char* settingsPath, const char* programDir, Settings& settings,
                      std::string& error);

// Appends JSON text to a fixed buffer; a message that would not fit is cut off and marked as such
// by ok() returning false (the caller then drops it rather than send broken JSON). One byte of the
// buffer always stays free for the terminating zero that text() puts there.
class Json {
  public:
    Json(char* buffer, std::size_t size) : buf_(buffer), size_(size) {}
    Json& raw(const char* text);
    Json& raw(const char* text, std::size_t length);
    Json& key(const char* name); // ,"name": (the comma only after the first member)
    Json& open() { return raw("{"), first_ = true, *this; }
    Json& close() { return raw("}"), first_ = false, *this; }
    Json& openArray() { return raw("["), first_ = true, *this; }
    Json& closeArray() { return raw("]"), first_ = false, *this; }
    Json& element(); // the comma between array elements
    Json& integer(long long value);
    Json& number(double value);
    // A Latin-1 text, quoted, escaped and turned into UTF-8.
    Json& latin1(const char* text);
    // A text that is UTF-8 already, quoted and escaped.
    Json& utf8(const std::string& text);
    Json& boolean(bool value) { return raw(value ? "true" : "false"); }
    Json& null() { return raw("null"); }
    bool ok() const { return ok_; }
    std::size_t length() const { return length_; }
    const char* text() const {
        buf_[length_] = '\0';
        return buf_;
    }

  private:
    Json& keyOf(const char* name, std::size_t length);
    Json& put(char c);
    char* buf_;
    std::size_t size_;
    std::size_t length_ = 0;
    bool ok_ = true;
    bool first_ = true;
};

// The present time as ISO 8601 with milliseconds and the UTC offset of local time.
void IsoTimeNow(char* out, std::size_t size);
// Latin-1 bytes as UTF-8.
std::string Latin1ToUtf8(const char* text);

// The topics of the feed, below "<prefix>/<station>/".
enum TopicKind : std::uint8_t { TOPIC_MEASUREMENT, TOPIC_ALARM, TOPIC_RUN, TOPIC_STATE };

// The client: a queue and the thread that empties it into the broker.
bool ClientStart(Settings settings);
void ClientStop();
bool ClientRunning();
double ThreadCpuSeconds();
// The sequence number of the next message; every message takes one, in the order queued.
std::uint64_t ClientTakeSeq();
// Queues one message (written to the journal); never waits on the network.
void ClientQueue(TopicKind kind, int sensor, const char* payload, std::size_t length, std::uint64_t seq);
// A run began (its sensors and their files kept with the journal until it ends) and ended.
void ClientRunStarted(const std::string& runId, const std::array<bool, 8>& inRun,
                      const std::array<std::string, 8>& files);
void ClientRunEnded();
// The run the previous start left open (killed, power lost); forgets it once taken.
struct JournalRun;
bool ClientTakeLeftRun(JournalRun& run);
// A refusal found before the client could start (a bad setting), shown until the next start.
void ClientRefuse(const std::string& reason);
void ClientReset();
} // namespace feed_detail
