#include "runtime/process/loopback.h"

#include <algorithm>

// What the sockets of every system do alike, over the few calls each system's file provides.
namespace proc {
void SendAll(int fd, const std::string& bytes) {
    SendAll(fd, bytes.data(), bytes.size());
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
