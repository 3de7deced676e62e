// What libmosquitto itself costs per QoS 1 message on this machine, without the feed: a bare
// client publishes messages of a measurement's size at eight sensors' full rate to a mosquitto
// broker it starts on 127.0.0.1, driven as cheaply as the library allows (one thread, an own poll
// loop, each cycle's batch corked, the acknowledgements read once a cycle), for a few work cycles.
// Then the system calls the library makes for every message, each timed alone:
//   - a 1-byte read from a TCP socket with data waiting (a broker's acknowledgement is read as its
//     fixed header's first byte, its length byte, then its two bytes: three reads);
//   - a 1-byte write to a full non-blocking socket pair (every publish writes one to wake a
//     mosquitto_loop that may be waiting; with an own loop nobody empties it, so it fails at once);
//   - a send of the message on a corked TCP socket (every packet is sent with a send of its own),
//     and the share of the uncork that sends the batch.
// Nothing of the station takes part: what the feed adds per frame in bench_run --feed can be set
// against this floor.
//
//   bench_feed_floor [SECONDS_PER_CYCLE_LENGTH]   (default 8)
#include "tests/feed/broker.h"

#include <mosquitto.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <thread>

namespace {
constexpr int RATE = 8 * 288;        // messages a second, the feed's at eight sensors' full rate
constexpr std::size_t PAYLOAD = 470; // a measurement's JSON text
constexpr const char* TOPIC = "vorlanix/bench/sensor/1/measurement";

double threadCpu() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}
double wall() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}
void setOption(int sock, int option, int value) {
    setsockopt(sock, IPPROTO_TCP, option, &value, sizeof value);
}

long g_acked = 0;

// CPU of the publishing thread per message over `seconds`, work cycles of cycleMs.
double publishFor(mosquitto* mosq, int cycleMs, double seconds, long* sentOut) {
    const std::string payload(PAYLOAD, 'x');
    const int perCycle = RATE * cycleMs / 1000;
    long sent = 0;
    const double c0 = threadCpu(), w0 = wall();
    while (wall() - w0 < seconds) {
        poll(nullptr, 0, cycleMs);
        const int sock = mosquitto_socket(mosq);
        setOption(sock, TCP_QUICKACK, 0);
        if (mosquitto_loop_read(mosq, 1) != MOSQ_ERR_SUCCESS)
            return -1;
        setOption(sock, TCP_CORK, 1);
        for (int i = 0; i < perCycle; ++i, ++sent)
            mosquitto_publish(mosq, nullptr, TOPIC, static_cast<int>(payload.size()), payload.data(), 1,
                              false);
        setOption(sock, TCP_CORK, 0);
        if (mosquitto_want_write(mosq))
            mosquitto_loop_write(mosq, 1);
        mosquitto_loop_misc(mosq);
    }
    *sentOut = sent;
    return (threadCpu() - c0) / static_cast<double>(sent);
}

// The three kinds of system call above, each alone, in microseconds, and an empty one: entering
// and leaving the kernel, which on a virtual machine can be most of the cost.
struct SyscallCosts {
    double empty = 0, read1 = 0, pairWrite = 0, corkedSend = 0, uncorkShare = 0;
};
SyscallCosts timeSyscalls() {
    SyscallCosts costs;
    constexpr int EMPTY_CALLS = 200000;
    const double e0 = threadCpu();
    for (int k = 0; k < EMPTY_CALLS; ++k)
        syscall(SYS_getppid);
    costs.empty = (threadCpu() - e0) / EMPTY_CALLS * 1e6;
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(listener, 1);
    socklen_t length = sizeof a;
    getsockname(listener, reinterpret_cast<sockaddr*>(&a), &length);
    const int client = socket(AF_INET, SOCK_STREAM, 0);
    connect(client, reinterpret_cast<sockaddr*>(&a), sizeof a);
    const int server = accept(listener, nullptr, nullptr);
    char buffer[4096] = {};

    // Acknowledgement-sized pieces waiting, read a byte at a time.
    constexpr int READS = 10000;
    double readCpu = 0;
    for (int round = 0; round < 20; ++round) {
        for (int k = 0; k < READS / 4; ++k)
            [[maybe_unused]] ssize_t n = write(server, buffer, 4);
        usleep(20000);
        const double c0 = threadCpu();
        for (int k = 0; k < READS; ++k)
            [[maybe_unused]] ssize_t n = read(client, buffer, 1);
        readCpu += threadCpu() - c0;
    }
    costs.read1 = readCpu / (20.0 * READS) * 1e6;

    int pair[2];
    socketpair(AF_UNIX, SOCK_STREAM, 0, pair);
    fcntl(pair[1], F_SETFL, O_NONBLOCK);
    while (write(pair[1], buffer, 1) == 1) {
    }
    constexpr int WRITES = 200000;
    double c0 = threadCpu();
    for (int k = 0; k < WRITES; ++k)
        [[maybe_unused]] ssize_t n = write(pair[1], buffer, 1);
    costs.pairWrite = (threadCpu() - c0) / WRITES * 1e6;
    close(pair[0]);
    close(pair[1]);

    std::thread drain([server] {
        char b[65536];
        while (read(server, b, sizeof b) > 0) {
        }
    });
    constexpr int BATCH = RATE / 20, BATCHES = 2000;
    double sendCpu = 0, uncorkCpu = 0;
    for (int round = 0; round < BATCHES; ++round) {
        setOption(client, TCP_CORK, 1);
        c0 = threadCpu();
        for (int k = 0; k < BATCH; ++k)
            [[maybe_unused]] ssize_t n = send(client, buffer, PAYLOAD + 40, MSG_NOSIGNAL);
        const double c1 = threadCpu();
        setOption(client, TCP_CORK, 0);
        sendCpu += c1 - c0;
        uncorkCpu += threadCpu() - c1;
        usleep(1000);
    }
    costs.corkedSend = sendCpu / (BATCH * BATCHES) * 1e6;
    costs.uncorkShare = uncorkCpu / (BATCH * BATCHES) * 1e6;
    shutdown(client, SHUT_RDWR);
    drain.join();
    close(client);
    close(server);
    close(listener);
    return costs;
}
} // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 8;
    char dirTemplate[] = "/tmp/feed-floor-XXXXXX";
    const std::filesystem::path dir = mkdtemp(dirTemplate);
    int status = 0;
    {
        testsupport::TestBroker broker(dir.string());
        if (!broker.start()) {
            std::fprintf(stderr, "the broker did not start\n");
            return 1;
        }
        mosquitto_lib_init();
        mosquitto* mosq = mosquitto_new("feed-floor", false, nullptr);
        mosquitto_int_option(mosq, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
        mosquitto_max_inflight_messages_set(mosq, 0);
        mosquitto_publish_callback_set(mosq, [](mosquitto*, void*, int) { ++g_acked; });
        if (mosquitto_connect(mosq, "127.0.0.1", broker.port(), 30) != MOSQ_ERR_SUCCESS) {
            std::fprintf(stderr, "no connection to the broker\n");
            return 1;
        }
        for (int i = 0; i < 20; ++i)
            mosquitto_loop(mosq, 10, 1);
        std::printf("libmosquitto alone: QoS 1, %zu-byte messages at %d a second, an own poll loop, "
                    "each cycle's batch corked\n",
                    PAYLOAD, RATE);
        long total = 0;
        for (int cycleMs : {20, 50, 100}) {
            long sent = 0;
            const double perMessage = publishFor(mosq, cycleMs, seconds, &sent);
            if (perMessage < 0) {
                std::printf("  the connection was lost\n");
                status = 1;
                break;
            }
            std::printf("  work cycle %3d ms          %.2f us CPU per message (%ld sent)\n", cycleMs,
                        perMessage * 1e6, sent);
            total += sent;
        }
        // mosquitto_loop returns at once while the unread socket pair has bytes: wait by the clock.
        const double until = wall() + 3;
        while (g_acked < total && wall() < until)
            mosquitto_loop(mosq, 10, 1);
        std::printf("  confirmed by the broker    %ld of %ld\n", g_acked, total);
        mosquitto_disconnect(mosq);
        mosquitto_destroy(mosq);
        mosquitto_lib_cleanup();
    }
    const SyscallCosts s = timeSyscalls();
    std::printf("Its system calls per message, each timed alone:\n");
    std::printf("  3 x 1-byte read (an acknowledgement)    3 x %.2f us\n", s.read1);
    std::printf("  1-byte write to the full socket pair    %.2f us\n", s.pairWrite);
    std::printf("  send of the packet, corked              %.2f us\n", s.corkedSend);
    std::printf("  its share of the uncork                 %.2f us\n", s.uncorkShare);
    std::printf("  together                                %.2f us\n",
                3 * s.read1 + s.pairWrite + s.corkedSend + s.uncorkShare);
    std::printf("  of which entering and leaving the kernel 5 x %.2f us (an empty system call)\n", s.empty);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return status;
}
