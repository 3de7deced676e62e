#pragma once
// A slot's link whatever its kind, and the one reader of its frames: the TCP receive callbacks,
// one per link slot, which move arriving bytes into the slot's receive buffer and mark a slot whose
// sensor closed the conversation; the pull that moves what waits on a slot's link (serial input
// queue or TCP conversation) into the same buffer; sending; and ReadFrame, through which every
// frame a sensor sends is found. Callers never ask which kind of link a slot has.
#include "link/frame_reader.h"
#include "link/slots.h"
#include "runtime/tcp/tcpsupp.h"

#include <cstdint>

// The callback of slot k (0..8).
tcpFuncPtr SlotReceiveCallbackFor(int slot);
int SlotReceiveCallback(int slot, unsigned handle, int event, int errorCode);

// Moves the bytes waiting on the slot's link into rxBuffer behind those held, as many as fit.
// A TCP slot waits up to tcpWaitMs for bytes the station has not yet taken from the operating
// system (0: only what is buffered already). Returns the number of bytes moved (0 when none).
int PullReceivedBytes(SensorSlot& slot, unsigned tcpWaitMs = 0);

// Bytes that have reached the station on the slot's link and wait to be moved into rxBuffer (the
// serial input queue, or what the TCP conversation holds); 0 when the link is not open.
int BytesWaitingOnLink(const SensorSlot& slot);

// What one ReadFrame found.
struct FrameRead {
    FrameLook look = FRAME_INCOMPLETE;
    // The serial port's error status at the reads that brought in the frame taken or dropped; 0
    // when they came in intact and on a TCP link.
    int portError = 0;
};
// The one way frames leave a slot: releases the frame taken last, pulls what waits on the link
// (PullReceivedBytes with tcpWaitMs), then looks at the front (LookForFrame). A taken frame stays at
// the front until the next read; MeasurementOfFrame copies its values out.
FrameRead ReadFrame(SensorSlot& slot, unsigned tcpWaitMs = 0);

// Sends n bytes on the slot's link. keepReceived false: what has reached the station and not been
// taken is stale and dropped (the answer awaited is the first frame after these bytes). A TCP slot
// whose conversation is not open sends nothing.
void SendOnLink(SensorSlot& slot, const std::uint8_t* bytes, int n, bool keepReceived);
// The error status of the slot's serial port since the last call (a port error spoils what was
// read meanwhile); 0 on a TCP link.
int LinkPortStatus(const SensorSlot& slot);
// After an answer did not arrive in time, a serial link reads what is still missing of it, waiting
// up to the port's time-out, so that a late answer does not meet the next request; the bytes are
// dropped. Nothing on a TCP link, whose late bytes the next request's clearing drops.
void DrainLateAnswer(SensorSlot& slot, int missing);

// Sensor k (1..8) closed its conversation: the sensor leaves the run (enabled cleared), and the
// registered hook shows it. The receive callback does
// this at once, unless received bytes are held and the registered reader is active: then it only
// sets peerClosed, and the reader calls this after it has taken the frames that arrived before
// the close.
void MarkSlotDisconnected(int slot);
using DisconnectHook = void (*)(int slot);
using ReaderActive = bool (*)();
void SetDisconnectHooks(DisconnectHook onDisconnected, ReaderActive readerActive);
