/*
 * Plays the remote side of a connection with blocking sockets that bypass the library under test.
 * A shared helper binds a loopback port; one class then listens on it, while the other leaves it
 * bound without listening so that connects are refused. Descriptors returned by accepting or
 * connecting belong to the caller, who releases them with CloseFd, whereas each class closes just
 * its own socket.
 */
#include "tests/runtime_tcp/loopback_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

namespace tcptest {
namespace {
int boundLoopbackSocket(int* port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port; getsockname then reads the chosen number back into
    // the same structure.
    a.sin_port = 0;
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

Listener::Listener(int backlog) {
    fd_ = boundLoopbackSocket(&port_);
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
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) <= 0)
        return -1;
    return ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
}

RefusingPort::RefusingPort() {
    fd_ = boundLoopbackSocket(&port_);
}
RefusingPort::~RefusingPort() {
    if (fd_ >= 0)
        ::close(fd_);
}

int ConnectPlain(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void SendAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error return; otherwise
        // SIGPIPE would end the test process.
        ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        done += static_cast<std::size_t>(n);
    }
}

std::string ReceiveSome(int fd, int timeoutMs, std::size_t atMost) {
    std::string out;
    pollfd p{fd, POLLIN, 0};
    while (out.size() < atMost && ::poll(&p, 1, timeoutMs) > 0) {
        char buf[1024];
        ssize_t n = ::recv(fd, buf, std::min(sizeof buf, atMost - out.size()), 0);
        if (n <= 0)
            break;
        out.append(buf, static_cast<std::size_t>(n));
        // The full wait applies only to the first bytes; later pieces get 50 ms each, so a short
        // message returns soon after its end.
        timeoutMs = 50;
    }
    return out;
}

void CloseFd(int fd) {
    if (fd >= 0)
        ::close(fd);
}

double ProcessCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}
} // namespace tcptest
