/*
 * Serves loopback TCP over Winsock behind plain int descriptors. Listen opens a non-blocking
 * listener, Accept turns a pending connection into a non-blocking socket, and Read and Write move
 * bytes on it, sharing one helper that turns Winsock results into a count, kWouldBlock or kFailed.
 * Wait tells which sockets are ready, in slices of at most 20 ms. A stop request, from the console
 * or from the end of an input pipe, reaches the caller only through the flag given to InstallStop,
 * so the caller has to look at it between waits.
 */
#include "runtime/sim_io/sim_io.h"

#include "runtime/sys/winsock_start.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <thread>

namespace sim::io {
namespace {
volatile std::sig_atomic_t* g_flag = nullptr;

SOCKET asSocket(int fd) {
    return static_cast<SOCKET>(fd);
}
std::string lastError() {
    return "socket error " + std::to_string(WSAGetLastError());
}
// Has to run right after the socket call, because WSAGetLastError holds only the thread's latest
// error. A count of 0 passes through unchanged; from recv it is the peer's orderly close.
long result(int n, std::string* error) {
    if (n >= 0)
        return n;
    const int e = WSAGetLastError();
    if (e == WSAEWOULDBLOCK || e == WSAEINTR)
        return kWouldBlock;
    *error = "socket error " + std::to_string(e);
    return kFailed;
}
// Windows calls this on a thread of its own, so it only sets the flag. Returning TRUE keeps the
// default handler from ending the process on Ctrl+C.
BOOL WINAPI onConsoleControl(DWORD) {
    if (g_flag)
        *g_flag = 1;
    return TRUE;
}
} // namespace

int Listen(int port, int* boundPort, std::string* error) {
    StartWinsockOnce();
    SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    // No SO_REUSEADDR: on Windows it would let a second listener take a port already in use.
    if (s == INVALID_SOCKET || bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        listen(s, 8) != 0) {
        *error = lastError();
        if (s != INVALID_SOCKET)
            closesocket(s);
        return -1;
    }
    int len = sizeof addr;
    // With port 0 the system picks a free port, so the bound address is read back to learn it.
    getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);
    u_long nonBlocking = 1;
    ioctlsocket(s, FIONBIO, &nonBlocking);
    *boundPort = ntohs(addr.sin_port);
    return static_cast<int>(s);
}

int Accept(int listener) {
    SOCKET s = accept(asSocket(listener), nullptr, nullptr);
    if (s == INVALID_SOCKET)
        return -1;
    u_long nonBlocking = 1;
    ioctlsocket(s, FIONBIO, &nonBlocking);
    BOOL one = TRUE;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
    return static_cast<int>(s);
}

void CloseSocket(int fd) {
    closesocket(asSocket(fd));
}

long Read(int fd, bool, void* buf, std::size_t size, std::string* error) {
    return result(recv(asSocket(fd), static_cast<char*>(buf), static_cast<int>(size), 0), error);
}

long Write(int fd, bool, const void* data, std::size_t size, std::string* error) {
    return result(send(asSocket(fd), static_cast<const char*>(data), static_cast<int>(size), 0), error);
}

bool OpenTerminal(int*, int*, std::string*, const std::string&, std::string* error) {
    *error = "pseudo-terminals exist only on POSIX systems; use a TCP sensor";
    return false;
}
void CloseTerminal(int) {}
void RemoveLink(const std::string&) {}

void Wait(std::vector<Waited>& items, std::chrono::nanoseconds timeout) {
    // A stop request comes from another thread and cannot end a WSAPoll: look at the flag at least
    // every 20 ms.
    const auto ms = std::clamp<long long>(timeout.count() / 1000000, 0, 20);
    // WSAPoll refuses an empty set, so a plain sleep takes its place.
    if (items.empty()) {
        Sleep(static_cast<DWORD>(ms));
        return;
    }
    std::vector<WSAPOLLFD> fds;
    for (const Waited& w : items)
        fds.push_back({asSocket(w.fd), static_cast<SHORT>(POLLRDNORM | (w.wantWrite ? POLLWRNORM : 0)), 0});
    const int ready = WSAPoll(fds.data(), static_cast<ULONG>(fds.size()), static_cast<INT>(ms));
    for (std::size_t i = 0; i < items.size(); ++i) {
        // After a timeout or a failed poll, items count as not ready. A hang-up or error counts as
        // readable, so that the next Read meets it.
        const SHORT rev = ready > 0 ? fds[i].revents : 0;
        items[i].readable = (rev & (POLLRDNORM | POLLHUP | POLLERR)) != 0;
        items[i].writable = (rev & POLLWRNORM) != 0;
    }
}

void InstallStop(volatile std::sig_atomic_t* flag) {
    // Stored first, because the handler and the thread below both write through it.
    g_flag = flag;
    SetConsoleCtrlHandler(onConsoleControl, TRUE);
    // Started with a pipe as standard input (the tests do so), the end of that pipe is the stop:
    // Windows has no SIGTERM that a parent could send.
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    if (in != INVALID_HANDLE_VALUE && in != nullptr && GetFileType(in) == FILE_TYPE_PIPE) {
        std::thread([in] {
            char buf[256];
            DWORD n = 0;
            // The input itself is thrown away; the loop ends when the writing end is closed or the
            // read fails.
            while (ReadFile(in, buf, sizeof buf, &n, nullptr) && n > 0) {
            }
            *g_flag = 1;
        }).detach();
    }
}
} // namespace sim::io
