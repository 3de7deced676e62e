#pragma once
// What the simulator needs of the operating system: non-blocking TCP sockets on 127.0.0.1, a
// pseudo-terminal (POSIX only), one wait over all of them, and the stop request (Ctrl-C, SIGTERM,
// or on Windows the end of standard input when that is a pipe). Sockets and terminals are ints.
#include <chrono>
#include <csignal>
#include <cstddef>
#include <string>
#include <vector>

namespace sim::io {
// Results of Read and Write besides a byte count.
constexpr long kEnd = 0;         // the peer closed (reads only)
constexpr long kWouldBlock = -1; // nothing to read or no room to write now
constexpr long kFailed = -2;     // an error; *error says which

// A non-blocking listener on 127.0.0.1:port (0: the system chooses); -1 and *error on failure.
int Listen(int port, int* boundPort, std::string* error);
// A waiting connection, non-blocking and without Nagle's delay (frames and their pieces go out
// when written); -1 when none waits.
int Accept(int listener);
void CloseSocket(int fd);

long Read(int fd, bool terminal, void* buf, std::size_t size, std::string* error);
long Write(int fd, bool terminal, const void* data, std::size_t size, std::string* error);

// A raw pseudo-terminal pair, the master non-blocking; link (if not empty) becomes a symbolic link
// to the slave. false and *error where that cannot be made.
bool OpenTerminal(int* master, int* slave, std::string* slavePath, const std::string& link,
                  std::string* error);
void CloseTerminal(int fd);
void RemoveLink(const std::string& link);

struct Waited {
    int fd = -1;
    bool wantWrite = false;
    bool readable = false; // bytes, the end, or an error to read
    bool writable = false;
};
// Waits up to timeout for any of items, or for a stop request.
void Wait(std::vector<Waited>& items, std::chrono::nanoseconds timeout);

// Makes a stop request set *flag and end the current Wait; until then requests stay pending.
void InstallStop(volatile std::sig_atomic_t* flag);
} // namespace sim::io
