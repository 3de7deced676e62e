#pragma once
// TCP client library under the names the station calls. Events of a conversation (connect,
// disconnect, data ready) reach its callback on the user-interface thread during event
// processing. Handles are never reused. A conversation closed by the station raises no disconnect
// event; a closed handle raises no further events. Data-ready is raised again at the next event
// processing while unread bytes remain.
//
// Error codes (negative): -2 connection refused, -4 host not resolvable, -6 too many
// conversations, -7 read failed, -8 write failed, -9 invalid parameter (port outside 1..65535 or
// empty host), -11 time-out, -12 handle closed or never connected, -13 other, -14 connection closed
// by the peer, -17 network down or unreachable.
#include <cstddef>

enum { TCP_CONNECT = 1, TCP_DISCONNECT = 2, TCP_DATAREADY = 3 };
enum { TCP_DISCONNECT_AUTO = 0, TCP_DISCONNECT_MANUAL = 1 };

using tcpFuncPtr = int (*)(unsigned handle, int xType, int errCode, void* callbackData);

// Connects synchronously within timeoutMs (5000 ms when 0 or negative). Returns 0 and stores the
// handle, or a negative code. The callback gets TCP_CONNECT at the next event processing, then
// TCP_DATAREADY and TCP_DISCONNECT (errCode 0 for an orderly close by the peer, -13 when the link
// broke). At most 64 conversations are open at a time.
int ConnectToTCPServer(unsigned* handle, int port, const char* host, tcpFuncPtr callback, void* callbackData,
                       int timeoutMs);
// Begins a connect that does not wait: 0 and the handle of a conversation being connected, or a
// negative code at once (as ConnectToTCPServer's). The host is looked up at once (an address in
// numbers needs no lookup). TCPConnectState tells how the connect went; until it says 1 the handle
// takes no reads or writes, and DisconnectFromTCPServer abandons the attempt.
int BeginConnectToTCPServer(unsigned* handle, int port, const char* host, tcpFuncPtr callback,
                            void* callbackData);
// Of a handle from BeginConnectToTCPServer: 0 while the connect goes on, 1 once the conversation is
// open (from then on as one of ConnectToTCPServer: the callback gets TCP_CONNECT at the next event
// processing), or a negative code when the connect failed: the handle is then released.
int TCPConnectState(unsigned handle);
int DisconnectFromTCPServer(unsigned handle);
// Mode 0 (the default): after the peer has closed the conversation and the callback had its
// disconnect event, the library releases the conversation itself and the handle becomes invalid.
// Mode 1: the conversation stays until DisconnectFromTCPServer; reads return what is still
// buffered, then -14.
int SetTCPDisconnectMode(unsigned handle, int mode);
// Returns the number of bytes written or a negative code (-11 when not all bytes left within
// timeoutMs; 0 means no wait).
int ClientTCPWrite(unsigned handle, const void* buffer, std::size_t size, unsigned timeoutMs);
// Returns the number of bytes read (at least 1; waits up to timeoutMs when none is buffered, 0
// means no wait) or a negative code (-11 when nothing arrived in time). size 0 returns 0.
int ClientTCPRead(unsigned handle, void* buffer, std::size_t size, unsigned timeoutMs);
// Bytes received on the conversation and not yet read: those the library holds and those still
// waiting in the operating system's queue. A negative code when the handle is not open.
int ClientTCPBytesWaiting(unsigned handle);
// Number of conversations currently open (diagnostics and tests).
int OpenTCPConversationCount();
