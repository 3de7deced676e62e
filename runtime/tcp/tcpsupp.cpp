#include "runtime/tcp/tcpsupp.h"

#include "runtime/core/eventloop.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QMetaObject>
#include <QNetworkProxy>
#include <QTcpSocket>

#include <algorithm>
#include <array>
#include <climits>
#include <vector>

#ifdef _WIN32
#include <winsock2.h>
#else
#include <sys/ioctl.h>
#endif

namespace {
constexpr int kMaxConversations = 64;
constexpr int kDefaultConnectTimeoutMs = 5000;
// Bytes buffered per conversation at most: a peer that sends faster than the station reads is held
// back by TCP's flow control, not by memory growth.
constexpr qint64 kReadBufferBytes = 64 * 1024;
// After the peer has closed, its disconnect event waits while bytes it sent before are still being
// read, so that they reach the callback first; a callback that reads nothing for this long gets
// the event anyway.
constexpr qint64 kDisconnectHoldMs = 2000;

enum : int {
    kErrRefused = -2,
    kErrHostNotFound = -4,
    kErrTooMany = -6,
    kErrReadFailed = -7,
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
    QTcpSocket* socket = nullptr;
    std::array<QMetaObject::Connection, 3> connections{};
    tcpFuncPtr callback = nullptr;
    void* callbackData = nullptr;
    int disconnectMode = TCP_DISCONNECT_AUTO;
    bool connectPending = false; // the connect event has not been delivered yet
    bool peerClosed = false;     // the peer ended the conversation, or the link broke
    int closeError = 0;          // 0 for an orderly close by the peer, else the library's code
    bool disconnectDelivered = false;
    bool inCallback = false; // no event is delivered to a callback that is still running
    QElapsedTimer lastRead;  // since the callback's side last read bytes
};

struct Library {
    std::array<Conversation, kMaxConversations> conversations{};
    unsigned nextHandle = 1;
    // Sockets of closed conversations. They are deleted only when no library call and no
    // callback is running, so that no frame on the stack still uses them.
    std::vector<QTcpSocket*> graveyard;
    int depth = 0;
    bool hookInstalled = false;
    bool dispatchQueued = false;
    bool postRoutineInstalled = false;
};

Library& lib() {
    static Library l;
    return l;
}

// Marks a stretch in which a socket may be on the stack.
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

void flushGraveyard() {
    auto& l = lib();
    if (l.depth != 0)
        return;
    std::vector<QTcpSocket*> dead;
    dead.swap(l.graveyard);
    for (QTcpSocket* s : dead)
        delete s;
}

// Ends a conversation at once: no signal of its socket reaches the library any more, the handle
// is invalid from now on, and the socket itself is deleted at the next safe point.
void release(Conversation& c) {
    if (c.socket) {
        for (auto& connection : c.connections)
            QObject::disconnect(connection);
        c.socket->abort();
        lib().graveyard.push_back(c.socket);
    }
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

// Delivers the pending events of every conversation. Data-ready is raised whenever unread bytes
// are buffered, not only when new ones arrived, so a callback that left bytes unread hears of
// them again at the next round.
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
            if (!c.disconnectDelivered && c.socket->bytesAvailable() > 0) {
                deliver(c, h, TCP_DATAREADY, 0);
                if (!alive(c, h) || c.inCallback)
                    continue;
            }
            // Bytes that arrived before the close are read first, as long as they are being read.
            if (c.peerClosed && !c.disconnectDelivered && c.socket->bytesAvailable() > 0 &&
                c.lastRead.isValid() && !c.lastRead.hasExpired(kDisconnectHoldMs))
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

// Socket signals only note what happened and ask for a dispatch; callbacks never run inside a
// socket's own signal emission. The queued dispatch also reaches callbacks while a modal dialog
// runs its own event loop; the event hook covers the rounds of ProcessSystemEvents.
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

void noteEnded(unsigned handle, int code) {
    Conversation* c = find(handle);
    if (!c || c->peerClosed)
        return;
    c->peerClosed = true;
    c->closeError = code;
    scheduleDispatch();
}

int errorAfterConnect(QAbstractSocket::SocketError e) {
    switch (e) {
    case QAbstractSocket::ConnectionRefusedError:
        return kErrRefused;
    case QAbstractSocket::HostNotFoundError:
        return kErrHostNotFound;
    case QAbstractSocket::SocketTimeoutError:
        return kErrTimeOut;
    case QAbstractSocket::NetworkError:
        return kErrNetworkDown;
    default:
        return kErrGeneralIO;
    }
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
    if (!l.hookInstalled)
        l.hookInstalled = rt::AddEventHook(dispatchEvents) >= 0;
    if (!l.postRoutineInstalled && QCoreApplication::instance()) {
        // Sockets must not outlive the application object.
        qAddPostRoutine(closeAllAtExit);
        l.postRoutineInstalled = true;
    }
}
} // namespace

int ConnectToTCPServer(unsigned* handle, int port, const char* host, tcpFuncPtr callback, void* callbackData,
                       int timeoutMs) {
    if (!handle || !host || host[0] == '\0' || port < 1 || port > 65535)
        return kErrInvalidParameter;
    auto& l = lib();
    auto freeEntry = std::find_if(l.conversations.begin(), l.conversations.end(),
                                  [](const Conversation& c) { return c.handle == 0; });
    if (freeEntry == l.conversations.end())
        return kErrTooMany;
    installOnce();

    Busy busy;
    auto* socket = new QTcpSocket();
    // Sensors are reached directly; a proxy configured for the desktop must not get in between.
    socket->setProxy(QNetworkProxy::NoProxy);
    socket->setReadBufferSize(kReadBufferBytes);
    socket->connectToHost(QString::fromLatin1(host), static_cast<quint16>(port));
    if (!socket->waitForConnected(timeoutMs > 0 ? timeoutMs : kDefaultConnectTimeoutMs)) {
        const int code = errorAfterConnect(socket->error());
        socket->abort();
        delete socket;
        return code;
    }

    const unsigned h = l.nextHandle++;
    if (l.nextHandle == 0)
        l.nextHandle = 1;
    Conversation& c = *freeEntry;
    c = Conversation{};
    c.handle = h;
    c.socket = socket;
    c.callback = callback;
    c.callbackData = callbackData;
    c.connectPending = true;

    c.connections[0] = QObject::connect(socket, &QIODevice::readyRead, [] { scheduleDispatch(); });
    c.connections[1] = QObject::connect(socket, &QAbstractSocket::disconnected, [h] { noteEnded(h, 0); });
    c.connections[2] =
        QObject::connect(socket, &QAbstractSocket::errorOccurred, [h](QAbstractSocket::SocketError e) {
            // A wait that ran out of time leaves the conversation intact.
            if (e == QAbstractSocket::SocketTimeoutError)
                return;
            noteEnded(h, e == QAbstractSocket::RemoteHostClosedError ? 0 : kErrGeneralIO);
        });
    *handle = h;
    scheduleDispatch();
    return 0;
}

int DisconnectFromTCPServer(unsigned handle) {
    Conversation* c = find(handle);
    if (!c)
        return kErrNoConnection;
    release(*c);
    return 0;
}

int SetTCPDisconnectMode(unsigned handle, int mode) {
    Conversation* c = find(handle);
    if (!c)
        return kErrNoConnection;
    if (mode != TCP_DISCONNECT_AUTO && mode != TCP_DISCONNECT_MANUAL)
        return kErrInvalidParameter;
    c->disconnectMode = mode;
    return 0;
}

int ClientTCPWrite(unsigned handle, const void* buffer, std::size_t size, unsigned timeoutMs) {
    Conversation* c = find(handle);
    if (!c)
        return kErrNoConnection;
    if (size == 0)
        return 0;
    if (!buffer || size > static_cast<std::size_t>(INT_MAX))
        return kErrInvalidParameter;
    QTcpSocket* s = c->socket;
    if (c->peerClosed || s->state() != QAbstractSocket::ConnectedState)
        return kErrConnectionClosed;

    Busy busy;
    const qint64 written = s->write(static_cast<const char*>(buffer), static_cast<qint64>(size));
    if (written < 0)
        return kErrWriteFailed;
    // Hand what the operating system takes at once over without waiting; wait only for the rest.
    s->flush();
    if (s->state() != QAbstractSocket::ConnectedState)
        return kErrConnectionClosed;
    QDeadlineTimer deadline(static_cast<qint64>(timeoutMs));
    while (s->bytesToWrite() > 0) {
        const qint64 left = deadline.remainingTime();
        if (left <= 0)
            return kErrTimeOut;
        if (!s->waitForBytesWritten(static_cast<int>(std::min<qint64>(left, INT_MAX)))) {
            if (s->state() != QAbstractSocket::ConnectedState)
                return kErrConnectionClosed;
            if (s->error() == QAbstractSocket::SocketTimeoutError)
                return kErrTimeOut;
            return kErrWriteFailed;
        }
    }
    return static_cast<int>(written);
}

int ClientTCPRead(unsigned handle, void* buffer, std::size_t size, unsigned timeoutMs) {
    Conversation* c = find(handle);
    if (!c)
        return kErrNoConnection;
    if (size == 0)
        return 0;
    if (!buffer)
        return kErrInvalidParameter;
    QTcpSocket* s = c->socket;

    Busy busy;
    if (s->bytesAvailable() == 0) {
        if (c->peerClosed || s->state() != QAbstractSocket::ConnectedState)
            return kErrConnectionClosed;
        if (timeoutMs == 0 ||
            !s->waitForReadyRead(static_cast<int>(std::min<unsigned>(timeoutMs, INT_MAX)))) {
            if (s->bytesAvailable() == 0) {
                if (c->peerClosed || s->state() != QAbstractSocket::ConnectedState)
                    return kErrConnectionClosed;
                if (timeoutMs == 0 || s->error() == QAbstractSocket::SocketTimeoutError)
                    return kErrTimeOut;
                return kErrReadFailed;
            }
        }
    }
    const qint64 n =
        s->read(static_cast<char*>(buffer), static_cast<qint64>(std::min<std::size_t>(size, INT_MAX)));
    if (n < 0)
        return kErrReadFailed;
    if (n > 0)
        c->lastRead.start();
    return static_cast<int>(n);
}

int ClientTCPBytesWaiting(unsigned handle) {
    Conversation* c = find(handle);
    if (!c)
        return kErrNoConnection;
    long long n = c->socket->bytesAvailable();
    const qintptr fd = c->socket->socketDescriptor();
    if (fd != -1) {
#ifdef _WIN32
        u_long queued = 0;
        if (::ioctlsocket(static_cast<SOCKET>(fd), FIONREAD, &queued) == 0)
            n += static_cast<long long>(queued);
#else
        int queued = 0;
        if (::ioctl(static_cast<int>(fd), FIONREAD, &queued) == 0)
            n += queued;
#endif
    }
    return static_cast<int>(std::min<long long>(n, INT_MAX));
}

int OpenTCPConversationCount() {
    int n = 0;
    for (const auto& c : lib().conversations)
        if (c.handle)
            ++n;
    return n;
}
