// The sensor simulator as a program: started for real, spoken to over TCP on 127.0.0.1 and over its
// pseudo-terminal, with the station's own frame builder and header check on this side.
#include "link/frame.h"
#include "link/slots.h"
#include "runtime/process/loopback.h"
#include "runtime/process/process.h"
#include "runtime/process/pty.h"
#include "tests/support/sim_process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using testsupport::SimProcess;

namespace {
using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

// Elapsed time is cut down to whole milliseconds, so 399.9 ms counts as 399 and a check such as
// "at least 400" cannot pass early through rounding.
int msSince(Clock::time_point t) {
    return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count());
}

// A conversation with one simulated sensor: a TCP connection or its terminal device.
struct Line {
    // A plain number, not an owner: Line is copied freely, and the fixture closes the descriptors
    // it has recorded in lines_.
    int fd = -1;
    // Selects the device calls over the socket calls for every read, write and close on fd.
    bool device = false;
};

void sendRequest(Line line, std::uint8_t order, std::uint16_t argument = 0) {
    const SensorRequest request = BuildSensorFrame(order, 0, argument, 0);
    const bool sent = line.device ? proc::WriteDevice(line.fd, request.data(), 8)
                                  : proc::SendAll(line.fd, request.data(), 8);
    // A fatal assertion leaves only this helper, not the test that called it; it also requires the
    // void return type.
    ASSERT_TRUE(sent);
}

// Reads up to n bytes, giving up timeoutMs after the call. A closed peer sets *closed.
Bytes readBytes(Line line, std::size_t n, int timeoutMs, bool* closed = nullptr) {
    Bytes out;
    const auto start = Clock::now();
    while (out.size() < n) {
        // The limit covers the whole call, not each wait: with 300 ms allowed and 120 used, the
        // next wait gets 180. A limit of zero or less returns empty without reading.
        int left = timeoutMs - msSince(start);
        if (left <= 0 ||
            !(line.device ? proc::WaitDeviceReadable(line.fd, left) : proc::WaitReadable(line.fd, left)))
            break;
        std::uint8_t buf[2048];
        // Never takes more than the caller asked for, so the bytes of a following frame stay in
        // the stream for the next call.
        const std::size_t want = std::min(sizeof buf, n - out.size());
        const long got =
            line.device ? proc::ReadDevice(line.fd, buf, want) : proc::ReceiveInto(line.fd, buf, want);
        // Zero and negative results both count as closed. A timeout leaves the loop above instead
        // and does not touch *closed, which lets a caller tell the two apart.
        if (got <= 0) {
            if (closed)
                *closed = true;
            break;
        }
        out.insert(out.end(), buf, buf + got);
    }
    return out;
}

struct Answer {
    bool complete = false; // 8 header bytes and the announced data arrived
    bool headerOk = false;
    bool dataOk = false;
    std::uint8_t order = 0;
    std::uint16_t argument = 0;
    std::uint16_t length = 0;
    Bytes data;
    // Joins two bytes, low byte first, and needs at least 2 * i + 2 bytes in data. For word(4),
    // bytes 8 and 9 holding 0x38 and 0xFF give 0xFF38, which is -200 as a signed 16-bit value.
    std::int16_t word(std::size_t i) const {
        return static_cast<std::int16_t>(data[2 * i] | data[2 * i + 1] << 8);
    }
};

// Reads one frame and checks it the way the station does, through slot 1's receive buffer.
Answer readAnswer(Line fd, int timeoutMs = 3000) {
    Answer a;
    Bytes header = readBytes(fd, 8, timeoutMs);
    if (header.size() < 8)
        return a;
    // The slot is global and reused for every sensor and connection, so the remains of the
    // previous answer are wiped before the new header goes in.
    std::memset(Slots[1].rxBuffer, 0, RX_BUFFER_SIZE);
    std::memcpy(Slots[1].rxBuffer, header.data(), 8);
    a.headerOk = CheckAnswerHeader(Slots[1]) == 1;
    if (!a.headerOk) {
        // Also set for a refused header, so that this case differs from a timeout, where complete
        // stays false. The data is not read, because its announced length cannot be relied on;
        // whatever follows remains in the stream.
        a.complete = true;
        return a;
    }
    // Copied out of the slot because the next readAnswer, for whichever sensor, overwrites it.
    a.order = Slots[1].answerOrder;
    a.argument = Slots[1].answerArgument;
    a.length = Slots[1].answerLength;
    // The data gets a fresh time limit, so one call can take up to twice timeoutMs.
    a.data = readBytes(fd, a.length, timeoutMs);
    a.complete = a.data.size() == a.length;
    a.dataOk = a.complete && ComputeCrc8(a.data.data(), 0, a.length) == Slots[1].answerCrc;
    return a;
}

class SensorSimTest : public ::testing::Test {
  protected:
    void start(const std::vector<std::string>& args) {
        sim_ = std::make_unique<SimProcess>(args);
        ASSERT_TRUE(sim_->waitReady()) << "the simulator did not get ready";
    }
    Line tcp(int sensor) {
        Line line{proc::ConnectPlain(sim_->tcpPorts.at(sensor)), false};
        // Non-fatal, since a fatal assertion cannot be used in a function that returns a value.
        EXPECT_GE(line.fd, 0);
        lines_.push_back(line);
        return line;
    }
    // Ends the simulator like Ctrl-C would and returns its per-sensor frame counts.
    std::map<int, long> stopAndCount() {
        std::string out;
        EXPECT_EQ(sim_->stop(out), 0);
        std::map<int, long> counts;
        std::istringstream in(out);
        std::string line;
        while (std::getline(in, line)) {
            int n = 0;
            long count = 0;
            // Other output lines do not yield both numbers and are skipped. A sensor without a
            // line is missing from the map, so the callers' at() throws rather than reading as
            // zero.
            if (std::sscanf(line.c_str(), "frames sent sensor %d: %ld", &n, &count) == 2)
                counts[n] = count;
        }
        return counts;
    }
    void TearDown() override {
        // Runs even when a fatal assertion has ended the test body early, so the recorded lines
        // are closed in that case too.
        for (Line line : lines_)
            line.device ? proc::CloseDevice(line.fd) : proc::CloseSocket(line.fd);
    }
    std::unique_ptr<SimProcess> sim_;
    std::vector<Line> lines_;
};

TEST_F(SensorSimTest, IdentifiesAndMeasuresOverTcpAndCountsFrames) {
    // The first id contains a comma, the character that also separates options; the quotes keep it
    // part of the id.
    start({"--sensor", "1:tcp=0,id=\"VX-1, left\",x=1500,y=-200,int=3000,noise=10", "--sensor",
           "2:tcp=0,id=ABC,id-zero=no"});
    const Line one = tcp(1);
    const Line two = tcp(2);

    sendRequest(one, ORDER_IDENTIFY);
    Answer a = readAnswer(one);
    ASSERT_TRUE(a.headerOk && a.dataOk);
    EXPECT_EQ(a.order, ORDER_IDENTIFY);
    // The length is explicit because the terminating zero is expected too: 10 characters plus the
    // zero make 11. Without it the string would end before the zero.
    EXPECT_EQ(std::string(a.data.begin(), a.data.end()), std::string("VX-1, left\0", 11));

    sendRequest(two, ORDER_IDENTIFY);
    a = readAnswer(two);
    ASSERT_TRUE(a.headerOk && a.dataOk);
    EXPECT_EQ(std::string(a.data.begin(), a.data.end()), "ABC"); // no terminating zero

    for (int m = 1; m <= 2; ++m) {
        sendRequest(one, ORDER_GET_DATA);
        a = readAnswer(one);
        ASSERT_TRUE(a.headerOk && a.dataOk) << "measurement " << m;
        EXPECT_EQ(a.order, ORDER_GET_DATA);
        // 32 bytes are 16 words, which makes the word() reads up to index 15 below valid; hence
        // the fatal assertion.
        ASSERT_EQ(a.length, 32);
        EXPECT_NEAR(a.word(3), 1500, 10);
        EXPECT_NEAR(a.word(4), -200, 10);
        EXPECT_NEAR(a.word(5), 3000, 10);
        // DATA7 to DATA16 rise by one from the measurement number: 1 to 10 in the first
        // measurement, 2 to 11 in the second.
        for (std::size_t i = 6; i < 16; ++i)
            EXPECT_EQ(a.word(i), m + static_cast<int>(i) - 6) << "DATA" << i + 1;
    }
    const auto counts = stopAndCount();
    // One identification and two measurements.
    EXPECT_EQ(counts.at(1), 3);
    EXPECT_EQ(counts.at(2), 1);
}

TEST_F(SensorSimTest, SpeaksOverItsPseudoTerminalAndLink) {
    // The process id keeps test runs going on at the same time from using the same link.
    const std::string link =
        (std::filesystem::temp_directory_path() / ("sensor-sim-test-" + std::to_string(proc::CurrentPid())))
            .string();
    start({"--sensor", "3:pty-link=" + link + ",id=SERIAL-3"});
    ASSERT_FALSE(sim_->ptyPaths.at(3).empty());
    const Line fd{proc::OpenDevice(link), true};
    ASSERT_GE(fd.fd, 0) << "cannot open " << link;
    // Recorded only after the check above, so TearDown never gets a descriptor that failed to
    // open.
    lines_.push_back(fd);

    sendRequest(fd, ORDER_IDENTIFY);
    Answer a = readAnswer(fd);
    ASSERT_TRUE(a.headerOk && a.dataOk);
    // Reads up to the terminating zero, which is sent here because id-zero=no is not given.
    EXPECT_STREQ(reinterpret_cast<const char*>(a.data.data()), "SERIAL-3");
    sendRequest(fd, ORDER_GET_DATA);
    a = readAnswer(fd);
    ASSERT_TRUE(a.headerOk && a.dataOk);
    EXPECT_EQ(a.length, 32);

    EXPECT_EQ(stopAndCount().at(3), 2);
    // Looks at the link itself and not its target, so a link left dangling would be noticed as
    // well.
    EXPECT_FALSE(std::filesystem::is_symlink(link)) << "the link outlives the simulator";
}

// Collects the frames arriving within ms; every one must be a valid measurement frame. With
// lastCounter, their counters (DATA7) must follow on from it without a gap.
int countMeasurements(Line fd, int ms, std::int16_t* lastCounter = nullptr) {
    int n = 0;
    const auto start = Clock::now();
    while (msSince(start) < ms) {
        // Waiting for a header is limited to what is left of the window; the data after it gets
        // its own second, so a frame arriving at the end of the window is still read whole.
        Bytes header = readBytes(fd, 8, ms - msSince(start));
        if (header.empty())
            break;
        Bytes rest = readBytes(fd, 32, 1000);
        header.insert(header.end(), rest.begin(), rest.end());
        EXPECT_EQ(header.size(), 40u);
        EXPECT_EQ(header[1], ORDER_GET_DATA);
        // Run over all 8 header bytes, including the header's own check byte, a valid header gives
        // 0. The check of the data is separate and sits in byte 6.
        EXPECT_EQ(ComputeCrc8(header.data(), 0, 8), 0);
        EXPECT_EQ(ComputeCrc8(header.data(), 8, 32), header[6]);
        // Data starts at byte 8 and DATA7 is word 6, hence the offset of 12.
        const auto counter = static_cast<std::int16_t>(header[8 + 12] | header[8 + 13] << 8); // DATA7
        if (lastCounter) {
            // The counter is then taken over even after a mismatch, so one gap is reported once
            // and not again for each later frame.
            EXPECT_EQ(counter, *lastCounter + 1) << "a measurement went missing";
            *lastCounter = counter;
        }
        ++n;
    }
    return n;
}

TEST_F(SensorSimTest, SendsByItselfAtItsRateAndTogglesPause) {
    start({"--sensor", "1:tcp=0,rate=50"});
    const Line fd = tcp(1);

    sendRequest(fd, ORDER_AUTO_SEND, 1);
    Answer a = readAnswer(fd);
    ASSERT_TRUE(a.headerOk);
    EXPECT_EQ(a.order, ORDER_AUTO_SEND);
    EXPECT_EQ(a.argument, 1);
    EXPECT_EQ(a.length, 0);
    // The first measurement is expected to carry counter 1.
    std::int16_t last = 0;
    const int inOneSecond = countMeasurements(fd, 1000, &last);
    // A rate of 50 should give about 50 frames; the wide limits allow for a loaded machine.
    EXPECT_GE(inOneSecond, 35);
    EXPECT_LE(inOneSecond, 65);

    sendRequest(fd, ORDER_PAUSE);      // no answer; sending held
    countMeasurements(fd, 200, &last); // what was under way
    EXPECT_EQ(countMeasurements(fd, 500), 0) << "frames while paused";
    sendRequest(fd, ORDER_PAUSE); // resumes
    // Carrying last across the pause shows that the counter did not move on while sending was
    // held.
    EXPECT_GE(countMeasurements(fd, 500, &last), 10);

    // Stopping: the answer comes among the last measurements, then silence.
    sendRequest(fd, ORDER_AUTO_SEND, 0);
    bool answered = false;
    // Measurements still under way are read and passed over, up to 20 frames, until the answer to
    // the stop turns up.
    for (int i = 0; i < 20 && !answered; ++i) {
        a = readAnswer(fd);
        ASSERT_TRUE(a.headerOk && a.complete);
        answered = a.order == ORDER_AUTO_SEND && a.argument == 0;
    }
    EXPECT_TRUE(answered);
    EXPECT_EQ(countMeasurements(fd, 400), 0) << "frames after the stop";

    // A pause while idle is only held; starting again clears it.
    sendRequest(fd, ORDER_PAUSE);
    sendRequest(fd, ORDER_AUTO_SEND, 1);
    a = readAnswer(fd);
    EXPECT_EQ(a.order, ORDER_AUTO_SEND);
    EXPECT_GE(countMeasurements(fd, 500), 10);
}

TEST_F(SensorSimTest, InjectsFaults) {
    start({"--sensor", "1:tcp=0,bad-header-crc,fault-on=data", "--sensor",
           "2:tcp=0,bad-data-crc,fault-every=2", "--sensor", "3:tcp=0,announce=2000", "--sensor",
           "4:tcp=0,garbage=5", "--sensor", "5:tcp=0,split=4,gap=150", "--sensor", "6:tcp=0,silent",
           "--sensor", "7:tcp=0,delay=400", "--sensor", "8:tcp=0,close-after=2"});
    std::map<int, Line> fd;
    for (int n = 1; n <= 8; ++n)
        fd[n] = tcp(n);

    // Faults limited to measurement frames leave the identification intact.
    sendRequest(fd[1], ORDER_IDENTIFY);
    EXPECT_TRUE(readAnswer(fd[1]).dataOk);
    sendRequest(fd[1], ORDER_GET_DATA);
    EXPECT_FALSE(readAnswer(fd[1]).headerOk);

    // Only every second frame is faulty.
    sendRequest(fd[2], ORDER_GET_DATA);
    // With fault-every=2 the first frame is good and the second carries the fault.
    EXPECT_TRUE(readAnswer(fd[2]).dataOk);
    sendRequest(fd[2], ORDER_GET_DATA);
    Answer a = readAnswer(fd[2]);
    EXPECT_TRUE(a.headerOk && a.complete);
    EXPECT_FALSE(a.dataOk);

    sendRequest(fd[3], ORDER_GET_DATA);
    Bytes header = readBytes(fd[3], 8, 3000);
    ASSERT_EQ(header.size(), 8u);
    EXPECT_EQ(ComputeCrc8(header.data(), 0, 8), 0);
    // The length is stored low byte first: 2000 is 0xD0, 0x07. The header check is valid, so only
    // the announced length is false.
    EXPECT_EQ(header[4] | header[5] << 8, 2000);
    // Asks for all 2000 bytes and runs into the time limit with just the 32 real ones.
    EXPECT_EQ(readBytes(fd[3], 2000, 300).size(), 32u);

    sendRequest(fd[4], ORDER_GET_DATA);
    EXPECT_TRUE(readAnswer(fd[4]).dataOk);
    // The garbage follows the complete frame, so it is what remains once the answer has been read.
    EXPECT_EQ(readBytes(fd[4], 100, 300).size(), 5u);

    // The three requests go out together, so the waits of sensors 5, 6 and 7 overlap and share one
    // starting time.
    const auto t0 = Clock::now();
    sendRequest(fd[5], ORDER_GET_DATA);
    sendRequest(fd[6], ORDER_GET_DATA);
    sendRequest(fd[7], ORDER_GET_DATA);
    // 100 ms is shorter than the first gap of 150 ms, so the four pieces cannot all have arrived.
    Bytes split = readBytes(fd[5], 40, 100);
    EXPECT_LT(split.size(), 40u) << "a split frame arrived whole";
    Bytes rest = readBytes(fd[5], 40 - split.size(), 3000);
    // The gaps add up to 450 ms; the limit leaves some margin.
    EXPECT_GE(msSince(t0), 400); // three gaps of 150 ms
    split.insert(split.end(), rest.begin(), rest.end());
    ASSERT_EQ(split.size(), 40u);
    EXPECT_EQ(ComputeCrc8(split.data(), 0, 8), 0);
    EXPECT_EQ(ComputeCrc8(split.data(), 8, 32), split[6]);
    a = readAnswer(fd[7]);
    EXPECT_TRUE(a.dataOk);
    EXPECT_GE(msSince(t0), 400);
    // By now sensor 6 has had at least the 400 ms checked above, plus this wait, to answer.
    EXPECT_TRUE(readBytes(fd[6], 1, 100).empty()) << "a silent sensor answered";

    sendRequest(fd[8], ORDER_GET_DATA);
    EXPECT_TRUE(readAnswer(fd[8]).dataOk);
    sendRequest(fd[8], ORDER_IDENTIFY);
    EXPECT_TRUE(readAnswer(fd[8]).dataOk);
    bool closed = false;
    // An empty result alone could also be a timeout; closed shows that the connection really
    // ended.
    EXPECT_TRUE(readBytes(fd[8], 1, 3000, &closed).empty());
    EXPECT_TRUE(closed) << "the connection stayed open after two frames";

    const auto counts = stopAndCount();
    EXPECT_EQ(counts.at(6), 0);
    EXPECT_EQ(counts.at(8), 2);
}

TEST(SensorSimCommandLine, RefusesBadSpecsWithExitCode2) {
    const std::vector<std::vector<std::string>> bad = {
        {"--sensor", "9:tcp=0"},
        {"--sensor", "1"},
        {"--sensor", "1:tcp=0,bogus=1"},
        {"--sensor", "1:tcp=0,rate=0"},
        {"--sensor", "1:tcp=0,id=\"open"},
        {"--sensor", "1:tcp=0", "-s", "1:pty"},
        {},
    };
    for (const auto& args : bad) {
        SimProcess sim(args);
        // The last argument names the failing case. The empty list needs its own text, because
        // back() on an empty vector is undefined.
        EXPECT_EQ(sim.reap(), 2) << (args.empty() ? std::string("(none)") : args.back());
    }
    // Asking for help succeeds without any sensor, unlike the empty command line above.
    SimProcess help({"--help"});
    EXPECT_EQ(help.reap(), 0);
}
} // namespace
