/*
 * Opens and closes the serial ports and TCP conversations of the station-wide slots. The open
 * functions work on CurrentSlot, first close what that slot held, and leave their outcome in
 * LinkResult, with a text in LinkStatusText on failure. TCP conversations are opened with the
 * slot's receive callback, which then fills the slot's buffer. CloseAllLinks ends both kinds of
 * link, and ResetLinkState only restores the variables.
 */
#include "link/slots.h"

#include "link/receive.h"
#include "runtime/serial/rs232.h"
#include "runtime/tcp/tcpsupp.h"

#include <bitset>
#include <cstdio>
#include <cstring>

std::array<SensorSlot, SLOT_COUNT> Slots;
int CurrentSlot = 0;
int LinkResult = 0;
int linkError = 0;
char LinkStatusText[LINK_STATUS_LEN + 1] = {};

namespace {
constexpr double SERIAL_TIMEOUT_SECONDS = 2.0;
EndOfRunBroadcast g_endOfRunBroadcast = nullptr;
// Every serial port the connection test opened and left open: slot 0 names only the last one, and
// a port left open would be held (on Windows locked against other programs) until the station ends.
std::bitset<65536> g_testPortsOpen;

void setStatusText(const char* text) {
    // Longer texts are cut to LINK_STATUS_LEN characters and stay terminated.
    std::snprintf(LinkStatusText, sizeof LinkStatusText, "%s", text);
}

void disconnectSlot(SensorSlot& slot) {
    // The flag makes repeated calls harmless; tcpHandle keeps its old value, so it means nothing
    // while tcpConnected is 0.
    if (!slot.tcpConnected)
        return;
    DisconnectFromTCPServer(slot.tcpHandle);
    slot.tcpConnected = 0;
}
} // namespace

const char* SerialErrorText(int code) {
    switch (code) {
    case -1:
        return "Unknown system error";
    case -2:
        return "Invalid port number";
    case -3:
        return "Port is not open";
    case -4:
        return "Unknown I/0 error";
    case -6:
        return "No serial port found";
    case -7:
        return "Cannot open port";
    case -14:
        return "Invalid Baudrate";
    case -99:
        return "Timeout";
    default:
        return "RS-232 error!";
    }
}

const char* TcpErrorText(int code) {
    static const char* const texts[] = {"UnableToRegisterService",
                                        "UnableToEstablishConnection",
                                        "ExistingServer",
                                        "FailedToConnect",
                                        "ServerNotRegistered",
                                        "TooManyConversations",
                                        "ReadFailed",
                                        "WriteFailed",
                                        "InvalidParameter",
                                        "OutOfMemory",
                                        "TimeOutError ",
                                        "NoConnectionEstablished ",
                                        "GeneralIOErr",
                                        "ConnectionClosed",
                                        "UnableToLoadWinsockDLL",
                                        "IncorrectWinsockDLLVersion",
                                        "NetworkSubsystemNotReady ",
                                        "ConnectionsStillOpen",
                                        "DisconnectPending",
                                        "InfoNotAvailable"};
    // Code -1 gives texts[0] and -20 gives texts[19]; -11, for example, gives texts[10], the
    // time-out text. The order of the table is therefore fixed by the codes.
    if (code <= -1 && code >= -20)
        return texts[-code - 1];
    return "Connection to server failed";
}

void OpenSerialLink() {
    SensorSlot& slot = CurrentSensorSlot();
    CloseCom(slot.comPort);
    long baud = BaudRateForIndex(slot.baudIndex);
    LinkResult = OpenComConfig(slot.comPort, "", baud, NO_PARITY, 8, 1, 1024, 1024);
    // LinkStatusText is written on failure only and keeps an older text after a success, so
    // LinkResult has to be checked first. Unlike a failed TCP connect, this leaves enabled as it
    // was.
    if (LinkResult < 0) {
        setStatusText(SerialErrorText(LinkResult));
        return;
    }
    if (CurrentSlot == 0)
        g_testPortsOpen.set(slot.comPort);
    // Also bounds how long DrainLateAnswer can wait for missing bytes.
    SetComTime(slot.comPort, SERIAL_TIMEOUT_SECONDS);
    // Bytes already queued would otherwise be taken for the beginning of the first answer.
    FlushInQ(slot.comPort);
    FlushOutQ(slot.comPort);
    SetCTSMode(slot.comPort, 0);
}

void OpenTcpLink() {
    if (CurrentSlot == 0) {
        // The connection test owns the link for its duration: every open conversation ends first.
        for (auto& slot : Slots)
            disconnectSlot(slot);
    } else {
        disconnectSlot(CurrentSensorSlot());
    }
    SensorSlot& slot = CurrentSensorSlot();
    // Connecting into a local variable keeps the slot's handle unchanged when the connect fails.
    unsigned handle = 0;
    LinkResult = ConnectToTCPServer(&handle, slot.tcpPort, slot.hostName, SlotReceiveCallbackFor(CurrentSlot),
                                    nullptr, static_cast<int>(TCP_TIMEOUT_MS));
    if (LinkResult == 0) {
        slot.tcpHandle = handle;
        SetTCPDisconnectMode(handle, TCP_DISCONNECT_AUTO);
    }
    if (LinkResult < 0) {
        setStatusText(TcpErrorText(LinkResult));
        slot.tcpConnected = 0;
        slot.enabled = 0;
    } else {
        // Set last, after the handle is stored, because this flag lets the receive callback and
        // the pull read from the conversation.
        slot.tcpConnected = 1;
        // A close left over from the earlier conversation would otherwise take the newly connected
        // sensor out of the run.
        slot.peerClosed = 0;
    }
}

void OpenSlotLink() {
    if (CurrentSensorSlot().protocol == PROTOCOL_RS232)
        OpenSerialLink();
    else
        OpenTcpLink();
}

void SetEndOfRunBroadcast(EndOfRunBroadcast broadcast) {
    g_endOfRunBroadcast = broadcast;
}

void CloseAllLinks(int endOfRun) {
    // Has to come before the closing below, since the step sends its order over these links.
    if (endOfRun == 1 && g_endOfRunBroadcast)
        g_endOfRunBroadcast();
    // Both kinds are closed whatever the slot's protocol says, so a link opened before the setting
    // changed is not left behind.
    for (auto& slot : Slots) {
        disconnectSlot(slot);
        CloseCom(slot.comPort);
    }
    // After tests of ports 3 and 5, slot 0 names only 5, but both bits are set and both ports are
    // closed here.
    if (g_testPortsOpen.any()) {
        for (std::size_t port = 0; port < g_testPortsOpen.size(); ++port)
            if (g_testPortsOpen.test(port))
                CloseCom(static_cast<int>(port));
        g_testPortsOpen.reset();
    }
}

// Closes nothing: handles and the record of test ports are simply forgotten, so open links have to
// be closed with CloseAllLinks beforehand.
void ResetLinkState() {
    // A fresh slot also empties the receive buffer and puts rxTakeLimit back to -1.
    for (auto& slot : Slots)
        slot = SensorSlot{};
    Slots[0].comPort = 1;
    // Index 4 is 115200 baud in BaudRateForIndex.
    Slots[0].baudIndex = 4;
    CurrentSlot = 0;
    LinkResult = 0;
    linkError = 0;
    LinkStatusText[0] = '\0';
    g_testPortsOpen.reset();
}
