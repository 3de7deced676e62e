#include "runtime/process/loopback.h"

#include <algorithm>
#include <chrono>
#include <random>

// What the sockets of every system do alike, over the few calls each system's file provides.
namespace proc {
void SendAll(int fd, const std::string& bytes) {
    SendAll(fd, bytes.data(), bytes.size());
}

int FreeLoopbackPort() {
    // Seeded by the time as well: tests started at once must not walk the same ports.
    thread_local std::minstd_rand pick{static_cast<unsigned>(
        std::random_device{}() ^ std::chrono::steady_clock::now().time_since_epoch().count())};
    std::uniform_int_distribution<int> range(20000, 32000);
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const int port = range(pick);
        if (LoopbackPortBindable(port))
            return port;
    }
    return 0;
}

std::string ReceiveSome(int fd, int timeoutMs, std::size_t atMost) {
    std::string out;
    while (out.size() < atMost && WaitReadable(fd, timeoutMs)) {
        char buf[1024];
        const long n = ReceiveInto(fd, buf, std::min(sizeof buf, atMost - out.size()));
        if (n <= 0)
            break;
        out.append(buf, static_cast<std::size_t>(n));
        timeoutMs = 50;
    }
    return out;
}
} // namespace proc
