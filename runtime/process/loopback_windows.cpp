#include "runtime/process/loopback.h"

#include "runtime/sys/winsock_start.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>

namespace proc {
namespace {
int asInt(SOCKET s) {
    return s == INVALID_SOCKET ? -1 : static_cast<int>(s);
}
SOCKET asSocket(int fd) {
    return static_cast<SOCKET>(fd);
}

// Sockets are inheritable on Windows: a station or simulator that a test starts while it holds one
// (its pipes need inherited handles) would keep it open, and a listener the test has closed would
// still take connections, or a port it let go stay taken, for as long as that child lives.
SOCKET notInherited(SOCKET s) {
    if (s != INVALID_SOCKET)
        SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
    return s;
}

// A new stream socket (-1 on failure) and the address 127.0.0.1:port it binds or connects to.
int streamSocket() {
    StartWinsockOnce();
    return asInt(notInherited(::socket(AF_INET, SOCK_STREAM, 0)));
}
sockaddr_in loopbackAddress(int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    return a;
}

int boundLoopbackSocket(int* port, int wanted = 0) {
    int fd = streamSocket();
    if (fd < 0)
        return -1;
    sockaddr_in a = loopbackAddress(wanted);
    int len = sizeof a;
    if (::bind(asSocket(fd), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::getsockname(asSocket(fd), reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        ::closesocket(asSocket(fd));
        return -1;
    }
    *port = ntohs(a.sin_port);
    return fd;
}
} // namespace

Listener::Listener(int backlog, int port) {
    fd_ = boundLoopbackSocket(&port_, port);
    if (fd_ >= 0 && ::listen(asSocket(fd_), backlog) != 0) {
        ::closesocket(asSocket(fd_));
        fd_ = -1;
    }
}
Listener::~Listener() {
    if (fd_ >= 0)
        ::closesocket(asSocket(fd_));
}
int Listener::accept(int timeoutMs) {
    if (!WaitReadable(fd_, timeoutMs))
        return -1;
    return asInt(notInherited(::accept(asSocket(fd_), nullptr, nullptr)));
}

RefusingPort::RefusingPort() {
    fd_ = boundLoopbackSocket(&port_);
}
RefusingPort::~RefusingPort() {
    if (fd_ >= 0)
        ::closesocket(asSocket(fd_));
}

bool LoopbackPortBindable(int port) {
    int bound = 0;
    const int fd = boundLoopbackSocket(&bound, port);
    if (fd < 0)
        return false;
    ::closesocket(asSocket(fd));
    return true;
}

int ConnectPlain(int port) {
    int fd = streamSocket();
    if (fd < 0)
        return -1;
    const sockaddr_in a = loopbackAddress(port);
    if (::connect(asSocket(fd), reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
        ::closesocket(asSocket(fd));
        return -1;
    }
    return fd;
}

bool SendAll(int fd, const void* data, std::size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const int n = ::send(asSocket(fd), p, static_cast<int>(std::min<std::size_t>(size, 1 << 20)), 0);
        if (n <= 0)
            return false;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool WaitReadable(int fd, int timeoutMs) {
    WSAPOLLFD p{asSocket(fd), POLLRDNORM, 0};
    return ::WSAPoll(&p, 1, timeoutMs) > 0;
}

long ReceiveInto(int fd, void* buf, std::size_t size) {
    return static_cast<long>(::recv(asSocket(fd), static_cast<char*>(buf), static_cast<int>(size), 0));
}

void SetNoDelay(int fd) {
    BOOL one = TRUE;
    ::setsockopt(asSocket(fd), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
}

int LocalPort(int fd) {
    sockaddr_in a{};
    socklen_t len = sizeof a;
    if (::getsockname(asSocket(fd), reinterpret_cast<sockaddr*>(&a), &len) != 0)
        return -1;
    return ntohs(a.sin_port);
}

void CloseSocket(int fd) {
    if (fd >= 0)
        ::closesocket(asSocket(fd));
}
} // namespace proc
