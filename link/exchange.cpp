#include "link/exchange.h"

#include "link/frame_reader.h"
#include "link/receive.h"
#include "link/slots.h"
#include "runtime/core/eventloop.h"
#include "runtime/serial/rs232.h"
#include "runtime/tcp/tcpsupp.h"

#include <algorithm>
#include <cstring>

char IdentText[IDENT_TEXT_LEN + 1] = {};
std::int16_t IdentOk = 0;
std::array<std::uint16_t, MEASUREMENT_WORD_COUNT> MeasurementWords{};
Measurement CurrentMeasurement;

namespace {
char* rxChars(SensorSlot& slot, int offset) {
    return reinterpret_cast<char*>(slot.rxBuffer) + offset;
}

// Polls until `needed` bytes are held or ANSWER_TIMEOUT has passed; the count is checked once more
// after the loop, so bytes that completed it during the last pass still count. Both link kinds
// move what is waiting into the slot's buffer (RS-232 here, TCP/IP in the receive callback), so
// bytes behind the answer are kept for whoever reads next.
bool waitForBytes(SensorSlot& slot, int needed) {
    bool timedOut = false;
    double start = Timer();
    for (;;) {
        ProcessSystemEvents();
        if (slot.protocol == PROTOCOL_RS232)
            PullReceivedBytes(slot);
        if (Timer() - start > ANSWER_TIMEOUT) {
            timedOut = true;
            break;
        }
        if (slot.rxCount >= needed)
            break;
    }
    if (slot.rxCount >= needed)
        timedOut = false;
    return !timedOut;
}

// After a time-out an RS-232 answer is still read, blocking up to the port's time-out, so that a
// late answer does not meet the next request; what it brings is dropped with the failed result.
void drainLateSerialBytes(SensorSlot& slot, int needed) {
    const int missing = std::min(needed, RX_BUFFER_SIZE) - slot.rxCount;
    if (slot.protocol != PROTOCOL_RS232 || missing <= 0)
        return;
    char scratch[RX_BUFFER_SIZE];
    ComRd(slot.comPort, scratch, missing);
}
} // namespace

int ExchangeFrame(int n) {
    SensorSlot& slot = CurrentSensorSlot();
    // Bytes from before the request are stale: the answer is the first frame after it.
    ClearReceived(slot);
    linkError = 0;
    if (slot.protocol == PROTOCOL_RS232) {
        FlushInQ(slot.comPort);
        FlushOutQ(slot.comPort);
        ComWrt(slot.comPort, reinterpret_cast<const char*>(TxFrame.data()), n);
    } else {
        // Written whether or not the conversation is open: a dead one simply times out below.
        ClientTCPWrite(slot.tcpHandle, TxFrame.data(), static_cast<std::size_t>(n), TCP_TIMEOUT_MS);
    }
    int r = WaitAnswerHeader();
    if (r == 1 && slot.answerLength > 0)
        r = WaitAnswerData();
    // The answer stays at the front of the buffer until the next look; what followed it (a sensor
    // that starts sending right after its answer) is the beginning of the next frame.
    if (r == 1)
        TakeFrame(slot);
    return r;
}

int WaitAnswerHeader() {
    SensorSlot& slot = CurrentSensorSlot();
    bool arrived = waitForBytes(slot, FRAME_HEADER_SIZE);
    if (slot.protocol == PROTOCOL_RS232) {
        linkError = GetComStat(slot.comPort);
        if (!arrived)
            drainLateSerialBytes(slot, FRAME_HEADER_SIZE);
    }
    if (!arrived || linkError > 0)
        return -1;
    return CheckAnswerHeader();
}

int WaitAnswerData() {
    SensorSlot& slot = CurrentSensorSlot();
    int length = slot.answerLength;
    // More than the receive buffer holds behind the header cannot be a valid answer.
    if (length > MAX_ANSWER_DATA)
        return -1;
    bool arrived = waitForBytes(slot, FRAME_HEADER_SIZE + length);
    if (slot.protocol == PROTOCOL_RS232) {
        linkError = GetComStat(slot.comPort);
        if (!arrived)
            drainLateSerialBytes(slot, FRAME_HEADER_SIZE + length);
    }
    if (!arrived || linkError > 0)
        return -1;
    return FrameDataIntact(slot) ? 1 : -1;
}

int StopAutoSend() {
    BuildSensorFrame(ORDER_AUTO_SEND, 0, 0, 0);
    return ExchangeFrame(FRAME_HEADER_SIZE);
}

void IdentifySensor() {
    StopAutoSend();
    BuildSensorFrame(ORDER_IDENTIFY, 0, 0, 0);
    if (ExchangeFrame(FRAME_HEADER_SIZE) == 1) {
        SensorSlot& slot = CurrentSensorSlot();
        // The text ends at its own zero or where the data end, whatever follows in the buffer.
        std::size_t dataBytes = std::min<std::size_t>(slot.answerLength, MAX_ANSWER_DATA);
        std::size_t n = strnlen(rxChars(slot, FRAME_HEADER_SIZE), dataBytes);
        n = std::min<std::size_t>(n, IDENT_TEXT_LEN);
        std::memcpy(IdentText, rxChars(slot, FRAME_HEADER_SIZE), n);
        IdentText[n] = '\0';
        IdentOk = 1;
    } else {
        IdentOk = 0;
    }
}

void CopyDataWords(int k) {
    MeasurementWords.fill(0);
    const SensorSlot& slot = Slots[static_cast<std::size_t>(k)];
    int n = std::min(slot.answerLength / 2, MAX_DATA_WORDS);
    for (int i = 0; i < n; ++i)
        MeasurementWords[static_cast<std::size_t>(i)] =
            static_cast<std::uint16_t>(slot.rxBuffer[8 + 2 * i] | (slot.rxBuffer[9 + 2 * i] << 8));
}

void MirrorMeasurementWords() {
    for (std::size_t i = 0; i < CurrentMeasurement.data.size(); ++i)
        CurrentMeasurement.data[i] = static_cast<std::int16_t>(MeasurementWords[i]);
}

void ResetExchangeState() {
    IdentText[0] = '\0';
    IdentOk = 0;
    MeasurementWords.fill(0);
    CurrentMeasurement = Measurement{};
}
