// The request/response exchange and the identification against the sensor simulator, over real
// TCP conversations on 127.0.0.1 and real pseudo-terminals.
#include "link/exchange.h"
#include "link/frame.h"
#include "link/frame_reader.h"
#include "link/slots.h"
#include "runtime/core/eventloop.h"
#include "runtime/serial/rs232.h"
#include "runtime/ui/uitest.h"
#include "tests/link/link_fixture.h"
#include "tests/support/link_helpers.h"
#include "tests/support/pty_pair.h"
#include "tests/support/sim_process.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace testsupport;

namespace {
class Exchange : public LinkTest {
  protected:
    void TearDown() override {
        LinkTest::TearDown();
        sim_.reset();
    }
    // Starts the simulator with one sensor on TCP and connects slot 1 to it.
    void tcpSensor(const std::string& keys) {
        sim_ = std::make_unique<SimProcess>(std::vector<std::string>{"--sensor", "1:tcp=0" + keys});
        ASSERT_TRUE(sim_->waitReady());
        SetTcpSlot(1, sim_->tcpPorts[1]);
        CurrentSlot = 1;
        OpenTcpLink();
        ASSERT_EQ(LinkResult, 0) << LinkStatusText;
    }
    // Starts the simulator with one sensor on a pseudo-terminal and opens slot 1 on it as COM4.
    void serialSensor(const std::string& keys) {
        sim_ = std::make_unique<SimProcess>(std::vector<std::string>{"--sensor", "1:pty" + keys});
        ASSERT_TRUE(sim_->waitReady());
        WriteSerialPortTable(dir_.str(), {{4, sim_->ptyPaths[1]}});
        SetSerialSlot(1, 4);
        CurrentSlot = 1;
        OpenSerialLink();
        ASSERT_GE(LinkResult, 0) << LinkStatusText;
    }
    int getData() {
        BuildSensorFrame(ORDER_GET_DATA, 0, 0, 0);
        return ExchangeFrame(8);
    }
    std::unique_ptr<SimProcess> sim_;
};
} // namespace

TEST_F(Exchange, IdentifiesOverTcpWithAndWithoutTerminatingZero) {
    for (const char* zero : {"yes", "no"}) {
        SCOPED_TRACE(zero);
        tcpSensor(std::string(",id=ABC,id-zero=") + zero);
        IdentifySensor();
        EXPECT_EQ(IdentOk, 1);
        EXPECT_STREQ(IdentText, "ABC");
        EXPECT_STREQ(IdentificationText(), "ABC");
        CloseAllLinks(0);
    }
}

TEST_F(Exchange, IdentifiesOverAPseudoTerminalAndReadsMeasurements) {
    serialSensor(",id=VX serial");
    IdentifySensor();
    EXPECT_EQ(IdentOk, 1);
    EXPECT_STREQ(IdentificationText(), "VX serial");
    ASSERT_EQ(getData(), 1);
    EXPECT_EQ(Slots[1].answerLength, 32);
    const Measurement m = MeasurementOfFrame(Slots[1], 1, Timer());
    EXPECT_EQ(m.sensor, 1);
    EXPECT_EQ(m.DATA(7), m.DATA(8) - 1) << "the counters follow one another";
}

// Under Wine a COM port can lead to a Linux pseudo-terminal (a link in the prefix's dosdevices):
// scripts/windows/run-tests.sh plays a sensor there with the Linux simulator (identification
// VX-WINE-COM) and names the port in STATION_TEST_COM_PORT. The Windows serial run-time then
// works on a real port, as on a line PC. Elsewhere the pseudo-terminal cases cover the serial path.
TEST_F(Exchange, IdentifiesAndReadsMeasurementsThroughAComPortOfWine) {
    const char* port = std::getenv("STATION_TEST_COM_PORT");
    if (!port)
        GTEST_SKIP() << "no sensor on a COM port (scripts/windows/run-tests.sh starts one under Wine)";
    SetSerialSlot(1, std::atoi(port));
    CurrentSlot = 1;
    OpenSerialLink();
    ASSERT_GE(LinkResult, 0) << LinkStatusText;
    IdentifySensor();
    EXPECT_EQ(IdentOk, 1);
    EXPECT_STREQ(IdentificationText(), "VX-WINE-COM");
    int last = -1;
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(getData(), 1) << "measurement " << i << ", " << GetInQLen(std::atoi(port))
                                << " bytes waiting at the port";
        EXPECT_EQ(Slots[1].answerLength, 32);
        const Measurement m = MeasurementOfFrame(Slots[1], 1, Timer());
        if (last >= 0) {
            EXPECT_EQ(m.DATA(7), last + 1) << "the counters follow one another";
        }
        last = m.DATA(7);
    }
    CloseAllLinks(0);
    EXPECT_EQ(ComWrt(std::atoi(port), "x", 1), -3) << "closed by CloseAllLinks";
}

TEST_F(Exchange, FramesInPiecesAndTrailingBytesOverTcp) {
    // 40 bytes of answer and 1024 bytes after it: more than the receive buffer holds.
    tcpSensor(",split=4,gap=30,garbage=1024");
    ASSERT_EQ(getData(), 1);
    double start = Timer();
    while (Timer() - start < 0.3)
        ProcessSystemEvents();
    EXPECT_EQ(Slots[1].rxCount, 1024) << "nothing is stored past the receive buffer";
    // The answer carries 16 words, so every value comes from it; the bytes behind it stay for the
    // next read.
    EXPECT_EQ(Slots[1].rxFrameLength, 40);
}

TEST_F(Exchange, AnswerAnnouncingMoreThanTheBufferHoldsIsRefused) {
    tcpSensor(",announce=2000,fault-on=data");
    double start = Timer();
    EXPECT_EQ(getData(), -1);
    EXPECT_LT(Timer() - start, 2.5) << "refused at the header, without a data wait";
    EXPECT_LE(Slots[1].rxCount, 1024);
}

TEST_F(Exchange, EveryIdentificationFailureShowsTimeout) {
    for (const char* keys :
         {",silent,fault-on=ident", ",bad-header-crc,fault-on=ident", ",bad-data-crc,fault-on=ident"}) {
        SCOPED_TRACE(keys);
        tcpSensor(keys);
        std::snprintf(IdentText, sizeof IdentText, "previous");
        IdentOk = 1;
        IdentifySensor();
        EXPECT_EQ(IdentOk, 0);
        EXPECT_STREQ(IdentificationText(), "TIMEOUT");
        CloseAllLinks(0);
    }
}

TEST_F(Exchange, ALateHeaderStillCounts) {
    tcpSensor(",delay=2800,fault-on=data");
    double start = Timer();
    EXPECT_EQ(getData(), 1);
    EXPECT_GT(Timer() - start, 2.5);
}

TEST_F(Exchange, MissingDataByteFailsAfterTheTimeOutOnTcpAndSerial) {
    // Identification "ABC" without its zero: 3 data bytes, but the header announces 4.
    tcpSensor(",id=ABC,id-zero=no,announce=4,fault-on=ident");
    BuildSensorFrame(ORDER_IDENTIFY, 0, 0, 0);
    double start = Timer();
    EXPECT_EQ(ExchangeFrame(8), -1);
    double tcpTime = Timer() - start;
    EXPECT_GT(tcpTime, 2.9);
    EXPECT_LT(tcpTime, 4.5);
    CloseAllLinks(0);

    serialSensor(",id=ABC,id-zero=no,announce=4,fault-on=ident");
    BuildSensorFrame(ORDER_IDENTIFY, 0, 0, 0);
    start = Timer();
    EXPECT_EQ(ExchangeFrame(8), -1);
    // The data wait, then the blocking read of the missing byte up to the port's time-out.
    EXPECT_GT(Timer() - start, 4.8);
}

TEST_F(Exchange, SerialLineGoneFailsTheExchange) {
    PtyPair pty;
    WriteSerialPortTable(dir_.str(), {{6, pty.slavePath()}});
    SetSerialSlot(1, 6);
    CurrentSlot = 1;
    OpenSerialLink();
    ASSERT_GE(LinkResult, 0);
    // A valid answer arrives, then the line goes (a pulled adapter): the port reports an error.
    static PtyPair* line = &pty;
    UiTest_Schedule(
        50,
        [](void*) {
            const std::uint8_t answer[8] = {0x55, 0x08, 0x00, 0x00, 0x00, 0x00, 0xAA, 0x76};
            line->write(answer, 8);
            line->closeMaster();
        },
        nullptr);
    BuildSensorFrame(ORDER_GET_DATA, 0, 0, 0);
    EXPECT_EQ(ExchangeFrame(8), -1);
    EXPECT_GT(linkError, 0);
}

TEST(ExchangeWords, AMeasurementTakesWholeWordsOnlyAndLeavesTheRestZero) {
    SensorSlot s;
    const std::uint8_t data[] = {0x01, 0x02, 0x03, 0x80, 0x05, 0x77, 0x77};
    for (int i = 0; i < 7; ++i)
        s.rxBuffer[8 + i] = data[i];
    s.answerLength = 5;
    const Measurement m = MeasurementOfFrame(s, 2, 12.5);
    EXPECT_EQ(m.sensor, 2);
    EXPECT_EQ(m.arrival, 12.5);
    EXPECT_EQ(m.DATA(1), 0x0201);
    EXPECT_EQ(m.DATA(2), static_cast<std::int16_t>(0x8003)) << "a word is read as signed";
    for (int k = 3; k <= 16; ++k)
        EXPECT_EQ(m.DATA(k), 0) << k;
}
