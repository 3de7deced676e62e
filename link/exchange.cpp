#include "link/exchange.h"

#include "link/frame_reader.h"
#include "link/receive.h"
#include "link/slots.h"
#include "runtime/core/eventloop.h"

#include <algorithm>
#include <cstring>

char IdentText[IDENT_TEXT_LEN + 1] = {};
std::int16_t IdentOk = 0;

namespace {
char* rxChars(SensorSlot& slot, int offset) {
    return reinterpret_cast<char*>(slot.rxBuffer) + offset;
}

// What is still missing of an answer that did not arrive in time: its header, or the data its
// header (checked already, or the read would have failed) announces.
int missingAnswerBytes(const SensorSlot& slot) {
    const int needed =
        slot.rxCount >= FRAME_HEADER_SIZE ? FRAME_HEADER_SIZE + slot.answerLength : FRAME_HEADER_SIZE;
    return needed - slot.rxCount;
}
} // namespace

int ExchangeFrame(int n) {
    SensorSlot& slot = CurrentSensorSlot();
    linkError = 0;
    // Bytes from before the request are stale: the answer is the first frame after it.
    SendOnLink(slot, TxFrame.data(), n, false);
    // Two waits, each up to ANSWER_TIMEOUT: one for the header, and once a checked header is held,
    // a new one for the data it announces.
    double start = Timer();
    bool headerIn = false;
    bool timedOut = false;
    for (;;) {
        ProcessSystemEvents();
        // Past the time limit the buffer is looked at once more, so bytes that completed the answer
        // during the last pass still count.
        timedOut = Timer() - start > ANSWER_TIMEOUT;
        const FrameRead r = ReadFrame(slot);
        if (r.look == FRAME_INCOMPLETE && !headerIn && slot.rxCount >= FRAME_HEADER_SIZE) {
            // The reader looked at the header and kept it: it passed its check.
            headerIn = true;
            start = Timer();
            timedOut = false;
        }
        if (r.look != FRAME_INCOMPLETE) {
            linkError = r.portError;
            // The answer stays at the front of the buffer until the next read; what followed it (a
            // sensor that starts sending right after its answer) is the beginning of the next frame.
            return r.look == FRAME_TAKEN && linkError <= 0 ? 1 : -1;
        }
        if (timedOut)
            break;
    }
    linkError = LinkPortStatus(slot);
    DrainLateAnswer(slot, missingAnswerBytes(slot));
    return -1;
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
        std::size_t dataBytes = std::min<std::size_t>(slot.answerLength, MAX_FRAME_DATA);
        std::size_t n = strnlen(rxChars(slot, FRAME_HEADER_SIZE), dataBytes);
        n = std::min<std::size_t>(n, IDENT_TEXT_LEN);
        std::memcpy(IdentText, rxChars(slot, FRAME_HEADER_SIZE), n);
        IdentText[n] = '\0';
        IdentOk = 1;
    } else {
        IdentOk = 0;
    }
}

void ResetExchangeState() {
    IdentText[0] = '\0';
    IdentOk = 0;
}
