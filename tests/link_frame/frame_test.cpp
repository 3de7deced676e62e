// Frames and CRC-8: request bytes on the wire, the checksum, and the answer-header check.
#include "link/frame.h"
#include "link/slots.h"
#include "runtime/core/eventloop.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace {
using Bytes = std::vector<std::uint8_t>;

// Takes only the bytes that would be sent, not the whole request buffer. A refused request has
// length 0 and gives an empty vector.
Bytes bytesOf(const SensorRequest& r) {
    return Bytes(r.bytes.begin(), r.bytes.begin() + r.length);
}

std::uint8_t crcOf(const Bytes& b) {
    return ComputeCrc8(b.data(), 0, static_cast<int>(b.size()));
}

// Works on slot 3 of the global slots without any link. SetUp resets every slot, so answer fields
// written by one test cannot make the next one pass.
class FrameTest : public ::testing::Test {
  protected:
    void SetUp() override { Slots.fill(SensorSlot{}); }
    SensorSlot& slot() { return Slots[3]; }
    // Places an answer at the start of the receive buffer, which is cleared first so that nothing
    // of a longer earlier answer stays behind it. The bytes must fit the buffer, as no length is
    // checked here, and rxCount is not set.
    void receive(const Bytes& bytes) {
        std::memset(slot().rxBuffer, 0, sizeof slot().rxBuffer);
        std::memcpy(slot().rxBuffer, bytes.data(), bytes.size());
    }
    // Answer fields set to marks that no header below carries, to see whether a check wrote them.
    void markAnswerFields() {
        slot().answerOrder = 0xEE;
        slot().answerArgument = 0xEEEE;
        slot().answerLength = 0xEEEE;
        slot().answerCrc = 0xEE;
    }
    // Means something only after markAnswerFields, since a fresh slot does not hold these marks.
    void expectAnswerFieldsUntouched() {
        EXPECT_EQ(slot().answerOrder, 0xEE);
        EXPECT_EQ(slot().answerArgument, 0xEEEE);
        EXPECT_EQ(slot().answerLength, 0xEEEE);
        EXPECT_EQ(slot().answerCrc, 0xEE);
    }
};

// The standard table, derived bit by bit from the reflected polynomial, catches any mistyped entry.
TEST(Crc8, TableIsTheDallasMaximTableAndKnownValuesHold) {
    // Entry 1 shows the steps: 0x01 is odd and becomes 0x8C, then follow 0x46, 0x23, 0x9D, 0xC2,
    // 0x61, 0xBC and, after the eighth bit, 0x5E.
    for (int i = 0; i < 256; ++i) {
        std::uint8_t c = static_cast<std::uint8_t>(i);
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 1) ? static_cast<std::uint8_t>((c >> 1) ^ 0x8C) : c >> 1;
        ASSERT_EQ(CRC8_TABLE[static_cast<std::size_t>(i)], c) << "entry " << i;
    }
    const std::uint8_t abc[] = {0x00, 0x61, 0x62, 0x63};
    EXPECT_EQ(ComputeCrc8(abc, 1, 3), 0xDE); // the start offset is honoured
    // With length 0 no byte is read, so even a null pointer is allowed and the start value comes
    // back. That is why header-only requests carry 0xAA as their data CRC.
    EXPECT_EQ(ComputeCrc8(abc, 1, 0), 0xAA);
    EXPECT_EQ(ComputeCrc8(nullptr, 0, 0), 0xAA);
    // Checked while compiling, so the build breaks if the table or the function stops being usable
    // in a constant expression.
    static_assert(ComputeCrc8(CRC8_TABLE.data(), 0, 0) == CRC8_INIT);
}

struct RequestCase {
    const char* name;
    std::uint8_t order;
    std::uint16_t wordCount;
    std::uint16_t argument;
    Bytes wire;
};

TEST_F(FrameTest, RequestsGoOutByteForByte) {
    // Bytes 2 and 3 hold the argument, low byte first, 4 and 5 the data length, 6 the data CRC and
    // 7 the CRC of the seven bytes before it. The argument 1 of the second auto send therefore
    // also changes the last byte, from 0x9F to 0x52.
    const RequestCase cases[] = {
        {"identify", ORDER_IDENTIFY, 0, 0, {0x55, 0x07, 0x00, 0x00, 0x00, 0x00, 0xAA, 0x52}},
        {"get data", ORDER_GET_DATA, 0, 0, {0x55, 0x08, 0x00, 0x00, 0x00, 0x00, 0xAA, 0x76}},
        {"auto send 0", ORDER_AUTO_SEND, 0, 0, {0x55, 0x1E, 0x00, 0x00, 0x00, 0x00, 0xAA, 0x9F}},
        {"auto send 1", ORDER_AUTO_SEND, 0, 1, {0x55, 0x1E, 0x01, 0x00, 0x00, 0x00, 0xAA, 0x52}},
        // Pause and continue differ only in the word count, which a header-only request ignores.
        {"pause", ORDER_PAUSE, 0, 0, {0x55, 0x32, 0x00, 0x00, 0x00, 0x00, 0xAA, 0x54}},
        {"continue", ORDER_PAUSE, 1, 0, {0x55, 0x32, 0x00, 0x00, 0x00, 0x00, 0xAA, 0x54}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(bytesOf(BuildSensorFrame(c.order, c.wordCount, c.argument, 0)), c.wire) << c.name;
    }
}

TEST_F(FrameTest, DataWordsComeFromTheGivenWordsAndNothingBeyondTheirCount) {
    const std::uint16_t words[] = {0x0102, 0x0304, 0xBEEF}; // the third is beyond the word count
    const SensorRequest r = BuildSensorFrame(ORDER_GET_DATA, 2, 0x1234, 4, words);

    // Each word goes out low byte first: 0x0102 becomes 0x02, 0x01.
    const Bytes data = {0x02, 0x01, 0x04, 0x03};
    const Bytes header7 = {0x55, 0x08, 0x34, 0x12, 0x04, 0x00, crcOf(data)};
    Bytes expected = header7;
    expected.push_back(crcOf(header7));
    expected.insert(expected.end(), data.begin(), data.end());
    EXPECT_EQ(bytesOf(r), expected);
    // Byte 12 is the first behind 8 header and 4 data bytes. It would be 0xEF if the third word
    // had been copied.
    EXPECT_EQ(r.bytes[12], 0) << "not sent, and not taken from the words";
    // A CRC taken over the header together with its own CRC byte comes out as 0, which checks all
    // eight bytes in one call.
    EXPECT_EQ(ComputeCrc8(r.data(), 0, 8), 0);
}

TEST_F(FrameTest, SingleWordOrderTakesItsDataFromTheWordCount) {
    const std::uint16_t words[] = {0xFFFF, 0xFFFF};
    // For this order the word count is itself the data word, so 0xA1B2 is sent as 0xB2, 0xA1 and
    // the given words are ignored. It is also not held to the limit on data words, which it would
    // far exceed.
    const SensorRequest r = BuildSensorFrame(ORDER_SINGLE_WORD, 0xA1B2, 0, 2, words);
    EXPECT_EQ(r.length, 10);
    EXPECT_EQ(r.bytes[1], ORDER_SINGLE_WORD);
    EXPECT_EQ(r.bytes[4], 2);
    EXPECT_EQ(r.bytes[8], 0xB2);
    EXPECT_EQ(r.bytes[9], 0xA1);
    EXPECT_EQ(r.bytes[6], crcOf({0xB2, 0xA1}));
    EXPECT_EQ(ComputeCrc8(r.data(), 0, 8), 0);
}

TEST_F(FrameTest, OversizeRequestIsRefusedAndReported) {
    // Static, so that the handler reaches it without a capture. It keeps its content between runs
    // of the test and is therefore cleared first.
    static std::vector<std::string> reported;
    reported.clear();
    rt::SetProgrammingErrorHandler([](const char* what) { reported.emplace_back(what); });

    // 508 words are 1016 data bytes, and with the 8 header bytes exactly 1024. The length 1016 is
    // 0x03F8, hence 0x03 in byte 5.
    const SensorRequest fits = BuildSensorFrame(ORDER_GET_DATA, 508, 0, 1016); // exactly fits
    EXPECT_EQ(fits.bytes[0], FRAME_START);
    EXPECT_EQ(fits.bytes[5], 0x03);
    EXPECT_EQ(fits.length, 1024);
    EXPECT_TRUE(reported.empty());

    struct Oversize {
        std::uint8_t order;
        std::uint16_t wordCount;
        std::uint16_t dataLength;
    };
    // Either value alone is enough for a refusal: the second case has a small word count but too
    // great a length, the third a length of 2 but 65535 words.
    for (const Oversize& o : {Oversize{ORDER_GET_DATA, 509, 1018}, Oversize{ORDER_SINGLE_WORD, 1, 1018},
                              Oversize{ORDER_GET_DATA, 0xFFFF, 2}}) {
        reported.clear();
        const SensorRequest r = BuildSensorFrame(o.order, o.wordCount, 0, o.dataLength);
        EXPECT_EQ(r.bytes[0], 0) << "word count " << o.wordCount << ", length " << o.dataLength;
        EXPECT_EQ(r.length, 0) << "nothing goes out";
        EXPECT_EQ(reported.size(), 1u);
    }
    // From here on a reported error fails the running test instead of going into the list. The
    // checks above are all EXPECT, so a failed one does not skip this line.
    rt::SetProgrammingErrorHandler([](const char* what) { ADD_FAILURE() << what; });
}

TEST_F(FrameTest, SampleAnswersAreValidInHeaderAndData) {
    receive({0x55, 0x07, 0x00, 0x00, 0x03, 0x00, 0x0C, 0xC4, 0x41, 0x42, 0x00});
    ASSERT_EQ(CheckAnswerHeader(slot()), 1);
    EXPECT_EQ(slot().answerOrder, ORDER_IDENTIFY);
    EXPECT_EQ(slot().answerArgument, 0);
    EXPECT_EQ(slot().answerLength, 3);
    EXPECT_EQ(slot().answerCrc, 0x0C);
    // The header check does not cover the data, so its CRC is computed separately, from byte 8
    // over the announced length.
    EXPECT_EQ(ComputeCrc8(slot().rxBuffer, 8, slot().answerLength), slot().answerCrc);
    // The closing zero is the third data byte, so the text ends within the announced length.
    EXPECT_STREQ(reinterpret_cast<const char*>(slot().rxBuffer + 8), "AB");

    receive({0x55, 0x08, 0x00, 0x00, 0x04, 0x00, 0xC7, 0x70, 0x02, 0x01, 0x04, 0x03});
    ASSERT_EQ(CheckAnswerHeader(slot()), 1);
    EXPECT_EQ(slot().answerOrder, ORDER_GET_DATA);
    EXPECT_EQ(slot().answerLength, 4);
    EXPECT_EQ(ComputeCrc8(slot().rxBuffer, 8, slot().answerLength), slot().answerCrc);
    EXPECT_EQ(slot().rxBuffer[8] + 256 * slot().rxBuffer[9], 0x0102);
    EXPECT_EQ(slot().rxBuffer[10] + 256 * slot().rxBuffer[11], 0x0304);
}

TEST_F(FrameTest, EveryOneBitFlipOfTheHeaderIsRejected) {
    // Unchanged, this header is accepted in the test above, so each of the 64 rejections comes
    // from the one flipped bit.
    const Bytes good = {0x55, 0x08, 0x00, 0x00, 0x04, 0x00, 0xC7, 0x70};
    for (int byte = 0; byte < 8; ++byte) {
        for (int bit = 0; bit < 8; ++bit) {
            Bytes bad = good;
            bad[static_cast<std::size_t>(byte)] ^= static_cast<std::uint8_t>(1 << bit);
            receive(bad);
            // Marked anew in each round, so that a field written in one round is not blamed on the
            // next.
            markAnswerFields();
            EXPECT_EQ(CheckAnswerHeader(slot()), -1) << "byte " << byte << " bit " << bit;
            expectAnswerFieldsUntouched();
        }
    }
}

TEST_F(FrameTest, HeaderWithGoodCrcButWrongStartByteIsRejected) {
    Bytes header = {0x54, 0x08, 0x00, 0x00, 0x04, 0x00, 0xC7};
    // The CRC is computed over the wrong start byte too and so is correct, which leaves the start
    // byte as the only ground for rejection.
    header.push_back(crcOf(header));
    receive(header);
    markAnswerFields();
    ASSERT_EQ(ComputeCrc8(slot().rxBuffer, 0, 8), 0);
    EXPECT_EQ(CheckAnswerHeader(slot()), -1);
    expectAnswerFieldsUntouched();
}

// The answer is not compared with the request; a header-only answer is valid whatever its data CRC.
TEST_F(FrameTest, AnotherOrderAndArgumentAreAcceptedAndStored) {
    // The data CRC 0x17 is not the 0xAA that empty data would give, yet the header is accepted and
    // the value stored as it came.
    Bytes header = {0x55, 0x99, 0x34, 0x12, 0x00, 0x00, 0x17};
    header.push_back(crcOf(header));
    receive(header);
    ASSERT_EQ(CheckAnswerHeader(slot()), 1);
    EXPECT_EQ(slot().answerOrder, 0x99);
    EXPECT_EQ(slot().answerArgument, 0x1234);
    EXPECT_EQ(slot().answerLength, 0);
    EXPECT_EQ(slot().answerCrc, 0x17);
    EXPECT_EQ(Slots[0].answerOrder, 0); // only the given slot is written
}
} // namespace
