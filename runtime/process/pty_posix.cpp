/*
 * Creates a raw pseudo-terminal pair and moves bytes over its master side with poll, read and
 * write. The pair's own reads and writes go through the same descriptor functions that serve an
 * opened device. Settings are queried through a fresh descriptor on the slave's path, so they show
 * what the device holds at that moment.
 */
#include "runtime/process/pty.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>

namespace proc {
namespace {
// Speed codes are symbols rather than numbers, hence the table; a rate not in it gives -1.
long baudOf(speed_t s) {
    struct Rate {
        speed_t code;
        long baud;
    };
    static const Rate rates[] = {{B300, 300},      {B600, 600},       {B1200, 1200},     {B2400, 2400},
                                 {B4800, 4800},    {B9600, 9600},     {B19200, 19200},   {B38400, 38400},
                                 {B57600, 57600},  {B115200, 115200}, {B230400, 230400}, {B460800, 460800},
                                 {B921600, 921600}};
    for (const Rate& r : rates)
        if (r.code == s)
            return r.baud;
    return -1;
}
} // namespace

PtyPair::PtyPair() {
    char name[256] = {};
    if (openpty(&master_, &slave_, name, nullptr, nullptr) != 0) {
        master_ = slave_ = -1;
        return;
    }
    // Raw mode turns off echo, line editing and newline translation, so bytes cross the pair
    // unchanged.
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
    master_ = -1;
}
// dup2 closes the old master and puts the null device under the same number in one step, so no
// other open can take that number in between.
bool PtyPair::hangUp() {
    const int devnull = ::open("/dev/null", O_RDWR);
    if (devnull < 0)
        return false;
    const bool ok = dup2(devnull, master_) >= 0;
    ::close(devnull);
    return ok;
}
void PtyPair::write(const void* data, std::size_t size) {
    WriteDevice(master_, data, size);
}
// The caller's time-out covers only the wait for the first bytes; after each piece the next must
// follow within 50 ms. Reading stops at atMost, at the end or on an error, and returns what was
// gathered.
std::string PtyPair::read(int timeoutMs, std::size_t atMost) {
    std::string out;
    while (out.size() < atMost && WaitDeviceReadable(master_, timeoutMs)) {
        char buf[512];
        const long n = ReadDevice(master_, buf, std::min(sizeof buf, atMost - out.size()));
        if (n <= 0)
            break;
        out.append(buf, static_cast<std::size_t>(n));
        timeoutMs = 50; // gather what follows closely
    }
    return out;
}
LineSettings PtyPair::deviceSettings() const {
    LineSettings s;
    const int fd = ::open(slavePath_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return s;
    termios t{};
    s.read = tcgetattr(fd, &t) == 0;
    ::close(fd);
    s.inputBaud = baudOf(cfgetispeed(&t));
    s.outputBaud = baudOf(cfgetospeed(&t));
    switch (t.c_cflag & CSIZE) {
    case CS5:
        s.dataBits = 5;
        break;
    case CS6:
        s.dataBits = 6;
        break;
    case CS7:
        s.dataBits = 7;
        break;
    default:
        s.dataBits = 8;
        break;
    }
    s.parity = (t.c_cflag & PARENB) != 0;
    s.twoStopBits = (t.c_cflag & CSTOPB) != 0;
    s.hardwareHandshake = (t.c_cflag & CRTSCTS) != 0;
    return s;
}

int OpenDevice(const std::string& path) {
    return ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
}
void CloseDevice(int fd) {
    if (fd >= 0)
        ::close(fd);
}

// poll also reports a hang-up or an error, so true can mean that the next ReadDevice returns 0 or
// a negative value.
bool WaitDeviceReadable(int fd, int timeoutMs) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, timeoutMs) > 0;
}
long ReadDevice(int fd, void* buf, std::size_t size) {
    return static_cast<long>(::read(fd, buf, size));
}
bool WriteDevice(int fd, const void* data, std::size_t size) {
    const char* p = static_cast<const char*>(data);
    // A write may take only part of the data, so the loop goes on from where it stopped.
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n <= 0)
            return false;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}
} // namespace proc
