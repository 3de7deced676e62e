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
        const LinkOutcome opened = OpenTcpLink(Slots[1]);
        ASSERT_EQ(opened.code, 0) << opened.text;
    }
    // Starts the simulator with one sensor on a pseudo-terminal and opens slot 1 on it as COM4.
    void serialSensor(const std::string& keys) {
        sim_ = std::make_unique<SimProcess>(std::vector<std::string>{"--sensor", "1:pty" + keys});
        ASSERT_TRUE(sim_->waitReady());
        WriteSerialPortTable(dir_.str(), {{4, sim_->ptyPaths[1]}});
        SetSerialSlot(1, 4);
        const LinkOutcome opened = OpenSerialLink(Slots[1]);
        ASSERT_GE(opened.code, 0) << opened.text;
    }
    bool getData() { return ExchangeFrame(Slots[1], BuildSensorFrame(ORDER_GET_DATA, 0, 0, 0)).ok; }
    ExchangeResult identify() { return ExchangeFrame(Slots[1], BuildSensorFrame(ORDER_IDENTIFY, 0, 0, 0)); }
    std::unique_ptr<SimProcess> sim_;
};
} // namespace

TEST_F(Exchange, IdentifiesOverTcpWithAndWithoutTerminatingZero) {
    for (const char* zero : {"yes", "no"}) {
        SCOPED_TRACE(zero);
        tcpSensor(std::string(",id=ABC,id-zero=") + zero);
        const Identification id = IdentifySensor(Slots[1]);
        EXPECT_TRUE(id.ok);
        EXPECT_STREQ(id.text, "ABC");
        EXPECT_STREQ(IdentificationText(id), "ABC");
        CloseAllLinks(0);
    }
}

TEST_F(Exchange, IdentifiesOverAPseudoTerminalAndReadsMeasurements) {
    serialSensor(",id=VX serial");
    const Identification id = IdentifySensor(Slots[1]);
    EXPECT_TRUE(id.ok);
    EXPECT_STREQ(IdentificationText(id), "VX serial");
    ASSERT_TRUE(getData());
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
    const LinkOutcome opened = OpenSerialLink(Slots[1]);
    ASSERT_GE(opened.code, 0) << opened.text;
    const Identification id = IdentifySensor(Slots[1]);
    EXPECT_TRUE(id.ok);
    EXPECT_STREQ(IdentificationText(id), "VX-WINE-COM");
    int last = -1;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(getData()) << "measurement " << i << ", " << GetInQLen(std::atoi(port))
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
    ASSERT_TRUE(getData());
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
    EXPECT_FALSE(getData());
    EXPECT_LT(Timer() - start, 2.5) << "refused at the header, without a data wait";
    EXPECT_LE(Slots[1].rxCount, 1024);
}

TEST_F(Exchange, EveryIdentificationFailureShowsTimeout) {
    for (const char* keys :
         {",silent,fault-on=ident", ",bad-header-crc,fault-on=ident", ",bad-data-crc,fault-on=ident"}) {
        SCOPED_TRACE(keys);
        tcpSensor(keys);
        const Identification id = IdentifySensor(Slots[1]);
        EXPECT_FALSE(id.ok);
        EXPECT_STREQ(IdentificationText(id), "TIMEOUT");
        CloseAllLinks(0);
    }
}

TEST_F(Exchange, ALateHeaderStillCounts) {
    tcpSensor(",delay=2800,fault-on=data");
    double start = Timer();
    EXPECT_TRUE(getData());
    EXPECT_GT(Timer() - start, 2.5);
}

TEST_F(Exchange, MissingDataByteFailsAfterTheTimeOutOnTcpAndSerial) {
    // Identification "ABC" without its zero: 3 data bytes, but the header announces 4.
    tcpSensor(",id=ABC,id-zero=no,announce=4,fault-on=ident");
    double start = Timer();
    EXPECT_FALSE(identify().ok);
    double tcpTime = Timer() - start;
    EXPECT_GT(tcpTime, 2.9);
    EXPECT_LT(tcpTime, 4.5);
    CloseAllLinks(0);

    serialSensor(",id=ABC,id-zero=no,announce=4,fault-on=ident");
    start = Timer();
    EXPECT_FALSE(identify().ok);
    // The data wait, then the blocking read of the missing byte up to the port's time-out.
    EXPECT_GT(Timer() - start, 4.8);
}

// The slow cases of the answer's two waits, on both link kinds: an 8-character identification
// without its zero is 8 header and 8 data bytes, sent in two pieces, the header 2.9 s after the
// request and the data a gap later. The header's wait ends with the header; the data get a wait of
// their own.
TEST_F(Exchange, AnswerDataGetAWaitOfTheirOwnOnTcpAndSerial) {
    struct Case {
        bool serial;
        int gapMs;
        bool identified;
    };
    for (const Case c : {Case{false, 2900, true}, Case{false, 3100, false}, Case{true, 2900, true},
                         Case{true, 3100, false}}) {
        SCOPED_TRACE(std::string(c.serial ? "serial" : "tcp") + ", data " + std::to_string(c.gapMs) +
                     " ms later");
        const std::string keys =
            ",id=ABCDEFGH,id-zero=no,fault-on=ident,delay=2900,split=2,gap=" + std::to_string(c.gapMs);
        if (c.serial)
            serialSensor(keys);
        else
            tcpSensor(keys);
        const double start = Timer();
        EXPECT_EQ(identify().ok, c.identified);
        const double took = Timer() - start;
        if (c.identified) {
            EXPECT_EQ(Slots[1].answerLength, 8);
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(Slots[1].rxBuffer + 8), 8), "ABCDEFGH");
            EXPECT_GT(took, 5.6);
        } else {
            // The header at 2.9 s, its data's wait of 3 s.
            EXPECT_GT(took, 5.8);
            EXPECT_LT(took, c.serial ? 9.5 : 7.5);
        }
        CloseAllLinks(0);
        sim_.reset();
    }
}

// An exchange waits in event processing, where any callback may run: one that identifies another
// sensor meanwhile works on its own slot and gets its own outcome, and the waiting exchange still
// gets its sensor's answer.
TEST_F(Exchange, AnIdentificationDuringAnotherOnesWaitKeepsToItsOwnSlot) {
    sim_ = std::make_unique<SimProcess>(std::vector<std::string>{
        "--sensor", "1:tcp=0,id=FIRST,delay=600,fault-on=ident", "--sensor", "2:tcp=0,id=SECOND"});
    ASSERT_TRUE(sim_->waitReady());
    for (int k : {1, 2}) {
        SetTcpSlot(k, sim_->tcpPorts[k]);
        ASSERT_EQ(OpenTcpLink(Slots[static_cast<std::size_t>(k)]).code, 0);
    }
    static Identification inner;
    inner = Identification{};
    UiTest_Schedule(
        100, [](void*) { inner = IdentifySensor(Slots[2]); }, nullptr);
    const Identification outer = IdentifySensor(Slots[1]);
    EXPECT_TRUE(inner.ok);
    EXPECT_STREQ(inner.text, "SECOND");
    EXPECT_TRUE(outer.ok);
    EXPECT_STREQ(outer.text, "FIRST");
}

TEST_F(Exchange, SerialLineGoneFailsTheExchange) {
    PtyPair pty;
    WriteSerialPortTable(dir_.str(), {{6, pty.slavePath()}});
    SetSerialSlot(1, 6);
    const LinkOutcome opened = OpenSerialLink(Slots[1]);
    ASSERT_GE(opened.code, 0);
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
    const ExchangeResult r = ExchangeFrame(Slots[1], BuildSensorFrame(ORDER_GET_DATA, 0, 0, 0));
    EXPECT_FALSE(r.ok);
    EXPECT_GT(r.portError, 0);
}

// Frames that came in intact before the port reported an error are measurements all the same:
// the error belongs to the reads after it, not to the bytes held already.
TEST_F(Exchange, AnErrorAfterFramesCameInSpoilsNoneOfThem) {
    PtyPair pty;
    WriteSerialPortTable(dir_.str(), {{6, pty.slavePath()}});
    SetSerialSlot(1, 6);
    ASSERT_GE(OpenSerialLink(Slots[1]).code, 0);
    SensorSlot& slot = Slots[1];
    // Three measurement frames of four data bytes in one write.
    std::vector<std::uint8_t> bytes;
    for (std::uint8_t n = 1; n <= 3; ++n) {
        const std::uint8_t data[4] = {n, 0, 0, 0};
        std::uint8_t header[8] = {FRAME_START, ORDER_GET_DATA, 0, 0, 4, 0, ComputeCrc8(data, 0, 4), 0};
        header[7] = ComputeCrc8(header, 0, 7);
        bytes.insert(bytes.end(), header, header + 8);
        bytes.insert(bytes.end(), data, data + 4);
    }
    pty.write(bytes.data(), bytes.size());
    const double start = Timer();
    while (BytesWaitingOnLink(slot) < 36 && Timer() - start < 2.0)
        ProcessSystemEvents();
    FrameRead first = ReadFrame(slot);
    ASSERT_EQ(first.look, FRAME_TAKEN);
    EXPECT_EQ(first.portError, 0);
    ASSERT_EQ(slot.rxCount, 36) << "all three frames came in with one read";

    // The line goes: the port reports the error at its next look at the device.
    pty.closeMaster();
    const double closed = Timer();
    while (Timer() - closed < 0.2)
        ProcessSystemEvents();
    for (int n = 2; n <= 3; ++n) {
        SCOPED_TRACE(n);
        const FrameRead r = ReadFrame(slot);
        ASSERT_EQ(r.look, FRAME_TAKEN);
        EXPECT_EQ(r.portError, 0);
        EXPECT_EQ(MeasurementOfFrame(slot, 1, Timer()).DATA(1), n);
    }
    EXPECT_GT(LinkPortStatus(slot), 0) << "the error itself is still reported";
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
