/*
 * Gives an event loop non-blocking loopback sockets, a raw pseudo-terminal and a single wait over
 * both. Reads and writes share one translation of system results, in which a call that cannot
 * proceed is an ordinary outcome and not an error. The stop request travels through a signal
 * handler that only sets the caller's flag. Its signals are held back outside the wait, so
 * InstallStop has to run before the loop relies on being woken by them.
 */
#include "runtime/sim_io/sim_io.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace sim::io {
namespace {
// Written by InstallStop and read in the handler, which does nothing but set the flag because
// little else is allowed inside a signal handler.
volatile std::sig_atomic_t* g_flag = nullptr;
void onStopSignal(int) {
    if (g_flag)
        *g_flag = 1;
}
void setNonBlocking(int fd) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}
// An interrupted call counts as kWouldBlock, so the caller simply tries again later. A count of 0
// passes through unchanged and is kEnd for a read. Only kFailed fills *error.
long result(ssize_t n, std::string* error) {
    if (n >= 0)
        return static_cast<long>(n);
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
        return kWouldBlock;
    *error = std::strerror(errno);
    return kFailed;
}
} // namespace

int Listen(int port, int* boundPort, std::string* error) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 8) != 0) {
        *error = std::strerror(errno);
        if (fd >= 0)
            close(fd);
        return -1;
    }
    // Port 0 lets the system choose, so the real number has to be read back from the bound socket.
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    setNonBlocking(fd);
    *boundPort = ntohs(addr.sin_port);
    return fd;
}

int Accept(int listener) {
    // The flags are set as the connection is accepted, so it is never briefly blocking or
    // inheritable by a started program.
    int fd = accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0)
        return -1;
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

void CloseSocket(int fd) {
    close(fd);
}

long Read(int fd, bool, void* buf, std::size_t size, std::string* error) {
    return result(read(fd, buf, size), error);
}

long Write(int fd, bool terminal, const void* data, std::size_t size, std::string* error) {
    // send works on sockets only, so a terminal takes write. MSG_NOSIGNAL turns a vanished peer
    // into an error result instead of a SIGPIPE.
    return result(terminal ? write(fd, data, size) : send(fd, data, size, MSG_NOSIGNAL), error);
}

bool OpenTerminal(int* master, int* slave, std::string* slavePath, const std::string& link,
                  std::string* error) {
    char name[256] = {};
    if (openpty(master, slave, name, nullptr, nullptr) != 0) {
        *error = std::string("cannot open a pseudo-terminal: ") + std::strerror(errno);
        return false;
    }
    termios t{};
    tcgetattr(*slave, &t);
    cfmakeraw(&t);
    tcsetattr(*slave, TCSANOW, &t);
    fcntl(*master, F_SETFD, FD_CLOEXEC);
    fcntl(*slave, F_SETFD, FD_CLOEXEC);
    setNonBlocking(*master);
    *slavePath = name;
    if (!link.empty()) {
        // Only an old symbolic link is replaced. lstat looks at the link itself, not its target;
        // an ordinary file of that name stays and makes symlink fail.
        struct stat st {};
        if (lstat(link.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
            unlink(link.c_str());
        if (symlink(name, link.c_str()) != 0) {
            *error = "cannot make the link " + link + ": " + std::strerror(errno);
            return false;
        }
    }
    return true;
}

void CloseTerminal(int fd) {
    close(fd);
}

void RemoveLink(const std::string& link) {
    unlink(link.c_str());
}

void Wait(std::vector<Waited>& items, std::chrono::nanoseconds timeout) {
    std::vector<pollfd> fds;
    for (const Waited& w : items)
        fds.push_back({w.fd, static_cast<short>(POLLIN | (w.wantWrite ? POLLOUT : 0)), 0});
    // A negative time-out becomes 0, a look without waiting, since ppoll rejects negative times.
    // 1500000000 ns splits into 1 s and 500000000 ns.
    const auto ns = timeout.count() > 0 ? timeout.count() : 0;
    timespec ts{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
    // ppoll swaps in this empty mask and starts waiting as one step, so a pending signal is
    // delivered there and not just before the wait.
    sigset_t unblocked;
    sigemptyset(&unblocked);
    // SIGINT and SIGTERM are blocked except inside this wait, so a stop request always ends it.
    const int ready = ppoll(fds.data(), fds.size(), &ts, &unblocked);
    // After a time-out or a signal all items are marked idle. A hang-up or an error counts as
    // readable, so the next Read finds out which it is.
    for (std::size_t i = 0; i < items.size(); ++i) {
        const short rev = ready > 0 ? fds[i].revents : 0;
        items[i].readable = (rev & (POLLIN | POLLHUP | POLLERR)) != 0;
        items[i].writable = (rev & POLLOUT) != 0;
    }
}

// The flag is stored before the handlers are installed, so they have somewhere to record a stop
// from the first signal on.
void InstallStop(volatile std::sig_atomic_t* flag) {
    g_flag = flag;
    // SIGINT and SIGTERM stay blocked except while the loop waits, so a stop is never lost
    // between its check and the wait.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigprocmask(SIG_BLOCK, &stopSignals, nullptr);
    struct sigaction sa {};
    sa.sa_handler = onStopSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    // A terminal is written with plain write, which has no per-call way to hold back SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
}
} // namespace sim::io
