#pragma once
// Serial-port library under the names the station calls. Port n is "COMn" on Windows; elsewhere
// the device named by the port table (INI file "SerialPorts.cfg" in the program directory, section
// "Serial Ports", key "COM<n>") or /dev/ttyS<n-1> when the table has no entry.
//
// Error codes (negative): -1 unknown system error, -2 invalid port number, -3 port not open,
// -4 I/O error, -6 no such port, -7 cannot open port, -14 invalid baud rate, -99 time-out.
#include <cstddef>

enum { NO_PARITY = 0, ODD_PARITY = 1, EVEN_PARITY = 2 };

// deviceName "" takes the port table's device. Returns 0 on success or a negative code.
int OpenComConfig(int port, const char* deviceName, long baudRate, int parity, int dataBits, int stopBits,
                  int inputQueueSize, int outputQueueSize);
int CloseCom(int port);
// Time-out in seconds of every later read and write on the port.
int SetComTime(int port, double timeoutSeconds);
int FlushInQ(int port);
int FlushOutQ(int port);
int SetCTSMode(int port, int mode);
// Returns the number of bytes written or a negative code.
int ComWrt(int port, const char* buffer, int count);
// Blocks until count bytes are read or the port's time-out ends; returns the number read (less
// than count after a time-out) or a negative code.
int ComRd(int port, char* buffer, int count);
// Number of bytes received and not yet read, the operating system's queue included.
int GetInQLen(int port);
// 0 when the port reported no error since the last call, positive when it did; negative when the
// port is not open.
int GetComStat(int port);
// Text of a serial error code (the library's own, for diagnostics).
const char* GetRS232ErrorString(int code);
