/*
 * Makes blocking IPv4 TCP sockets on the loopback address with the POSIX calls. Listener,
 * RefusingPort and LoopbackPortBindable share one helper that binds a socket and reads back its
 * port; the first goes on to listen, the second just holds the port and the third closes it again.
 * Sockets are opened close-on-exec, so a program started meanwhile does not inherit them and keep
 * a port taken.
 */
#include "runtime/process/loopback.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace proc {
namespace {
// The address 127.0.0.1:port a socket binds or connects to.
sockaddr_in loopbackAddress(int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    return a;
}

// Returns a bound socket that does not listen yet; *port is written only on success. With wanted 0
// the system picks the port, hence the getsockname; a wanted 25000 comes back as 25000.
int boundLoopbackSocket(int* port, int wanted = 0, bool reusable = false) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (reusable) {
        // A listener may come back on its old port while connections of the last one linger
        // (both the old and the new listener must allow it).
        int one = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    }
    sockaddr_in a = loopbackAddress(wanted);
    socklen_t len = sizeof a;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        ::close(fd);
        return -1;
    }
    *port = ntohs(a.sin_port);
    return fd;
}
} // namespace

Listener::Listener(int backlog, int port) {
    fd_ = boundLoopbackSocket(&port_, port, true);
    if (fd_ >= 0 && ::listen(fd_, backlog) != 0) {
        ::close(fd_);
        fd_ = -1;
    }
}
Listener::~Listener() {
    if (fd_ >= 0)
        ::close(fd_);
}
int Listener::accept(int timeoutMs) {
    if (!WaitReadable(fd_, timeoutMs))
        return -1;
    return ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
}

RefusingPort::RefusingPort() {
    // Bound without SO_REUSEADDR, so even a listener that sets it cannot take the port meanwhile.
    fd_ = boundLoopbackSocket(&port_);
}
RefusingPort::~RefusingPort() {
    if (fd_ >= 0)
        ::close(fd_);
}

bool LoopbackPortBindable(int port) {
    int bound = 0;
    const int fd = boundLoopbackSocket(&bound, port);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

int ConnectPlain(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    const sockaddr_in a = loopbackAddress(port);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool SendAll(int fd, const void* data, std::size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        // send may take only part: if 4000 of 10000 bytes go, p moves on by 4000 and 6000 remain
        // for the next round.
        const ssize_t n = ::send(fd, p, size, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool WaitReadable(int fd, int timeoutMs) {
    // A hang-up or error also makes poll return above 0. A negative fd is ignored by poll, so
    // accept on a failed Listener waits out its time and returns -1.
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, timeoutMs) > 0;
}

long ReceiveInto(int fd, void* buf, std::size_t size) {
    return static_cast<long>(::recv(fd, buf, size, 0));
}

void SetNoDelay(int fd) {
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

int LocalPort(int fd) {
    sockaddr_in a{};
    socklen_t len = sizeof a;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
        return -1;
    return ntohs(a.sin_port);
}

void CloseSocket(int fd) {
    if (fd >= 0)
        ::close(fd);
}
} // namespace proc
