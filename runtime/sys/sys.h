#pragma once
// Operating-system services of the plant feed's thread and its files: the wake-up and the wait on
// the broker's socket, the socket's tuning, the thread's name and CPU clock, the broken-down wall
// clock, the host name, the files of the feed's journal and the password file that only its owner
// may read. One implementation for POSIX systems and one for Windows; nothing else of the station
// includes a system header for these.
//
// Paths are std::filesystem paths: the caller makes them from the station's Latin-1 texts, and each
// system takes them in its own encoding.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

// ---- Waiting ----

// What a thread waits on besides its socket: another thread's wake-up. Waking is cheap and never
// blocks; wake-ups before the wait are not lost.
struct SysWaker {
    std::intptr_t handles[2] = {-1, -1};
};
bool SysWakerOpen(SysWaker& waker);
void SysWakerClose(SysWaker& waker);
void SysWake(const SysWaker& waker);

enum : int { SYS_READABLE = 1, SYS_WRITABLE = 2, SYS_CLOSED = 4 };
struct SysWaitResult {
    bool woken = false;   // SysWake was called (the wake-ups are consumed)
    int socketEvents = 0; // SYS_READABLE, SYS_WRITABLE, SYS_CLOSED (hang-up or error)
};
// Waits up to timeoutMs for a wake-up or, when socket >= 0, for `events` on it.
SysWaitResult SysWait(const SysWaker& waker, int socket, int events, int timeoutMs);

// ---- The broker's socket ----

// Holds back a batch of small writes and sends it in few segments when released; nothing where the
// system has no such option.
void SysSocketCork(int socket, bool on);
// Lets the acknowledgements of received data ride with the next data sent rather than going at once.
void SysSocketDelayAcks(int socket);

// ---- The thread ----

void SysNameThisThread(const char* name);
// The CPU clock of the calling thread, for reading from any thread while that one lives.
struct SysThreadClock {
    std::intptr_t value = -1;
};
SysThreadClock SysThisThreadClock();
double SysThreadCpuSeconds(const SysThreadClock& clock); // 0 when it cannot be read
void SysReleaseThreadClock(SysThreadClock& clock);

// ---- Time and host ----

struct SysDateTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    long utcOffsetSeconds = 0; // local time minus UTC
};
// seconds: since 1970-01-01 00:00 UTC.
bool SysUtcTime(std::int64_t seconds, SysDateTime& out);
bool SysLocalTime(std::int64_t seconds, SysDateTime& out);
// The machine's host name; false when it has none.
bool SysHostName(char* out, std::size_t size);

// ---- Files ----

// Read-write access to one file by offsets, shared by a writer and a reader thread.
struct SysFile {
    std::intptr_t handle = -1;
};
// Opens the file for reading and writing, creating it when `create`. Not inherited by child
// processes.
bool SysFileOpen(SysFile& file, const std::filesystem::path& path, bool create);
void SysFileClose(SysFile& file);
bool SysFileIsOpen(const SysFile& file);
// Writes all `size` bytes at `offset`; false when the system did not take them all.
bool SysFileWriteAt(SysFile& file, std::int64_t offset, const void* data, std::size_t size);
// Reads up to `size` bytes at `offset`; the bytes read, -1 on an error.
long long SysFileReadAt(SysFile& file, std::int64_t offset, void* data, std::size_t size);
// The data written so far on the disk (the file's size with it).
bool SysFileSync(SysFile& file);
// The names in a folder on the disk: files made, renamed or removed in it since. A file's own sync
// does not promise that its name survives a power loss.
bool SysDirSync(const std::filesystem::path& dir);
bool SysFileTruncate(SysFile& file, std::int64_t size);
long long SysFileSize(const SysFile& file); // -1 on an error
bool SysFileReadable(const std::filesystem::path& path);

// The first `size` bytes of a file in memory, shared with the system's cache of the file: bytes
// stored there are the system's at once (a killed process loses none of them) and reach the disk
// with SysMapSync. The file grows to `size` when it is shorter.
struct SysMapping {
    char* data = nullptr;
    std::size_t size = 0;
    std::intptr_t handles[2] = {-1, -1};
};
bool SysFileMap(SysFile& file, std::size_t size, SysMapping& map);
void SysUnmap(SysMapping& map);
// Bytes [offset, offset + length) of the mapping on the disk.
bool SysMapSync(SysMapping& map, std::size_t offset, std::size_t length);
// Makes bytes [offset, offset + length) ready to be written without a page fault, leaving what they
// hold as it is (another thread may be writing there); nothing where the system cannot.
void SysMapPrepare(SysMapping& map, std::size_t offset, std::size_t length);
// Takes the pages from the one holding `offset` to the last one wholly before offset + length
// out of this process's view of the mapping; their bytes stay in the system's cache of the file
// (written back or not yet). For pages no thread writes any more; a later read maps them in again.
// Writing a mapped page back to the disk takes away every thread's right to write it, a page at a
// time with a signal to each core that runs the process; a page no longer mapped costs none of
// that. Nothing where the system has no such cost.
void SysMapRelease(SysMapping& map, std::size_t offset, std::size_t length);

// A file that holds a secret: read only when it is a plain file that nobody but its owner (and
// its group, on POSIX systems; SYSTEM and the Administrators on Windows) may read.
enum class SysPrivateFile { Read, CannotOpen, NotAFile, ReadableByOthers, TooLong };
// Reads at most `size` bytes into `buffer` (TooLong when the file holds more); `why` tells the
// system's reason for CannotOpen.
SysPrivateFile SysReadPrivateFile(const std::filesystem::path& path, char* buffer, std::size_t size,
                                  std::size_t& length, std::string& why);
