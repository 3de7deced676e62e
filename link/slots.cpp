/*
 * Opens, watches and closes the links of the slots, serial or TCP according to the slot's
 * protocol, and reports an opening as a code with a text. A TCP link can be opened in one waiting
 * call, or started with BeginOpenSlotLink and then polled with SlotLinkOpenState until that no
 * longer returns 0. The flags tcpConnected and tcpConnecting tell whether tcpHandle stands for a
 * conversation to be ended. Slot 0 serves the connection test, whose serial ports are remembered
 * separately so that CloseAllLinks can close them too.
 */
#include "link/slots.h"

#include "link/frame_reader.h"
#include "link/receive.h"
#include "runtime/serial/rs232.h"
#include "runtime/tcp/tcpsupp.h"

#include <bitset>
#include <cstdio>
#include <cstring>

std::array<SensorSlot, SLOT_COUNT> Slots;

namespace {
constexpr double SERIAL_TIMEOUT_SECONDS = 2.0;
EndOfRunBroadcast g_endOfRunBroadcast = nullptr;
// Every serial port the connection test opened and left open: slot 0 names only the last one, and
// a port left open would be held (on Windows locked against other programs) until the station ends.
std::bitset<65536> g_testPortsOpen;

LinkOutcome outcomeOf(int code, const char* failureText) {
    LinkOutcome o;
    o.code = code;
    // The text is filled in for failures only, so callers may pass one whatever the code.
    if (code < 0)
        std::snprintf(o.text, sizeof o.text, "%s", failureText);
    return o;
}

void disconnectSlot(SensorSlot& slot) {
    // The handle stands for a conversation only while one of the flags is set.
    if (!slot.tcpConnected && !slot.tcpConnecting)
        return;
    DisconnectFromTCPServer(slot.tcpHandle);
    slot.tcpConnected = 0;
    slot.tcpConnecting = 0;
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
    // Code -1 picks the first text and -20 the last, texts[19].
    if (code <= -1 && code >= -20)
        return texts[-code - 1];
    return "Connection to server failed";
}

// Returns -1 for a slot outside Slots; SlotReceiveCallbackFor then gives no callback.
int SlotNumberOf(const SensorSlot& slot) {
    const SensorSlot* first = Slots.data();
    return &slot >= first && &slot < first + SLOT_COUNT ? static_cast<int>(&slot - first) : -1;
}

LinkOutcome OpenSerialLink(SensorSlot& slot) {
    CloseCom(slot.comPort);
    long baud = BaudRateForIndex(slot.baudIndex);
    // 8 data bits, no parity and 1 stop bit make, with the start bit, the ten bits per byte that
    // FrameGapLimit counts.
    const int code = OpenComConfig(slot.comPort, "", baud, NO_PARITY, 8, 1, 1024, 1024);
    if (code < 0)
        return outcomeOf(code, SerialErrorText(code));
    if (SlotNumberOf(slot) == 0)
        g_testPortsOpen.set(slot.comPort);
    SetComTime(slot.comPort, SERIAL_TIMEOUT_SECONDS);
    FlushInQ(slot.comPort);
    FlushOutQ(slot.comPort);
    SetCTSMode(slot.comPort, 0);
    return outcomeOf(code, "");
}

LinkOutcome OpenTcpLink(SensorSlot& slot) {
    const int number = SlotNumberOf(slot);
    if (number == 0) {
        // The connection test owns the link for its duration: every open conversation ends first.
        for (auto& each : Slots)
            disconnectSlot(each);
    } else {
        disconnectSlot(slot);
    }
    unsigned handle = 0;
    const int code = ConnectToTCPServer(&handle, slot.tcpPort, slot.hostName, SlotReceiveCallbackFor(number),
                                        nullptr, static_cast<int>(TCP_TIMEOUT_MS));
    if (code == 0) {
        slot.tcpHandle = handle;
        SetTCPDisconnectMode(handle, TCP_DISCONNECT_AUTO);
    }
    if (code < 0) {
        slot.tcpConnected = 0;
        slot.enabled = 0;
    } else {
        slot.tcpConnected = 1;
        // A close noted for the previous conversation must not be applied to the new one.
        slot.peerClosed = 0;
    }
    return outcomeOf(code, TcpErrorText(code));
}

LinkOutcome OpenSlotLink(SensorSlot& slot) {
    return slot.protocol == PROTOCOL_RS232 ? OpenSerialLink(slot) : OpenTcpLink(slot);
}

// A serial port is opened completely here; for TCP a code of 0 only means that connecting has
// begun. Unlike OpenTcpLink, this ends no conversation but the slot's own, even for slot 0.
LinkOutcome BeginOpenSlotLink(SensorSlot& slot) {
    if (slot.protocol == PROTOCOL_RS232)
        return OpenSerialLink(slot);
    disconnectSlot(slot);
    unsigned handle = 0;
    const int code = BeginConnectToTCPServer(&handle, slot.tcpPort, slot.hostName,
                                             SlotReceiveCallbackFor(SlotNumberOf(slot)), nullptr);
    if (code == 0) {
        slot.tcpHandle = handle;
        slot.tcpConnecting = 1;
    }
    return outcomeOf(code, TcpErrorText(code));
}

// Positive means open, 0 still connecting, negative failed. A serial slot gives 1 without a look
// at the port, since BeginOpenSlotLink has already returned its outcome. The code of a failed
// connect is returned once: tcpConnecting is then cleared, so the next call gives -12,
// "NoConnectionEstablished " in TcpErrorText.
int SlotLinkOpenState(SensorSlot& slot) {
    if (slot.protocol == PROTOCOL_RS232 || slot.tcpConnected)
        return 1;
    if (!slot.tcpConnecting)
        return -12;
    const int state = TCPConnectState(slot.tcpHandle);
    if (state == 0)
        return 0;
    slot.tcpConnecting = 0;
    if (state > 0) {
        SetTCPDisconnectMode(slot.tcpHandle, TCP_DISCONNECT_AUTO);
        slot.tcpConnected = 1;
        slot.peerClosed = 0;
    }
    return state;
}

void CloseSlotLink(SensorSlot& slot) {
    if (slot.protocol == PROTOCOL_RS232)
        CloseCom(slot.comPort);
    else
        disconnectSlot(slot);
    ClearReceived(slot);
    // A status held back for the old link must not spoil the first bytes of the next one.
    slot.portStatusHeld = 0;
}

bool SerialLinkGone(SensorSlot& slot) {
    if (slot.protocol != PROTOCOL_RS232)
        return false;
    const int status = GetComStat(slot.comPort);
    if (status < 0 || (status & RS232_STATUS_DEVICE_ERROR) != 0)
        return true;
    // Asking for the port status uses it up, so it is kept for PullReceivedBytes, which charges it
    // to the bytes of its next read.
    slot.portStatusHeld |= status;
    return false;
}

void SetEndOfRunBroadcast(EndOfRunBroadcast broadcast) {
    g_endOfRunBroadcast = broadcast;
}

void CloseAllLinks(int endOfRun) {
    // The broadcast runs while the links are still open.
    if (endOfRun == 1 && g_endOfRunBroadcast)
        g_endOfRunBroadcast();
    for (auto& slot : Slots) {
        disconnectSlot(slot);
        CloseCom(slot.comPort);
    }
    if (g_testPortsOpen.any()) {
        for (std::size_t port = 0; port < g_testPortsOpen.size(); ++port)
            if (g_testPortsOpen.test(port))
                CloseCom(static_cast<int>(port));
        g_testPortsOpen.reset();
    }
}

// Forgets the state without closing anything: the handles and the record of test ports are lost,
// so open links have to be closed with CloseAllLinks first. The broadcast stays registered.
void ResetLinkState() {
    for (auto& slot : Slots)
        slot = SensorSlot{};
    Slots[0].comPort = 1;
    Slots[0].baudIndex = 4;
    g_testPortsOpen.reset();
}
