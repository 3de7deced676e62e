// Fuzzes the frame reader: ReadFrame, the function through which the acquisition and the exchange
// take every frame, on a slot whose link is not open, so that the bytes come only from here. The
// first byte chooses the mode:
//  - even: the rest is a raw byte stream, fed in pieces whose sizes come from the stream itself,
//    with silences between some pieces; anything may happen but the reader's invariants: the count
//    stays inside the buffer, bytes behind it are zero, and every frame taken passes both checks
//    and fits the buffer.
//  - odd: the rest describes a stream of intact frames, garbage and frames cut short (each cut
//    followed by a silence); garbage and frame data carry no start byte outside frame starts. Then
//    exactly the intact frames must be taken, in order: nothing lost, nothing made up.
#include "link/frame.h"
#include "link/frame_reader.h"
#include "link/receive.h"
#include "link/slots.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {
void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "property violated: %s\n", what);
        std::abort();
    }
}

struct Input {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
    bool empty() const { return at >= size; }
    std::uint8_t next() { return at < size ? data[at++] : 0; }
};

using Bytes = std::vector<std::uint8_t>;

struct Feeder {
    SensorSlot slot;
    double now = 0.0;
    std::vector<Bytes> taken;

    void checkInvariants() {
        check(slot.rxCount >= 0 && slot.rxCount <= RX_BUFFER_SIZE, "count inside the buffer");
        check(slot.rxFrameLength >= 0 && slot.rxFrameLength <= slot.rxCount, "taken frame held");
        for (int i = slot.rxCount; i < RX_BUFFER_SIZE; ++i)
            check(slot.rxBuffer[i] == 0, "zero behind the held bytes");
    }
    void lookAll() {
        for (int guard = 0; guard < 4 * RX_BUFFER_SIZE; ++guard) {
            const FrameLook r = ReadFrame(slot).look;
            checkInvariants();
            if (r == FRAME_INCOMPLETE)
                return;
            if (r == FRAME_TAKEN) {
                const int length = slot.answerLength;
                check(length <= MAX_FRAME_DATA, "taken frame fits");
                check(slot.rxFrameLength == FRAME_HEADER_SIZE + length, "taken length");
                check(slot.rxBuffer[0] == FRAME_START, "start byte");
                check(ComputeCrc8(slot.rxBuffer, 0, FRAME_HEADER_SIZE) == 0, "header CRC");
                check(ComputeCrc8(slot.rxBuffer, FRAME_HEADER_SIZE, length) == slot.rxBuffer[6], "data CRC");
                taken.emplace_back(slot.rxBuffer, slot.rxBuffer + slot.rxFrameLength);
            }
        }
        check(false, "the reader makes progress");
    }
    void feed(const Bytes& bytes) {
        std::size_t at = 0;
        while (at < bytes.size()) {
            const int n =
                StoreReceivedBytes(slot, bytes.data() + at, static_cast<int>(bytes.size() - at), now);
            at += static_cast<std::size_t>(n);
            checkInvariants();
            lookAll();
            check(n > 0 || ReceiveSpace(slot) > 0, "room is made");
        }
    }
    void silence(double seconds) {
        now += seconds;
        while (FrameStalled(slot, now)) {
            DiscardFailedFrame(slot);
            checkInvariants();
            lookAll();
        }
    }
};

std::uint8_t noStart(std::uint8_t b) {
    return b == FRAME_START ? 0x54 : b;
}

// An intact frame whose bytes hold no start byte but the first.
Bytes intactFrame(Input& in) {
    int length = (in.next() | (in.next() << 8)) % 120;
    if (length == FRAME_START)
        --length;
    Bytes data(static_cast<std::size_t>(length));
    for (auto& b : data)
        b = noStart(in.next());
    // Only the argument is varied below: the data CRC must not be a start byte by itself.
    for (int v = data.empty() ? 0 : data[0] + 1; ComputeCrc8(data.data(), 0, length) == FRAME_START; ++v)
        data[0] = noStart(static_cast<std::uint8_t>(v));
    Bytes f(FRAME_HEADER_SIZE);
    for (std::uint16_t argument = in.next();; ++argument) {
        f = {FRAME_START,
             noStart(in.next()),
             static_cast<std::uint8_t>(argument & 0xFF),
             static_cast<std::uint8_t>(argument >> 8),
             static_cast<std::uint8_t>(length & 0xFF),
             static_cast<std::uint8_t>(length >> 8),
             ComputeCrc8(data.data(), 0, length),
             0};
        f[7] = ComputeCrc8(f.data(), 0, 7);
        bool clean = true;
        for (int i = 1; i < FRAME_HEADER_SIZE; ++i)
            clean = clean && f[static_cast<std::size_t>(i)] != FRAME_START;
        if (clean)
            break;
    }
    f.insert(f.end(), data.begin(), data.end());
    return f;
}

void rawStream(Input& in) {
    Feeder feeder;
    feeder.slot.protocol = in.next() & 1 ? PROTOCOL_RS232 : PROTOCOL_TCP;
    feeder.slot.baudIndex = in.next() % 6;
    while (!in.empty()) {
        const std::size_t n = std::min<std::size_t>(in.next() % 64 + 1, in.size - in.at);
        feeder.feed(Bytes(in.data + in.at, in.data + in.at + n));
        in.at += n;
        if (in.next() % 4 == 0)
            feeder.silence(in.next() / 100.0);
    }
    feeder.silence(10.0);
    check(feeder.slot.rxCount == 0 || feeder.slot.rxFrameLength > 0, "a silence leaves no partial frame");
}

void structuredStream(Input& in) {
    Feeder feeder;
    feeder.slot.protocol = in.next() & 1 ? PROTOCOL_RS232 : PROTOCOL_TCP;
    feeder.slot.baudIndex = in.next() % 5;
    std::vector<Bytes> sent;
    Bytes pending;
    auto flush = [&] {
        std::size_t at = 0;
        while (at < pending.size()) {
            const std::size_t n = std::min<std::size_t>(pending.size() - at, in.next() % 200 + 1);
            feeder.feed(
                Bytes(pending.begin() + static_cast<long>(at), pending.begin() + static_cast<long>(at + n)));
            at += n;
        }
        pending.clear();
    };
    while (!in.empty()) {
        switch (in.next() % 3) {
        case 0: { // an intact frame
            Bytes f = intactFrame(in);
            sent.push_back(f);
            pending.insert(pending.end(), f.begin(), f.end());
            break;
        }
        case 1: { // garbage
            const int n = in.next() % 40;
            for (int i = 0; i < n; ++i)
                pending.push_back(noStart(in.next()));
            break;
        }
        default: { // a frame cut short, then the sender falls silent
            Bytes f = intactFrame(in);
            f.resize(1 + in.next() % (f.size() - 1));
            pending.insert(pending.end(), f.begin(), f.end());
            flush();
            feeder.silence(FrameGapLimit(feeder.slot) + 0.001);
            break;
        }
        }
    }
    flush();
    feeder.silence(10.0);
    check(feeder.taken == sent, "exactly the intact frames are taken, in order");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input in{data, size};
    if (in.next() & 1)
        structuredStream(in);
    else
        rawStream(in);
    return 0;
}
