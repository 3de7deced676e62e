/*
 * Takes thread times, working set figures, socket readiness and file appends from the Windows API,
 * with no state kept between calls. winsock2.h has to come before windows.h, which could otherwise
 * pull in the older winsock.h, whose declarations clash with it.
 */
#include "runtime/process/measure.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <winsock2.h>

#include <windows.h>

#include <psapi.h>

#include <ctime>
#include <filesystem>

namespace proc {
namespace {
// Joins the two 32-bit halves of a FILETIME duration into one 64-bit count; 25,000,000 units give
// 2.5 seconds.
double seconds(const FILETIME& f) {
    ULARGE_INTEGER u;
    u.LowPart = f.dwLowDateTime;
    u.HighPart = f.dwHighDateTime;
    return static_cast<double>(u.QuadPart) / 1e7; // 100-ns units
}
} // namespace

double ThreadCpuSeconds() {
    FILETIME created, exited, kernel, user;
    if (!GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user))
        return 0;
    // Time in system calls is counted apart from time in the program's own code, so the two are
    // added.
    return seconds(kernel) + seconds(user);
}

double ResidentMiB() {
    PROCESS_MEMORY_COUNTERS counters{};
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters))
        return 0;
    return static_cast<double>(counters.WorkingSetSize) / (1024.0 * 1024.0);
}

double PeakResidentMiB() {
    PROCESS_MEMORY_COUNTERS counters{};
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters))
        return 0;
    return static_cast<double>(counters.PeakWorkingSetSize) / (1024.0 * 1024.0);
}

int WaitAnyReadable(const std::vector<int>& fds, std::vector<char>& ready, int timeoutMs) {
    std::vector<WSAPOLLFD> polled(fds.size());
    for (std::size_t k = 0; k < fds.size(); ++k) {
        polled[k].fd = static_cast<SOCKET>(fds[k]);
        polled[k].events = POLLRDNORM;
        polled[k].revents = 0;
    }
    ready.assign(fds.size(), 0);
    const int n = WSAPoll(polled.data(), static_cast<ULONG>(polled.size()), timeoutMs);
    if (n <= 0)
        return n == 0 ? 0 : -1;
    for (std::size_t k = 0; k < fds.size(); ++k)
        ready[k] = (polled[k].revents & (POLLRDNORM | POLLHUP | POLLERR)) != 0;
    return n;
}

bool AppendBytes(const std::string& path, const void* data, std::size_t size) {
    // FILE_APPEND_DATA without general write access puts the bytes at the file's end, with no seek
    // needed. OPEN_ALWAYS creates a missing file and keeps the content of an existing one.
    const HANDLE h =
        CreateFileW(std::filesystem::path(path).wstring().c_str(), FILE_APPEND_DATA,
                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    const bool whole = WriteFile(h, data, static_cast<DWORD>(size), &written, nullptr) && written == size;
    // CloseHandle stands first, so the handle is released even when the write failed.
    return CloseHandle(h) && whole;
}

bool LocalTime(std::time_t t, std::tm* out) {
    // Microsoft's localtime_s takes the result first and returns 0 on success.
    return localtime_s(out, &t) == 0;
}
} // namespace proc
