/*
 * Turns an order with its argument and data words into the bytes of a request. The header fields
 * are filled in first, then the data, then the two checksums, which cover what was written before
 * them. The check of an answer's header is passed on to the frame reader.
 */
#include "link/frame.h"

#include "link/frame_reader.h"
#include "link/slots.h"
#include "runtime/core/eventloop.h"

namespace {
std::uint8_t lowByte(std::uint16_t v) {
    return static_cast<std::uint8_t>(v & 0xFF);
}
std::uint8_t highByte(std::uint16_t v) {
    return static_cast<std::uint8_t>(v >> 8);
}
} // namespace

SensorRequest BuildSensorFrame(std::uint8_t order, std::uint16_t wordCount, std::uint16_t argument,
                               std::uint16_t dataLength, const std::uint16_t* words) {
    SensorRequest r;
    auto& b = r.bytes;
    // Both the announced length and the bytes the word loop writes must stay inside the request.
    const bool wordsTooMany = dataLength > 0 && order != ORDER_SINGLE_WORD && 2 * wordCount > MAX_FRAME_DATA;
    if (dataLength > MAX_FRAME_DATA || wordsTooMany) {
#ifdef STATION_TEST_BUILD
        rt::ReportProgrammingError("BuildSensorFrame: request data do not fit into a frame");
#endif
        return r;
    }

    b[0] = FRAME_START;
    b[1] = order;
    b[2] = lowByte(argument);
    b[3] = highByte(argument);
    b[4] = lowByte(dataLength);
    b[5] = highByte(dataLength);
    b[6] = CRC8_INIT;
    if (dataLength > 0) {
        // For this order wordCount is the data word itself, not a count, which is why the limit
        // above leaves it out.
        if (order == ORDER_SINGLE_WORD) {
            b[8] = lowByte(wordCount);
            b[9] = highByte(wordCount);
        } else {
            for (std::size_t i = 0; i < wordCount; ++i) {
                const std::uint16_t word = words ? words[i] : 0;
                b[8 + 2 * i] = lowByte(word);
                b[9 + 2 * i] = highByte(word);
            }
        }
        b[6] = ComputeCrc8(b.data(), FRAME_HEADER_SIZE, dataLength);
    }
    // Comes last because it covers bytes 0 to 6, the data CRC in byte 6 included.
    b[7] = ComputeCrc8(b.data(), 0, 7);
    r.length = FRAME_HEADER_SIZE + dataLength;
    return r;
}

int CheckAnswerHeader(SensorSlot& slot) {
    return CheckFrameHeader(slot);
}
