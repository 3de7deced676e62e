#pragma once
// The TCP receive callbacks, one per link slot: they move arriving bytes into the slot's receive
// buffer and mark a slot whose sensor closed the conversation.
#include "runtime/tcp/tcpsupp.h"

// The callback of slot k (0..8).
tcpFuncPtr SlotReceiveCallbackFor(int slot);
int SlotReceiveCallback(int slot, unsigned handle, int event, int errorCode);
