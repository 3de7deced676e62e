#pragma once
// Receiving: the TCP receive callbacks, one per link slot, which move arriving bytes into the
// slot's receive buffer and mark a slot whose sensor closed the conversation; and the pull that
// moves what waits on a slot's link (serial input queue or TCP conversation) into the same buffer.
#include "link/slots.h"
#include "runtime/tcp/tcpsupp.h"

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

// Sensor k (1..8) closed its conversation: the sensor leaves the run (enabled cleared), and the
// registered hook shows it. The receive callback does
// this at once, unless received bytes are held and the registered reader is active: then it only
// sets peerClosed, and the reader calls this after it has taken the frames that arrived before
// the close.
void MarkSlotDisconnected(int slot);
using DisconnectHook = void (*)(int slot);
using ReaderActive = bool (*)();
void SetDisconnectHooks(DisconnectHook onDisconnected, ReaderActive readerActive);
