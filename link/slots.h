#pragma once
// The nine link slots: slot 0 serves the connection test of the connection panel, slots 1 to 8
// serve sensors 1 to 8. All station-wide, created at start-up, never allocated during a run.
#include "link/frame.h"

#include <array>
#include <cstdint>

constexpr int SLOT_COUNT = 9;
constexpr int RX_BUFFER_SIZE = MAX_FRAME_SIZE;
constexpr int HOST_NAME_LEN = 255;
constexpr int LINK_STATUS_LEN = 47;
// Time-out of every TCP connect, write and read of the sensor links.
constexpr unsigned TCP_TIMEOUT_MS = 3000;

enum : std::uint16_t { PROTOCOL_RS232 = 0, PROTOCOL_TCP = 1 };

// A link slot in four parts, so that each function can say which part it works on: the settings
// its sensor's configuration gives it, the state of its open link, the bytes received and not yet
// used up, and the header of the frame the reader checked last.
struct SlotSettings {
    std::uint16_t protocol = PROTOCOL_RS232;
    std::uint16_t comPort = 0;
    std::uint16_t baudIndex = 0;
    char hostName[HOST_NAME_LEN + 1] = {};
    std::int32_t tcpPort = 0;
    // The sensor takes part in the run; cleared when it drops out (a failed connect, a closed
    // conversation).
    std::int32_t enabled = 0;
};

struct SlotConnection {
    std::uint32_t tcpHandle = 0;
    std::int16_t tcpConnected = 0;
    // 1 while a connect begun without waiting (BeginOpenSlotLink) goes on, on tcpHandle.
    std::int16_t tcpConnecting = 0;
    // Port errors other than a lost device noticed by SerialLinkGone; the next read of bytes is
    // charged with them, as if it had found them itself.
    std::int32_t portStatusHeld = 0;
    // The sensor closed the conversation while received bytes were still held: those are evaluated
    // first, then the sensor is marked disconnected (MarkSlotDisconnected).
    std::int32_t peerClosed = 0;
};

struct ReceiveBuffer {
    // Received bytes not yet used up, from byte 0: the frame being received (or the frame taken
    // last, see rxFrameLength) first, then whatever followed it. rxCount is always the number of
    // bytes held; bytes behind them are zero. Nothing after a frame is dropped: it is the beginning
    // of the next frame (see link/frame_reader.h).
    std::uint8_t rxBuffer[RX_BUFFER_SIZE] = {};
    std::int32_t rxCount = 0;
    // Length of the frame taken last, still at the front of rxBuffer until the next look; 0 if none.
    std::int32_t rxFrameLength = 0;
    // Timer() when bytes last arrived: a frame that stops arriving half-way is dropped after a gap.
    double rxLastArrival = 0.0;
    // Bytes still to be taken from the link, or -1 for no limit. At the end of a run only what had
    // reached the station by then is taken, however long the sensor goes on sending.
    std::int32_t rxTakeLimit = -1;
    // rxBuffer[rxSpoiledFrom, rxSpoiledTo) came in by reads at which the serial port reported an
    // error (rxSpoiledStatus): a frame among those bytes cannot be trusted. Bytes held before such
    // a read came in intact and stay so.
    std::int32_t rxSpoiledFrom = 0;
    std::int32_t rxSpoiledTo = 0;
    std::int32_t rxSpoiledStatus = 0;
};

// The header fields of the frame at the front of the buffer, once its header passed the check.
struct AnswerHeader {
    std::uint8_t answerOrder = 0;
    std::uint16_t answerArgument = 0;
    std::uint16_t answerLength = 0;
    std::uint16_t answerCrc = 0;
};

struct SensorSlot : SlotSettings, SlotConnection, ReceiveBuffer, AnswerHeader {};

extern std::array<SensorSlot, SLOT_COUNT> Slots;
// The number (0..8) of a slot of Slots, or -1 for a slot that is not one of them.
int SlotNumberOf(const SensorSlot& slot);

// What opening a link found: the serial library's or TCP library's result (>= 0 success, negative
// the library's code) and, after a failure, its text.
struct LinkOutcome {
    int code = 0;
    char text[LINK_STATUS_LEN + 1] = {};
    bool ok() const { return code >= 0; }
};

// Baud rate for a baud-rate index: 0..4 = 9600, 19200, 38400, 57600, 115200; any other = 115200.
inline long BaudRateForIndex(int baudIndex) {
    constexpr long rates[] = {9600, 19200, 38400, 57600, 115200};
    return baudIndex >= 0 && baudIndex < 5 ? rates[baudIndex] : 115200;
}
// Texts of the serial and TCP libraries' error codes.
const char* SerialErrorText(int code);
const char* TcpErrorText(int code);

// Operations on the slot they are given; the outcome is left in the slot and handed back, for the
// caller to show. A TCP connect waits up to TCP_TIMEOUT_MS.
LinkOutcome OpenSerialLink(SensorSlot& slot);
LinkOutcome OpenTcpLink(SensorSlot& slot);
// Opens the link the slot's settings name: its serial port, or else its TCP conversation.
LinkOutcome OpenSlotLink(SensorSlot& slot);
// Opening a link without waiting, for a sensor that comes back during a run: a serial port opens
// at once; a TCP connect is begun, and SlotLinkOpenState tells how it went (1 open, 0 still
// connecting, negative the library's code: the attempt is over).
LinkOutcome BeginOpenSlotLink(SensorSlot& slot);
int SlotLinkOpenState(SensorSlot& slot);
// Closes the slot's link, a connect still going on included.
void CloseSlotLink(SensorSlot& slot);
// A serial link whose port reports that the device went away (a pulled adapter, a closed
// pseudo-terminal); false on a TCP link, whose end raises its own event.
bool SerialLinkGone(SensorSlot& slot);

// Closes every link of slots 0 to 8; with endOfRun 1 the registered end-of-run step runs first.
void CloseAllLinks(int endOfRun);

// In the sensor-triggered record mode the end of a run tells the sensors to stop sending before
// the links close; the acquisition registers that step here (it owns the record mode).
using EndOfRunBroadcast = void (*)();
void SetEndOfRunBroadcast(EndOfRunBroadcast broadcast);

// Puts every slot and the link state back to the start-up values (slot 0: COM1, baud index 4).
void ResetLinkState();
