/*
 * Opens a pseudo-terminal pair and moves bytes through its master side. Both descriptors belong to
 * the object, with -1 meaning closed, which is what ok() and the destructor test. The port table
 * written at the end is a separate helper.
 */
#include "tests/support/pty_pair.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

namespace testsupport {
PtyPair::PtyPair() {
    char name[256] = {};
    if (openpty(&master_, &slave_, name, nullptr, nullptr) != 0) {
        master_ = slave_ = -1;
        return;
    }
    // Raw mode switches off echo and line-end translation, which would alter binary data.
    termios t{};
    tcgetattr(slave_, &t);
    cfmakeraw(&t);
    tcsetattr(slave_, TCSANOW, &t);
    slavePath_ = name;
}
PtyPair::~PtyPair() {
    if (master_ >= 0)
        close(master_);
    if (slave_ >= 0)
        close(slave_);
}
void PtyPair::closeMaster() {
    if (master_ >= 0)
        close(master_);
    // Keeps the destructor from closing the descriptor a second time.
    master_ = -1;
}
void PtyPair::write(const void* data, std::size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        // A write may take fewer bytes than asked, so the loop goes on with the rest.
        ssize_t n = ::write(master_, p, size);
        if (n <= 0)
            return;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
}
std::string PtyPair::read(int timeoutMs, std::size_t atMost) {
    std::string out;
    pollfd pfd{master_, POLLIN, 0};
    // The caller's timeout covers the wait for the first bytes; after that, 50 ms of quiet ends
    // the read.
    while (out.size() < atMost && poll(&pfd, 1, timeoutMs) > 0) {
        char buf[512];
        ssize_t n = ::read(master_, buf, std::min(sizeof buf, atMost - out.size()));
        if (n <= 0)
            break;
        out.append(buf, static_cast<std::size_t>(n));
        timeoutMs = 50; // gather what follows closely
    }
    return out;
}
void WriteSerialPortTable(const std::string& dir, const std::vector<std::pair<int, std::string>>& ports) {
    std::ofstream f(dir + "/SerialPorts.cfg", std::ios::binary);
    f << "[Serial Ports]\r\n";
    for (const auto& [port, device] : ports)
        f << "COM" << port << " = \"" << device << "\"\r\n";
    f << "\r\n";
}
} // namespace testsupport
