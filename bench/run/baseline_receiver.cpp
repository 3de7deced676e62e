/*
 * Receives measurements from several sensors with little more than sockets and a buffer per
 * connection, as a yardstick for CPU use. Each connection is switched to automatic sending; one
 * loop then waits for readable sockets, appends what arrives to that connection's buffer and lets
 * takeFrames cut out whole frames and write their rows. Counting starts after a warm-up, and the
 * CPU and wall time cover only the window behind it.
 */
#include "bench/run/baseline_receiver.h"

#include "link/frame.h"
#include "runtime/process/loopback.h"
#include "runtime/process/measure.h"
#include "runtime/process/process.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>

namespace {

double cpuNow() {
    return proc::ProcessCpuSeconds();
}

// Steady clock: only differences between two readings mean something, and setting the system time
// does not disturb them.
double wallNow() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The first `held` bytes of the buffer are received but not yet taken; a frame cut off by one
// receive waits there for the rest.
struct Connection {
    int fd = -1;
    std::array<std::uint8_t, 4096> buffer{};
    int held = 0;
    std::string path;
};

// Sends a header without payload: the argument goes low byte first (1 becomes 01 00), the length
// is 0 and the payload CRC stays at its initial value.
bool sendOrder(int fd, std::uint8_t order, std::uint16_t argument) {
    std::uint8_t frame[FRAME_HEADER_SIZE] = {FRAME_START,
                                             order,
                                             static_cast<std::uint8_t>(argument & 0xFF),
                                             static_cast<std::uint8_t>(argument >> 8),
                                             0,
                                             0,
                                             CRC8_INIT,
                                             0};
    // The header CRC covers the seven bytes before it, so it has to be computed last.
    frame[7] = ComputeCrc8(frame, 0, 7);
    return proc::SendAll(fd, frame, sizeof frame);
}

// The row as the station writes it for DATA1 to DATA8: date, time and the values, TAB-separated,
// CR LF; the date and time are taken for every row.
void appendRow(const std::string& path, const std::uint8_t* data, int length) {
    // Ample room: 20 characters of date and time, eight values of at most 7 with their TAB, and CR
    // LF make 78.
    char row[256];
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    proc::LocalTime(now, &local);
    int n = static_cast<int>(std::strftime(row, sizeof row, "%m-%d-%Y\t%H:%M:%S\t", &local));
    for (int k = 0; k < 8; ++k) {
        std::int16_t v = 0;
        // Values come low byte first and signed: FF FF is -1. A payload too short for a value
        // leaves 0, so every row has eight columns.
        if (2 * k + 1 < length)
            v = static_cast<std::int16_t>(data[2 * k] | (data[2 * k + 1] << 8));
        n += std::snprintf(row + n, sizeof row - static_cast<std::size_t>(n), "%d\t", v);
    }
    n += std::snprintf(row + n, sizeof row - static_cast<std::size_t>(n), "\r\n");
    if (!proc::AppendBytes(path, row, static_cast<std::size_t>(n)))
        std::fprintf(stderr, "baseline: short write to %s\n", path.c_str());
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
        if (ComputeCrc8(h, 0, 7) != h[7]) {
            ++*bad;
            // Moves on by one byte only, because the real start of a frame may lie within the
            // bytes just rejected.
            ++at;
            continue;
        }
        const int length = h[4] | (h[5] << 8);
        // Such a frame could never be complete in the buffer. Rejecting it also means that what
        // stays behind is always shorter than the buffer, so the next receive has room.
        if (FRAME_HEADER_SIZE + length > static_cast<int>(c.buffer.size())) {
            ++*bad;
            ++at;
            continue;
        }
        // The rest of the frame is still to come; `at` stays on its header, which is checked again
        // after the next receive.
        if (c.held - at < FRAME_HEADER_SIZE + length)
            break;
        if (length > 0 && ComputeCrc8(h, FRAME_HEADER_SIZE, length) != h[6]) {
            ++*bad;
            ++at;
            continue;
        }
        // Frames of other orders, and empty ones, are consumed without a row or a count.
        if (h[1] == ORDER_GET_DATA && length > 0) {
            appendRow(c.path, h + FRAME_HEADER_SIZE, length);
            ++taken;
        }
        at += FRAME_HEADER_SIZE + length;
    }
    if (at > 0) {
        // Moves the unfinished rest to the front; the two ranges may overlap, hence memmove.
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
        std::error_code ec;
        // Rows are appended, so a file left by an earlier run would otherwise grow on.
        std::filesystem::remove(c.path, ec);
        c.fd = proc::ConnectPlain(ports[k]);
        if (c.fd < 0)
            return result;
        proc::SetNoDelay(c.fd);
        if (!sendOrder(c.fd, ORDER_AUTO_SEND, 1))
            return result;
    }
    // Kept in the order of `connections`: index k means the same sensor in fds, ready and
    // connections.
    std::vector<int> fds(connections.size());
    for (std::size_t k = 0; k < connections.size(); ++k)
        fds[k] = connections[k].fd;
    std::vector<char> ready;

    const double start = wallNow();
    double windowStart = 0, cpuStart = 0;
    bool measuring = false;
    long frames = 0;
    while (true) {
        const double now = wallNow();
        // Frames are received and written during the warm-up as well, so the window opens on a
        // running stream; both counters start again from zero here.
        if (!measuring && now - start >= warmUpSeconds) {
            measuring = true;
            windowStart = now;
            cpuStart = cpuNow();
            frames = 0;
            result.badFrames = 0;
        }
        if (measuring && now - windowStart >= seconds)
            break;
        // With nothing to read, control returns to the clock checks above, so the window can end
        // while the sensors are silent.
        if (proc::WaitAnyReadable(fds, ready, 100) <= 0)
            continue;
        for (std::size_t k = 0; k < fds.size(); ++k) {
            if (!ready[k])
                continue;
            Connection& c = connections[k];
            const long got = proc::ReceiveInto(c.fd, c.buffer.data() + c.held,
                                               c.buffer.size() - static_cast<std::size_t>(c.held));
            // One lost connection ends the whole measurement, before any times are filled in.
            if (got <= 0)
                return result;
            c.held += static_cast<int>(got);
            frames += takeFrames(c, &result.badFrames);
        }
    }
    // Read before the stop orders and closing, which stay out of the figures. The wall time is
    // measured again because the last pass can overrun `seconds`.
    result.cpuSeconds = cpuNow() - cpuStart;
    result.wallSeconds = wallNow() - windowStart;
    result.frames = frames;
    result.ok = frames > 0;
    for (Connection& c : connections) {
        sendOrder(c.fd, ORDER_AUTO_SEND, 0);
        proc::CloseSocket(c.fd);
    }
    return result;
}
