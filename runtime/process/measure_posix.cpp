/*
 * Reads CPU time and memory use from the system's clocks, /proc and getrusage, and does the
 * polling and file appending with plain system calls. The functions keep no state between calls.
 */
#include "runtime/process/measure.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

#include <ctime>
#include <fstream>

namespace proc {
double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

double ResidentMiB() {
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    // statm counts in pages: 2560 pages of 4096 bytes are 10 MiB. If it cannot be read, resident
    // stays 0 and so does the result.
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

double PeakResidentMiB() {
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) != 0)
        return 0;
    return static_cast<double>(usage.ru_maxrss) / 1024.0; // kilobytes on Linux
}

int WaitAnyReadable(const std::vector<int>& fds, std::vector<char>& ready, int timeoutMs) {
    std::vector<pollfd> polled(fds.size());
    for (std::size_t k = 0; k < fds.size(); ++k)
        polled[k] = pollfd{fds[k], POLLIN, 0};
    ready.assign(fds.size(), 0);
    const int n = poll(polled.data(), polled.size(), timeoutMs);
    if (n <= 0)
        return n;
    // Hang-up and error count as ready, because a receive then returns at once and shows which it
    // was.
    for (std::size_t k = 0; k < fds.size(); ++k)
        ready[k] = (polled[k].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
    return n;
}

bool AppendBytes(const std::string& path, const void* data, std::size_t size) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd < 0)
        return false;
    const bool whole = write(fd, data, size) == static_cast<ssize_t>(size);
    // close stands first, so the descriptor is released even after a failed or short write.
    return close(fd) == 0 && whole;
}

bool LocalTime(std::time_t t, std::tm* out) {
    return localtime_r(&t, out) != nullptr;
}
} // namespace proc
