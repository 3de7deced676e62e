/*
 * Connects to a list of loopback TCP ports, orders each sender to start, and turns the byte
 * streams into text rows on disk while measuring the CPU time this takes. One thread does it all:
 * poll reports a readable socket, read adds to that connection's buffer, and takeFrames cuts out
 * whole frames and passes measurements to appendRow. Bytes of an unfinished frame stay in the
 * buffer for the next read. A warm-up runs through the same loop before the counters are reset and
 * the measured window begins.
 */
#include "bench/run/baseline_receiver.h"

#include "link/frame.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

// User plus system time of the whole process, so the kernel's share of the polls, reads and file
// writes is counted too.
double cpuNow() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double wallNow() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

struct Connection {
    int fd = -1;
    std::array<std::uint8_t, 4096> buffer{};
    // Number of valid bytes, counted from the front of buffer; the next read goes right behind
    // them.
    int held = 0;
    std::string path;
};

bool sendOrder(int fd, std::uint8_t order, std::uint16_t argument) {
    // The argument goes low byte first, so 1 is sent as 1, 0. No data follows: the length is 0 and
    // the data CRC stays at its initial value.
    std::uint8_t frame[FRAME_HEADER_SIZE] = {FRAME_START,
                                             order,
                                             static_cast<std::uint8_t>(argument & 0xFF),
                                             static_cast<std::uint8_t>(argument >> 8),
                                             0,
                                             0,
                                             CRC8_INIT,
                                             0};
    frame[7] = ComputeCrc8(frame, 0, 7);
    return write(fd, frame, sizeof frame) == static_cast<ssize_t>(sizeof frame);
}

// The row as the station writes it for DATA1 to DATA8: date, time and the values, TAB-separated,
// CR LF; the date and time are taken for every row.
void appendRow(const std::string& path, const std::uint8_t* data, int length) {
    char row[256];
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    int n = static_cast<int>(std::strftime(row, sizeof row, "%m-%d-%Y\t%H:%M:%S\t", &local));
    for (int k = 0; k < 8; ++k) {
        // A value the frame is too short for is written as 0: with length 6, DATA4 to DATA8 are 0.
        std::int16_t v = 0;
        if (2 * k + 1 < length)
            v = static_cast<std::int16_t>(data[2 * k] | (data[2 * k + 1] << 8));
        n += std::snprintf(row + n, sizeof row - static_cast<std::size_t>(n), "%d\t", v);
    }
    n += std::snprintf(row + n, sizeof row - static_cast<std::size_t>(n), "\r\n");
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd < 0)
        return;
    if (write(fd, row, static_cast<std::size_t>(n)) != n)
        std::fprintf(stderr, "baseline: short write to %s\n", path.c_str());
    close(fd);
}

// Takes every whole frame at the front of the buffer; returns the measurements written.
long takeFrames(Connection& c, long* bad) {
    long taken = 0;
    int at = 0;
    while (true) {
        while (at < c.held && c.buffer[static_cast<std::size_t>(at)] != FRAME_START)
            ++at;
        if (c.held - at < FRAME_HEADER_SIZE)
            break;
        const std::uint8_t* h = c.buffer.data() + at;
        // The header is checked before its length is used, since a damaged length could make the
        // loop wait for bytes that never come.
        if (ComputeCrc8(h, 0, 7) != h[7]) {
            ++*bad;
            // Move on by one byte only: this start byte may have been ordinary data, with the real
            // frame beginning just behind it.
            ++at;
            continue;
        }
        // Low byte first: 0x10, 0x01 gives 272.
        const int length = h[4] | (h[5] << 8);
        // A frame larger than the buffer could never become whole. Refusing it also guarantees
        // that the next read has room.
        if (FRAME_HEADER_SIZE + length > static_cast<int>(c.buffer.size())) {
            ++*bad;
            ++at;
            continue;
        }
        if (c.held - at < FRAME_HEADER_SIZE + length)
            break;
        if (length > 0 && ComputeCrc8(h, FRAME_HEADER_SIZE, length) != h[6]) {
            ++*bad;
            ++at;
            continue;
        }
        if (h[1] == ORDER_GET_DATA && length > 0) {
            appendRow(c.path, h + FRAME_HEADER_SIZE, length);
            ++taken;
        }
        at += FRAME_HEADER_SIZE + length;
    }
    // The unfinished rest moves to the front: with 30 bytes held and at = 24, 6 remain. The ranges
    // may overlap, hence memmove.
    if (at > 0) {
        std::memmove(c.buffer.data(), c.buffer.data() + at, static_cast<std::size_t>(c.held - at));
        c.held -= at;
    }
    return taken;
}

} // namespace

BaselineResult RunBaselineReceiver(const std::vector<int>& ports, double warmUpSeconds, double seconds,
                                   const std::string& outDir) {
    BaselineResult result;
    std::vector<Connection> connections(ports.size());
    for (std::size_t k = 0; k < ports.size(); ++k) {
        Connection& c = connections[k];
        c.path = outDir + "/baseline-" + std::to_string(k + 1) + ".dat";
        // Rows are appended, so a file left by an earlier run would otherwise keep its old rows.
        unlink(c.path.c_str());
        c.fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(ports[k]));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (c.fd < 0 || connect(c.fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            return result;
        const int one = 1;
        setsockopt(c.fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        if (!sendOrder(c.fd, ORDER_AUTO_SEND, 1))
            return result;
    }
    std::vector<pollfd> fds(connections.size());
    for (std::size_t k = 0; k < connections.size(); ++k)
        fds[k] = pollfd{connections[k].fd, POLLIN, 0};

    const double start = wallNow();
    double windowStart = 0, cpuStart = 0;
    bool measuring = false;
    long frames = 0;
    while (true) {
        const double now = wallNow();
        // Only the counters restart here; rows from the warm-up stay in the files, which therefore
        // can hold more rows than frames reports.
        if (!measuring && now - start >= warmUpSeconds) {
            measuring = true;
            windowStart = now;
            cpuStart = cpuNow();
            frames = 0;
            result.badFrames = 0;
        }
        if (measuring && now - windowStart >= seconds)
            break;
        // The 100 ms limit lets the loop notice the end of the window even when nothing arrives.
        if (poll(fds.data(), fds.size(), 100) <= 0)
            continue;
        for (std::size_t k = 0; k < fds.size(); ++k) {
            if (!(fds[k].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            Connection& c = connections[k];
            const ssize_t got =
                read(c.fd, c.buffer.data() + c.held, c.buffer.size() - static_cast<std::size_t>(c.held));
            // A closed or failed connection ends the whole measurement, with ok still false.
            if (got <= 0)
                return result;
            c.held += static_cast<int>(got);
            frames += takeFrames(c, &result.badFrames);
        }
    }
    // Taken before the stop orders and closes, so their cost stays out of the result.
    result.cpuSeconds = cpuNow() - cpuStart;
    result.wallSeconds = wallNow() - windowStart;
    result.frames = frames;
    result.ok = frames > 0;
    for (Connection& c : connections) {
        sendOrder(c.fd, ORDER_AUTO_SEND, 0);
        close(c.fd);
    }
    return result;
}
