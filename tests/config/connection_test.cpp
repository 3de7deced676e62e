// The connection test of the connection panel against the sensor simulator, over a real TCP
// conversation on 127.0.0.1 and over a real pseudo-terminal.
#include "tests/config/config_fixture.h"

#include "link/slots.h"
#include "runtime/process/loopback.h"
#include "runtime/serial/rs232.h"
#include "runtime/tcp/tcpsupp.h"
#include "runtime/ui/uitest.h"
#include "tests/support/link_helpers.h"
#include "tests/support/pty_pair.h"
#include "tests/support/sim_process.h"

#include <memory>
#include <string>
#include <vector>

using namespace configtest;
using testsupport::SimProcess;

namespace {
// What the test button and the status field showed while the test waited for the sensor.
struct Probe {
    // Neither 0 nor 1, so the check for 1 fails if the probe never ran.
    int dimmed = -1;
    std::string status;
};
// Handed to UiTest_Schedule, it runs while the pressed button still waits for the sensor and so
// sees the state between press and outcome. The Probe behind data belongs to the test and has to
// live until the press returns.
void ProbePanel(void* data) {
    auto* probe = static_cast<Probe*>(data);
    GetCtrlAttribute(Panels.connectionPanel, COMCONFP_TEST, ATTR_DIMMED, &probe->dimmed);
    char text[300] = {};
    GetCtrlVal(Panels.connectionPanel, COMCONFP_STATUS, text);
    probe->status = text;
}

// A port on 127.0.0.1 that nothing listens on.
int ClosedPort() {
    return proc::FreeLoopbackPort();
}

class ConnectionTest : public ConfigTest {
  protected:
    // The links are closed while the simulator still runs, then the simulator goes, and the base
    // fixture clears up last. Resetting an empty sim_ does nothing, so tests without a simulator
    // need no case of their own.
    void TearDown() override {
        CloseAllLinks(0);
        sim_.reset();
        ConfigTest::TearDown();
    }
    void startSim(const std::string& option) {
        sim_ = std::make_unique<SimProcess>(std::vector<std::string>{"--sensor", option});
        ASSERT_TRUE(sim_->waitReady());
    }
    // Enters the settings through the controls as a user would, so the panel's own handlers take
    // them over. Protocol 1 is TCP; the serial tests below enter 0.
    void tcpSettings(int port) {
        const int com = Panels.connectionPanel;
        ASSERT_EQ(UiTest_EnterValue(com, COMCONFP_PROTOCOL, 1), 0);
        ASSERT_EQ(UiTest_EnterText(com, COMCONFP_HOST, "127.0.0.1"), 0);
        // Decimal conversion takes the leading digits.
        ASSERT_EQ(UiTest_EnterText(com, COMCONFP_PORTNUM, (std::to_string(port) + " sim").c_str()), 0);
    }
    std::string status() { return TextOf(Panels.connectionPanel, COMCONFP_STATUS); }
    std::unique_ptr<SimProcess> sim_;
};
} // namespace

TEST_F(ConnectionTest, OverTcpShowsTheIdentificationAndLeavesNoConnectionOpen) {
    startSim("1:tcp=0,id=VX-TCP 42");
    // The option asks for port 0, so the number to connect to is read back from the started
    // simulator, under sensor number 1.
    const int port = sim_->tcpPorts[1];
    // Sensor 2 holds a conversation: the test's connect ends it first.
    testsupport::SetTcpSlot(2, port);
    // Without a conversation really open here, the later check that slot 2 is disconnected would
    // prove nothing.
    const LinkOutcome opened = OpenTcpLink(Slots[2]);
    ASSERT_EQ(opened.code, 0);

    tcpSettings(port);
    Probe probe;
    // Has to be scheduled before the press: UiTest_PressButton returns only when the connection
    // test is over, and by then "TRY" has given way to the result.
    UiTest_Schedule(0, ProbePanel, &probe);
    ASSERT_EQ(UiTest_PressButton(Panels.connectionPanel, COMCONFP_TEST), 0);

    EXPECT_EQ(status(), "VX-TCP 42");
    EXPECT_EQ(probe.dimmed, 1) << "dimmed while the test waits";
    EXPECT_EQ(probe.status, "TRY");
    EXPECT_FALSE(Dimmed(Panels.connectionPanel, COMCONFP_TEST));
    EXPECT_EQ(Slots[0].tcpPort, port);
    EXPECT_EQ(Slots[0].protocol, PROTOCOL_TCP);
    EXPECT_STREQ(Slots[0].hostName, "127.0.0.1");
    // The flags of both slots and the TCP library's own count are checked together, so a
    // conversation left open without a slot that knows of it would show as well.
    EXPECT_EQ(Slots[0].tcpConnected, 0);
    EXPECT_EQ(Slots[2].tcpConnected, 0);
    EXPECT_EQ(OpenTCPConversationCount(), 0);
    EXPECT_TRUE(popups_.messages().empty()) << "the status field alone tells the outcome";
}

// The status field says in words what happened and where, not the TCP library's error name.
TEST_F(ConnectionTest, OverTcpToAClosedPortSaysThatNothingAnswersThere) {
    const int port = ClosedPort();
    tcpSettings(port);
    ASSERT_EQ(UiTest_PressButton(Panels.connectionPanel, COMCONFP_TEST), 0);
    EXPECT_EQ(status(), "Connection refused: nothing answers at 127.0.0.1, port " + std::to_string(port));
    EXPECT_EQ(OpenTCPConversationCount(), 0);
    EXPECT_FALSE(Dimmed(Panels.connectionPanel, COMCONFP_TEST));
    EXPECT_TRUE(popups_.messages().empty());
}

TEST_F(ConnectionTest, ASerialPortThatCannotBeOpenedShowsTheSerialErrorText) {
    // Port 6 is mapped to a directory, which exists but cannot be opened as a serial line, so the
    // failure comes from the opening and not from a missing table entry.
    testsupport::WriteSerialPortTable(dir_.str(), {{6, dir_.str()}});
    const int com = Panels.connectionPanel;
    ASSERT_EQ(UiTest_EnterValue(com, COMCONFP_PROTOCOL, 0), 0);
    ASSERT_EQ(UiTest_EnterValue(com, COMCONFP_COMPORT, 6), 0);
    ASSERT_EQ(UiTest_PressButton(com, COMCONFP_TEST), 0);
    EXPECT_EQ(status(), "Cannot open port");
    EXPECT_TRUE(popups_.messages().empty());
}

TEST_F(ConnectionTest, OverAPseudoTerminalThePortStaysOpenUntilTheProductParameterPanelCloses) {
    startSim("1:pty,id=VX-SERIAL");
    // The path of the pseudo-terminal is known only once the simulator runs, so the table is
    // written after startSim.
    testsupport::WriteSerialPortTable(dir_.str(), {{5, sim_->ptyPaths[1]}});
    const int com = Panels.connectionPanel;
    ASSERT_EQ(UiTest_EnterValue(com, COMCONFP_PROTOCOL, 0), 0);
    ASSERT_EQ(UiTest_EnterValue(com, COMCONFP_COMPORT, 5), 0);
    ASSERT_EQ(UiTest_EnterValue(com, COMCONFP_BAUD, 2), 0);
    ASSERT_EQ(UiTest_PressButton(com, COMCONFP_TEST), 0);
    EXPECT_EQ(status(), "VX-SERIAL");
    EXPECT_EQ(Slots[0].comPort, 5);
    EXPECT_EQ(Slots[0].baudIndex, 2);
    // A negative GetComStat stands for a port that is not open, so the sign alone tells open from
    // closed here and below.
    EXPECT_GE(GetComStat(5), 0) << "the port stays open after the test";

    // Closing other pop-ups does not release it; closing the product parameter panel does.
    ASSERT_EQ(UiTest_ChooseMenuItem(Panels.menuBar, MENUBAR_CONFIGURE_OUTPUT), 0);
    ASSERT_EQ(UiTest_ClosePanel(Panels.outputPanel), 0);
    EXPECT_GE(GetComStat(5), 0);
    ASSERT_EQ(UiTest_ChooseMenuItem(Panels.menuBar, MENUBAR_CONFIGURE_PRODPARAM), 0);
    ASSERT_EQ(UiTest_ClosePanel(Panels.productParameterPanel), 0);
    EXPECT_LT(GetComStat(5), 0);
}

TEST_F(ConnectionTest, EveryPortTheTestOpenedIsClosedWithTheProductParameterPanel) {
    sim_ = std::make_unique<SimProcess>(
        std::vector<std::string>{"--sensor", "1:pty,id=VX-ONE", "--sensor", "2:pty,id=VX-TWO"});
    ASSERT_TRUE(sim_->waitReady());
    testsupport::WriteSerialPortTable(dir_.str(), {{5, sim_->ptyPaths[1]}, {6, sim_->ptyPaths[2]}});
    const int com = Panels.connectionPanel;
    ASSERT_EQ(UiTest_EnterValue(com, COMCONFP_PROTOCOL, 0), 0);
    ASSERT_EQ(UiTest_EnterValue(com, COMCONFP_BAUD, 2), 0);
    const std::pair<int, const char*> tests[] = {{5, "VX-ONE"}, {6, "VX-TWO"}};
    // Port 6 is tested while port 5 is still open. If only the last port were remembered, closing
    // the panel would leave port 5 open, which the checks after the loop would catch.
    for (const auto& [port, id] : tests) {
        ASSERT_EQ(UiTest_EnterValue(com, COMCONFP_COMPORT, port), 0);
        ASSERT_EQ(UiTest_PressButton(com, COMCONFP_TEST), 0);
        EXPECT_EQ(status(), id);
    }
    EXPECT_GE(GetComStat(5), 0) << "testing port 6 leaves port 5 open";
    EXPECT_GE(GetComStat(6), 0);
    ASSERT_EQ(UiTest_ChooseMenuItem(Panels.menuBar, MENUBAR_CONFIGURE_PRODPARAM), 0);
    ASSERT_EQ(UiTest_ClosePanel(Panels.productParameterPanel), 0);
    EXPECT_LT(GetComStat(5), 0) << "a port tested before the last one is closed as well";
    EXPECT_LT(GetComStat(6), 0);

    // The end of a run closes them too.
    ASSERT_EQ(UiTest_PressButton(com, COMCONFP_TEST), 0);
    // The panel still shows port 6 from the loop, so the press above opened port 6 again; port 5
    // now follows, and both are open before the links are closed.
    ASSERT_EQ(UiTest_EnterValue(com, COMCONFP_COMPORT, 5), 0);
    ASSERT_EQ(UiTest_PressButton(com, COMCONFP_TEST), 0);
    EXPECT_GE(GetComStat(6), 0);
    CloseAllLinks(1);
    EXPECT_LT(GetComStat(5), 0);
    EXPECT_LT(GetComStat(6), 0);
}

// Here the connect succeeds and only the answer is missing, so the field shows TIMEOUT and not the
// refusal text of a closed port. The conversation has to be closed on this way out too.
TEST_F(ConnectionTest, SilentSensorGivesTimeout) {
    startSim("1:tcp=0,silent");
    tcpSettings(sim_->tcpPorts[1]);
    ASSERT_EQ(UiTest_PressButton(Panels.connectionPanel, COMCONFP_TEST), 0);
    EXPECT_EQ(status(), "TIMEOUT");
    EXPECT_EQ(OpenTCPConversationCount(), 0);
}
