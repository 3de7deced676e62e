// The feed's client: the journal the station's thread writes, and the feed's own thread that runs
// libmosquitto's network loop, hands the journal's messages to the broker, trims what the broker
// confirmed and reconnects.
//
// The loop is ours (mosquitto_loop_read/write/misc around a wait on the socket) rather than
// mosquitto_loop_start: that one does not retry when the broker is down at the first connect, and
// its back-off is not ours. Every libmosquitto call happens on this one thread.
#include "feed/feed.h"
#include "feed/feed_internal.h"
#include "feed/feed_journal.h"
#include "runtime/files/files.h"
#include "runtime/sys/sys.h"

#include <mosquitto.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

namespace feed_detail {
namespace {
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr int KEEP_ALIVE_SECONDS = 30;
// Messages handed to libmosquitto and not yet confirmed; the rest wait in the journal. Room for a
// few cycles' messages at eight sensors' full rate (2304 a second, 115 a cycle), so a cycle that
// comes late does not hold messages back.
constexpr std::size_t MAX_IN_FLIGHT = 512;
// And at most this much of their payloads: with the reader's buffer, what the feed holds in
// memory stays far below 32 MB whatever waits on the disk.
constexpr std::size_t MAX_IN_FLIGHT_BYTES = 8u << 20;
// Reconnecting: every failure (refused, TLS, not authorised, unreachable) doubles the wait, from
// the first to the longest, each wait drawn within 20 % either side so that stations that lost the
// broker together do not come back together; only the broker's acceptance starts again.
constexpr auto FIRST_RETRY = std::chrono::milliseconds(250);
constexpr auto LONGEST_RETRY = std::chrono::seconds(30);
constexpr double RETRY_JITTER = 0.2;
// The work cycle while messages come, and how long without any before the thread sleeps. Each
// cycle has a fixed cost (waking the thread, the cold caches after the sleep, sending the corked
// batch), shared by the messages of the cycle: at eight sensors' full rate a 50 ms cycle costs
// about 2 us less per message than a 20 ms one, and the broker still has every message within a
// twentieth of a second. The journal is synced on a cycle of its own (SYNC_CYCLE).
constexpr auto CYCLE = std::chrono::milliseconds(50);
constexpr auto IDLE_AFTER = std::chrono::seconds(1);
// The journal's work cycle: what was written is synced to the disk at least this often, so a power
// loss loses at most the messages of one such cycle (at eight sensors' full rate about 2300), as
// the rows' journal of a full disk loses at most a second. The sync's cost on the thread grows with
// the pages it carries, and a small sync costs more a page (on a virtual disk about 2 us a page at
// 64 kB, 1 us at 256 kB and more): at eight sensors of 100 frames a second a sync every 250 ms cost
// about 0.7 us a message, one a second about 0.25 us.
constexpr auto SYNC_CYCLE = std::chrono::seconds(1);
// At the end, how long the journal may take to reach a connected broker; what is left stays in
// the journal for the next start.
constexpr auto DRAIN_AT_STOP = std::chrono::seconds(2);
// A connection the broker closes this soon after accepting it was most likely taken over by a
// client with the same id; this many of them within TAKEOVER_WINDOW are shown.
constexpr auto TAKEN_OVER_WITHIN = std::chrono::seconds(5);
constexpr auto TAKEOVER_WINDOW = std::chrono::seconds(60);
constexpr int TAKEOVERS_SHOWN = 3;

constexpr const char* JOURNAL_FOLDER = "FeedJournal";
constexpr const char* INSTALLATION_FILE = "Installation.id";

struct InFlight {
    int mid = 0;
    bool acked = false;
    bool journaled = false; // false: the state message, which the journal does not hold
    JournalEntry entry;
};

struct Client {
    Settings settings;
    std::array<std::string, 8> measurementTopics;
    std::array<std::string, 8> alarmTopics;
    std::string runTopic;
    std::string stateTopic;
    std::string onlinePayload;
    std::string offlinePayload;

    Journal journal;
    // The thread sleeps longer than a cycle; the first message written then wakes it.
    std::atomic<bool> sleeping{false};

    SysWaker waker;
    std::atomic<bool> stopping{false};
    std::atomic<bool> finished{false};
    Clock::time_point stopDeadline{};
    std::thread thread;
    SysThreadClock threadClock;
    std::atomic<bool> clockReady{false};

    // The feed thread's own.
    mosquitto* mosq = nullptr;
    std::vector<JournalEntry> batch;
    std::deque<InFlight> inFlight;
    std::size_t inFlightBytes = 0;
    std::vector<int> acks; // confirmed by the broker, not yet settled
    bool socketOpen = false;
    bool connected = false;
    bool everConnected = false;
    bool offlineSent = false;
    std::chrono::milliseconds retryIn = FIRST_RETRY;
    Clock::time_point connectedAt{};
    std::deque<Clock::time_point> takeovers;
    std::minstd_rand random{std::random_device{}()};
    std::string lastTlsError;
};

std::unique_ptr<Client> g_client;

// What the status line reads, from any thread.
std::atomic<int> g_state{static_cast<int>(FeedState::Off)};
std::atomic<long long> g_dropped{0};
std::atomic<long long> g_confirmed{0};
std::atomic<int> g_takeovers{0};
std::mutex g_reasonMutex;
std::string g_reason;
// The run the previous start left open, taken from the journal when it opened.
JournalRun g_leftRun;
bool g_hasLeftRun = false;

void setState(FeedState state) {
    g_state.store(static_cast<int>(state));
}
void setRefused(const std::string& reason) {
    {
        std::lock_guard<std::mutex> lock(g_reasonMutex);
        g_reason = reason;
    }
    setState(FeedState::Refused);
}

const std::string& topicOf(const Client& c, TopicKind kind, std::uint8_t sensor) {
    switch (kind) {
    case TOPIC_MEASUREMENT:
        return c.measurementTopics[sensor];
    case TOPIC_ALARM:
        return c.alarmTopics[sensor];
    case TOPIC_RUN:
        return c.runTopic;
    default:
        return c.stateTopic;
    }
}

// ---- libmosquitto's callbacks, on the feed thread ----

void onConnect(mosquitto* mosq, void* obj, int rc) {
    Client& c = *static_cast<Client*>(obj);
    // The broker answered: the handshake is over, and formatting a log line for every message
    // would cost more than the message.
    mosquitto_log_callback_set(mosq, nullptr);
    if (rc != 0) {
        // 4: bad user name or password, 5: not authorised (what mosquitto answers a wrong password).
        const char* reason = rc == 4   ? "wrong user name or password"
                             : rc == 5 ? "not authorised: user name or password"
                                       : mosquitto_connack_string(rc);
        setRefused(reason);
        return;
    }
    c.connected = true;
    c.everConnected = true;
    c.retryIn = FIRST_RETRY;
    c.connectedAt = Clock::now();
    setState(FeedState::Connected);
    // Retained, so a dashboard that subscribes later still learns the station is there.
    int mid = 0;
    if (mosquitto_publish(mosq, &mid, c.stateTopic.c_str(), static_cast<int>(c.onlinePayload.size()),
                          c.onlinePayload.data(), 1, true) == MOSQ_ERR_SUCCESS)
        c.inFlight.push_back(InFlight{mid, false, false, {}});
}

void onDisconnect(mosquitto*, void* obj, int rc) {
    Client& c = *static_cast<Client*>(obj);
    const Clock::time_point now = Clock::now();
    if (c.connected && rc != 0 && !c.stopping && now - c.connectedAt < TAKEN_OVER_WITHIN) {
        c.takeovers.push_back(now);
    }
    while (!c.takeovers.empty() && now - c.takeovers.front() > TAKEOVER_WINDOW)
        c.takeovers.pop_front();
    g_takeovers.store(static_cast<int>(c.takeovers.size()), std::memory_order_relaxed);
    c.connected = false;
    c.socketOpen = false;
    if (static_cast<FeedState>(g_state.load()) == FeedState::Connected)
        setState(FeedState::Offline);
}

// Called for every acknowledgement while the socket is read; settled once per read (settleAcks).
void onPublish(mosquitto*, void* obj, int mid) {
    static_cast<Client*>(obj)->acks.push_back(mid);
}

// Confirmations go to the journal in the order the messages were handed over, so what is
// trimmed is always a run of messages from the oldest on.
void popConfirmed(Client& c);

void settleAcks(Client& c) {
    if (c.acks.empty())
        return;
    // Those before the first unconfirmed one are all confirmed: each search starts there, so a
    // cycle's acknowledgements (they come in order) cost one step each, not one per message before.
    std::size_t first = 0;
    for (int mid : c.acks) {
        while (first < c.inFlight.size() && c.inFlight[first].acked)
            ++first;
        for (std::size_t i = first; i < c.inFlight.size(); ++i) {
            if (c.inFlight[i].mid == mid && !c.inFlight[i].acked) {
                c.inFlight[i].acked = true;
                break;
            }
        }
    }
    c.acks.clear();
    popConfirmed(c);
}

void popConfirmed(Client& c) {
    long long confirmed = 0;
    while (!c.inFlight.empty() && c.inFlight.front().acked) {
        const InFlight& f = c.inFlight.front();
        if (f.journaled) {
            c.journal.confirm(f.entry);
            c.inFlightBytes -= f.entry.length;
            ++confirmed;
        }
        c.inFlight.pop_front();
    }
    g_confirmed.fetch_add(confirmed, std::memory_order_relaxed);
}

void onLog(mosquitto*, void* obj, int level, const char* text) {
    Client& c = *static_cast<Client*>(obj);
    if ((level & MOSQ_LOG_ERR) && text && std::strstr(text, "OpenSSL"))
        c.lastTlsError = text;
}

// ---- the feed thread ----

// Hands the journal's next messages to libmosquitto while the window has room.
void pump(Client& c) {
    if (c.inFlight.size() >= MAX_IN_FLIGHT || c.inFlightBytes >= MAX_IN_FLIGHT_BYTES)
        return;
    std::vector<JournalEntry>& batch = c.batch;
    if (c.journal.read(batch, MAX_IN_FLIGHT - c.inFlight.size(), MAX_IN_FLIGHT_BYTES - c.inFlightBytes) == 0)
        return;
    // libmosquitto writes every message with a system call of its own as it takes it. Corked, the
    // kernel gathers them and hands the whole batch to the broker in a few segments when uncorked
    // below, instead of one segment (and one wake-up of the broker) per message.
    const int sock = mosquitto_socket(c.mosq);
    SysSocketCork(sock, true);
    long long refused = 0;
    for (std::size_t i = 0; i < batch.size(); ++i) {
        const JournalEntry& e = batch[i];
        int mid = 0;
        const int rc = mosquitto_publish(c.mosq, &mid, topicOf(c, e.kind, e.sensor).c_str(),
                                         static_cast<int>(e.length), e.payload, 1, false);
        if (rc == MOSQ_ERR_NO_CONN || rc == MOSQ_ERR_NOMEM) {
            // Not taken (the connection went meanwhile): read again from this one.
            c.journal.unread(e);
            break;
        }
        InFlight f{mid, false, true, e};
        f.entry.payload = nullptr;
        if (rc == MOSQ_ERR_INVAL || rc == MOSQ_ERR_PAYLOAD_SIZE || rc == MOSQ_ERR_MALFORMED_UTF8 ||
            rc == MOSQ_ERR_OVERSIZE_PACKET || rc == MOSQ_ERR_QOS_NOT_SUPPORTED) {
            // A message the client will never take must not hold up the ones behind it.
            f.acked = true;
            ++refused;
        }
        // Any other error came from sending: the client holds the message and sends it again
        // after the reconnect, so it is in flight.
        c.inFlightBytes += e.length;
        c.inFlight.push_back(f);
    }
    SysSocketCork(sock, false);
    g_dropped += refused;
    if (refused > 0)
        popConfirmed(c); // the refused ones go in their places
}

void connectionFailed(Client& c, int rc) {
    c.socketOpen = false;
    c.connected = false;
    if (rc == MOSQ_ERR_TLS) {
        const bool certificate = c.lastTlsError.find("certificate") != std::string::npos;
        setRefused(certificate ? "bad certificate: the broker's certificate is not signed by the TLS CA file"
                               : "TLS failed: the broker does not speak TLS there");
    } else if (rc == MOSQ_ERR_EAI) {
        setRefused("unknown broker host " + c.settings.host);
    } else if (static_cast<FeedState>(g_state.load()) != FeedState::Refused) {
        setState(FeedState::Offline);
    }
}

// The wait before the next attempt, and the one after it doubled.
std::chrono::milliseconds nextRetry(Client& c) {
    std::uniform_real_distribution<double> jitter(1.0 - RETRY_JITTER, 1.0 + RETRY_JITTER);
    const auto wait = std::chrono::milliseconds(
        static_cast<long long>(static_cast<double>(c.retryIn.count()) * jitter(c.random)));
    c.retryIn = std::min<std::chrono::milliseconds>(c.retryIn * 2, LONGEST_RETRY);
    return wait;
}

void runClient(Client& c) {
    Clock::time_point lastBusy = Clock::now();
    Clock::time_point nextAttempt = Clock::now();
    Clock::time_point lastSync = Clock::now();
    for (;;) {
        const Clock::time_point now = Clock::now();
        if (c.stopping) {
            if (!c.connected)
                break;
            const bool drained = c.journal.waiting() == 0;
            if ((drained || now >= c.stopDeadline) && !c.offlineSent) {
                // The last word of a station that ends as it should: retained, after the journal.
                int mid = 0;
                if (mosquitto_publish(c.mosq, &mid, c.stateTopic.c_str(),
                                      static_cast<int>(c.offlinePayload.size()), c.offlinePayload.data(), 1,
                                      true) == MOSQ_ERR_SUCCESS)
                    c.inFlight.push_back(InFlight{mid, false, false, {}});
                c.offlineSent = true;
            }
            if (c.offlineSent &&
                (c.inFlight.empty() || now >= c.stopDeadline + std::chrono::milliseconds(500)))
                break;
        }
        if (!c.socketOpen && !c.stopping && now >= nextAttempt) {
            c.lastTlsError.clear();
            // The log tells why a TLS handshake failed; beyond the connect it would only cost a
            // formatted text per message.
            mosquitto_log_callback_set(c.mosq, onLog);
            const int rc = c.everConnected ? mosquitto_reconnect(c.mosq)
                                           : mosquitto_connect(c.mosq, c.settings.host.c_str(),
                                                               c.settings.port, KEEP_ALIVE_SECONDS);
            if (rc == MOSQ_ERR_SUCCESS)
                c.socketOpen = true;
            else
                connectionFailed(c, rc);
            // The TLS handshake may fail after the connect call returns, in the loop's first reads
            // and writes: the log is listened to until the broker has answered (see onConnect).
            if (rc != MOSQ_ERR_SUCCESS)
                mosquitto_log_callback_set(c.mosq, nullptr);
            // The next attempt is due after this one's wait whatever comes of it; an accepted
            // connection starts the waits again from the first (see onConnect).
            nextAttempt = Clock::now() + nextRetry(c);
        }
        // While messages come, the thread works in cycles: every CYCLE it reads all the broker's
        // acknowledgements, hands over all the journal's new messages at once and syncs the
        // journal, rather than waking for each one. After a second without anything to send it
        // sleeps until a message comes.
        const bool unsynced = c.journal.unsynced();
        if (unsynced || c.journal.waiting() > 0 || !c.inFlight.empty())
            lastBusy = now;
        const bool idle = c.connected && now - lastBusy > IDLE_AFTER;
        const bool cycling = c.connected && !idle && !c.stopping;
        const int sock = c.socketOpen ? mosquitto_socket(c.mosq) : -1;
        int events = 0;
        if (sock >= 0) {
            // In cycles the socket is read at the cycle's end, whether or not it woke us.
            events = (cycling ? 0 : SYS_READABLE) | (mosquitto_want_write(c.mosq) ? SYS_WRITABLE : 0);
        }
        long long timeoutMs = 1000;
        if (!c.socketOpen)
            timeoutMs = std::chrono::duration_cast<std::chrono::milliseconds>(nextAttempt - now).count() + 1;
        else if (cycling)
            timeoutMs = CYCLE.count();
        const Clock::time_point syncDue = lastSync + SYNC_CYCLE;
        const long long untilSync = std::max<long long>(
            0, std::chrono::duration_cast<std::chrono::milliseconds>(syncDue - now).count() + 1);
        if (unsynced)
            timeoutMs = std::min(timeoutMs, untilSync);
        if (c.stopping)
            timeoutMs = std::min<long long>(timeoutMs, 5);
        timeoutMs = std::clamp<long long>(timeoutMs, 0, 1000);
        if (timeoutMs > CYCLE.count()) {
            // A message written from now on wakes the thread; one written before is seen here.
            c.sleeping.store(true);
            if (c.journal.unsynced())
                timeoutMs = std::min(timeoutMs, std::max<long long>(untilSync, CYCLE.count()));
        }
        const SysWaitResult woke = SysWait(c.waker, sock, events, static_cast<int>(timeoutMs));
        c.sleeping.store(false);
        if (c.socketOpen && (cycling || (woke.socketEvents & (SYS_READABLE | SYS_CLOSED)))) {
            // The acknowledgements are read a few bytes at a time; without this each read that
            // empties a segment answers the broker with a TCP acknowledgement of its own, rather
            // than letting it ride with the next batch of messages.
            SysSocketDelayAcks(sock);
            const int rc = mosquitto_loop_read(c.mosq, 100000);
            settleAcks(c);
            if (rc != MOSQ_ERR_SUCCESS)
                connectionFailed(c, rc);
        }
        if (c.connected && !c.offlineSent)
            pump(c);
        if (c.socketOpen && mosquitto_want_write(c.mosq)) {
            const int rc = mosquitto_loop_write(c.mosq, 100000);
            if (rc != MOSQ_ERR_SUCCESS)
                connectionFailed(c, rc);
        }
        if (c.socketOpen && mosquitto_loop_misc(c.mosq) != MOSQ_ERR_SUCCESS)
            connectionFailed(c, MOSQ_ERR_CONN_LOST);
        settleAcks(c);
        const bool syncNow = c.stopping || Clock::now() >= syncDue;
        c.journal.cycle(syncNow);
        if (syncNow)
            lastSync = Clock::now();
    }
    if (c.connected) {
        // A clean goodbye: the broker then keeps the "offline" state published last, not the will.
        mosquitto_disconnect(c.mosq);
        mosquitto_loop_write(c.mosq, 10);
    }
}

std::string stateJson(const Settings& s, const char* state) {
    char buffer[512];
    Json j(buffer, sizeof buffer);
    j.open().key("state").raw("\"").raw(state).raw("\"").key("station").utf8(s.station).close();
    return std::string(j.text(), j.length());
}

// A random id made at the first start and kept in the program directory, so that two stations
// given the same name still have client ids (and sessions at the broker) of their own.
std::string installationId(const fs::path& programDir) {
    const fs::path path = programDir / INSTALLATION_FILE;
    SysFile f;
    if (SysFileOpen(f, path, false)) {
        char text[64] = {};
        const long long n = SysFileReadAt(f, 0, text, sizeof text - 1);
        SysFileClose(f);
        std::string id;
        for (long long i = 0; i < n; ++i) {
            const char ch = text[i];
            if ((ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f'))
                id += ch;
            else
                break;
        }
        if (id.size() >= 8)
            return id;
    }
    std::random_device device;
    char id[17];
    std::snprintf(id, sizeof id, "%08x%08x", static_cast<unsigned>(device()),
                  static_cast<unsigned>(device()));
    const std::string text = std::string(id) + "\n";
    if (SysFileOpen(f, path, true)) {
        SysFileTruncate(f, 0);
        SysFileWriteAt(f, 0, text.data(), text.size());
        SysFileSync(f);
        SysFileClose(f);
    }
    return id;
}
} // namespace

bool ClientStart(Settings settings) {
    ClientStop();
    static std::once_flag libraryReady;
    std::call_once(libraryReady, [] { mosquitto_lib_init(); });

    auto c = std::make_unique<Client>();
    c->settings = std::move(settings);
    Settings& s = c->settings;
    auto wipePassword = [&s] {
        volatile char* p = s.password.data();
        for (std::size_t i = 0; i < s.password.size(); ++i)
            p[i] = 0;
        s.password.clear();
    };
    const std::string base = s.topicPrefix + "/" + s.station + "/";
    for (int n = 1; n <= 8; ++n) {
        c->measurementTopics[static_cast<std::size_t>(n - 1)] =
            base + "sensor/" + std::to_string(n) + "/measurement";
        c->alarmTopics[static_cast<std::size_t>(n - 1)] = base + "sensor/" + std::to_string(n) + "/alarm";
    }
    c->runTopic = base + "run";
    c->stateTopic = base + "state";
    c->onlinePayload = stateJson(s, "online");
    c->offlinePayload = stateJson(s, "offline");

    const fs::path programDir = SystemPath(s.programDir.c_str());
    std::string error;
    if (!c->journal.open(programDir / JOURNAL_FOLDER, s.queueBytes, error)) {
        wipePassword();
        setRefused(error);
        return false;
    }
    g_hasLeftRun = c->journal.leftRun(g_leftRun);
    c->journal.forgetLeftRun();

    // A persistent session needs the same client id at every start.
    const std::string clientId = s.topicPrefix + "-" + s.station + "-" + installationId(programDir);
    c->mosq = mosquitto_new(clientId.c_str(), false, c.get());
    if (!c->mosq || !SysWakerOpen(c->waker)) {
        wipePassword();
        if (c->mosq)
            mosquitto_destroy(c->mosq);
        SysWakerClose(c->waker);
        c->journal.close();
        setRefused("the MQTT client could not be set up");
        return false;
    }
    mosquitto_int_option(c->mosq, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    mosquitto_max_inflight_messages_set(c->mosq, static_cast<unsigned>(MAX_IN_FLIGHT));
    mosquitto_connect_callback_set(c->mosq, onConnect);
    mosquitto_disconnect_callback_set(c->mosq, onDisconnect);
    mosquitto_publish_callback_set(c->mosq, onPublish);
    mosquitto_will_set(c->mosq, c->stateTopic.c_str(), static_cast<int>(c->offlinePayload.size()),
                       c->offlinePayload.data(), 1, true);
    int rc = MOSQ_ERR_SUCCESS;
    if (!s.username.empty())
        rc = mosquitto_username_pw_set(c->mosq, s.username.c_str(),
                                       s.password.empty() ? nullptr : s.password.c_str());
    wipePassword();
    if (rc == MOSQ_ERR_SUCCESS && !s.caFile.empty()) {
        rc = mosquitto_tls_set(c->mosq, s.caFile.c_str(), nullptr, nullptr, nullptr, nullptr);
        if (rc == MOSQ_ERR_SUCCESS)
            rc = mosquitto_tls_insecure_set(c->mosq, false); // the host name must match the certificate
    }
    if (rc != MOSQ_ERR_SUCCESS) {
        mosquitto_destroy(c->mosq);
        SysWakerClose(c->waker);
        c->journal.close();
        setRefused(s.caFile.empty() ? "the user name cannot be used" : "TLS CA file cannot be used");
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(g_reasonMutex);
        g_reason.clear();
    }
    setState(FeedState::Offline);
    g_client = std::move(c);
    Client* raw = g_client.get();
    raw->thread = std::thread([raw] {
        SysNameThisThread("plant feed"); // as top and perf show it
        raw->threadClock = SysThisThreadClock();
        raw->clockReady = true;
        runClient(*raw);
        // What did not reach the broker stays in the journal, synced, for the next start.
        raw->journal.close();
        raw->finished = true;
    });
    return true;
}

void ClientStop() {
    if (!g_client)
        return;
    Client& c = *g_client;
    c.stopDeadline = Clock::now() + DRAIN_AT_STOP;
    c.stopping = true;
    SysWake(c.waker);
    // A connect to a host that does not answer blocks until the system gives up on it (minutes);
    // the station does not wait for that: the thread is left to end by itself, its client with it.
    const Clock::time_point giveUp = Clock::now() + DRAIN_AT_STOP + std::chrono::seconds(1);
    while (!c.finished && Clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (c.finished) {
        c.thread.join();
        mosquitto_destroy(c.mosq);
        SysWakerClose(c.waker);
        SysReleaseThreadClock(c.threadClock);
        g_client.reset();
    } else {
        c.thread.detach();
        [[maybe_unused]] Client* left = g_client.release();
    }
    setState(FeedState::Off);
}

double ThreadCpuSeconds() {
    if (!g_client || !g_client->clockReady)
        return 0;
    return SysThreadCpuSeconds(g_client->threadClock);
}

bool ClientRunning() {
    return g_client != nullptr;
}

std::uint64_t ClientTakeSeq() {
    return g_client ? g_client->journal.takeSeq() : 0;
}

void ClientQueue(TopicKind kind, int sensor, const char* payload, std::size_t length, std::uint64_t seq) {
    if (!g_client)
        return;
    Client& c = *g_client;
    if (c.journal.append(kind, sensor > 0 ? sensor - 1 : 0, seq, payload, length) !=
        Journal::Append::Written) {
        // Only a full journal (or a disk that takes nothing more) loses a message.
        g_dropped.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    // The thread sleeps only after it has looked at the journal; the written record is seen either
    // there or after this wake-up.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (c.sleeping.load(std::memory_order_relaxed) && c.sleeping.exchange(false))
        SysWake(c.waker);
}

void ClientRunStarted(const std::string& runId, const std::array<bool, 8>& inRun,
                      const std::array<std::string, 8>& files) {
    if (!g_client)
        return;
    JournalRun run;
    run.runId = runId;
    run.inRun = inRun;
    run.files = files;
    g_client->journal.runStarted(run);
}

void ClientRunEnded() {
    if (g_client)
        g_client->journal.runEnded();
}

bool ClientTakeLeftRun(JournalRun& run) {
    if (!g_hasLeftRun)
        return false;
    run = std::move(g_leftRun);
    g_leftRun = JournalRun{};
    g_hasLeftRun = false;
    return true;
}

void ClientRefuse(const std::string& reason) {
    setRefused(reason);
}

void ClientReset() {
    ClientStop();
    setState(FeedState::Off);
    g_dropped = 0;
    g_confirmed = 0;
    g_takeovers = 0;
    g_hasLeftRun = false;
    std::lock_guard<std::mutex> lock(g_reasonMutex);
    g_reason.clear();
}
} // namespace feed_detail

FeedCounts FeedCurrentCounts() {
    using namespace feed_detail;
    FeedCounts counts;
    counts.state = static_cast<FeedState>(g_state.load());
    counts.queued = g_client ? g_client->journal.waiting() : 0;
    counts.dropped = g_dropped.load();
    counts.confirmed = g_confirmed.load();
    return counts;
}

void FeedStatusText(char* out, std::size_t size) {
    using namespace feed_detail;
    if (size == 0)
        return;
    const FeedCounts counts = FeedCurrentCounts();
    std::string text;
    switch (counts.state) {
    case FeedState::Off:
        break;
    case FeedState::Refused: {
        std::lock_guard<std::mutex> lock(g_reasonMutex);
        text = "Feed: refused (" + g_reason + ")";
        break;
    }
    case FeedState::Connected:
        text = "Feed: connected";
        break;
    case FeedState::Offline:
        text = "Feed: offline, " + std::to_string(counts.queued) + " queued";
        break;
    }
    if (counts.dropped > 0 && (counts.state == FeedState::Connected || counts.state == FeedState::Offline))
        text += ", " + std::to_string(counts.dropped) + " dropped";
    // Connections the broker closed right after accepting them: most likely another station with
    // this client id (a copied program directory) takes the session over each time it connects.
    const int takeovers = g_takeovers.load(std::memory_order_relaxed);
    if (takeovers >= TAKEOVERS_SHOWN &&
        (counts.state == FeedState::Connected || counts.state == FeedState::Offline))
        text += ", session taken over " + std::to_string(takeovers) + " times in a minute";
    const std::size_t n = std::min(text.size(), size - 1);
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}
