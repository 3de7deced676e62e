/*
 * Builds outgoing requests in the shared TxFrame and checks the header of an answer in the current
 * slot. A caller fills OutgoingWords first, then calls BuildSensorFrame, which copies those words
 * behind the 8 header bytes and computes both checksums; the next build overwrites the frame.
 */
#include "link/frame.h"

#include "link/frame_reader.h"
#include "link/slots.h"
#include "runtime/core/eventloop.h"

std::array<std::uint8_t, MAX_FRAME_SIZE> TxFrame = {};
std::array<std::uint16_t, OUTGOING_WORD_COUNT> OutgoingWords = {};

namespace {
std::uint8_t lowByte(std::uint16_t v) {
    return static_cast<std::uint8_t>(v & 0xFF);
}
std::uint8_t highByte(std::uint16_t v) {
    return static_cast<std::uint8_t>(v >> 8);
}
} // namespace

void BuildSensorFrame(std::uint8_t order, std::uint16_t wordCount, std::uint16_t argument,
                      std::uint16_t dataLength) {
    // Both the announced length and the bytes the word loop writes must stay inside TxFrame.
    const bool wordsTooMany = dataLength > 0 && order != ORDER_SINGLE_WORD && 2 * wordCount > MAX_FRAME_DATA;
    // The product is computed as int, so 40000 words count as 80000 bytes and are refused instead
    // of wrapping at 16 bits.
    if (dataLength > MAX_FRAME_DATA || wordsTooMany) {
        TxFrame[0] = 0;
#ifdef STATION_TEST_BUILD
        rt::ReportProgrammingError("BuildSensorFrame: request data do not fit into TxFrame");
#endif
        return;
    }

    TxFrame[0] = FRAME_START;
    TxFrame[1] = order;
    TxFrame[2] = lowByte(argument);
    TxFrame[3] = highByte(argument);
    TxFrame[4] = lowByte(dataLength);
    TxFrame[5] = highByte(dataLength);
    TxFrame[6] = CRC8_INIT;
    if (dataLength > 0) {
        // Here wordCount is not a count: its own value is sent as the data, and OutgoingWords is
        // not read.
        if (order == ORDER_SINGLE_WORD) {
            TxFrame[8] = lowByte(wordCount);
            TxFrame[9] = highByte(wordCount);
        } else {
            for (std::size_t i = 0; i < wordCount; ++i) {
                TxFrame[8 + 2 * i] = lowByte(OutgoingWords[i]);
                TxFrame[9 + 2 * i] = highByte(OutgoingWords[i]);
            }
        }
        TxFrame[6] = ComputeCrc8(TxFrame.data(), FRAME_HEADER_SIZE, dataLength);
    }
    // Must come last, since it covers bytes 0 to 6, including the data CRC.
    TxFrame[7] = ComputeCrc8(TxFrame.data(), 0, 7);
}

int CheckAnswerHeader() {
    if (CurrentSlot < 0 || CurrentSlot >= SLOT_COUNT) {
        rt::ReportProgrammingError("CheckAnswerHeader: CurrentSlot out of range");
        return -1;
    }
    return CheckFrameHeader(CurrentSensorSlot());
}

void ResetFrameState() {
    TxFrame.fill(0);
    OutgoingWords.fill(0);
}
