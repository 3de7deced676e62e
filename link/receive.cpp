#include "link/receive.h"

#include "link/slots.h"
#include "runtime/ui/userint.h"
#include "ui/ids.h"
#include "ui/panelset.h"

namespace {
constexpr unsigned TCP_READ_TIMEOUT_MS = 3000;

template <int K> int callbackOfSlot(unsigned handle, int event, int errorCode, void*) {
    return SlotReceiveCallback(K, handle, event, errorCode);
}
} // namespace

tcpFuncPtr SlotReceiveCallbackFor(int slot) {
    static constexpr tcpFuncPtr callbacks[SLOT_COUNT] = {callbackOfSlot<0>, callbackOfSlot<1>, callbackOfSlot<2>,
                                                         callbackOfSlot<3>, callbackOfSlot<4>, callbackOfSlot<5>,
                                                         callbackOfSlot<6>, callbackOfSlot<7>, callbackOfSlot<8>};
    return slot >= 0 && slot < SLOT_COUNT ? callbacks[slot] : nullptr;
}

int SlotReceiveCallback(int k, unsigned handle, int event, int) {
    SensorSlot& slot = Slots[static_cast<std::size_t>(k)];
    switch (event) {
    case TCP_DATAREADY: {
        if (slot.tcpConnected != 1) return 0;
        int space = RX_BUFFER_SIZE - slot.rxCount;
        if (space <= 0 || slot.rxCount < 0) return 0;
        int n = ClientTCPRead(slot.tcpHandle, slot.rxBuffer + slot.rxCount, static_cast<std::size_t>(space),
                              TCP_READ_TIMEOUT_MS);
        // A failed read leaves the count as it was: nothing was stored.
        if (n > 0) slot.rxCount += n;
        return 0;
    }
    case TCP_DISCONNECT:
        if (k == 0) {
            if (handle == slot.tcpHandle) slot.tcpConnected = 0;
            return 0;
        }
        SetCtrlVal(Panels.sensorPanels[static_cast<std::size_t>(k - 1)], PAGEPC4_STATUS, "Sensor is Disconnected");
        SetCtrlVal(Panels.compactSensorPanels[static_cast<std::size_t>(k - 1)], PAGEPC8_STATUS,
                   "Sensor is Disconnected");
        slot.enabled = 0;
        slot.tcpConnected = 0;
        return 0;
    default: return 0;
    }
}
