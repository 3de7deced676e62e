// The frame reader (ReadFrame, as the acquisition calls it) on a slot whose link is not open, so
// the test gives every byte: streams glued together, cut, damaged and mixed with garbage, fed in
// pieces the way a link delivers them, with the clock given by the test.
#include "link/frame.h"
#include "link/frame_reader.h"
#include "link/receive.h"
#include "link/slots.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace {
using Bytes = std::vector<std::uint8_t>;

Bytes frame(std::uint16_t sequence, int dataBytes = 32, std::uint8_t order = ORDER_GET_DATA) {
    Bytes data(static_cast<std::size_t>(dataBytes));
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<std::uint8_t>(sequence * 7 + i);
    if (dataBytes >= 2) {
        data[0] = static_cast<std::uint8_t>(sequence & 0xFF);
        data[1] = static_cast<std::uint8_t>(sequence >> 8);
    }
    // Header and data in one buffer of their full size from the start: growing a vector of eight
    // bytes by insert makes GCC 12 at -O3 warn about a copy it imagines out of bounds.
    Bytes f(8 + data.size());
    f[0] = FRAME_START;
    f[1] = order;
    f[4] = static_cast<std::uint8_t>(dataBytes & 0xFF);
    f[5] = static_cast<std::uint8_t>(dataBytes >> 8);
    f[6] = ComputeCrc8(data.data(), 0, dataBytes);
    f[7] = ComputeCrc8(f.data(), 0, 7);
    std::copy(data.begin(), data.end(), f.begin() + 8);
    return f;
}

// The sequence number of a taken frame (its first data word), or -1 for a frame without data.
int sequenceOf(const SensorSlot& slot) {
    return slot.answerLength >= 2 ? slot.rxBuffer[8] + 256 * slot.rxBuffer[9] : -1;
}

struct Reader {
    SensorSlot slot;
    double now = 0.0;
    std::vector<int> taken;
    int bad = 0;

    Reader(std::uint16_t protocol = PROTOCOL_TCP, std::uint16_t baudIndex = 4) {
        slot.protocol = protocol;
        slot.baudIndex = baudIndex;
    }
    void lookAll() {
        for (;;) {
            const FrameLook r = ReadFrame(slot).look;
            if (r == FRAME_INCOMPLETE)
                return;
            if (r == FRAME_BAD)
                ++bad;
            else
                taken.push_back(sequenceOf(slot));
        }
    }
    // Delivers bytes as a link does: as many as fit, then the reader makes room, and so on.
    void deliver(const Bytes& bytes) {
        std::size_t at = 0;
        while (at < bytes.size()) {
            at += static_cast<std::size_t>(
                StoreReceivedBytes(slot, bytes.data() + at, static_cast<int>(bytes.size() - at), now));
            lookAll();
        }
        lookAll();
    }
    // The gap rule as the acquisition applies it: a stalled frame loses its first byte, again and
    // again, until what is held can be used.
    void waitOut(double seconds) {
        now += seconds;
        while (FrameStalled(slot, now)) {
            DiscardFailedFrame(slot);
            ++bad;
            lookAll();
        }
    }
};

std::vector<int> range(int from, int to) {
    std::vector<int> v;
    for (int i = from; i <= to; ++i)
        v.push_back(i);
    return v;
}
} // namespace

TEST(FrameReader, FramesGluedInOneReadAreAllTakenInOrder) {
    for (int glued : {2, 10, 60}) {
        SCOPED_TRACE(glued);
        Reader r;
        Bytes stream;
        for (int i = 1; i <= glued; ++i) {
            Bytes f = frame(static_cast<std::uint16_t>(i));
            stream.insert(stream.end(), f.begin(), f.end());
        }
        r.deliver(stream);
        EXPECT_EQ(r.taken, range(1, glued));
        EXPECT_EQ(r.bad, 0);
        EXPECT_EQ(r.slot.rxCount, 0) << "everything is used up";
    }
}

TEST(FrameReader, PiecesOfAnySizeMakeTheSameFrames) {
    std::mt19937 rng(7);
    Bytes stream;
    for (int i = 1; i <= 200; ++i) {
        Bytes f = frame(static_cast<std::uint16_t>(i), i % 3 == 0 ? 0 : 2 * (i % 40));
        stream.insert(stream.end(), f.begin(), f.end());
    }
    Reader r;
    std::size_t at = 0;
    while (at < stream.size()) {
        std::size_t n = std::min<std::size_t>(stream.size() - at, 1 + rng() % 97);
        r.deliver(Bytes(stream.begin() + static_cast<long>(at), stream.begin() + static_cast<long>(at + n)));
        at += n;
    }
    ASSERT_EQ(r.taken.size(), 200u);
    for (int i = 1; i <= 200; ++i)
        EXPECT_EQ(r.taken[static_cast<std::size_t>(i - 1)], i % 3 == 0 || i % 40 == 0 ? -1 : i);
    EXPECT_EQ(r.bad, 0);
}

TEST(FrameReader, OnlyTheDamagedFrameIsMissingBehindGarbageAndFaults) {
    struct Case {
        const char* what;
        void (*spoil)(Bytes& f);
    };
    const Case cases[] = {
        {"header CRC", [](Bytes& f) { f[7] ^= 0x01; }},
        {"data CRC field", [](Bytes& f) { f[6] ^= 0x80; }},
        {"a data byte", [](Bytes& f) { f[20] ^= 0x10; }},
        {"start byte", [](Bytes& f) { f[0] = 0x54; }},
        {"length over the buffer",
         [](Bytes& f) {
             f[4] = 0xF9; // 1017
             f[5] = 0x03;
             f[7] = ComputeCrc8(f.data(), 0, 7);
         }},
        {"cut short, the next frame right behind", [](Bytes& f) { f.resize(18); }},
    };
    // Garbage full of start bytes and of things that look like headers.
    Bytes garbage = {0x55, 0x55, 0x00, 0x55, 0x08, 0x00, 0x00, 0x20, 0x55, 0xAA, 0x13};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reader r;
        Bytes stream;
        for (int i = 1; i <= 6; ++i) {
            Bytes f = frame(static_cast<std::uint16_t>(i));
            if (i == 3)
                c.spoil(f);
            if (i == 5)
                stream.insert(stream.end(), garbage.begin(), garbage.end());
            stream.insert(stream.end(), f.begin(), f.end());
        }
        r.deliver(stream);
        EXPECT_EQ(r.taken, (std::vector<int>{1, 2, 4, 5, 6}));
        EXPECT_GT(r.bad, 0);
    }
}

TEST(FrameReader, ACutFrameIsNeverCompletedByTheNextFrameWhateverTheCutPoint) {
    // A frame cut anywhere, then, after the sender fell silent for longer than the link explains,
    // an intact frame: over every cut point and both link kinds the intact frame is taken and no
    // frame is made of the two.
    for (std::uint16_t protocol : {PROTOCOL_TCP, PROTOCOL_RS232}) {
        for (int cut = 1; cut < 40; ++cut) {
            SCOPED_TRACE(::testing::Message() << "protocol " << protocol << " cut after " << cut);
            Reader r(protocol);
            r.deliver(frame(1));
            Bytes cutFrame = frame(2);
            cutFrame.resize(static_cast<std::size_t>(cut));
            r.deliver(cutFrame);
            r.waitOut(0.05);
            EXPECT_EQ(r.taken, (std::vector<int>{1})) << "within the gap the frame may still go on";
            r.waitOut(FrameGapLimit(r.slot));
            r.deliver(frame(3));
            EXPECT_EQ(r.taken, (std::vector<int>{1, 3}));
            EXPECT_EQ(r.slot.rxCount, 0);
        }
    }
}

TEST(FrameReader, GapLimitFollowsTheLinkRateAndTheAnnouncedLength) {
    SensorSlot slot;
    slot.protocol = PROTOCOL_RS232;
    slot.baudIndex = 0; // 9600 baud: 960 bytes a second
    EXPECT_NEAR(FrameGapLimit(slot), 1024 / 960.0 + 0.1, 1e-9) << "header unknown: the largest frame";
    Bytes f = frame(1);
    StoreReceivedBytes(slot, f.data(), 12, 0.0);
    EXPECT_NEAR(FrameGapLimit(slot), 40 / 960.0 + 0.1, 1e-9) << "the frame its header announces";
    slot.baudIndex = 4;
    EXPECT_NEAR(FrameGapLimit(slot), 40 / 11520.0 + 0.1, 1e-9);
    slot.protocol = PROTOCOL_TCP;
    EXPECT_LT(FrameGapLimit(slot), 0.11);
    EXPECT_FALSE(FrameStalled(slot, 0.1));
    EXPECT_TRUE(FrameStalled(slot, 0.2));
}

TEST(FrameReader, ATakenFrameStaysReadableUntilTheNextLookAndTheRestIsKept) {
    Reader r;
    Bytes two = frame(1, 6);
    Bytes next = frame(2);
    two.insert(two.end(), next.begin(), next.begin() + 10);
    StoreReceivedBytes(r.slot, two.data(), static_cast<int>(two.size()), 0.0);
    ASSERT_EQ(ReadFrame(r.slot).look, FRAME_TAKEN);
    EXPECT_EQ(r.slot.rxFrameLength, 14);
    EXPECT_EQ(r.slot.rxCount, 24);
    EXPECT_EQ(sequenceOf(r.slot), 1);
    EXPECT_EQ(ReadFrame(r.slot).look, FRAME_INCOMPLETE);
    EXPECT_EQ(r.slot.rxCount, 10) << "the beginning of the next frame is kept";
    EXPECT_EQ(r.slot.rxBuffer[10], 0) << "behind the held bytes the buffer is zero";
    StoreReceivedBytes(r.slot, next.data() + 10, 30, 0.0);
    ASSERT_EQ(ReadFrame(r.slot).look, FRAME_TAKEN);
    EXPECT_EQ(sequenceOf(r.slot), 2);
}
