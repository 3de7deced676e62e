// The feed's client: the queue the station's thread fills, and the feed's own thread that runs
// libmosquitto's network loop, hands the queue to the broker and reconnects.
//
// The loop is ours (mosquitto_loop_read/write/misc around poll) rather than mosquitto_loop_start:
// that one does not retry when the broker is down at the first connect, and its back-off starts at
// whole seconds. Every libmosquitto call happens on this one thread.
#include "feed/feed.h"
#include "feed/feed_internal.h"

#include <mosquitto.h>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <ctime>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace feed_detail {
namespace {
using Clock = std::chrono::steady_clock;

constexpr int KEEP_ALIVE_SECONDS = 30;
// Messages handed to libmosquitto and not yet confirmed; the rest wait in our queue, where the
// limit and the dropping apply. Room for a few cycles' messages at eight sensors' full rate
// (2304 a second, 115 a cycle), so a cycle that comes late does not hold messages back.
constexpr long MAX_IN_FLIGHT = 512;
// Payload buffers kept for reuse: a window's worth, each of a measurement's size (a run start may
// be larger; such a buffer goes back to the heap).
constexpr std::size_t SPARE_BUFFERS = MAX_IN_FLIGHT;
constexpr std::size_t SPARE_BUFFER_LIMIT = 2048;
// Reconnecting: the first retry soon, then doubling up to this.
constexpr auto FIRST_RETRY = std::chrono::milliseconds(250);
constexpr auto LONGEST_RETRY = std::chrono::seconds(4);
// The work cycle while messages come, and how long without any before the thread sleeps. Each
// cycle has a fixed cost (waking the thread, the cold caches after the sleep, sending the corked
// batch), shared by the messages of the cycle: at eight sensors' full rate a 50 ms cycle costs
// about 2 us less per message than a 20 ms one, and the broker still has every message within
// a twentieth of a second.
constexpr auto CYCLE = std::chrono::milliseconds(50);
constexpr auto IDLE_AFTER = std::chrono::seconds(1);
// At the end, how long the queue may take to reach a connected broker.
constexpr auto DRAIN_AT_STOP = std::chrono::seconds(2);

struct Message {
    TopicKind kind;
    std::uint8_t sensor;
    std::string payload;
};

struct Client {
    Settings settings;
    std::array<std::string, 8> measurementTopics;
    std::array<std::string, 8> alarmTopics;
    std::string runTopic;
    std::string stateTopic;
    std::string onlinePayload;
    std::string offlinePayload;

    std::mutex mutex; // guards queue, spare, inFlight, idle
    std::deque<Message> queue;
    // Payload buffers handed over already, kept for the next messages: with them a message is
    // queued without asking the heap for memory, and handed over without giving it back.
    std::vector<std::string> spare;
    long inFlight = 0;
    bool idle = false; // the thread sleeps until a message comes

    int wakeFd = -1;
    std::atomic<bool> stopping{false};
    std::atomic<bool> finished{false};
    Clock::time_point stopDeadline{};
    std::thread thread;

    // The feed thread's own.
    mosquitto* mosq = nullptr;
    std::vector<Message> batch;
    long acked = 0; // confirmed by the broker, not yet taken off inFlight
    bool socketOpen = false;
    bool connected = false;
    bool everConnected = false;
    std::string lastTlsError;
};

std::unique_ptr<Client> g_client;

// What the status line reads, from any thread.
std::atomic<int> g_state{static_cast<int>(FeedState::Off)};
std::atomic<long long> g_queued{0};
std::atomic<long long> g_dropped{0};
std::atomic<long long> g_confirmed{0};
std::mutex g_reasonMutex;
std::string g_reason;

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

// Under the client's mutex. The counters are only read for the status line and the benchmark,
// never to order anything: a relaxed store is a plain write, where the default one is a locked
// exchange on the station's thread for every message.
void publishCounts(const Client& c) {
    g_queued.store(static_cast<long long>(c.queue.size()) + c.inFlight, std::memory_order_relaxed);
}

const std::string& topicOf(const Client& c, const Message& m) {
    switch (m.kind) {
    case TOPIC_MEASUREMENT:
        return c.measurementTopics[m.sensor];
    case TOPIC_ALARM:
        return c.alarmTopics[m.sensor];
    case TOPIC_RUN:
        return c.runTopic;
    default:
        return c.stateTopic;
    }
}

void wake(Client& c) {
    const std::uint64_t one = 1;
    [[maybe_unused]] ssize_t n = write(c.wakeFd, &one, sizeof one);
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
    setState(FeedState::Connected);
    // Retained, so a dashboard that subscribes later still learns the station is there.
    int mid = 0;
    if (mosquitto_publish(mosq, &mid, c.stateTopic.c_str(), static_cast<int>(c.onlinePayload.size()),
                          c.onlinePayload.data(), 1, true) == MOSQ_ERR_SUCCESS) {
        std::lock_guard<std::mutex> lock(c.mutex);
        ++c.inFlight;
        publishCounts(c);
    }
}

void onDisconnect(mosquitto*, void* obj, int) {
    Client& c = *static_cast<Client*>(obj);
    c.connected = false;
    c.socketOpen = false;
    if (static_cast<FeedState>(g_state.load()) == FeedState::Connected)
        setState(FeedState::Offline);
}

// Called for every acknowledgement while the socket is read; counted here and settled under the
// lock once per read (settleAcks), not once per message.
void onPublish(mosquitto*, void* obj, int) {
    ++static_cast<Client*>(obj)->acked;
}

void settleAcks(Client& c) {
    if (c.acked == 0)
        return;
    std::lock_guard<std::mutex> lock(c.mutex);
    c.inFlight = std::max(0L, c.inFlight - c.acked);
    g_confirmed.fetch_add(c.acked, std::memory_order_relaxed);
    c.acked = 0;
    publishCounts(c);
}

void onLog(mosquitto*, void* obj, int level, const char* text) {
    Client& c = *static_cast<Client*>(obj);
    if ((level & MOSQ_LOG_ERR) && text && std::strstr(text, "OpenSSL"))
        c.lastTlsError = text;
}

// ---- the feed thread ----

void setCork(int sock, bool on) {
    if (sock < 0)
        return;
    const int value = on ? 1 : 0;
    setsockopt(sock, IPPROTO_TCP, TCP_CORK, &value, sizeof value);
}

// Hands queued messages to libmosquitto while the window has room.
void pump(Client& c) {
    // Taken in one batch under one lock, so the station's thread seldom meets a held lock.
    std::vector<Message>& batch = c.batch;
    batch.clear();
    {
        std::lock_guard<std::mutex> lock(c.mutex);
        while (!c.queue.empty() && c.inFlight < MAX_IN_FLIGHT) {
            batch.push_back(std::move(c.queue.front()));
            c.queue.pop_front();
            ++c.inFlight;
        }
    }
    if (batch.empty())
        return;
    // libmosquitto writes every message with a system call of its own as it takes it. Corked, the
    // kernel gathers them and hands the whole batch to the broker in a few segments when uncorked
    // below, instead of one segment (and one wake-up of the broker) per message.
    const int sock = mosquitto_socket(c.mosq);
    setCork(sock, true);
    std::size_t sent = 0;
    long refused = 0;
    for (; sent < batch.size(); ++sent) {
        const Message& m = batch[sent];
        int mid = 0;
        const int rc =
            mosquitto_publish(c.mosq, &mid, topicOf(c, m).c_str(), static_cast<int>(m.payload.size()),
                              m.payload.data(), 1, m.kind == TOPIC_STATE);
        if (rc == MOSQ_ERR_NO_CONN || rc == MOSQ_ERR_NOMEM)
            break; // not taken (the connection went meanwhile): these go back, in their places
        if (rc == MOSQ_ERR_INVAL || rc == MOSQ_ERR_PAYLOAD_SIZE || rc == MOSQ_ERR_MALFORMED_UTF8 ||
            rc == MOSQ_ERR_OVERSIZE_PACKET || rc == MOSQ_ERR_QOS_NOT_SUPPORTED)
            ++refused; // a message the client will never take must not hold up the ones behind it
        // Any other error came from sending: the client holds the message and sends it again
        // after the reconnect, so it is in flight.
    }
    setCork(sock, false);
    std::lock_guard<std::mutex> lock(c.mutex);
    for (std::size_t i = batch.size(); i > sent; --i)
        c.queue.push_front(std::move(batch[i - 1]));
    for (std::size_t i = 0; i < sent && c.spare.size() < SPARE_BUFFERS; ++i)
        if (batch[i].payload.capacity() <= SPARE_BUFFER_LIMIT)
            c.spare.push_back(std::move(batch[i].payload));
    c.inFlight -= static_cast<long>(batch.size() - sent) + refused;
    g_dropped += refused;
    publishCounts(c);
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

void runClient(Client& c) {
    Clock::time_point lastBusy = Clock::now();
    auto retryIn = FIRST_RETRY;
    Clock::time_point nextAttempt = Clock::now();
    for (;;) {
        const Clock::time_point now = Clock::now();
        if (c.stopping) {
            std::lock_guard<std::mutex> lock(c.mutex);
            const bool drained = c.queue.empty() && c.inFlight == 0;
            if (!c.connected || drained || now >= c.stopDeadline)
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
            if (rc == MOSQ_ERR_SUCCESS) {
                c.socketOpen = true;
                retryIn = FIRST_RETRY;
            } else {
                connectionFailed(c, rc);
            }
            // The TLS handshake may fail after the connect call returns, in the loop's first reads
            // and writes: the log is listened to until the broker has answered (see onConnect).
            if (rc != MOSQ_ERR_SUCCESS)
                mosquitto_log_callback_set(c.mosq, nullptr);
            nextAttempt = Clock::now() + retryIn;
            retryIn = std::min<std::chrono::milliseconds>(retryIn * 2, LONGEST_RETRY);
        }
        // While messages come, the thread works in cycles: every CYCLE it reads all the broker's
        // acknowledgements and hands over all queued messages at once, rather than waking for
        // each one. After a second without anything to send it sleeps until a message comes.
        {
            std::lock_guard<std::mutex> lock(c.mutex);
            if (!c.queue.empty() || c.inFlight > 0)
                lastBusy = now;
            c.idle = c.connected && now - lastBusy > IDLE_AFTER;
        }
        const bool cycling = c.connected && !c.idle && !c.stopping;
        pollfd fds[2] = {{c.wakeFd, POLLIN, 0}, {-1, 0, 0}};
        nfds_t count = 1;
        const int sock = c.socketOpen ? mosquitto_socket(c.mosq) : -1;
        if (sock >= 0) {
            const bool out = mosquitto_want_write(c.mosq);
            // In cycles the socket is read at the cycle's end, whether or not it woke us.
            fds[1] = {sock, static_cast<short>((cycling ? 0 : POLLIN) | (out ? POLLOUT : 0)), 0};
            count = 2;
        }
        long long timeoutMs = 1000;
        if (!c.socketOpen)
            timeoutMs = std::chrono::duration_cast<std::chrono::milliseconds>(nextAttempt - now).count() + 1;
        else if (cycling)
            timeoutMs = std::chrono::duration_cast<std::chrono::milliseconds>(CYCLE).count();
        if (c.stopping)
            timeoutMs = std::min<long long>(timeoutMs, 5);
        poll(fds, count, static_cast<int>(std::clamp<long long>(timeoutMs, 0, 1000)));
        {
            std::lock_guard<std::mutex> lock(c.mutex);
            if (c.idle && !c.queue.empty())
                lastBusy = Clock::now();
            c.idle = false;
        }
        if (fds[0].revents & POLLIN) {
            std::uint64_t value = 0;
            [[maybe_unused]] ssize_t n = read(c.wakeFd, &value, sizeof value);
        }
        if (c.socketOpen && (cycling || (count == 2 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))))) {
            // The acknowledgements are read a few bytes at a time; without this each read that
            // empties a segment answers the broker with a TCP acknowledgement of its own, rather
            // than letting it ride with the next batch of messages.
            const int quickAck = 0;
            setsockopt(sock, IPPROTO_TCP, TCP_QUICKACK, &quickAck, sizeof quickAck);
            const int rc = mosquitto_loop_read(c.mosq, 100000);
            settleAcks(c);
            if (rc != MOSQ_ERR_SUCCESS)
                connectionFailed(c, rc);
        }
        if (c.connected)
            pump(c);
        if (c.socketOpen && mosquitto_want_write(c.mosq)) {
            const int rc = mosquitto_loop_write(c.mosq, 100000);
            if (rc != MOSQ_ERR_SUCCESS)
                connectionFailed(c, rc);
        }
        if (c.socketOpen && mosquitto_loop_misc(c.mosq) != MOSQ_ERR_SUCCESS)
            connectionFailed(c, MOSQ_ERR_CONN_LOST);
        settleAcks(c);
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
} // namespace

bool ClientStart(Settings settings) {
    ClientStop();
    static std::once_flag libraryReady;
    std::call_once(libraryReady, [] { mosquitto_lib_init(); });

    auto c = std::make_unique<Client>();
    c->settings = std::move(settings);
    const std::string base = c->settings.topicPrefix + "/" + c->settings.station + "/";
    for (int n = 1; n <= 8; ++n) {
        c->measurementTopics[static_cast<std::size_t>(n - 1)] =
            base + "sensor/" + std::to_string(n) + "/measurement";
        c->alarmTopics[static_cast<std::size_t>(n - 1)] = base + "sensor/" + std::to_string(n) + "/alarm";
    }
    c->runTopic = base + "run";
    c->stateTopic = base + "state";
    c->onlinePayload = stateJson(c->settings, "online");
    c->offlinePayload = stateJson(c->settings, "offline");

    // A persistent session needs the same client id at every start.
    const std::string clientId = c->settings.topicPrefix + "-" + c->settings.station;
    c->mosq = mosquitto_new(clientId.c_str(), false, c.get());
    c->wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    Settings& s = c->settings;
    auto wipePassword = [&s] {
        volatile char* p = s.password.data();
        for (std::size_t i = 0; i < s.password.size(); ++i)
            p[i] = 0;
        s.password.clear();
    };
    if (!c->mosq || c->wakeFd < 0) {
        wipePassword();
        if (c->mosq)
            mosquitto_destroy(c->mosq);
        if (c->wakeFd >= 0)
            close(c->wakeFd);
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
        close(c->wakeFd);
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
        pthread_setname_np(pthread_self(), "plant feed"); // as top and perf show it
        runClient(*raw);
        raw->finished = true;
    });
    return true;
}

void ClientStop() {
    if (!g_client)
        return;
    Client& c = *g_client;
    // The last word of a station that ends as it should: retained, after everything queued.
    ClientQueue(TOPIC_STATE, 0, c.offlinePayload.data(), c.offlinePayload.size());
    c.stopDeadline = Clock::now() + DRAIN_AT_STOP;
    c.stopping = true;
    wake(c);
    // A connect to a host that does not answer blocks until the system gives up on it (minutes);
    // the station does not wait for that: the thread is left to end by itself, its client with it.
    const Clock::time_point giveUp = Clock::now() + DRAIN_AT_STOP + std::chrono::seconds(1);
    while (!c.finished && Clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (c.finished) {
        c.thread.join();
        mosquitto_destroy(c.mosq);
        close(c.wakeFd);
        g_client.reset();
    } else {
        c.thread.detach();
        [[maybe_unused]] Client* left = g_client.release();
    }
    setState(FeedState::Off);
}

double ThreadCpuSeconds() {
    if (!g_client)
        return 0;
    clockid_t clock{};
    timespec t{};
    if (pthread_getcpuclockid(g_client->thread.native_handle(), &clock) != 0 || clock_gettime(clock, &t) != 0)
        return 0;
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

bool ClientRunning() {
    return g_client != nullptr;
}

void ClientQueue(TopicKind kind, int sensor, const char* payload, std::size_t length) {
    if (!g_client)
        return;
    Client& c = *g_client;
    bool wakeIt = false;
    {
        std::lock_guard<std::mutex> lock(c.mutex);
        if (static_cast<long>(c.queue.size()) + c.inFlight >= c.settings.queueLimit) {
            if (c.queue.empty()) {
                // Everything held is with the broker's client already; the new one is the one to go.
                ++g_dropped;
                return;
            }
            c.queue.pop_front();
            ++g_dropped;
        }
        std::string text;
        if (!c.spare.empty()) {
            text = std::move(c.spare.back());
            c.spare.pop_back();
        }
        text.assign(payload, length);
        c.queue.push_back(
            Message{kind, static_cast<std::uint8_t>(sensor > 0 ? sensor - 1 : 0), std::move(text)});
        publishCounts(c);
        wakeIt = c.idle;
        c.idle = false;
    }
    if (wakeIt)
        wake(c);
}

void ClientRefuse(const std::string& reason) {
    setRefused(reason);
}

void ClientReset() {
    ClientStop();
    setState(FeedState::Off);
    g_queued = 0;
    g_dropped = 0;
    g_confirmed = 0;
    std::lock_guard<std::mutex> lock(g_reasonMutex);
    g_reason.clear();
}
} // namespace feed_detail

FeedCounts FeedCurrentCounts() {
    using namespace feed_detail;
    FeedCounts counts;
    counts.state = static_cast<FeedState>(g_state.load());
    counts.queued = g_queued.load();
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
    const std::size_t n = std::min(text.size(), size - 1);
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}
