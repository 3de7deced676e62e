// Link slots over real pseudo-terminals and real TCP conversations on 127.0.0.1.
#include "link/receive.h"
#include "link/slots.h"
#include "runtime/core/eventloop.h"
#include "runtime/serial/rs232.h"
#include "runtime/tcp/tcpsupp.h"
#include "tests/link/link_fixture.h"
#include "tests/support/link_helpers.h"
#include "tests/support/pty_pair.h"
#include "tests/support/sim_process.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace testsupport;

namespace {
// Runs the event loop for the given time, so that a late disconnect event can reach its callback
// before a test checks that none came.
void pump(double seconds) {
    double start = Timer();
    while (Timer() - start < seconds)
        ProcessSystemEvents();
}

class LinkSlots : public LinkTest {};
} // namespace

TEST_F(LinkSlots, SerialOpenUsesThePortTableAndTheBaudRateTable) {
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    // The table goes into the directory the fixture set as the project directory and must exist
    // before the open: it leads from port number 3 to the pseudo-terminal's path.
    WriteSerialPortTable(dir_.str(), {{3, pty.slavePath()}});
    SetSerialSlot(1, 3, 7); // index 7 means 115200 too
    const LinkOutcome opened = OpenSerialLink(Slots[1]);
    ASSERT_GE(opened.code, 0) << opened.text;
    const proc::LineSettings t = pty.deviceSettings();
    ASSERT_TRUE(t.read);
    EXPECT_EQ(t.outputBaud, 115200);
    // ComWrt takes the port number from the table, not the slot number. That the bytes come out at
    // the other end shows that port 3 really leads to this pseudo-terminal.
    EXPECT_EQ(ComWrt(3, "hi", 2), 2);
    EXPECT_EQ(pty.read(1000), "hi");
    // Opening twice is harmless: the port is closed first.
    const LinkOutcome reopened = OpenSerialLink(Slots[1]);
    EXPECT_GE(reopened.code, 0);
    CloseAllLinks(0);
    EXPECT_EQ(ComWrt(3, "x", 1), -3) << "closed by CloseAllLinks";
}

TEST_F(LinkSlots, SerialOpenFailuresLeaveTheirTextAndNoFlag) {
    // Port 5 leads to a path that does not exist, port 6 to a directory, which exists but cannot
    // be opened as a port. The two must give different codes, -6 and -7.
    WriteSerialPortTable(dir_.str(), {{5, dir_.file("no-such-device")}, {6, dir_.str()}});
    struct Case {
        int port;
        int code;
        const char* text;
    };
    const Case cases[] = {{0, -2, "Invalid port number"},
                          {256, -2, "Invalid port number"},
                          {5, -6, "No serial port found"},
                          {6, -7, "Cannot open port"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.port);
        SetSerialSlot(2, c.port);
        // Set before the open, so that the check below would see a failure clear it. A failed TCP
        // connect does clear it.
        Slots[2].enabled = 1;
        const LinkOutcome opened = OpenSerialLink(Slots[2]);
        EXPECT_EQ(opened.code, c.code);
        EXPECT_STREQ(opened.text, c.text);
        EXPECT_EQ(Slots[2].enabled, 1);
    }
}

TEST_F(LinkSlots, TcpConnectRefusedAndConnectionTestClosingEverything) {
    SimProcess sim({"--sensor", "1:tcp=0", "--sensor", "2:tcp=0"});
    ASSERT_TRUE(sim.waitReady());
    // The port numbers are looked up by sensor number, and only after waitReady has succeeded.
    SetTcpSlot(1, sim.tcpPorts[1]);
    SetTcpSlot(2, sim.tcpPorts[2]);
    for (int k : {1, 2}) {
        const LinkOutcome opened = OpenTcpLink(Slots[k]);
        ASSERT_EQ(opened.code, 0) << opened.text;
        EXPECT_EQ(Slots[k].tcpConnected, 1);
    }
    EXPECT_EQ(OpenTCPConversationCount(), 2);

    // A port nobody listens on: refused.
    SetTcpSlot(4, 1);
    const LinkOutcome refused = OpenTcpLink(Slots[4]);
    EXPECT_EQ(refused.code, -2);
    EXPECT_STREQ(refused.text, "UnableToEstablishConnection");
    EXPECT_EQ(Slots[4].tcpConnected, 0);
    EXPECT_EQ(Slots[4].enabled, 0) << "a failed connect drops the sensor";
    // 70000 lies above 65535, the largest TCP port, so the answer is the parameter error -9 and
    // not the -2 of a refused connection.
    SetTcpSlot(5, 70000);
    const LinkOutcome invalid = OpenTcpLink(Slots[5]);
    EXPECT_EQ(invalid.code, -9);
    EXPECT_STREQ(invalid.text, "InvalidParameter");

    // The connection test's slot 0 first ends every open conversation.
    SetTcpSlot(0, sim.tcpPorts[1]);
    // Opening slot 0 ends the conversations of slots 1 and 2, so the count goes from 2 to 1, and
    // the one left is slot 0's own.
    const LinkOutcome test = OpenTcpLink(Slots[0]);
    ASSERT_EQ(test.code, 0);
    EXPECT_EQ(Slots[1].tcpConnected, 0);
    EXPECT_EQ(Slots[2].tcpConnected, 0);
    EXPECT_EQ(OpenTCPConversationCount(), 1);
    // Without this wait the list could be empty just because an event had not been handled yet.
    pump(0.1);
    EXPECT_TRUE(disconnected_.empty()) << "a local close raises no disconnect event";
}

TEST_F(LinkSlots, CloseAllLinksClosesEverythingAlsoPortsNeverOpened) {
    SimProcess sim({"--sensor", "3:tcp=0"});
    ASSERT_TRUE(sim.waitReady());
    PtyPair pty;
    WriteSerialPortTable(dir_.str(), {{2, pty.slavePath()}});
    SetSerialSlot(1, 2);
    const LinkOutcome serial = OpenSerialLink(Slots[1]);
    ASSERT_GE(serial.code, 0);
    SetTcpSlot(3, sim.tcpPorts[3]);
    const LinkOutcome tcp = OpenTcpLink(Slots[3]);
    ASSERT_EQ(tcp.code, 0);
    Slots[5].comPort = 9; // never opened: closing it is legitimate
    CloseAllLinks(0);
    // Goes over all slots, also those this test never touched.
    for (const auto& s : Slots)
        EXPECT_EQ(s.tcpConnected, 0);
    EXPECT_EQ(OpenTCPConversationCount(), 0);
    // A closed port answers with -3 instead of a queue length, the same code ComWrt gives.
    EXPECT_EQ(GetInQLen(2), -3);
    pump(0.1);
    EXPECT_TRUE(disconnected_.empty());
}

TEST_F(LinkSlots, SensorClosingItsConversationIsMarkedDisconnected) {
    // The simulator closes each connection after its first frame.
    SimProcess sim({"--sensor", "3:tcp=0,close-after=1", "--sensor", "1:tcp=0"});
    ASSERT_TRUE(sim.waitReady());
    SetTcpSlot(3, sim.tcpPorts[3]);
    const LinkOutcome sensor3 = OpenTcpLink(Slots[3]);
    ASSERT_EQ(sensor3.code, 0);
    SetTcpSlot(0, sim.tcpPorts[1]);
    Slots[0].tcpConnected = 0;
    unsigned slot0Handle = 0;
    {
        // Slot 0 holds a live conversation; a disconnect event of another handle changes nothing.
        const LinkOutcome test = OpenTcpLink(Slots[0]);
        ASSERT_EQ(test.code, 0);
        slot0Handle = Slots[0].tcpHandle;
        // Opening slot 0 has just ended sensor 3's conversation, so it is opened again. The other
        // order would leave sensor 3 closed before the simulator could close it.
        const LinkOutcome sensor3again = OpenTcpLink(Slots[3]);
        ASSERT_EQ(sensor3again.code, 0);
    }
    // Start byte 0x55, order 0x07, argument and length zero, 0xAA as the CRC of no data, and 0x52
    // as the CRC of the seven bytes before it.
    const std::uint8_t identify[8] = {0x55, 0x07, 0x00, 0x00, 0x00, 0x00, 0xAA, 0x52};
    ClientTCPWrite(Slots[3].tcpHandle, identify, 8, 1000);
    double start = Timer();
    // The disconnect callback clears the flag and ends the loop. The five seconds make a missing
    // event a failed check instead of a hang.
    while (Slots[3].tcpConnected && Timer() - start < 5)
        ProcessSystemEvents();
    EXPECT_EQ(Slots[3].tcpConnected, 0);
    EXPECT_EQ(Slots[3].enabled, 0);
    EXPECT_EQ(disconnected_, std::vector<int>{3}) << "the hook shows the sensor once";
    EXPECT_GT(Slots[3].rxCount, 0) << "the answer arrived before the close";

    // The flag is set by hand so that both calls below start from a connected slot. An event with
    // a foreign handle must leave it at 1, and only the slot's own handle clears it.
    Slots[0].tcpConnected = 1;
    SlotReceiveCallback(0, slot0Handle + 1000, TCP_DISCONNECT, 0);
    EXPECT_EQ(Slots[0].tcpConnected, 1);
    SlotReceiveCallback(0, slot0Handle, TCP_DISCONNECT, 0);
    EXPECT_EQ(Slots[0].tcpConnected, 0);
}
