#pragma once
// A sensor played by the test itself, on a thread: on the master side of a pseudo-terminal or as a
// TCP server on 127.0.0.1. Unlike the simulator it records every order it receives, so a test can
// see exactly what the station sent, and it can send its frames in ways the simulator does not
// (two frames in one write, measurement words chosen by the test, a slow identification).
#include "link/frame.h"
#include "runtime/process/loopback.h"
#include "runtime/process/pty.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {
class ScriptSensor {
  public:
    struct Order {
        std::uint8_t order;
        std::uint16_t argument;
    };
    struct Options {
        std::string id = "VX-SCRIPT";
        // DATA1..DATA16 of every measurement; DATA8 is replaced by the measurement's sequence number
        // (1, 2, ...) when numbered is true, so a test can see which measurements were recorded.
        std::array<std::int16_t, 16> words{};
        // When given, DATA1..DATA16 of measurement number n (1, 2, ...) instead of `words`.
        std::array<std::int16_t, 16> (*wordsOf)(int n) = nullptr;
        bool numbered = true;
        int rateHz = 100;             // frames per second while sending by itself
        bool backToBack = false;      // two measurement frames in one write
        int framesPerWrite = 1;       // measurement frames glued into one write (backToBack: 2)
        bool ackInEveryWrite = false; // a header-only frame (a pause acknowledgement) leads every write
        bool firstNow = false; // the first measurement goes out in the same write as the auto-send answer
        int cutEvery = 0;      // > 0: every n-th measurement is cut after cutAt bytes ...
        int cutAt = 18;
        int cutPauseMs = 300;     // ... and the sensor falls silent this long after it
        int closeAfterWrites = 0; // > 0: the sensor closes the conversation (TCP) after this many writes
        // > 0 with closeAfterWrites: the sensor is gone for this long (its port refuses connections),
        // then listens on the same port again, its measurements numbered on from where they were.
        int outageMs = 0;
        int absentAtStartMs = 0; // > 0: the sensor is gone this long from its creation on
        bool flood = false;      // measurements as fast as the link takes them
        int identDelayMs = 0;    // the identification answer comes this late
        int dataAnnounce = -1;   // >= 0: measurement headers announce this many bytes
        // How the sensor answers the order that stops its sending (ORDER_AUTO_SEND 0 while it sends).
        enum class StopAnswer { Plain, WithData, None } stopAnswer = StopAnswer::Plain;
        bool sendsAfterStop = false; // the sensor goes on sending after that order
        int garbageBefore = 0;       // stray bytes (no start byte among them) lead every measurement write
        bool damagedBefore = false;  // a whole measurement frame whose data fails its CRC leads every one
    };

    // Plays the sensor on an open pseudo-terminal master (not closed here).
    static std::unique_ptr<ScriptSensor> onPty(int masterFd, Options options) {
        return std::unique_ptr<ScriptSensor>(new ScriptSensor(masterFd, nullptr, options));
    }
    // Listens on 127.0.0.1 on a free port (port()).
    static std::unique_ptr<ScriptSensor> onTcp(Options options) {
        return std::unique_ptr<ScriptSensor>(
            new ScriptSensor(-1, std::make_unique<proc::Listener>(4), options));
    }
    ~ScriptSensor() {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        if (conn_ >= 0 && tcp_)
            proc::CloseSocket(conn_);
    }
    // The sequence number of the last measurement written (DATA8 of numbered measurements).
    int lastSequence() const { return sequence_; }
    // The same when the order that stops the sending arrived (-1 before).
    int sequenceAtStop() const { return sequenceAtStop_; }

    int port() const { return port_; }
    // TCP: connections the sensor accepted so far.
    int connections() const { return connections_; }
    std::vector<Order> orders() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return orders_;
    }
    int count(std::uint8_t order, int argument = -1) const {
        int n = 0;
        for (const Order& o : orders())
            if (o.order == order && (argument < 0 || o.argument == argument))
                ++n;
        return n;
    }
    // Measurement frames written so far (answers to ORDER_GET_DATA and frames sent by itself).
    int measurementsSent() const { return measurements_; }
    // TCP: the station closed its conversation at least once.
    bool peerClosed() const { return peerClosed_; }

  private:
    ScriptSensor(int fd, std::unique_ptr<proc::Listener> listener, Options options)
        : conn_(fd), tcp_(listener != nullptr), listener_(std::move(listener)), options_(options) {
        if (tcp_) {
            port_ = listener_->port();
            if (options_.absentAtStartMs > 0) {
                inOutage_ = true;
                beginOutage(options_.absentAtStartMs);
            }
        }
        thread_ = std::thread([this] { run(); });
    }

    // The sensor goes away: its conversation and its listener close, so its port refuses.
    void beginOutage(int ms) {
        if (conn_ >= 0)
            proc::CloseSocket(conn_);
        listener_.reset();
        conn_ = -2;
        sending_ = false;
        back_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    }
    // ... and comes back on the same port.
    void endOutage() {
        auto listener = std::make_unique<proc::Listener>(4, port_);
        if (!listener->ok()) {
            back_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
            return;
        }
        listener_ = std::move(listener);
        conn_ = -1;
        inOutage_ = false;
    }

    void send(const std::uint8_t* bytes, std::size_t n) {
        if (conn_ >= 0 && n > 0)
            tcp_ ? proc::SendAll(conn_, bytes, n) : proc::WriteDevice(conn_, bytes, n);
    }
    static void header(std::uint8_t* f, std::uint8_t order, std::uint16_t argument, std::uint16_t length,
                       std::uint8_t dataCrc) {
        f[0] = FRAME_START;
        f[1] = order;
        f[2] = static_cast<std::uint8_t>(argument & 0xFF);
        f[3] = static_cast<std::uint8_t>(argument >> 8);
        f[4] = static_cast<std::uint8_t>(length & 0xFF);
        f[5] = static_cast<std::uint8_t>(length >> 8);
        f[6] = dataCrc;
        f[7] = ComputeCrc8(f, 0, 7);
    }
    void answer(std::uint8_t order, std::uint16_t argument, const std::uint8_t* data, std::uint16_t length) {
        std::uint8_t f[8 + 64];
        header(f, order, argument, length, ComputeCrc8(data, 0, length));
        if (length > 0)
            std::memcpy(f + 8, data, length);
        send(f, 8u + length);
    }
    // One measurement frame into f (40 bytes).
    void measurement(std::uint8_t* f) {
        const int n = sequence_ + 1;
        std::array<std::int16_t, 16> w = options_.wordsOf ? options_.wordsOf(n) : options_.words;
        sequence_ = n;
        if (options_.numbered)
            w[7] = static_cast<std::int16_t>(n);
        std::uint8_t* d = f + 8;
        for (std::size_t i = 0; i < w.size(); ++i) {
            d[2 * i] = static_cast<std::uint8_t>(w[i] & 0xFF);
            d[2 * i + 1] = static_cast<std::uint8_t>((static_cast<std::uint16_t>(w[i]) >> 8) & 0xFF);
        }
        std::uint16_t announced =
            options_.dataAnnounce >= 0 ? static_cast<std::uint16_t>(options_.dataAnnounce) : 32;
        header(f, ORDER_GET_DATA, 0, announced, ComputeCrc8(d, 0, 32));
        ++measurements_;
    }
    void sendMeasurements() {
        const int frames = options_.backToBack ? 2 : std::max(options_.framesPerWrite, 1);
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(options_.garbageBefore), 0x3C);
        if (options_.damagedBefore) {
            std::uint8_t bad[40] = {};
            header(bad, ORDER_GET_DATA, 0, 32, static_cast<std::uint8_t>(ComputeCrc8(bad + 8, 0, 32) ^ 0x5A));
            bytes.insert(bytes.end(), bad, bad + 40);
        }
        if (options_.ackInEveryWrite) {
            std::uint8_t ack[8];
            header(ack, ORDER_PAUSE, 0, 0, ComputeCrc8(ack, 0, 0));
            bytes.insert(bytes.end(), ack, ack + 8);
        }
        int pauseMs = 0;
        for (int i = 0; i < frames; ++i) {
            std::uint8_t f[40];
            measurement(f);
            std::size_t n = 40;
            if (options_.cutEvery > 0 && sequence_ % options_.cutEvery == 0) {
                n = static_cast<std::size_t>(options_.cutAt);
                pauseMs = options_.cutPauseMs;
                --measurements_; // not a measurement the station can have
                bytes.insert(bytes.end(), f, f + n);
                break;
            }
            bytes.insert(bytes.end(), f, f + n);
        }
        send(bytes.data(), bytes.size());
        ++writes_;
        if (pauseMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
        if (options_.closeAfterWrites > 0 && writes_ == options_.closeAfterWrites && tcp_ &&
            options_.outageMs > 0) {
            inOutage_ = true;
            beginOutage(options_.outageMs);
        } else if (options_.closeAfterWrites > 0 && writes_ == options_.closeAfterWrites && tcp_) {
            proc::CloseSocket(conn_);
            conn_ = -2; // closed for good: no new connection is taken
            sending_ = false;
        }
    }

    void handle(std::uint8_t order, std::uint16_t argument) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            orders_.push_back({order, argument});
        }
        switch (order) {
        case ORDER_IDENTIFY: {
            if (options_.identDelayMs > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(options_.identDelayMs));
            std::string text = options_.id;
            answer(ORDER_IDENTIFY, 0, reinterpret_cast<const std::uint8_t*>(text.c_str()),
                   static_cast<std::uint16_t>(text.size() + 1));
            break;
        }
        case ORDER_GET_DATA:
            sendMeasurements();
            break;
        case ORDER_AUTO_SEND:
            if (argument == 0 && sending_) {
                sequenceAtStop_ = sequence_.load();
                if (options_.stopAnswer == Options::StopAnswer::Plain) {
                    answer(ORDER_AUTO_SEND, 0, nullptr, 0);
                } else if (options_.stopAnswer == Options::StopAnswer::WithData) {
                    // An answer that looks like a measurement: 16 words of 0x7777, another argument.
                    std::uint8_t data[32];
                    std::memset(data, 0x77, sizeof data);
                    answer(ORDER_AUTO_SEND, 7, data, sizeof data);
                }
                sending_ = options_.sendsAfterStop;
                break;
            }
            if (argument != 0 && options_.firstNow) {
                // The answer and the first measurement in one write.
                std::uint8_t f[48];
                header(f, ORDER_AUTO_SEND, argument, 0, ComputeCrc8(f, 0, 0));
                measurement(f + 8);
                send(f, sizeof f);
            } else {
                answer(ORDER_AUTO_SEND, argument, nullptr, 0);
            }
            sending_ = argument != 0;
            held_ = false;
            next_ = std::chrono::steady_clock::now() +
                    std::chrono::microseconds(1000000 / std::max(options_.rateHz, 1));
            break;
        case ORDER_PAUSE:
            held_ = !held_;
            break;
        default:
            break;
        }
    }

    void parse() {
        for (;;) {
            std::size_t start = 0;
            while (start < in_.size() && in_[start] != FRAME_START)
                ++start;
            in_.erase(in_.begin(), in_.begin() + static_cast<std::ptrdiff_t>(start));
            if (in_.size() < 8)
                return;
            if (ComputeCrc8(in_.data(), 0, 8) != 0) {
                in_.erase(in_.begin());
                continue;
            }
            std::uint16_t length = static_cast<std::uint16_t>(in_[4] | (in_[5] << 8));
            if (in_.size() < 8u + length)
                return;
            std::uint8_t order = in_[1];
            std::uint16_t argument = static_cast<std::uint16_t>(in_[2] | (in_[3] << 8));
            in_.erase(in_.begin(), in_.begin() + 8 + length);
            handle(order, argument);
        }
    }

    void run() {
        while (!stop_) {
            if (inOutage_ && std::chrono::steady_clock::now() >= back_)
                endOutage();
            if (conn_ == -2) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                continue;
            }
            if (conn_ < 0) {
                const int accepted = listener_->accept(5);
                if (accepted >= 0) {
                    conn_ = accepted;
                    ++connections_;
                    in_.clear();
                    sending_ = false;
                }
                continue;
            }
            const bool readable = tcp_ ? proc::WaitReadable(conn_, 1) : proc::WaitDeviceReadable(conn_, 1);
            if (readable) {
                std::uint8_t buf[256];
                const long n = tcp_ ? proc::ReceiveInto(conn_, buf, sizeof buf)
                                    : proc::ReadDevice(conn_, buf, sizeof buf);
                if (n > 0) {
                    in_.insert(in_.end(), buf, buf + n);
                    parse();
                } else if (tcp_) {
                    proc::CloseSocket(conn_);
                    conn_ = -1;
                    peerClosed_ = true;
                    continue;
                } else {
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                }
            }
            if (sending_ && !held_ && options_.flood) {
                sendMeasurements();
            } else if (sending_ && !held_ && options_.rateHz > 0) {
                auto now = std::chrono::steady_clock::now();
                if (now >= next_) {
                    sendMeasurements();
                    next_ += std::chrono::microseconds(1000000 / options_.rateHz);
                    if (now - next_ > std::chrono::milliseconds(100))
                        next_ = now;
                }
            }
        }
    }

    int conn_;
    bool tcp_;                                 // a TCP server, else the master of a pseudo-terminal
    std::unique_ptr<proc::Listener> listener_; // none during an outage
    int port_ = 0;
    bool inOutage_ = false;
    std::chrono::steady_clock::time_point back_{};
    std::atomic<int> connections_{0};
    Options options_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::vector<Order> orders_;
    std::vector<std::uint8_t> in_;
    std::atomic<int> measurements_{0};
    int writes_ = 0;
    std::atomic<bool> peerClosed_{false};
    std::atomic<int> sequence_{0};
    std::atomic<int> sequenceAtStop_{-1};
    bool sending_ = false;
    bool held_ = false;
    std::chrono::steady_clock::time_point next_{};
};
} // namespace testsupport
