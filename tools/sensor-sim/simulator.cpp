/*
 * Run drives everything on one thread: it queues measurements that have fallen due, writes queued
 * pieces, waits on the descriptors, then accepts connections and parses requests. A request passes
 * from readRequests through handleRequest to sendFrame, which builds the frame, applies any fault
 * and only queues it; the bytes leave in writeDue. Sessions of one sensor share its measurement
 * counter, random generator and fault counter, while the output queue, auto-send state and pause
 * belong to the session. Start comes before Run, since it fills the lists that Run walks.
 */
#include "tools/sensor-sim/simulator.h"

// The sensor's side of the frame protocol uses the station's own CRC and constants; frame.h keeps
// them header-only, so the simulator links nothing of the station.
#include "link/frame.h"
#include "runtime/sim_io/sim_io.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <numbers>

namespace sim {
namespace {

// Output held per session beyond which new frames are dropped (a pseudo-terminal nobody reads).
constexpr std::size_t MAX_QUEUED_BYTES = 64 * 1024;

// Takes the raw order byte of a request, so any value can arrive here and the default is an
// ordinary case.
const char* orderName(std::uint8_t order) {
    switch (order) {
    case ORDER_IDENTIFY:
        return "IDENTIFY";
    case ORDER_GET_DATA:
        return "GET_DATA";
    case ORDER_AUTO_SEND:
        return "AUTO_SEND";
    case ORDER_PAUSE:
        return "PAUSE";
    case ORDER_SINGLE_WORD:
        return "SINGLE_WORD";
    default:
        return "unknown order";
    }
}

const char* kindName(FrameKind kind) {
    switch (kind) {
    case FrameKind::Ident:
        return "identification";
    case FrameKind::AutoSendAnswer:
        return "auto-send answer";
    case FrameKind::Measurement:
        return "measurement";
    }
    return "";
}

bool targets(FaultTarget target, FrameKind kind) {
    switch (target) {
    case FaultTarget::All:
        return true;
    case FaultTarget::Ident:
        return kind == FrameKind::Ident;
    case FaultTarget::AutoSendAnswer:
        return kind == FrameKind::AutoSendAnswer;
    case FaultTarget::Measurement:
        return kind == FrameKind::Measurement;
    }
    return false;
}

// Rounds and limits before converting, because casting a double outside the range of int16 is
// undefined. 40000.0 becomes 32767, and 2.5 becomes 3 since std::round takes halves away from
// zero.
std::int16_t clamp16(double v) {
    v = std::round(v);
    v = std::clamp(v, -32768.0, 32767.0);
    return static_cast<std::int16_t>(v);
}

// The rate is in events per second and must be above zero: 25 gives 40 ms.
Clock::duration periodOf(double rate) {
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / rate));
}

} // namespace

Simulator::Simulator(Options options) : options_(std::move(options)), started_(Clock::now()) {}

// A pty session only borrows the sensor's ptyMaster, so its descriptor is left to the sensor loop;
// closing it in both loops would close it twice. The checks for negative descriptors also let this
// run after a Start that failed halfway.
Simulator::~Simulator() {
    for (auto& s : sessions_)
        if (!s->isPty && s->fd >= 0)
            io::CloseSocket(s->fd);
    for (auto& sensor : sensors_) {
        if (sensor->listenFd >= 0)
            io::CloseSocket(sensor->listenFd);
        if (sensor->ptyMaster >= 0)
            io::CloseTerminal(sensor->ptyMaster);
        if (sensor->ptySlave >= 0)
            io::CloseTerminal(sensor->ptySlave);
        // Set only once OpenTerminal has succeeded, so a failed start does not remove a link this
        // process did not make.
        if (sensor->linkMade)
            io::RemoveLink(sensor->cfg.ptyLink);
    }
}

// Goes to stderr, which leaves stdout to the port lines, READY and the final counts. Times are
// seconds since construction, the same origin the run duration is measured from.
void Simulator::log(const std::string& text) const {
    if (!options_.verbose)
        return;
    double t = std::chrono::duration<double>(Clock::now() - started_).count();
    std::fprintf(stderr, "[%9.3f] %s\n", t, text.c_str());
}

// Stops at the first sensor that cannot be opened and leaves what was opened before it to the
// destructor. The lines are collected and printed after the last sensor, so a failed start prints
// none of them.
bool Simulator::Start(std::string& error) {
    std::vector<std::string> lines;
    for (const SensorConfig& cfg : options_.sensors) {
        sensors_.push_back(std::make_unique<Sensor>());
        // Sessions keep this raw pointer. It stays valid while sensors_ grows because the vector
        // moves the unique_ptr, not the Sensor.
        Sensor* sensor = sensors_.back().get(); // owned from here, so a failure below still closes it
        sensor->cfg = cfg;
        sensor->rng.seed(cfg.seed);
        const std::string label = "sensor " + std::to_string(cfg.number);
        if (cfg.tcpPort >= 0) {
            std::string why;
            const int fd = io::Listen(cfg.tcpPort, &sensor->tcpPort, &why);
            if (fd < 0) {
                error = label + ": cannot listen on 127.0.0.1:" + std::to_string(cfg.tcpPort) + ": " + why;
                return false;
            }
            sensor->listenFd = fd;
            lines.push_back(label + " tcp " + std::to_string(sensor->tcpPort));
        }
        if (cfg.pty) {
            std::string why;
            if (!io::OpenTerminal(&sensor->ptyMaster, &sensor->ptySlave, &sensor->ptyPath, cfg.ptyLink,
                                  &why)) {
                error = label + ": " + why;
                return false;
            }
            sensor->linkMade = !cfg.ptyLink.empty();
            // The pty gets its one session here and keeps it for the whole run, whereas TCP
            // sessions come and go with their connections.
            auto session = std::make_unique<Session>();
            session->sensor = sensor;
            session->fd = sensor->ptyMaster;
            session->isPty = true;
            session->name = label + " pty";
            sessions_.push_back(std::move(session));
            lines.push_back(label + " pty " + sensor->ptyPath);
        }
    }
    for (const auto& line : lines)
        std::printf("%s\n", line.c_str());
    std::printf("READY\n");
    // A piped stdout is normally buffered in full, so without the flush a program waiting for
    // READY would not see it while Run is going.
    std::fflush(stdout);
    return true;
}

void Simulator::PrintCounts() const {
    for (const auto& sensor : sensors_)
        std::printf("frames sent sensor %d: %llu\n", sensor->cfg.number,
                    static_cast<unsigned long long>(sensor->framesSent));
    std::fflush(stdout);
}

// Accepts until Accept returns a negative value, so several clients waiting on one listener are
// all taken in one pass. Connection numbers rise per sensor and are not reused, which keeps log
// names distinct.
void Simulator::acceptConnections(Sensor& sensor) {
    for (;;) {
        const int fd = io::Accept(sensor.listenFd);
        if (fd < 0)
            return;
        auto session = std::make_unique<Session>();
        session->sensor = &sensor;
        session->fd = fd;
        session->name =
            "sensor " + std::to_string(sensor.cfg.number) + " tcp#" + std::to_string(sensor.nextConnection++);
        log(session->name + ": connected");
        sessions_.push_back(std::move(session));
    }
}

// A TCP session is closed and marked, and Run erases it at the end of the pass; the second call
// for it does nothing. A pty session is never marked closed: its queue is emptied and it is muted,
// and nothing unmutes it. Clearing the queue destroys its pieces, so a caller holding a reference
// to one must not use it afterwards.
void Simulator::closeSession(Session& s, const char* why) {
    if (s.isPty) {
        s.muted = true;
        s.autoSend = false;
        s.out.clear();
        s.queuedBytes = 0;
        s.frontWritten = 0;
        s.writeBlocked = false;
        log(s.name + ": falls silent (" + why + ")");
        return;
    }
    if (s.closed)
        return;
    io::CloseSocket(s.fd);
    s.fd = -1;
    s.closed = true;
    log(s.name + ": closed (" + why + ")");
}

// Appends whatever has arrived to s.in, then parses from there, so a request may come in fragments
// over several calls and several requests may come in one read. An end or error on a pty is
// ignored, because the device outlives its users.
void Simulator::readRequests(Session& s) {
    std::uint8_t buf[4096];
    for (;;) {
        std::string why;
        const long n = io::Read(s.fd, s.isPty, buf, sizeof buf, &why);
        if (n > 0) {
            s.in.insert(s.in.end(), buf, buf + n);
            continue;
        }
        if (n == io::kEnd && !s.isPty)
            closeSession(s, "by the peer");
        else if (n == io::kFailed && !s.isPty)
            closeSession(s, why.c_str());
        break;
    }
    // Take every complete request; resynchronise on the start byte after anything that is not one.
    std::size_t pos = 0;
    while (!s.closed) {
        while (pos < s.in.size() && s.in[pos] != FRAME_START)
            ++pos;
        // An incomplete header stays in s.in until more bytes arrive.
        if (s.in.size() - pos < static_cast<std::size_t>(FRAME_HEADER_SIZE))
            break;
        const std::uint8_t* h = s.in.data() + pos;
        // Running the CRC over all eight header bytes, its own CRC byte included, gives zero for
        // an intact header. On a mismatch only one byte is skipped, since this start byte may have
        // been stray data with the real request beginning inside these eight bytes.
        if (ComputeCrc8(h, 0, FRAME_HEADER_SIZE) != 0) {
            log(s.name + ": request header with a wrong CRC skipped");
            ++pos;
            continue;
        }
        // Low byte first: 0x2C, 0x01 means 44 + 256 = 300. The limit below keeps an oversized
        // length from making the parser wait for data that may never come.
        const int length = h[4] + 256 * h[5];
        if (length > MAX_FRAME_DATA) {
            log(s.name + ": request announcing " + std::to_string(length) + " data bytes skipped");
            ++pos;
            continue;
        }
        if (s.in.size() - pos < static_cast<std::size_t>(FRAME_HEADER_SIZE + length))
            break;
        const std::uint8_t order = h[1];
        const auto argument = static_cast<std::uint16_t>(h[2] + 256 * h[3]);
        // With no data there is nothing to check, so the data CRC byte is then accepted whatever
        // it holds.
        const bool dataOk = ComputeCrc8(h, FRAME_HEADER_SIZE, length) == h[6] || length == 0;
        // The header has passed its CRC, so its length is used to step over the whole request,
        // even when the data CRC is wrong and the request is ignored.
        pos += static_cast<std::size_t>(FRAME_HEADER_SIZE + length);
        if (!dataOk) {
            log(s.name + ": request with a wrong data CRC ignored");
            continue;
        }
        handleRequest(s, order, argument);
    }
    s.in.erase(s.in.begin(), s.in.begin() + static_cast<std::ptrdiff_t>(std::min(pos, s.in.size())));
}

// Answers are queued here and written later by writeDue. A muted session still logs its requests
// but changes no state and sends nothing.
void Simulator::handleRequest(Session& s, std::uint8_t order, std::uint16_t argument) {
    log(s.name + ": request " + orderName(order) + " argument " + std::to_string(argument));
    if (s.muted)
        return;
    const Clock::time_point now = Clock::now();
    switch (order) {
    case ORDER_IDENTIFY: {
        const std::string& id = s.sensor->cfg.ident;
        std::vector<std::uint8_t> data(id.begin(), id.end());
        if (s.sensor->cfg.identZero)
            data.push_back(0);
        sendFrame(s, FrameKind::Ident, ORDER_IDENTIFY, 0, data);
        break;
    }
    case ORDER_GET_DATA:
        sendFrame(s, FrameKind::Measurement, ORDER_GET_DATA, 0, measurementData(*s.sensor));
        break;
    case ORDER_AUTO_SEND:
        sendFrame(s, FrameKind::AutoSendAnswer, ORDER_AUTO_SEND, argument, {});
        // Any non-zero argument starts sending, and the answer echoes it. Starting also lifts an
        // earlier pause; without that, a session paused while idle would answer and then send no
        // measurements.
        if (argument != 0) {
            s.autoSend = true;
            s.held = false;
            // One period covers a whole burst: rate 100 with burst 4 gives 100 / 4 = 25 bursts a
            // second, so the first falls due in 40 ms.
            s.nextDue = now + periodOf(s.sensor->cfg.rate / s.sensor->cfg.burst);
            // Nothing is written between the two sendFrame calls, so an answer queued just above
            // is still untouched and the measurement can join it.
            if (s.sensor->cfg.firstNow)
                sendFrame(s, FrameKind::Measurement, ORDER_GET_DATA, 0, measurementData(*s.sensor), true);
            log(s.name + ": sending by itself");
        } else {
            s.autoSend = false;
            log(s.name + ": sending stopped");
        }
        break;
    case ORDER_PAUSE:
        // No answer. The same order pauses and continues, so the sensor can only toggle.
        s.held = !s.held;
        if (!s.held && s.autoSend)
            s.nextDue = now + periodOf(s.sensor->cfg.rate / s.sensor->cfg.burst); // no burst of missed frames
        log(s.name + (s.held ? ": sending held" : ": sending resumed"));
        break;
    default:
        log(s.name + ": no answer to " + orderName(order));
        break;
    }
}

// Each call advances the sensor's counter, whichever session asked. Two clients of one sensor
// therefore see interleaved numbers, and a frame that sendFrame withholds or drops leaves a gap in
// the sawtooth.
std::vector<std::uint8_t> Simulator::measurementData(Sensor& sensor) {
    const std::uint32_t m = ++sensor.measurements;
    const SensorConfig& cfg = sensor.cfg;
    // At least 16 words are filled even if fewer are configured, so the fixed indices 0 to 5 below
    // always exist. Only the first cfg.words are sent.
    std::vector<std::int16_t> w(static_cast<std::size_t>(std::max(cfg.words, 16)), 0);
    // Test signals: sawtooth, sine, square.
    w[0] = static_cast<std::int16_t>(m % 1000);
    w[1] = clamp16(1000.0 * std::sin(2.0 * std::numbers::pi * (m % 100) / 100.0));
    w[2] = static_cast<std::int16_t>(((m / 50) % 2) ? 1000 : 0);
    std::uniform_real_distribution<double> noise(-cfg.noise, cfg.noise);
    for (std::size_t i = 0; i < 3; ++i)
        w[3 + i] = clamp16(cfg.centre[i] + cfg.drift * m + noise(sensor.rng));
    for (std::size_t i = 6; i < w.size(); ++i)
        w[i] = static_cast<std::int16_t>((m + (i - 6)) & 0xFFFF);
    std::vector<std::uint8_t> data;
    data.reserve(2 * static_cast<std::size_t>(cfg.words));
    for (int i = 0; i < cfg.words; ++i) {
        // Going through the unsigned type keeps the bit pattern of negative values. Low byte
        // first: 1000 is 0x03E8 and goes out as E8 03, while -1000 goes out as 18 FC.
        const auto u = static_cast<std::uint16_t>(w[static_cast<std::size_t>(i)]);
        data.push_back(static_cast<std::uint8_t>(u & 0xFF));
        data.push_back(static_cast<std::uint8_t>(u >> 8));
    }
    return data;
}

// Builds the eight-byte header and the data, applies the configured faults and queues the result
// as one or more timed pieces. The order of the steps matters, since some faults have to be
// covered by the header CRC and others not.
void Simulator::sendFrame(Session& s, FrameKind kind, std::uint8_t order, std::uint16_t argument,
                          const std::vector<std::uint8_t>& data, bool glue) {
    const FaultConfig& f = s.sensor->cfg.faults;
    bool faulty = false;
    if (f.altersFrames() && targets(f.target, kind)) {
        // Counts per sensor across its sessions: with every = 3, the 3rd, 6th and 9th targeted
        // frames are faulty. The count moves on before the checks below, so withheld and dropped
        // frames are included.
        faulty = ++s.sensor->faultCandidates % static_cast<std::uint64_t>(f.every) == 0;
    }
    std::string note = s.name + ": " + kindName(kind);
    if (faulty && f.silent) {
        log(note + " withheld (silent)");
        return;
    }
    // Tested before the new frame is added, so the queue can pass the limit by one frame.
    if (s.queuedBytes > MAX_QUEUED_BYTES) {
        log(note + " dropped, output not taken");
        return;
    }
    // A false length changes only the header; the data sent and its CRC stay those of the real
    // data.
    const auto length = static_cast<std::uint16_t>(faulty && f.announce >= 0 ? f.announce : data.size());
    std::vector<std::uint8_t> bytes = {FRAME_START,
                                       order,
                                       static_cast<std::uint8_t>(argument & 0xFF),
                                       static_cast<std::uint8_t>(argument >> 8),
                                       static_cast<std::uint8_t>(length & 0xFF),
                                       static_cast<std::uint8_t>(length >> 8),
                                       ComputeCrc8(data.data(), 0, static_cast<int>(data.size())),
                                       0};
    // Altered before the header CRC is computed, so the header still checks out and the receiver
    // finds only the data CRC wrong.
    if (faulty && f.badDataCrc) {
        bytes[6] ^= 0xFF;
        note += " [bad data crc]";
    }
    bytes[7] = ComputeCrc8(bytes.data(), 0, 7);
    if (faulty && f.badHeaderCrc) {
        bytes[7] ^= 0xFF;
        note += " [bad header crc]";
    }
    bytes.insert(bytes.end(), data.begin(), data.end());
    if (faulty && f.announce >= 0)
        note += " [announces " + std::to_string(f.announce) + "]";
    // These bytes follow the frame outside its announced length and CRC. They are drawn from the
    // generator that also makes the measurement noise, so injecting them shifts the noise that
    // follows.
    if (faulty && f.garbage > 0) {
        std::uniform_int_distribution<int> byte(0, 255);
        for (int i = 0; i < f.garbage; ++i)
            bytes.push_back(static_cast<std::uint8_t>(byte(s.sensor->rng)));
        note += " [+" + std::to_string(f.garbage) + " garbage]";
    }

    Clock::time_point due = Clock::now();
    if (faulty && f.delayMs > 0) {
        due += std::chrono::milliseconds(f.delayMs);
        note += " [delayed " + std::to_string(f.delayMs) + " ms]";
    }
    // writeDue looks only at the front piece, so due times must not fall along the queue. One
    // delayed frame therefore holds back those queued after it.
    if (!s.out.empty())
        due = std::max(due, s.out.back().due); // frames never overtake each other
    // The cap at the frame's size keeps every piece from being empty.
    const std::size_t pieces =
        faulty ? std::min<std::size_t>(static_cast<std::size_t>(f.splitPieces), bytes.size()) : 1;
    // With two or more pieces queued, the back one is not the front and cannot have been started;
    // a single piece counts as untouched only while none of its bytes are written.
    const bool backUntouched = s.out.size() > 1 || (s.out.size() == 1 && s.frontWritten == 0);
    if (glue && pieces == 1 && backUntouched) {
        Session::Piece& back = s.out.back();
        back.bytes.insert(back.bytes.end(), bytes.begin(), bytes.end());
        s.queuedBytes += bytes.size();
        log(note + ", " + std::to_string(data.size()) + " data bytes, glued to the frame before");
        return;
    }
    if (pieces > 1)
        note += " [" + std::to_string(pieces) + " pieces]";
    for (std::size_t i = 0; i < pieces; ++i) {
        // Spreads the remainder without losing a byte: 40 bytes in 3 pieces are cut at 13 and 26,
        // giving 13, 13 and 14. With a gap of 10 ms they fall due 0, 10 and 20 ms after the first.
        const std::size_t from = bytes.size() * i / pieces;
        const std::size_t to = bytes.size() * (i + 1) / pieces;
        Session::Piece piece;
        piece.bytes.assign(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                           bytes.begin() + static_cast<std::ptrdiff_t>(to));
        piece.due = due + std::chrono::milliseconds(static_cast<long>(i) * f.gapMs);
        piece.endsFrame = i + 1 == pieces;
        s.queuedBytes += piece.bytes.size();
        s.out.push_back(std::move(piece));
    }
    log(note + ", " + std::to_string(data.size()) + " data bytes");
}

void Simulator::serviceAutoSend(Session& s, Clock::time_point now) {
    if (!s.autoSend || s.held || s.muted || s.closed || now < s.nextDue)
        return;
    for (int i = 0; i < s.sensor->cfg.burst; ++i)
        sendFrame(s, FrameKind::Measurement, ORDER_GET_DATA, 0, measurementData(*s.sensor), i > 0);
    // Keep to the ideal schedule so the mean rate holds, but after a stall go on at no less than
    // half a period rather than sending the missed frames in a burst.
    const Clock::duration period = periodOf(s.sensor->cfg.rate / s.sensor->cfg.burst);
    // With a 40 ms period and nextDue at 1000 ms, a call at 1005 gives 1040. A call at 1100 would
    // leave 1040 in the past, so it becomes 1120.
    s.nextDue += period;
    if (s.nextDue < now + period / 2)
        s.nextDue = now + period / 2;
}

// Writes pieces in order until the next is not yet due or the descriptor takes no more. A short
// write keeps its position in frontWritten and resumes there once Run sees the descriptor
// writable.
void Simulator::writeDue(Session& s, Clock::time_point now) {
    while (!s.closed && !s.out.empty() && s.out.front().due <= now) {
        Session::Piece& p = s.out.front();
        const std::size_t left = p.bytes.size() - s.frontWritten;
        std::string why;
        const long n = io::Write(s.fd, s.isPty, p.bytes.data() + s.frontWritten, left, &why);
        // Tested ahead of the general error case, so a full buffer does not end the session.
        if (n == io::kWouldBlock) {
            s.writeBlocked = true;
            return;
        }
        if (n < 0) {
            closeSession(s, why.c_str());
            return;
        }
        s.frontWritten += static_cast<std::size_t>(n);
        if (s.frontWritten < p.bytes.size()) {
            s.writeBlocked = true;
            return;
        }
        s.queuedBytes -= p.bytes.size();
        // Copied first because pop_front destroys the piece p refers to.
        const bool endsFrame = p.endsFrame;
        s.out.pop_front();
        s.frontWritten = 0;
        if (endsFrame) {
            ++s.framesSent;
            ++s.sensor->framesSent;
            // Compared with the session's own count, so a new TCP connection starts again from
            // zero. Closing empties a pty's queue, hence the immediate return.
            const int closeAfter = s.sensor->cfg.faults.closeAfter;
            if (closeAfter > 0 && s.framesSent >= static_cast<std::uint64_t>(closeAfter)) {
                closeSession(s, ("close-after " + std::to_string(closeAfter)).c_str());
                return;
            }
        }
    }
}

// Waits at most a second, so Run looks at the stop flag regularly even when idle. A blocked
// session's overdue piece is left out; otherwise the wait would be zero on each pass and the loop
// would spin until the peer reads.
Clock::time_point Simulator::nextDeadline(Clock::time_point now) const {
    Clock::time_point next = now + std::chrono::seconds(1);
    if (options_.duration > 0)
        next = std::min(next, started_ + std::chrono::duration_cast<Clock::duration>(
                                             std::chrono::duration<double>(options_.duration)));
    for (const auto& s : sessions_) {
        if (s->closed)
            continue;
        if (s->autoSend && !s->held && !s->muted)
            next = std::min(next, s->nextDue);
        if (!s->out.empty() && !s->writeBlocked)
            next = std::min(next, s->out.front().due);
    }
    return next;
}

// Each pass does timed work first, then rebuilds the descriptor list and waits.
void Simulator::Run(const volatile std::sig_atomic_t& stopFlag) {
    const auto endTime = started_ + std::chrono::duration_cast<Clock::duration>(
                                        std::chrono::duration<double>(options_.duration));
    std::vector<io::Waited> fds;
    std::vector<Sensor*> listeners;
    std::vector<Session*> polled;
    while (!stopFlag) {
        Clock::time_point now = Clock::now();
        if (options_.duration > 0 && now >= endTime)
            break;
        for (auto& s : sessions_) {
            serviceAutoSend(*s, now);
            if (!s->writeBlocked)
                writeDue(*s, now);
        }

        fds.clear();
        listeners.clear();
        polled.clear();
        for (auto& sensor : sensors_) {
            if (sensor->listenFd < 0)
                continue;
            // Listeners come first in fds and sessions after them, so session i is found at
            // listeners.size() + i. Both loops after the wait rely on this order.
            fds.push_back({sensor->listenFd});
            listeners.push_back(sensor.get());
        }
        for (auto& s : sessions_) {
            if (s->closed)
                continue;
            // Interest in writing is passed only for a blocked session, as a socket with room is
            // writable nearly all the time and would end the wait at once.
            fds.push_back({s->fd, s->writeBlocked});
            polled.push_back(s.get());
        }
        // The clock has moved on since now was taken, so the difference can be negative and is
        // raised to zero.
        const auto wait = std::max(nextDeadline(now) - Clock::now(), Clock::duration::zero());
        io::Wait(fds, std::chrono::duration_cast<std::chrono::nanoseconds>(wait));

        // New sessions may reallocate sessions_, but polled points at the Session objects
        // themselves, which do not move. They are not in polled yet and get their first read on
        // the next pass.
        for (std::size_t i = 0; i < listeners.size(); ++i)
            if (fds[i].readable)
                acceptConnections(*listeners[i]);
        for (std::size_t i = 0; i < polled.size(); ++i) {
            const io::Waited& w = fds[listeners.size() + i];
            Session& s = *polled[i];
            if (w.readable)
                readRequests(s);
            // readRequests may just have closed this session, leaving fd at -1.
            if (!s.closed && s.writeBlocked && w.writable) {
                s.writeBlocked = false;
                writeDue(s, Clock::now());
            }
        }
        // Erased only here, once polled is no longer used in this pass; removing a session earlier
        // would leave a dangling pointer there.
        std::erase_if(sessions_, [](const std::unique_ptr<Session>& s) { return s->closed; });
    }
}

} // namespace sim
