#include "link/exchange.h"

#include "link/frame_reader.h"
#include "link/receive.h"
#include "link/slots.h"
#include "runtime/core/eventloop.h"

#include <algorithm>
#include <cstring>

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

ExchangeResult ExchangeFrame(SensorSlot& slot, const SensorRequest& request) {
    ExchangeResult result;
    // Bytes from before the request are stale: the answer is the first frame after it.
    SendOnLink(slot, request.data(), request.length, false);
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
            result.portError = r.portError;
            // The answer stays at the front of the buffer until the next read; what followed it (a
            // sensor that starts sending right after its answer) is the beginning of the next frame.
            result.ok = r.look == FRAME_TAKEN && r.portError <= 0;
            return result;
        }
        if (timedOut)
            break;
    }
    result.portError = LinkPortStatus(slot);
    DrainLateAnswer(slot, missingAnswerBytes(slot));
    return result;
}

ExchangeResult StopAutoSend(SensorSlot& slot) {
    return ExchangeFrame(slot, BuildSensorFrame(ORDER_AUTO_SEND, 0, 0, 0));
}

Identification IdentifySensor(SensorSlot& slot) {
    Identification id;
    StopAutoSend(slot);
    if (ExchangeFrame(slot, BuildSensorFrame(ORDER_IDENTIFY, 0, 0, 0)).ok) {
        // The text ends at its own zero or where the data end, whatever follows in the buffer.
        std::size_t dataBytes = std::min<std::size_t>(slot.answerLength, MAX_FRAME_DATA);
        std::size_t n = strnlen(rxChars(slot, FRAME_HEADER_SIZE), dataBytes);
        n = std::min<std::size_t>(n, IDENT_TEXT_LEN);
        std::memcpy(id.text, rxChars(slot, FRAME_HEADER_SIZE), n);
        id.text[n] = '\0';
        id.ok = true;
    }
    return id;
}
