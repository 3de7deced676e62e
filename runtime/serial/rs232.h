#pragma once
// Serial-port library under the names the station calls. Port n is "COMn" on Windows; elsewhere
// the device named by the port table (INI file "SerialPorts.cfg" in the program directory, section
// "Serial Ports", key "COM<n>") or /dev/ttyS<n-1> when the table has no entry.
//
// Error codes (negative): -1 unknown system error, -2 invalid port number, -3 port not open,
// -4 I/O error, -5 invalid parameter (parity, data bits, stop bits, handshake mode, counts), -6 no
// such port, -7 cannot open port (busy, permission denied, other failures), -14 invalid baud rate,
// -99 time-out. Port numbers outside 1..255 give -2 everywhere, ports that are not open -3: both
// are legitimate calls.
#include <cstddef>

enum { NO_PARITY = 0, ODD_PARITY = 1, EVEN_PARITY = 2, MARK_PARITY = 3, SPACE_PARITY = 4 };
enum { RS232_HANDSHAKE_OFF = 0, RS232_HANDSHAKE_CTS_RTS = 1, RS232_HANDSHAKE_CTS_RTS_DTR = 2 };

// GetComStat bits.
enum {
    RS232_STATUS_BREAK = 0x01,
    RS232_STATUS_FRAMING = 0x02,
    RS232_STATUS_OVERRUN = 0x04,
    RS232_STATUS_PARITY = 0x08,
    RS232_STATUS_INPUT_LOST = 0x10,   // the driver's input buffer overflowed
    RS232_STATUS_DEVICE_ERROR = 0x20, // a read or write failed, or the device went away
};

// deviceName "" takes the port table's device. Opening a port that is open already reopens it
// with the new settings. The time-out starts at 5 seconds. The queue sizes are accepted; the input
// held by the library is bounded (64 KiB), beyond it bytes wait in the operating system's queue.
// Returns 0 on success or a negative code.
int OpenComConfig(int port, const char* deviceName, long baudRate, int parity, int dataBits, int stopBits,
                  int inputQueueSize, int outputQueueSize);
int CloseCom(int port);
// Time-out in seconds of every later read and write on the port; 0 means no waiting.
int SetComTime(int port, double timeoutSeconds);
int FlushInQ(int port);
int FlushOutQ(int port);
// Mode RS232_HANDSHAKE_OFF: no hardware handshake; the other modes: RTS/CTS handshake.
int SetCTSMode(int port, int mode);
// Blocks until every byte has gone to the device or the port's time-out ends. Returns count or a
// negative code (-99 after a time-out).
int ComWrt(int port, const char* buffer, int count);
// Blocks until count bytes are read or the port's time-out ends; returns the number read (less
// than count after a time-out) or a negative code.
int ComRd(int port, char* buffer, int count);
// Number of bytes received and not yet read, the operating system's queue included.
int GetInQLen(int port);
// 0 when the port reported no error since the last call, positive (RS232_STATUS_ bits) when it did;
// negative when the port is not open. Reading the status clears it.
int GetComStat(int port);
// Text of a serial error code (the library's own, for diagnostics).
const char* GetRS232ErrorString(int code);
