#pragma once
// The simulator proper: one single-threaded poll loop serving every sensor's TCP listener, TCP
// connections and pseudo-terminal, with timed output for measurement frames and injected delays.
#include "tools/sensor-sim/config.h"

#include <chrono>
#include <csignal>
#include <cstdint>
#include <deque>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace sim {

using Clock = std::chrono::steady_clock;

struct Sensor {
    SensorConfig cfg;
    int listenFd = -1;
    int tcpPort = 0;
    int ptyMaster = -1;
    int ptySlave = -1; // held open so the master never sees a hang-up between users of the device
    std::string ptyPath;
    bool linkMade = false;
    std::mt19937 rng;
    std::uint32_t measurements = 0;
    std::uint64_t faultCandidates = 0; // frames of the kinds that faults target
    std::uint64_t framesSent = 0;
    int nextConnection = 1;
};

// One byte stream with the sensor's protocol state: a TCP connection or the pseudo-terminal.
struct Session {
    struct Piece {
        std::vector<std::uint8_t> bytes;
        Clock::time_point due;
        bool endsFrame = false;
    };
    Sensor* sensor = nullptr;
    int fd = -1;
    bool isPty = false;
    std::string name;
    std::vector<std::uint8_t> in;
    std::deque<Piece> out;        // in order; the front is written once it is due
    std::size_t frontWritten = 0; // bytes of out.front() already written
    std::size_t queuedBytes = 0;
    bool writeBlocked = false; // the socket or terminal took no more; wait until it can
    bool autoSend = false;
    bool held = false;
    Clock::time_point nextDue;
    std::uint64_t framesSent = 0;
    bool muted = false;  // pty after close-after: reads on, answers nothing
    bool closed = false; // TCP connection to be removed
};

class Simulator {
  public:
    explicit Simulator(Options options);
    ~Simulator();
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    // Opens every listener and pseudo-terminal and prints where each sensor is. False on failure.
    bool Start(std::string& error);
    // Serves until stopFlag becomes non-zero or the duration is over.
    void Run(const volatile std::sig_atomic_t& stopFlag);
    // Prints "frames sent sensor N: COUNT" for every sensor.
    void PrintCounts() const;

  private:
    void log(const std::string& text) const;
    void acceptConnections(Sensor& sensor);
    void readRequests(Session& s);
    void handleRequest(Session& s, std::uint8_t order, std::uint16_t argument);
    std::vector<std::uint8_t> measurementData(Sensor& sensor);
    // glue: the frame goes out in the same write as the frame queued before it, when that one has
    // not begun to go out yet (a sensor that answers and measures in one breath).
    void sendFrame(Session& s, FrameKind kind, std::uint8_t order, std::uint16_t argument,
                   const std::vector<std::uint8_t>& data, bool glue = false);
    void serviceAutoSend(Session& s, Clock::time_point now);
    void writeDue(Session& s, Clock::time_point now);
    void closeSession(Session& s, const char* why);
    Clock::time_point nextDeadline(Clock::time_point now) const;

    Options options_;
    std::vector<std::unique_ptr<Sensor>> sensors_;
    std::vector<std::unique_ptr<Session>> sessions_;
    Clock::time_point started_;
};

} // namespace sim
