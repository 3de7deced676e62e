#include "link/receive.h"

#include "link/frame_reader.h"
#include "link/slots.h"
#include "runtime/core/eventloop.h"
#include "runtime/serial/rs232.h"

#include <algorithm>

namespace {
DisconnectHook g_disconnectHook = nullptr;
ReaderActive g_readerActive = nullptr;

// The slot number is fixed at compile time, so the callback data pointer is not needed to find the
// slot.
template <int K> int callbackOfSlot(unsigned handle, int event, int errorCode, void*) {
    return SlotReceiveCallback(K, handle, event, errorCode);
}
} // namespace

tcpFuncPtr SlotReceiveCallbackFor(int slot) {
    // A larger SLOT_COUNT without a matching entry here would leave a null callback for the new
    // slot.
    static constexpr tcpFuncPtr callbacks[SLOT_COUNT] = {
        callbackOfSlot<0>, callbackOfSlot<1>, callbackOfSlot<2>, callbackOfSlot<3>, callbackOfSlot<4>,
        callbackOfSlot<5>, callbackOfSlot<6>, callbackOfSlot<7>, callbackOfSlot<8>};
    return slot >= 0 && slot < SLOT_COUNT ? callbacks[slot] : nullptr;
}

int SlotReceiveCallback(int k, unsigned handle, int event, int) {
    SensorSlot& slot = Slots[static_cast<std::size_t>(k)];
    switch (event) {
    case TCP_DATAREADY: {
        // OpenTcpLink stores the handle before it sets tcpConnected; until then tcpHandle may
        // belong to an earlier conversation.
        if (slot.tcpConnected != 1)
            return 0;
        int space = ReceiveSpace(slot);
        if (space <= 0 || slot.rxCount < 0)
            return 0;
        int n = ClientTCPRead(slot.tcpHandle, slot.rxBuffer + slot.rxCount, static_cast<std::size_t>(space),
                              TCP_TIMEOUT_MS);
        // A failed read leaves the count as it was: nothing was stored.
        NoteReceivedBytes(slot, n, Timer());
        return 0;
    }
    case TCP_DISCONNECT:
        // Slot 0 can be reconnected by repeated tests, so a close counts only if it names the
        // current handle.
        if (k == 0) {
            if (handle == slot.tcpHandle)
                slot.tcpConnected = 0;
            return 0;
        }
        slot.tcpConnected = 0;
        // Frames that arrived before the close are still measurements: the acquisition takes them
        // and then marks the sensor.
        if (slot.rxCount > slot.rxFrameLength && slot.enabled && g_readerActive && g_readerActive()) {
            slot.peerClosed = 1;
            return 0;
        }
        MarkSlotDisconnected(k);
        return 0;
    default:
        return 0;
    }
}

void MarkSlotDisconnected(int k) {
    if (k < 1 || k >= SLOT_COUNT)
        return;
    SensorSlot& slot = Slots[static_cast<std::size_t>(k)];
    // The state is final before the hook runs, and the cleared peerClosed keeps markClosedSensors
    // from marking the slot again.
    slot.enabled = 0;
    slot.tcpConnected = 0;
    slot.peerClosed = 0;
    if (g_disconnectHook)
        g_disconnectHook(k);
}

void SetDisconnectHooks(DisconnectHook onDisconnected, ReaderActive readerActive) {
    g_disconnectHook = onDisconnected;
    g_readerActive = readerActive;
}

int PullReceivedBytes(SensorSlot& slot, unsigned tcpWaitMs) {
    const int space = ReceiveSpace(slot);
    if (space <= 0)
        return 0;
    char* at = reinterpret_cast<char*>(slot.rxBuffer) + slot.rxCount;
    int n = 0;
    if (slot.protocol == PROTOCOL_RS232) {
        const int waiting = GetInQLen(slot.comPort);
        if (waiting <= 0)
            return 0;
        // The bytes are there: the read does not wait.
        n = ComRd(slot.comPort, at, std::min(waiting, space));
    } else {
        if (slot.tcpConnected != 1)
            return 0;
        n = ClientTCPRead(slot.tcpHandle, at, static_cast<std::size_t>(space), tcpWaitMs);
    }
    if (n <= 0)
        return 0;
    const int before = slot.rxCount;
    NoteReceivedBytes(slot, n, Timer());
    // The port's error status belongs to the bytes of this read: frames held from earlier reads
    // came in intact, whatever the port reports now.
    if (slot.protocol == PROTOCOL_RS232) {
        NoteSpoiledBytes(slot, before, slot.rxCount, GetComStat(slot.comPort) | slot.portStatusHeld);
        slot.portStatusHeld = 0;
    }
    return n;
}

FrameRead ReadFrame(SensorSlot& slot, unsigned tcpWaitMs) {
    // The frame taken last makes room first, so that the pull can fill the buffer.
    ReleaseTakenFrame(slot);
    PullReceivedBytes(slot, tcpWaitMs);
    FrameRead r;
    // A frame dropped for a failed check is charged with any error of the bytes held; a frame taken
    // only with an error of its own bytes.
    const int spoiledHeld = SpoiledStatusOf(slot, slot.rxCount);
    r.look = LookForFrame(slot);
    if (r.look == FRAME_TAKEN)
        r.portError = SpoiledStatusOf(slot, slot.rxFrameLength);
    else if (r.look == FRAME_BAD)
        r.portError = spoiledHeld;
    return r;
}

void SendOnLink(SensorSlot& slot, const std::uint8_t* bytes, int n, bool keepReceived) {
    // Clearing comes before the write, so that an answer arriving quickly is not dropped with the
    // stale bytes.
    if (!keepReceived)
        ClearReceived(slot);
    if (n <= 0)
        return;
    if (slot.protocol == PROTOCOL_RS232) {
        if (!keepReceived)
            FlushInQ(slot.comPort);
        FlushOutQ(slot.comPort);
        ComWrt(slot.comPort, reinterpret_cast<const char*>(bytes), n);
    } else if (slot.tcpConnected == 1) {
        ClientTCPWrite(slot.tcpHandle, bytes, static_cast<std::size_t>(n), TCP_TIMEOUT_MS);
    }
}

int LinkPortStatus(const SensorSlot& slot) {
    return slot.protocol == PROTOCOL_RS232 ? GetComStat(slot.comPort) : 0;
}

void DrainLateAnswer(SensorSlot& slot, int missing) {
    // Keeps the read within scratch.
    missing = std::min(missing, RX_BUFFER_SIZE);
    if (slot.protocol != PROTOCOL_RS232 || missing <= 0)
        return;
    char scratch[RX_BUFFER_SIZE];
    ComRd(slot.comPort, scratch, missing);
}

int BytesWaitingOnLink(const SensorSlot& slot) {
    int n = 0;
    if (slot.protocol == PROTOCOL_RS232)
        n = GetInQLen(slot.comPort);
    else if (slot.tcpConnected == 1)
        n = ClientTCPBytesWaiting(slot.tcpHandle);
    // An error code must not get through: the result becomes rxTakeLimit, where -1 means no limit.
    return std::max(n, 0);
}
