#pragma once
// Winsock wants its start-up before the first socket of a program; it stays up for the program's
// life. Header-only, so programs that link none of the run-time's libraries (the simulator) use it
// too. Windows only.
#include <winsock2.h>

inline void StartWinsockOnce() {
    // A function-local static is made once, whichever thread comes first.
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    (void)started;
}
