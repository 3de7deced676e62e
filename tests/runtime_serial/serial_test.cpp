// The serial-port library on pseudo-terminals: the port table names the slave device, the test
// plays the sensor on the master side.
#include "runtime/core/eventloop.h"
#include "runtime/files/files.h"
#include "runtime/serial/rs232.h"
#include "tests/support/pty_pair.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

using testsupport::PtyPair;
using testsupport::WriteSerialPortTable;

namespace {
constexpr int kPort = 3;

class SerialPort : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = testsupport::MakeTempDir("serial-test-");
        SetProjectDirOverride(dir.c_str());
        ASSERT_TRUE(pty.ok());
        WriteSerialPortTable(dir, {{kPort, pty.slavePath()}});
    }
    void TearDown() override {
        CloseCom(kPort);
        SetProjectDirOverride("");
        std::filesystem::remove_all(dir);
    }
    int open(long baud = 115200) { return OpenComConfig(kPort, "", baud, NO_PARITY, 8, 1, 1024, 1024); }

    // Line settings as the device itself holds them.
    proc::LineSettings deviceSettings() const {
        proc::LineSettings t = pty.deviceSettings();
        EXPECT_TRUE(t.read);
        return t;
    }

    // Waits, without event processing, until the port counts n bytes.
    bool waitInQLen(int n, double seconds = 2.0) {
        const double start = Timer();
        while (GetInQLen(kPort) != n && Timer() - start < seconds)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return GetInQLen(kPort) == n;
    }

    std::string dir;
    PtyPair pty;
};

TEST_F(SerialPort, OpensTheTableDeviceWithItsSettingsAndWritesReachTheMaster) {
    ASSERT_EQ(open(115200), 0);
    proc::LineSettings t = deviceSettings();
    EXPECT_EQ(t.outputBaud, 115200);
    EXPECT_EQ(t.inputBaud, 115200);
    EXPECT_EQ(t.dataBits, 8);
    EXPECT_FALSE(t.parity || t.twoStopBits || t.hardwareHandshake);

    EXPECT_EQ(SetComTime(kPort, 2.0), 0);
    EXPECT_EQ(FlushInQ(kPort), 0);
    EXPECT_EQ(FlushOutQ(kPort), 0);
    EXPECT_EQ(SetCTSMode(kPort, RS232_HANDSHAKE_OFF), 0);
    const char frame[] = {0x55, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x7f};
    EXPECT_EQ(ComWrt(kPort, frame, 8), 8);
    EXPECT_EQ(pty.read(2000, 8), std::string(frame, 8));

    // Opening an open port again takes the new settings.
    ASSERT_EQ(open(9600), 0);
    t = deviceSettings();
    EXPECT_EQ(t.outputBaud, 9600);
    EXPECT_EQ(CloseCom(kPort), 0);
}

TEST_F(SerialPort, ComRdTakesWaitingBytesWaitsForMoreAndTimesOutWithAPartialCount) {
    ASSERT_EQ(open(), 0);
    ASSERT_EQ(SetComTime(kPort, 2.0), 0);
    char buf[16] = {};

    // Bytes that arrive during the wait complete the read well before the time-out.
    pty.write("abc", 3);
    std::thread late([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        pty.write("defgh", 5);
    });
    double start = Timer();
    EXPECT_EQ(ComRd(kPort, buf, 8), 8);
    EXPECT_LT(Timer() - start, 1.5);
    late.join();
    EXPECT_EQ(std::string(buf, 8), "abcdefgh");

    // Too few bytes: the read ends at the time-out with what it got.
    ASSERT_EQ(SetComTime(kPort, 0.3), 0);
    pty.write("xyz", 3);
    start = Timer();
    EXPECT_EQ(ComRd(kPort, buf, 8), 3);
    const double waited = Timer() - start;
    EXPECT_GE(waited, 0.25);
    EXPECT_LT(waited, 2.0);
    EXPECT_EQ(std::string(buf, 3), "xyz");
    EXPECT_EQ(ComRd(kPort, buf, 4), 0);
}

TEST_F(SerialPort, InputQueueLengthCountsEveryByteAndFlushEmptiesBothQueues) {
    ASSERT_EQ(open(), 0);
    EXPECT_EQ(GetInQLen(kPort), 0);
    // Still in the operating system's queue: nothing has run the event loop.
    pty.write("0123456789", 10);
    EXPECT_TRUE(waitInQLen(10));
    // Event processing moves them into the port object's buffer; the count stays.
    for (int i = 0; i < 5; ++i)
        ProcessSystemEvents();
    EXPECT_EQ(GetInQLen(kPort), 10);
    pty.write("abcde", 5);
    EXPECT_TRUE(waitInQLen(15));

    EXPECT_EQ(FlushInQ(kPort), 0);
    EXPECT_EQ(GetInQLen(kPort), 0);
    for (int i = 0; i < 5; ++i)
        ProcessSystemEvents();
    EXPECT_EQ(GetInQLen(kPort), 0);

    // Only what arrives after the flush is read.
    pty.write("ok", 2);
    ASSERT_EQ(SetComTime(kPort, 1.0), 0);
    char buf[4] = {};
    EXPECT_EQ(ComRd(kPort, buf, 2), 2);
    EXPECT_EQ(std::string(buf, 2), "ok");
}

TEST_F(SerialPort, ComStatIsZeroOnAHealthyLineAndReportsALostDeviceOnce) {
    ASSERT_EQ(open(), 0);
    ASSERT_EQ(SetComTime(kPort, 0.5), 0);
    pty.write("a", 1);
    char buf[4];
    EXPECT_EQ(ComRd(kPort, buf, 1), 1);
    EXPECT_EQ(GetComStat(kPort), 0);

    // The far end hangs up: the master becomes the null device (the pair still closes that number).
    ASSERT_TRUE(pty.hangUp());

    EXPECT_EQ(ComRd(kPort, buf, 1), -4);
    const int status = GetComStat(kPort);
    EXPECT_GT(status, 0);
    EXPECT_TRUE(status & RS232_STATUS_DEVICE_ERROR);
    EXPECT_EQ(GetComStat(kPort), 0); // reported once
    EXPECT_EQ(CloseCom(kPort), 0);
}

TEST_F(SerialPort, FailuresGiveTheLibraryCodes) {
    const std::string missing = dir + "/no-such-tty";
    const std::string plainFile = dir + "/plain-file";
    std::ofstream(plainFile) << "not a terminal";
    WriteSerialPortTable(dir, {{kPort, pty.slavePath()}, {4, pty.slavePath()}, {5, missing}, {6, plainFile}});

    struct Case {
        const char* what;
        int port;
        long baud;
        int parity;
        int expected;
    } opens[] = {
        {"port 0", 0, 115200, NO_PARITY, -2},
        {"port 256", 256, 115200, NO_PARITY, -2},
        {"negative port", -1, 115200, NO_PARITY, -2},
        {"device does not exist", 5, 115200, NO_PARITY, -6},
        {"device is not a terminal", 6, 115200, NO_PARITY, -7},
        {"baud rate 0", kPort, 0, NO_PARITY, -14},
        {"negative baud rate", kPort, -9600, NO_PARITY, -14},
        {"unknown parity", kPort, 115200, 9, -5},
    };
    for (const auto& c : opens)
        EXPECT_EQ(OpenComConfig(c.port, "", c.baud, c.parity, 8, 1, 1024, 1024), c.expected) << c.what;

    // The same device under a second port number is busy.
    ASSERT_EQ(open(), 0);
    EXPECT_EQ(OpenComConfig(4, "", 115200, NO_PARITY, 8, 1, 1024, 1024), -7);
    EXPECT_EQ(GetInQLen(4), -3);

    // Calls on ports that are not open, or not ports at all, are answered with codes.
    char buf[4];
    for (int port : {0, 256}) {
        EXPECT_EQ(CloseCom(port), -2);
        EXPECT_EQ(ComRd(port, buf, 1), -2);
        EXPECT_EQ(ComWrt(port, "x", 1), -2);
        EXPECT_EQ(GetInQLen(port), -2);
        EXPECT_EQ(GetComStat(port), -2);
    }
    ASSERT_EQ(CloseCom(kPort), 0);
    for (int port : {kPort, 7, 255}) {
        EXPECT_EQ(CloseCom(port), -3) << port;
        EXPECT_EQ(ComRd(port, buf, 1), -3) << port;
        EXPECT_EQ(ComWrt(port, "x", 1), -3) << port;
        EXPECT_EQ(GetInQLen(port), -3) << port;
        EXPECT_EQ(GetComStat(port), -3) << port;
        EXPECT_EQ(FlushInQ(port), -3) << port;
        EXPECT_EQ(FlushOutQ(port), -3) << port;
        EXPECT_EQ(SetComTime(port, 2.0), -3) << port;
        EXPECT_EQ(SetCTSMode(port, 0), -3) << port;
    }
}

TEST_F(SerialPort, WithoutATableEntryThePortIsTheStandardDevice) {
    // COM200 has no entry, so the library looks for /dev/ttyS199.
    if (std::filesystem::exists("/dev/ttyS199"))
        GTEST_SKIP() << "/dev/ttyS199 exists on this machine";
    EXPECT_EQ(OpenComConfig(200, "", 115200, NO_PARITY, 8, 1, 1024, 1024), -6);
    // An explicit device name is taken as it is.
    EXPECT_EQ(OpenComConfig(200, pty.slavePath().c_str(), 115200, NO_PARITY, 8, 1, 1024, 1024), 0);
    EXPECT_EQ(ComWrt(200, "hi", 2), 2);
    EXPECT_EQ(pty.read(2000, 2), "hi");
    EXPECT_EQ(CloseCom(200), 0);
}
} // namespace
