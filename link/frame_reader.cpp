/*
 * Cuts the byte stream of a sensor into checked frames. Bytes are appended at rxCount, and
 * LookForFrame works at byte 0: it releases the frame taken before, skips to a start byte, checks
 * the header, then the data, and marks the frame as taken. Each drop moves the range of spoiled
 * bytes along with the remaining bytes, so a port error stays tied to the bytes it came with. The
 * gap functions tell when a half-received frame has been quiet for too long.
 */
#include "link/frame_reader.h"

#include "link/frame.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr double FRAME_GAP_MARGIN = 0.1; // seconds
constexpr double TCP_BYTES_PER_SECOND = 1.0e6;

void dropFront(ReceiveBuffer& slot, int n) {
    n = std::clamp(n, 0, slot.rxCount);
    if (n == 0)
        return;
    const int rest = slot.rxCount - n;
    std::memmove(slot.rxBuffer, slot.rxBuffer + n, static_cast<std::size_t>(rest));
    // Zero behind the held bytes, so that a text read from a frame ends where the frame ends.
    std::memset(slot.rxBuffer + rest, 0, static_cast<std::size_t>(n));
    slot.rxCount = rest;
    // The spoiled range moves with the bytes: with [10, 14) spoiled, dropping 12 leaves [0, 2),
    // and dropping 14 leaves it empty, which also clears the status.
    slot.rxSpoiledFrom = std::max(slot.rxSpoiledFrom - n, 0);
    slot.rxSpoiledTo = std::max(slot.rxSpoiledTo - n, 0);
    if (slot.rxSpoiledTo <= slot.rxSpoiledFrom) {
        slot.rxSpoiledFrom = slot.rxSpoiledTo = 0;
        slot.rxSpoiledStatus = 0;
    }
}

int announcedLength(const SensorSlot& slot) {
    return slot.rxBuffer[4] + 256 * slot.rxBuffer[5];
}
} // namespace

int StoreReceivedBytes(ReceiveBuffer& slot, const std::uint8_t* bytes, int n, double now) {
    n = std::min(n, ReceiveSpace(slot));
    if (n <= 0 || slot.rxCount < 0)
        return 0;
    std::memcpy(slot.rxBuffer + slot.rxCount, bytes, static_cast<std::size_t>(n));
    NoteReceivedBytes(slot, n, now);
    return n;
}

void NoteReceivedBytes(ReceiveBuffer& slot, int n, double now) {
    if (n <= 0)
        return;
    slot.rxCount = std::min(slot.rxCount + n, RX_BUFFER_SIZE);
    slot.rxLastArrival = now;
    // A negative limit means none; one that has reached 0 makes ReceiveSpace return 0, so nothing
    // more is stored.
    if (slot.rxTakeLimit >= 0)
        slot.rxTakeLimit = std::max(slot.rxTakeLimit - n, 0);
}

void NoteSpoiledBytes(ReceiveBuffer& slot, int from, int to, int status) {
    if (status <= 0 || to <= from)
        return;
    // Only one range is kept, so it grows to span both: [0, 10) and then [30, 40) become [0, 40),
    // with the status bits of both.
    if (slot.rxSpoiledTo > slot.rxSpoiledFrom) {
        from = std::min(from, slot.rxSpoiledFrom);
        to = std::max(to, slot.rxSpoiledTo);
    }
    slot.rxSpoiledFrom = from;
    slot.rxSpoiledTo = to;
    slot.rxSpoiledStatus |= status;
}

int SpoiledStatusOf(const ReceiveBuffer& slot, int length) {
    return slot.rxSpoiledTo > slot.rxSpoiledFrom && slot.rxSpoiledFrom < length ? slot.rxSpoiledStatus : 0;
}

void ClearReceived(ReceiveBuffer& slot) {
    std::memset(slot.rxBuffer, 0, sizeof slot.rxBuffer);
    slot.rxCount = 0;
    slot.rxFrameLength = 0;
    slot.rxSpoiledFrom = slot.rxSpoiledTo = 0;
    slot.rxSpoiledStatus = 0;
}

void ReleaseTakenFrame(ReceiveBuffer& slot) {
    if (slot.rxFrameLength <= 0)
        return;
    dropFront(slot, slot.rxFrameLength);
    slot.rxFrameLength = 0;
}

int SkipToFrameStart(ReceiveBuffer& slot) {
    const std::uint8_t* begin = slot.rxBuffer;
    const std::uint8_t* start = std::find(begin, begin + slot.rxCount, FRAME_START);
    const int n = static_cast<int>(start - begin);
    dropFront(slot, n);
    return n;
}

int CheckFrameHeader(SensorSlot& slot) {
    const std::uint8_t* b = slot.rxBuffer;
    // The CRC run over the header including its own CRC byte gives 0 when the header is intact.
    if (ComputeCrc8(b, 0, FRAME_HEADER_SIZE) != 0)
        return -1;
    if (b[0] != FRAME_START)
        return -1;
    slot.answerOrder = b[1];
    slot.answerArgument = static_cast<std::uint16_t>(b[2] + 256 * b[3]);
    slot.answerLength = static_cast<std::uint16_t>(b[4] + 256 * b[5]);
    slot.answerCrc = b[6];
    return 1;
}

bool FrameDataIntact(const SensorSlot& slot) {
    const int length = slot.answerLength;
    return length <= MAX_FRAME_DATA && slot.rxCount >= FRAME_HEADER_SIZE + length &&
           ComputeCrc8(slot.rxBuffer, FRAME_HEADER_SIZE, length) == slot.answerCrc;
}

void DiscardFailedFrame(ReceiveBuffer& slot) {
    slot.rxFrameLength = 0;
    // The start byte itself has to go, or the search below would stop at the same failed frame
    // again.
    dropFront(slot, 1);
    SkipToFrameStart(slot);
}

void TakeFrame(SensorSlot& slot) {
    slot.rxFrameLength = FRAME_HEADER_SIZE + slot.answerLength;
}

FrameLook LookForFrame(SensorSlot& slot) {
    ReleaseTakenFrame(slot);
    if (SkipToFrameStart(slot) > 0)
        return FRAME_BAD;
    if (slot.rxCount < FRAME_HEADER_SIZE)
        return FRAME_INCOMPLETE;
    if (CheckFrameHeader(slot) != 1 || slot.answerLength > MAX_FRAME_DATA) {
        DiscardFailedFrame(slot);
        return FRAME_BAD;
    }
    // The answer fields are already set here; ExchangeFrame relies on that to work out how many
    // bytes are still missing.
    if (slot.rxCount < FRAME_HEADER_SIZE + slot.answerLength)
        return FRAME_INCOMPLETE;
    if (!FrameDataIntact(slot)) {
        DiscardFailedFrame(slot);
        return FRAME_BAD;
    }
    TakeFrame(slot);
    return FRAME_TAKEN;
}

Measurement MeasurementOfFrame(const SensorSlot& slot, int sensor, double arrival) {
    Measurement m;
    m.sensor = sensor;
    m.arrival = arrival;
    // An odd last byte is left out: 5 data bytes give 2 words.
    const int words = std::min<int>(slot.answerLength / 2, MEASUREMENT_VALUE_COUNT);
    for (int i = 0; i < words; ++i)
        m.data[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(
            slot.rxBuffer[FRAME_HEADER_SIZE + 2 * i] | (slot.rxBuffer[FRAME_HEADER_SIZE + 1 + 2 * i] << 8));
    return m;
}

double FrameGapLimit(const SensorSlot& slot) {
    int frameBytes = RX_BUFFER_SIZE;
    // The header is checked afresh because the answer fields may still be those of an earlier
    // frame. At 9600 baud, 32 announced data bytes give 40 / 960 + 0.1, about 0.14 s.
    if (slot.rxCount >= FRAME_HEADER_SIZE && slot.rxBuffer[0] == FRAME_START &&
        ComputeCrc8(slot.rxBuffer, 0, FRAME_HEADER_SIZE) == 0)
        frameBytes = std::min(FRAME_HEADER_SIZE + announcedLength(slot), RX_BUFFER_SIZE);
    // 8N1: ten bits on the wire per byte.
    const double bytesPerSecond = slot.protocol == PROTOCOL_RS232
                                      ? static_cast<double>(BaudRateForIndex(slot.baudIndex)) / 10.0
                                      : TCP_BYTES_PER_SECOND;
    return frameBytes / bytesPerSecond + FRAME_GAP_MARGIN;
}

bool FrameStalled(const SensorSlot& slot, double now) {
    // A taken frame waiting to be released is complete, so it does not count as stalled.
    return slot.rxCount > 0 && slot.rxFrameLength == 0 && now - slot.rxLastArrival > FrameGapLimit(slot);
}
