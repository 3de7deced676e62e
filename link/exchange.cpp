#include "link/exchange.h"

#include "link/frame_reader.h"
#include "link/receive.h"
#include "link/slots.h"
#include "runtime/core/eventloop.h"

#include <algorithm>
#include <cstring>

namespace {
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

Identification IdentificationOfAnswer(const SensorSlot& slot) {
    Identification id;
    // The text ends at its own zero or where the data end, whatever follows in the buffer.
    const char* text = reinterpret_cast<const char*>(slot.rxBuffer) + FRAME_HEADER_SIZE;
    std::size_t dataBytes = std::min<std::size_t>(slot.answerLength, MAX_FRAME_DATA);
    std::size_t n = strnlen(text, dataBytes);
    n = std::min<std::size_t>(n, IDENT_TEXT_LEN);
    std::memcpy(id.text, text, n);
    id.text[n] = '\0';
    id.ok = true;
    return id;
}

Identification IdentifySensor(SensorSlot& slot) {
    StopAutoSend(slot);
    if (ExchangeFrame(slot, BuildSensorFrame(ORDER_IDENTIFY, 0, 0, 0)).ok)
        return IdentificationOfAnswer(slot);
    return Identification{};
}

PendingExchange BeginExchange(SensorSlot& slot, const SensorRequest& request) {
    SendOnLink(slot, request.data(), request.length, false);
    PendingExchange pending;
    pending.start = Timer();
    return pending;
}

ExchangeState PollExchange(SensorSlot& slot, PendingExchange& pending) {
    const bool timedOut = Timer() - pending.start > ANSWER_TIMEOUT;
    const FrameRead r = ReadFrame(slot);
    if (r.look == FRAME_TAKEN)
        return r.portError <= 0 ? ExchangeState::Answered : ExchangeState::Failed;
    if (r.look == FRAME_BAD)
        return ExchangeState::Failed;
    if (!pending.headerIn && slot.rxCount >= FRAME_HEADER_SIZE) {
        pending.headerIn = true;
        pending.start = Timer();
        return ExchangeState::Waiting;
    }
    return timedOut ? ExchangeState::Failed : ExchangeState::Waiting;
}
