#pragma once
// The frame reader of a link slot, the same for both link kinds. The bytes a sensor sends are
// moved into the slot's rxBuffer behind those already held (rxCount of them, from byte 0); the
// reader finds frames at the front of that buffer:
//  - a frame that passed both checks is "taken": it stays at the front (rxFrameLength bytes) so
//    that its data can be copied out, and it is dropped, keeping whatever followed it, at the next
//    look;
//  - a frame that fails a check loses only its first byte: the reader goes on at the next start
//    byte behind it, so intact frames behind garbage or a damaged frame are still found;
//  - a frame whose bytes stop arriving half-way is dropped the same way after a gap that fits the
//    link, so the next frame's bytes never complete it.
// Nothing here touches a port, a socket or a panel: the functions work on the slot's bytes alone.
// ReadFrame (link/receive.h) pulls from the link and looks here: it is how frames leave a slot.
#include "link/measurement.h"
#include "link/slots.h"

#include <cstdint>

enum FrameLook : int { FRAME_INCOMPLETE = 0, FRAME_TAKEN = 1, FRAME_BAD = -1 };

// Room left in rxBuffer, and no more than the slot may still take from its link (rxTakeLimit).
inline int ReceiveSpace(const ReceiveBuffer& slot) {
    const int room = RX_BUFFER_SIZE - slot.rxCount;
    return slot.rxTakeLimit >= 0 && slot.rxTakeLimit < room ? slot.rxTakeLimit : room;
}

// Stores up to n bytes behind those held (as many as fit) and notes the time of arrival. Returns the
// number stored.
int StoreReceivedBytes(ReceiveBuffer& slot, const std::uint8_t* bytes, int n, double now);
// Notes that `n` bytes were just written into rxBuffer behind those held (by a read of the link);
// they count against rxTakeLimit.
void NoteReceivedBytes(ReceiveBuffer& slot, int n, double now);

// Notes that the bytes rxBuffer[from, to) came in by a read at which the port reported `status`.
void NoteSpoiledBytes(ReceiveBuffer& slot, int from, int to, int status);
// The port status that spoils the first `length` bytes held (0 when they came in intact).
int SpoiledStatusOf(const ReceiveBuffer& slot, int length);

// Forgets everything held: the buffer is zeroed, nothing is taken. Used before a request whose
// answer is awaited, where older bytes are stale.
void ClearReceived(ReceiveBuffer& slot);
// Drops the frame taken last, if any, from the front; the bytes behind it move up to byte 0.
void ReleaseTakenFrame(ReceiveBuffer& slot);
// Drops the bytes in front of the first start byte. Returns how many were dropped.
int SkipToFrameStart(ReceiveBuffer& slot);
// Checks the 8 header bytes at the front: start byte and header CRC. 1 and the answer fields of
// the slot stored (answerOrder, answerArgument, answerLength, answerCrc), or -1 with the slot as it was.
int CheckFrameHeader(SensorSlot& slot);
// True when the data CRC of the frame at the front, whose header was checked and whose data are
// all held, matches.
bool FrameDataIntact(const SensorSlot& slot);
// A frame at the front failed a check or stopped arriving: its first byte is dropped and the
// reader goes on at the next start byte.
void DiscardFailedFrame(ReceiveBuffer& slot);
// Marks the checked frame at the front as taken.
void TakeFrame(SensorSlot& slot);

// Releases the frame taken last and looks at the front: FRAME_TAKEN with the frame at the front and
// the answer fields set; FRAME_BAD when bytes were dropped (garbage, a failed header or data check, a
// header announcing more than MAX_FRAME_DATA); FRAME_INCOMPLETE when more bytes are needed.
FrameLook LookForFrame(SensorSlot& slot);

// The measurement of sensor n carried by the frame taken last (at the front of rxBuffer): its first
// sixteen data words, little-endian, zero beyond its data.
Measurement MeasurementOfFrame(const SensorSlot& slot, int sensor, double arrival);

// The longest silence in the middle of a frame that the link can explain: the frame's transmission
// time at the link's rate (the whole announced frame when its header is known, else the largest
// frame) plus a margin for the operating system and adapters.
double FrameGapLimit(const SensorSlot& slot);
// True when a part of a frame is held, nothing has arrived for longer than FrameGapLimit and no
// frame is taken: the frame stopped arriving.
bool FrameStalled(const SensorSlot& slot, double now);
