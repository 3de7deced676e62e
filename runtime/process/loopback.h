#pragma once
// Plain TCP sockets on 127.0.0.1 for the far ends that tests play (a sensor, a peer that refuses
// or floods), so the library under test is the only Qt code involved. A socket is an int: -1 is
// none (Windows socket handles fit in 32 bits).
#include <cstddef>
#include <string>

namespace proc {
// A listening socket on 127.0.0.1 with a port chosen by the system, or the port given (a server
// that comes back on its old port; not ok() while another socket holds it).
class Listener {
  public:
    explicit Listener(int backlog = 16, int port = 0);
    ~Listener();
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;
    bool ok() const { return fd_ >= 0; }
    int port() const { return port_; }
    // Accepts one connection within timeoutMs; returns its socket or -1.
    int accept(int timeoutMs = 2000);

  private:
    int fd_ = -1;
    int port_ = 0;
};

// A port on 127.0.0.1 that is bound but not listening, held for the life of the object: a
// connect to it is refused, and no other program can take the port meanwhile.
class RefusingPort {
  public:
    RefusingPort();
    ~RefusingPort();
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;
    int port() const { return port_; }

  private:
    int fd_ = -1;
    int port_ = 0;
};

// A port of 127.0.0.1 that was free a moment ago, picked at random below the systems' ranges of
// ports that a bind to port 0 or an outgoing connection takes (Linux 32768 on, Windows 49152 on):
// a port let go by one test, e.g. a broker stopped for an outage, is then not handed to the next
// listener or client of a test running beside it. 0 when none could be bound.
int FreeLoopbackPort();
// true when a socket could bind 127.0.0.1:port just now (it is let go again at once).
bool LoopbackPortBindable(int port);
// A plain client connection to 127.0.0.1:port (blocking connect); -1 on failure.
int ConnectPlain(int port);
// Writes all bytes; false when the connection failed on the way. A closed peer never raises a
// signal.
bool SendAll(int fd, const void* data, std::size_t size);
void SendAll(int fd, const std::string& bytes);
// true when the socket has bytes (or its end) to read within timeoutMs.
bool WaitReadable(int fd, int timeoutMs);
// One receive into buf: the count, 0 at the peer's end, negative on an error.
long ReceiveInto(int fd, void* buf, std::size_t size);
// Reads what arrives within timeoutMs, up to atMost bytes; later bytes are waited for 50 ms each.
std::string ReceiveSome(int fd, int timeoutMs, std::size_t atMost = 4096);
// Switches Nagle's delay off, so every write leaves at once.
void SetNoDelay(int fd);
// The local port a socket is bound to.
int LocalPort(int fd);
void CloseSocket(int fd);
} // namespace proc
