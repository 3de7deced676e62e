#include "runtime/tcp/tcpsupp.h"

#include "runtime/core/eventloop.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QMetaObject>
#include <QSocketNotifier>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <vector>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

// The conversations are plain non-blocking sockets watched by a socket notifier: when bytes
// arrive, the data-ready callback runs straight from the notification and its read takes them
// from the operating system into the caller's buffer with one receive. A socket class of the
// toolkit would ask the system how much is waiting, read into a buffer of its own, signal, and
// have the callback scheduled and copy the bytes out again: work on every frame of every sensor.
// Flow control stays with TCP: what the station has not read waits in the system's queue.

namespace {
#ifdef _WIN32
using SocketFd = SOCKET;
const SocketFd kNoSocket = INVALID_SOCKET;
int lastSocketError() {
    return WSAGetLastError();
}
void closeSocket(SocketFd s) {
    ::closesocket(s);
}
// WSAPoll of Windows 10 before version 2004 never reports a connect that failed: the wait would
// run out and a refused connection be taken for a time-out. A wait for one socket to take bytes
// (the connect's and the write's) goes through select, which reports a failed connect in its
// exception set on every version; every other wait is WSAPoll's.
int pollSockets(pollfd* fds, unsigned long n, int ms) {
    if (n != 1 || fds[0].events != POLLOUT)
        return ::WSAPoll(fds, n, ms);
    fd_set writable;
    fd_set failed;
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    FD_SET(fds[0].fd, &writable);
    FD_SET(fds[0].fd, &failed);
    timeval limit{ms / 1000, (ms % 1000) * 1000};
    const int r = ::select(0, nullptr, &writable, &failed, ms < 0 ? nullptr : &limit);
    fds[0].revents = 0;
    if (r > 0) {
        if (FD_ISSET(fds[0].fd, &writable))
            fds[0].revents |= POLLOUT;
        if (FD_ISSET(fds[0].fd, &failed))
            fds[0].revents |= POLLERR;
    }
    return r;
}
bool wouldBlock(int e) {
    return e == WSAEWOULDBLOCK;
}
bool interrupted(int e) {
    return e == WSAEINTR;
}
bool connectInProgress(int e) {
    return e == WSAEWOULDBLOCK || e == WSAEINPROGRESS;
}
constexpr int kSendFlags = 0;
constexpr short kHangUpEvents = 0;
#else
using SocketFd = int;
constexpr SocketFd kNoSocket = -1;
int lastSocketError() {
    return errno;
}
void closeSocket(SocketFd s) {
    ::close(s);
}
int pollSockets(pollfd* fds, nfds_t n, int ms) {
    return ::poll(fds, n, ms);
}
bool wouldBlock(int e) {
    return e == EAGAIN || e == EWOULDBLOCK;
}
bool interrupted(int e) {
    return e == EINTR;
}
bool connectInProgress(int e) {
    return e == EINPROGRESS;
}
// A peer that has gone away must not end the station with SIGPIPE.
constexpr int kSendFlags = MSG_NOSIGNAL;
#ifdef POLLRDHUP
constexpr short kHangUpEvents = POLLRDHUP;
#else
constexpr short kHangUpEvents = 0;
#endif
#endif

constexpr int kMaxConversations = 64;
constexpr int kDefaultConnectTimeoutMs = 5000;
// After the peer has closed, its disconnect event waits while bytes it sent before are still being
// read, so that they reach the callback first; a callback that reads nothing for this long gets
// the event anyway.
constexpr qint64 kDisconnectHoldMs = 2000;

enum : int {
    kErrRefused = -2,
    kErrHostNotFound = -4,
    kErrTooMany = -6,
    kErrWriteFailed = -8,
    kErrInvalidParameter = -9,
    kErrTimeOut = -11,
    kErrNoConnection = -12,
    kErrGeneralIO = -13,
    kErrConnectionClosed = -14,
    kErrNetworkDown = -17,
};

struct Conversation {
    unsigned handle = 0; // 0: the entry is free
    SocketFd fd = kNoSocket;
    QSocketNotifier* notifier = nullptr;
    QMetaObject::Connection activation{};
    tcpFuncPtr callback = nullptr;
    void* callbackData = nullptr;
    int disconnectMode = TCP_DISCONNECT_AUTO;
    bool connectPending = false; // the connect event has not been delivered yet
    bool connecting = false;     // a connect begun without waiting has not completed yet
    bool peerClosed = false;     // the peer ended the conversation, or the link broke
    int closeError = 0;          // 0 for an orderly close by the peer, else the library's code
    bool disconnectDelivered = false;
    bool inCallback = false; // no event is delivered to a callback that is still running
    // The system may hold bytes for this conversation: set by the notifier, cleared when a receive
    // comes back short or empty. A read that must not wait needs no system call while it is clear,
    // which is what the acquisition's many looks between frames cost otherwise.
    bool mayHoldBytes = false;
    // Bytes are waiting that the callback left unread: the notifier rests (it would fire on every
    // pass), and every round of event processing raises data-ready instead until a read takes some.
    bool unreadHeld = false;
    // A data-ready event is being delivered: its first read does not wait for bytes, since the
    // event said they were there (a readiness that is gone already has nothing to wait for).
    bool firstReadNoWait = false;
    unsigned long long progress = 0; // reads that took bytes or found the end
    QElapsedTimer lastRead;          // since the callback's side last read bytes
};

struct Library {
    std::array<Conversation, kMaxConversations> conversations{};
    unsigned nextHandle = 1;
    // Notifiers of closed conversations. They are deleted only when no library call and no
    // notification is running, so that none is deleted while it is sending its own signal.
    std::vector<QSocketNotifier*> graveyard;
    int depth = 0;
    bool hookInstalled = false;
    bool dispatchQueued = false;
    bool postRoutineInstalled = false;
#ifdef _WIN32
    bool socketsStarted = false;
#endif
};

Library& lib() {
    static Library l;
    return l;
}

// Marks a stretch in which a notifier may be on the stack.
struct Busy {
    Busy() { ++lib().depth; }
    ~Busy() { --lib().depth; }
    Busy(const Busy&) = delete;
    Busy& operator=(const Busy&) = delete;
};

Conversation* find(unsigned handle) {
    if (handle == 0)
        return nullptr;
    for (auto& c : lib().conversations)
        if (c.handle == handle)
            return &c;
    return nullptr;
}

// A conversation that takes reads and writes: found, and not still being connected.
Conversation* openFind(unsigned handle) {
    Conversation* c = find(handle);
    return c && !c->connecting ? c : nullptr;
}

void flushGraveyard() {
    auto& l = lib();
    if (l.depth != 0)
        return;
    std::vector<QSocketNotifier*> dead;
    dead.swap(l.graveyard);
    for (QSocketNotifier* n : dead)
        delete n;
}

// Ends a conversation at once: its notifier is silenced, the socket closed, the handle is invalid
// from now on, and the notifier itself is deleted at the next safe point.
void release(Conversation& c) {
    if (c.notifier) {
        QObject::disconnect(c.activation);
        c.notifier->setEnabled(false);
        lib().graveyard.push_back(c.notifier);
    }
    if (c.fd != kNoSocket)
        closeSocket(c.fd);
    c = Conversation{};
    flushGraveyard();
}

bool alive(const Conversation& c, unsigned handle) {
    return c.handle == handle;
}

void deliver(Conversation& c, unsigned handle, int event, int errCode) {
    if (!c.callback)
        return;
    c.inCallback = true;
    c.callback(handle, event, errCode, c.callbackData);
    if (alive(c, handle))
        c.inCallback = false;
}

void setNotifier(Conversation& c, bool on) {
    if (c.notifier && c.notifier->isEnabled() != on)
        c.notifier->setEnabled(on);
}

void dispatchEvents();

// Connect and disconnect events are delivered by a dispatch; callbacks never run inside another
// library call. The queued dispatch also reaches callbacks while a modal dialog runs its own event
// loop; the event hook covers the rounds of ProcessSystemEvents.
void scheduleDispatch() {
    auto& l = lib();
    if (l.dispatchQueued || !QCoreApplication::instance())
        return;
    l.dispatchQueued = true;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [] {
            lib().dispatchQueued = false;
            dispatchEvents();
        },
        Qt::QueuedConnection);
}

void noteEnded(Conversation& c, int code) {
    if (c.peerClosed)
        return;
    c.peerClosed = true;
    c.closeError = code;
    // The end stays readable for good: from now on only the dispatch raises events.
    setNotifier(c, false);
    scheduleDispatch();
}

int closeCodeOf(int error) {
#ifdef _WIN32
    return error == WSAECONNRESET || error == WSAECONNABORTED ? 0 : kErrGeneralIO;
#else
    return error == ECONNRESET || error == EPIPE ? 0 : kErrGeneralIO;
#endif
}

void noteRead(Conversation& c, long n, std::size_t asked) {
    ++c.progress;
    c.lastRead.start();
    // A short receive took all the system held at that moment.
    if (static_cast<std::size_t>(n) < asked)
        c.mayHoldBytes = false;
    if (c.unreadHeld && !c.peerClosed) {
        c.unreadHeld = false;
        setNotifier(c, true);
    }
}

// Waits until the socket is ready for `events` or the deadline passes; false on time-out.
bool waitFor(SocketFd fd, short events, const QDeadlineTimer& deadline) {
    for (;;) {
        const qint64 left = deadline.remainingTime();
        if (left == 0)
            return false;
        pollfd p{};
        p.fd = fd;
        p.events = events;
        const int ms = left < 0 ? -1 : static_cast<int>(std::min<qint64>(left, INT_MAX));
        const int r = pollSockets(&p, 1, ms);
        if (r > 0)
            return true;
        if (r == 0)
            return false;
        if (!interrupted(lastSocketError()))
            return true; // the receive or send that follows reports the failure
    }
}

// A data-ready event found nothing read: bytes left waiting are held for the dispatch, an end
// of the conversation is noted; a readiness that is gone again (nothing there) changes nothing.
void lookAtUnread(Conversation& c) {
    char byte = 0;
    for (;;) {
        const auto n = ::recv(c.fd, &byte, 1, MSG_PEEK);
        if (n > 0) {
            c.unreadHeld = true;
            c.mayHoldBytes = true;
            setNotifier(c, false);
            return;
        }
        if (n == 0) {
            noteEnded(c, 0);
            return;
        }
        const int e = lastSocketError();
        if (interrupted(e))
            continue;
        if (wouldBlock(e))
            c.mayHoldBytes = false;
        else
            noteEnded(c, closeCodeOf(e));
        return;
    }
}

// Bytes are held unread: a peer that closed behind them is noticed without reading them.
void lookForHangUp(Conversation& c) {
#ifdef _WIN32
    // WSAPoll takes no request for a hang-up (an event it does not know fails the call); it
    // reports the peer's close as POLLHUP by itself, also while bytes stay unread.
    constexpr short kLookFor = POLLRDNORM;
#else
    if (kHangUpEvents == 0)
        return;
    constexpr short kLookFor = static_cast<short>(POLLIN | kHangUpEvents);
#endif
    pollfd p{};
    p.fd = c.fd;
    p.events = kLookFor;
    if (pollSockets(&p, 1, 0) > 0 && (p.revents & (kHangUpEvents | POLLHUP | POLLERR)) != 0)
        noteEnded(c, (p.revents & POLLERR) != 0 ? kErrGeneralIO : 0);
}

long long bytesQueued(SocketFd fd) {
#ifdef _WIN32
    u_long queued = 0;
    return ::ioctlsocket(fd, FIONREAD, &queued) == 0 ? static_cast<long long>(queued) : 0;
#else
    int queued = 0;
    return ::ioctl(fd, FIONREAD, &queued) == 0 ? queued : 0;
#endif
}

// Delivers data-ready and sees what the callback did with it.
void deliverData(Conversation& c, unsigned h) {
    const unsigned long long before = c.progress;
    c.firstReadNoWait = true;
    deliver(c, h, TCP_DATAREADY, 0);
    if (!alive(c, h))
        return;
    c.firstReadNoWait = false;
    if (c.progress != before || c.inCallback)
        return;
    if (c.unreadHeld) {
        if (!c.peerClosed)
            lookForHangUp(c);
    } else if (!c.peerClosed) {
        lookAtUnread(c);
        if (c.unreadHeld)
            lookForHangUp(c);
    }
}

// The notifier says the socket is readable: bytes, or the end of the conversation.
void onReadable(unsigned h) {
    Conversation* c = find(h);
    if (!c || c->peerClosed)
        return;
    Busy busy;
    c->mayHoldBytes = true;
    if (c->inCallback || c->connectPending) {
        // Its callback runs an event loop of its own, or has not had its connect event yet: the
        // dispatch raises data-ready after that.
        c->unreadHeld = true;
        setNotifier(*c, false);
        return;
    }
    deliverData(*c, h);
}

// Delivers the pending events of every conversation: connect, data-ready while the callback left
// bytes unread, and disconnect.
void dispatchEvents() {
    auto& l = lib();
    {
        Busy busy;
        for (auto& c : l.conversations) {
            if (c.handle == 0 || c.inCallback)
                continue;
            const unsigned h = c.handle;
            if (c.connectPending) {
                c.connectPending = false;
                deliver(c, h, TCP_CONNECT, 0);
                if (!alive(c, h) || c.inCallback)
                    continue;
            }
            if (c.unreadHeld && !c.disconnectDelivered) {
                deliverData(c, h);
                if (!alive(c, h) || c.inCallback)
                    continue;
            }
            // Bytes that arrived before the close are read first, as long as they are being read.
            if (c.peerClosed && !c.disconnectDelivered && c.unreadHeld && c.lastRead.isValid() &&
                !c.lastRead.hasExpired(kDisconnectHoldMs) && bytesQueued(c.fd) > 0)
                continue;
            if (c.peerClosed && !c.disconnectDelivered) {
                c.disconnectDelivered = true;
                deliver(c, h, TCP_DISCONNECT, c.closeError);
                if (!alive(c, h) || c.inCallback)
                    continue;
                if (c.disconnectMode == TCP_DISCONNECT_AUTO)
                    release(c);
            }
        }
    }
    flushGraveyard();
}

int connectErrorCode(int error) {
#ifdef _WIN32
    switch (error) {
    case WSAECONNREFUSED:
        return kErrRefused;
    case WSAETIMEDOUT:
        return kErrTimeOut;
    case WSAENETUNREACH:
    case WSAEHOSTUNREACH:
    case WSAENETDOWN:
        return kErrNetworkDown;
    default:
        return kErrGeneralIO;
    }
#else
    switch (error) {
    case ECONNREFUSED:
        return kErrRefused;
    case ETIMEDOUT:
        return kErrTimeOut;
    case ENETUNREACH:
    case EHOSTUNREACH:
    case ENETDOWN:
        return kErrNetworkDown;
    default:
        return kErrGeneralIO;
    }
#endif
}

SocketFd openNonBlocking(int family, int protocol) {
#ifdef _WIN32
    SocketFd s = ::socket(family, SOCK_STREAM, protocol);
    if (s == kNoSocket)
        return s;
    u_long on = 1;
    if (::ioctlsocket(s, FIONBIO, &on) != 0) {
        closeSocket(s);
        return kNoSocket;
    }
    return s;
#else
    return ::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, protocol);
#endif
}

// A socket for address a with its connect begun: kNoSocket when none opens, else the socket and in
// *error 0 (connected at once), an error that says the connect goes on, or the connect's failure.
SocketFd beginConnect(const addrinfo& a, int* error) {
    *error = 0;
    SocketFd s = openNonBlocking(a.ai_family, a.ai_protocol);
    if (s != kNoSocket && ::connect(s, a.ai_addr, static_cast<socklen_t>(a.ai_addrlen)) != 0)
        *error = lastSocketError();
    return s;
}

// How a connect that went on ended, once its socket takes bytes: 0 when made, else its error.
int connectOutcome(SocketFd s) {
    int error = 0;
    socklen_t len = sizeof error;
    if (::getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &len) != 0)
        error = lastSocketError();
    return error;
}

// One address within the deadline: the connected socket, or kNoSocket and the library's code.
SocketFd connectTo(const addrinfo& a, const QDeadlineTimer& deadline, int* code) {
    int error = 0;
    SocketFd s = beginConnect(a, &error);
    if (s == kNoSocket) {
        *code = kErrGeneralIO;
        return kNoSocket;
    }
    if (connectInProgress(error)) {
        if (!waitFor(s, POLLOUT, deadline)) {
            closeSocket(s);
            *code = kErrTimeOut;
            return kNoSocket;
        }
        error = connectOutcome(s);
    }
    if (error != 0) {
        closeSocket(s);
        *code = connectErrorCode(error);
        return kNoSocket;
    }
    return s;
}

// The addresses of host for port: 0 and the list, or the library's code.
int lookUp(const char* host, int port, addrinfo** addresses) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    char service[8];
    std::snprintf(service, sizeof service, "%d", port);
    *addresses = nullptr;
    const int lookup = ::getaddrinfo(host, service, &hints, addresses);
    if (lookup != 0 || !*addresses) {
        if (*addresses)
            ::freeaddrinfo(*addresses);
        *addresses = nullptr;
#ifdef EAI_SYSTEM
        if (lookup == EAI_SYSTEM || lookup == EAI_MEMORY)
            return kErrGeneralIO;
#endif
        return kErrHostNotFound;
    }
    return 0;
}

// A free entry becomes the conversation of fd under a new handle.
unsigned takeEntry(Conversation& c, SocketFd fd, tcpFuncPtr callback, void* callbackData) {
    auto& l = lib();
    const unsigned h = l.nextHandle++;
    if (l.nextHandle == 0)
        l.nextHandle = 1;
    c = Conversation{};
    c.handle = h;
    c.fd = fd;
    c.callback = callback;
    c.callbackData = callbackData;
    return h;
}

// A connected socket starts to raise its events: connect first, at the next dispatch.
void openConversation(Conversation& c) {
    const unsigned h = c.handle;
    c.connectPending = true;
    if (QCoreApplication::instance()) {
        c.notifier = new QSocketNotifier(static_cast<qintptr>(c.fd), QSocketNotifier::Read);
        c.activation = QObject::connect(c.notifier, &QSocketNotifier::activated, [h] { onReadable(h); });
    }
    scheduleDispatch();
}

void closeAllAtExit() {
    auto& l = lib();
    for (auto& c : l.conversations)
        if (c.handle)
            release(c);
    l.depth = 0;
    flushGraveyard();
    l.dispatchQueued = false;
}

void installOnce() {
    auto& l = lib();
#ifdef _WIN32
    if (!l.socketsStarted) {
        WSADATA data;
        l.socketsStarted = ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }
#endif
    if (!l.hookInstalled)
        l.hookInstalled = rt::AddEventHook(dispatchEvents) >= 0;
    if (!l.postRoutineInstalled && QCoreApplication::instance()) {
        // Notifiers must not outlive the application object.
        qAddPostRoutine(closeAllAtExit);
        l.postRoutineInstalled = true;
    }
}
// The checks both connects make first: the arguments, and a free entry for the conversation.
int freeEntryFor(const unsigned* handle, int port, const char* host, Conversation** entry) {
    if (!handle || !host || host[0] == '\0' || port < 1 || port > 65535)
        return kErrInvalidParameter;
    auto& l = lib();
    auto freeEntry = std::find_if(l.conversations.begin(), l.conversations.end(),
                                  [](const Conversation& c) { return c.handle == 0; });
    if (freeEntry == l.conversations.end())
        return kErrTooMany;
    installOnce();
    *entry = &*freeEntry;
    return 0;
}
} // namespace

int ConnectToTCPServer(unsigned* handle, int port, const char* host, tcpFuncPtr callback, void* callbackData,
                       int timeoutMs) {
    Conversation* freeEntry = nullptr;
    if (const int refused = freeEntryFor(handle, port, host, &freeEntry); refused != 0)
        return refused;

    Busy busy;
    const QDeadlineTimer deadline(timeoutMs > 0 ? timeoutMs : kDefaultConnectTimeoutMs);
    addrinfo* addresses = nullptr;
    const int lookup = lookUp(host, port, &addresses);
    if (lookup != 0)
        return lookup;
    // Every address of the host in turn, as long as time is left; the last failure is reported.
    SocketFd fd = kNoSocket;
    int code = kErrGeneralIO;
    for (const addrinfo* a = addresses; a && fd == kNoSocket; a = a->ai_next) {
        fd = connectTo(*a, deadline, &code);
        if (code == kErrTimeOut)
            break;
    }
    ::freeaddrinfo(addresses);
    if (fd == kNoSocket)
        return code;

    Conversation& c = *freeEntry;
    *handle = takeEntry(c, fd, callback, callbackData);
    openConversation(c);
    return 0;
}

int BeginConnectToTCPServer(unsigned* handle, int port, const char* host, tcpFuncPtr callback,
                            void* callbackData) {
    Conversation* freeEntry = nullptr;
    if (const int refused = freeEntryFor(handle, port, host, &freeEntry); refused != 0)
        return refused;

    Busy busy;
    addrinfo* addresses = nullptr;
    const int lookup = lookUp(host, port, &addresses);
    if (lookup != 0)
        return lookup;
    // The first address only: trying the next would mean waiting for this one.
    int error = 0;
    SocketFd fd = beginConnect(*addresses, &error);
    ::freeaddrinfo(addresses);
    if (fd == kNoSocket)
        return kErrGeneralIO;
    if (error != 0 && !connectInProgress(error)) {
        closeSocket(fd);
        return connectErrorCode(error);
    }
    Conversation& c = *freeEntry;
    *handle = takeEntry(c, fd, callback, callbackData);
    if (error == 0)
        openConversation(c);
    else
        c.connecting = true;
    return 0;
}

int TCPConnectState(unsigned handle) {
    Conversation* c = find(handle);
    if (!c)
        return kErrNoConnection;
    if (!c->connecting)
        return 1;
    Busy busy;
    pollfd p{};
    p.fd = c->fd;
    p.events = POLLOUT;
    if (pollSockets(&p, 1, 0) <= 0)
        return 0;
    if (const int error = connectOutcome(c->fd); error != 0) {
        release(*c);
        return connectErrorCode(error);
    }
    c->connecting = false;
    openConversation(*c);
    return 1;
}

int DisconnectFromTCPServer(unsigned handle) {
    Conversation* c = find(handle);
    if (!c)
        return kErrNoConnection;
    release(*c);
    return 0;
}

int SetTCPDisconnectMode(unsigned handle, int mode) {
    Conversation* c = openFind(handle);
    if (!c)
        return kErrNoConnection;
    if (mode != TCP_DISCONNECT_AUTO && mode != TCP_DISCONNECT_MANUAL)
        return kErrInvalidParameter;
    c->disconnectMode = mode;
    return 0;
}

int ClientTCPWrite(unsigned handle, const void* buffer, std::size_t size, unsigned timeoutMs) {
    Conversation* c = openFind(handle);
    if (!c)
        return kErrNoConnection;
    if (size == 0)
        return 0;
    if (!buffer || size > static_cast<std::size_t>(INT_MAX))
        return kErrInvalidParameter;
    if (c->peerClosed)
        return kErrConnectionClosed;

    Busy busy;
    const auto* bytes = static_cast<const char*>(buffer);
    const QDeadlineTimer deadline(static_cast<qint64>(timeoutMs));
    std::size_t sent = 0;
    while (sent < size) {
        const auto n = ::send(c->fd, bytes + sent, static_cast<int>(size - sent), kSendFlags);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        const int e = lastSocketError();
        if (n < 0 && interrupted(e))
            continue;
        if (n < 0 && wouldBlock(e)) {
            if (!waitFor(c->fd, POLLOUT, deadline))
                return kErrTimeOut;
            continue;
        }
        if (closeCodeOf(e) == 0) {
            noteEnded(*c, 0);
            return kErrConnectionClosed;
        }
        return kErrWriteFailed;
    }
    return static_cast<int>(sent);
}

int ClientTCPRead(unsigned handle, void* buffer, std::size_t size, unsigned timeoutMs) {
    Conversation* c = openFind(handle);
    if (!c)
        return kErrNoConnection;
    if (size == 0)
        return 0;
    if (!buffer)
        return kErrInvalidParameter;
    size = std::min<std::size_t>(size, INT_MAX);
    const bool noWait = timeoutMs == 0 || c->firstReadNoWait;
    c->firstReadNoWait = false;
    // Nothing has arrived since a receive found the system's queue empty; bytes that came since are
    // taken at the next round of event processing, as by the event.
    if (noWait && c->notifier && !c->mayHoldBytes && !c->unreadHeld)
        return c->peerClosed ? kErrConnectionClosed : kErrTimeOut;

    Busy busy;
    const QDeadlineTimer deadline(static_cast<qint64>(timeoutMs));
    for (;;) {
        const auto n = ::recv(c->fd, static_cast<char*>(buffer), static_cast<int>(size), 0);
        if (n > 0) {
            noteRead(*c, static_cast<long>(n), size);
            return static_cast<int>(n);
        }
        if (n == 0) {
            // The end: nothing more is held.
            ++c->progress;
            c->mayHoldBytes = false;
            c->unreadHeld = false;
            noteEnded(*c, 0);
            return kErrConnectionClosed;
        }
        const int e = lastSocketError();
        if (interrupted(e))
            continue;
        if (!wouldBlock(e)) {
            ++c->progress;
            c->unreadHeld = false;
            noteEnded(*c, closeCodeOf(e));
            return kErrConnectionClosed;
        }
        c->mayHoldBytes = false;
        if (c->peerClosed)
            return kErrConnectionClosed;
        if (noWait || !waitFor(c->fd, POLLIN, deadline))
            return kErrTimeOut;
    }
}

int ClientTCPBytesWaiting(unsigned handle) {
    Conversation* c = openFind(handle);
    if (!c)
        return kErrNoConnection;
    return static_cast<int>(std::min<long long>(bytesQueued(c->fd), INT_MAX));
}

int OpenTCPConversationCount() {
    int n = 0;
    for (const auto& c : lib().conversations)
        if (c.handle)
            ++n;
    return n;
}
