#pragma once
// What the benchmarks measure about their own process, and the plain file and socket work of
// their minimal receiver, for Linux and Windows alike.
#include <cstddef>
#include <ctime>
#include <string>
#include <vector>

namespace proc {
// Seconds of CPU time used by the calling thread so far.
double ThreadCpuSeconds();
// The process's resident memory in MiB (its working set on Windows).
double ResidentMiB();
// The most the process has held resident so far, in MiB (its peak working set on Windows).
double PeakResidentMiB();
// Waits up to timeoutMs for any of the sockets to have bytes, its end or an error to read;
// ready[k] (resized to fds) says which. The number of such sockets, 0 when none came in time,
// negative on an error.
int WaitAnyReadable(const std::vector<int>& fds, std::vector<char>& ready, int timeoutMs);
// Appends size bytes to the file at path (made when missing) with one open, one write and one
// close; false when any of them failed.
bool AppendBytes(const std::string& path, const void* data, std::size_t size);
// The local time of t into *out, the reentrant way (the plain std::localtime looks at the time zone
// file again at every call on Linux); false when it cannot be converted.
bool LocalTime(std::time_t t, std::tm* out);
} // namespace proc
