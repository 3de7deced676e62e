#include "link/exchange.h"

#include "link/slots.h"
#include "runtime/serial/rs232.h"
#include "runtime/tcp/tcpsupp.h"
#include "runtime/ui/userint.h"
#include "ui/ids.h"
#include "ui/panelset.h"

#include <algorithm>
#include <cstring>

char IdentText[IDENT_TEXT_LEN + 1] = {};
std::int16_t IdentOk = 0;
std::array<std::uint16_t, MEASUREMENT_WORD_COUNT> MeasurementWords{};
Measurement CurrentMeasurement;

namespace {
constexpr unsigned TCP_WRITE_TIMEOUT_MS = 3000;

char* rxChars(SensorSlot& slot, int offset) { return reinterpret_cast<char*>(slot.rxBuffer) + offset; }

// Polls until `needed` bytes are there or ANSWER_TIMEOUT has passed; the count is checked once more
// after the loop, so bytes that completed it during the last pass still count. RS-232 asks the
// port's queue; TCP/IP looks at what the receive callback stored.
bool waitForBytes(SensorSlot& slot, int needed) {
    bool timedOut = false;
    double start = Timer();
    for (;;) {
        ProcessSystemEvents();
        if (slot.protocol == PROTOCOL_RS232) slot.rxCount = GetInQLen(slot.comPort);
        if (Timer() - start > ANSWER_TIMEOUT) {
            timedOut = true;
            break;
        }
        if (slot.rxCount >= needed) break;
    }
    if (slot.rxCount >= needed) timedOut = false;
    return !timedOut;
}
} // namespace

int ExchangeFrame(int n) {
    SensorSlot& slot = CurrentSensorSlot();
    std::memset(slot.rxBuffer, 0, sizeof slot.rxBuffer);
    linkError = 0;
    if (slot.protocol == PROTOCOL_RS232) {
        FlushInQ(slot.comPort);
        FlushOutQ(slot.comPort);
        ComWrt(slot.comPort, reinterpret_cast<const char*>(TxFrame.data()), n);
    } else {
        slot.rxCount = 0;
        // Written whether or not the conversation is open: a dead one simply times out below.
        ClientTCPWrite(slot.tcpHandle, TxFrame.data(), static_cast<std::size_t>(n), TCP_WRITE_TIMEOUT_MS);
    }
    int r = WaitAnswerHeader();
    if (r == 1 && slot.answerLength > 0) r = WaitAnswerData();
    return r;
}

int WaitAnswerHeader() {
    SensorSlot& slot = CurrentSensorSlot();
    bool arrived = waitForBytes(slot, FRAME_HEADER_SIZE);
    if (slot.protocol == PROTOCOL_RS232) {
        linkError = GetComStat(slot.comPort);
        // Read also after a time-out: the read then blocks up to the port's time-out and what it
        // gets is discarded with the failed result.
        ComRd(slot.comPort, rxChars(slot, 0), FRAME_HEADER_SIZE);
    }
    if (!arrived || linkError > 0) return -1;
    return CheckAnswerHeader();
}

int WaitAnswerData() {
    SensorSlot& slot = CurrentSensorSlot();
    int length = slot.answerLength;
    // More than the receive buffer holds behind the header cannot be a valid answer.
    if (length > MAX_ANSWER_DATA) return -1;
    int needed = slot.protocol == PROTOCOL_RS232 ? length : length + FRAME_HEADER_SIZE;
    bool arrived = waitForBytes(slot, needed);
    if (slot.protocol == PROTOCOL_RS232) {
        linkError = GetComStat(slot.comPort);
        ComRd(slot.comPort, rxChars(slot, FRAME_HEADER_SIZE), length);
    }
    if (!arrived || linkError > 0) return -1;
    return ComputeCrc8(slot.rxBuffer, FRAME_HEADER_SIZE, length) == slot.answerCrc ? 1 : -1;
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
        SetCtrlVal(Panels.connectionPanel, COMCONFP_STATUS, IdentText);
    } else {
        IdentOk = 0;
        SetCtrlVal(Panels.connectionPanel, COMCONFP_STATUS, "TIMEOUT");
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
