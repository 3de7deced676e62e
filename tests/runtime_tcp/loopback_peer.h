#pragma once
// The far end of the TCP tests: plain sockets on 127.0.0.1, so the library under test is the only
// Qt code involved.
#include <string>

namespace tcptest {
// A listening socket on 127.0.0.1 with a port chosen by the system.
class Listener {
  public:
    explicit Listener(int backlog = 16);
    ~Listener();
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;
    int port() const { return port_; }
    // Accepts one connection within timeoutMs; returns its descriptor or -1.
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

// A plain client connection to 127.0.0.1:port (blocking connect); -1 on failure.
int ConnectPlain(int port);
void SendAll(int fd, const std::string& bytes);
// Reads what arrives within timeoutMs, up to atMost bytes.
std::string ReceiveSome(int fd, int timeoutMs, std::size_t atMost = 4096);
void CloseFd(int fd);

// Seconds of CPU time used by the whole process so far.
double ProcessCpuSeconds();
} // namespace tcptest
