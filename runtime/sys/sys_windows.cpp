// The feed's operating-system services on Windows. The wake-up is a UDP socket on 127.0.0.1 that
// sends to itself, so one WSAPoll waits for it and the broker's socket together; files are opened
// by their UTF-16 names and read and written by offsets; a private file is one whose access list
// lets nobody but its owner, SYSTEM and the Administrators read it.
#include "runtime/sys/sys.h"
#include "runtime/sys/sys_tm.h"
#include "runtime/sys/winsock_start.h"

#include <winsock2.h>
#include <ws2tcpip.h>
// After winsock2.h, which must come first.
#include <aclapi.h>
#include <sddl.h>
#include <windows.h>

#include <cstring>
#include <ctime>

namespace {
// INVALID_SOCKET has all bits set, so a handle of -1 and a missing socket are the same value.
SOCKET socketOf(std::intptr_t handle) {
    return static_cast<SOCKET>(handle);
}
HANDLE fileOf(std::intptr_t handle) {
    return reinterpret_cast<HANDLE>(handle);
}

// Reads GetLastError itself, so it has to be called before any other system call can replace the
// code. The line end and full stop that Windows puts after its messages are cut off, so the text
// fits inside a longer one; a code without a message gives an empty text.
std::string lastErrorText() {
    char text[256] = {};
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, GetLastError(), 0,
                   text, sizeof text - 1, nullptr);
    std::size_t n = std::strlen(text);
    while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r' || text[n - 1] == '.'))
        text[--n] = '\0';
    return text;
}

// Days from 1970-01-01 of a civil date (proleptic Gregorian).
long long daysFromCivil(int y, int m, int d) {
    // Years are counted from March, which puts the leap day at the very end: January and February
    // belong to the year before.
    y -= m <= 2;
    // An era is 400 years, after which the calendar repeats. Taking 399 off a negative year makes
    // the division round down instead of towards zero.
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // The day within the year that starts on 1 March, counted from 0; the factor 153 / 5 spreads
    // the months of 30 and 31 days correctly.
    const unsigned doy = static_cast<unsigned>((153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1);
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // Each era has 146097 days, and 719468 moves day 0 to 1970-01-01. That date checks it: y
    // becomes 1969, era 4, yoe 369, doy 306 and doe 135080, and 4 * 146097 + 135080 - 719468 = 0.
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

bool sidIs(PSID sid, WELL_KNOWN_SID_TYPE type) {
    BYTE buffer[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof buffer;
    // A SID that cannot be built counts as no match, so othersMayRead then takes the entry for
    // somebody else's.
    if (!CreateWellKnownSid(type, nullptr, buffer, &size))
        return false;
    return EqualSid(sid, buffer) != 0;
}

// true when an entry of the access list lets anyone but the owner, SYSTEM or the Administrators
// read the file (or change it, which is as bad: a password put there by someone else).
bool othersMayRead(HANDLE file) {
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR sd = nullptr;
    // owner and dacl point into the descriptor sd, so sd alone is freed, and only after the loop
    // has finished with them. If the security information cannot be read, the file counts as
    // readable by others.
    if (GetSecurityInfo(file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
                        nullptr, &dacl, nullptr, &sd) != ERROR_SUCCESS)
        return true;
    bool others = dacl == nullptr; // no access list at all: everyone may do everything
    const ACCESS_MASK readOrChange =
        FILE_READ_DATA | FILE_WRITE_DATA | FILE_APPEND_DATA | GENERIC_READ | GENERIC_WRITE | GENERIC_ALL;
    // A list that exists but has no entries grants nothing, so the loop then finds nobody; only a
    // missing list means access for everyone.
    for (DWORD i = 0; !others && dacl && i < dacl->AceCount; ++i) {
        void* entry = nullptr;
        if (!GetAce(dacl, i, &entry))
            continue;
        const ACE_HEADER* header = static_cast<const ACE_HEADER*>(entry);
        // An inherit-only entry is meant for children of an object and grants nothing on the
        // object that carries it.
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE || (header->AceFlags & INHERIT_ONLY_ACE))
            continue;
        const ACCESS_ALLOWED_ACE* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(entry);
        if (!(allowed->Mask & readOrChange))
            continue;
        // The SID has a variable length and lies inside the entry, starting at SidStart, so its
        // address is taken rather than a copy of the field.
        PSID sid = const_cast<DWORD*>(&allowed->SidStart);
        if ((owner && EqualSid(sid, owner)) || sidIs(sid, WinLocalSystemSid) ||
            sidIs(sid, WinBuiltinAdministratorsSid))
            continue;
        others = true;
    }
    LocalFree(sd);
    return others;
}
} // namespace

bool SysWakerOpen(SysWaker& waker) {
    StartWinsockOnce();
    SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (s == INVALID_SOCKET)
        return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    u_long nonBlocking = 1;
    // The order matters: bind with port 0 lets the system choose a port, getsockname reads it
    // back, and connect aims the socket at its own address. Once connected, it can use plain send
    // and receives datagrams only from that address, which is itself. Non-blocking mode lets the
    // drain loop in SysWait end.
    if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ioctlsocket(s, FIONBIO, &nonBlocking) != 0) {
        closesocket(s);
        return false;
    }
    // Keeps child processes from inheriting the socket and holding it open after SysWakerClose.
    SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
    waker.handles[0] = static_cast<std::intptr_t>(s);
    waker.handles[1] = -1;
    return true;
}

void SysWakerClose(SysWaker& waker) {
    if (waker.handles[0] != -1)
        closesocket(socketOf(waker.handles[0]));
    waker.handles[0] = waker.handles[1] = -1;
}

void SysWake(const SysWaker& waker) {
    const char one = 1;
    // Queues one datagram without blocking. If the socket's buffer is full this one is lost, but
    // those already queued wake the waiter just as well.
    send(socketOf(waker.handles[0]), &one, 1, 0);
}

SysWaitResult SysWait(const SysWaker& waker, int socket, int events, int timeoutMs) {
    WSAPOLLFD fds[2] = {};
    fds[0].fd = socketOf(waker.handles[0]);
    fds[0].events = POLLRDNORM;
    ULONG count = 1;
    // A negative socket leaves count at 1, so WSAPoll looks at the waker alone.
    if (socket >= 0) {
        fds[1].fd = static_cast<SOCKET>(socket);
        fds[1].events = static_cast<SHORT>(((events & SYS_READABLE) ? POLLRDNORM : 0) |
                                           ((events & SYS_WRITABLE) ? POLLWRNORM : 0));
        count = 2;
    }
    SysWaitResult result;
    // A timeout and a failed poll both come back as the empty result.
    if (WSAPoll(fds, count, timeoutMs) <= 0)
        return result;
    if (fds[0].revents & POLLRDNORM) {
        result.woken = true;
        char drain[64];
        // Each recv takes a single datagram, so five wake-ups need five rounds; the sixth call
        // would block and ends the loop. Together they count as one woken.
        while (recv(fds[0].fd, drain, sizeof drain, 0) > 0) {
        }
    }
    if (count == 2) {
        const SHORT r = fds[1].revents;
        // Hang-up and error flags arrive without being requested and can accompany readable data,
        // so a caller may see SYS_READABLE and SYS_CLOSED at once.
        result.socketEvents = ((r & POLLRDNORM) ? SYS_READABLE : 0) | ((r & POLLWRNORM) ? SYS_WRITABLE : 0) |
                              ((r & (POLLHUP | POLLERR | POLLNVAL)) ? SYS_CLOSED : 0);
    }
    return result;
}

// Windows has no corking; its acknowledgements are delayed by default.
void SysSocketCork(int, bool) {}
void SysSocketDelayAcks(int) {}

void SysNameThisThread(const char* name) {
    // SetThreadDescription exists from Windows 10 1607 on; looked up so older systems still start.
    using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
    // kernel32.dll is loaded in every Win32 process, so its handle is only looked up; no reference
    // is taken and none has to be released.
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    auto set = kernel ? reinterpret_cast<SetDescription>(
                            reinterpret_cast<void*>(GetProcAddress(kernel, "SetThreadDescription")))
                      : nullptr;
    if (!set)
        return;
    wchar_t wide[64] = {};
    // Each byte becomes one UTF-16 unit, as in Latin-1; the cast to unsigned char stops bytes
    // above 127 from being sign-extended. Names are cut at 63 characters, which leaves the final
    // zero in place.
    for (std::size_t i = 0; i + 1 < 64 && name[i]; ++i)
        wide[i] = static_cast<unsigned char>(name[i]);
    set(GetCurrentThread(), wide);
}

SysThreadClock SysThisThreadClock() {
    SysThreadClock c;
    HANDLE copy = nullptr;
    // GetCurrentThread returns a pseudo-handle that means whichever thread uses it. The duplicate
    // is a real handle to this thread, so another thread can read its times; SysReleaseThreadClock
    // has to close it.
    if (DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &copy,
                        THREAD_QUERY_LIMITED_INFORMATION, FALSE, 0))
        c.value = reinterpret_cast<std::intptr_t>(copy);
    return c;
}

double SysThreadCpuSeconds(const SysThreadClock& clock) {
    if (clock.value == -1)
        return 0;
    FILETIME created, ended, kernel, user;
    if (!GetThreadTimes(fileOf(clock.value), &created, &ended, &kernel, &user))
        return 0;
    auto ticks = [](const FILETIME& t) {
        // A FILETIME is a 64-bit count in two halves. With 15,000,000 ticks in the kernel and
        // 5,000,000 in user code, the thread has used 2 seconds.
        return static_cast<double>((static_cast<unsigned long long>(t.dwHighDateTime) << 32) |
                                   t.dwLowDateTime);
    };
    return (ticks(kernel) + ticks(user)) / 1e7; // 100 ns ticks
}

void SysReleaseThreadClock(SysThreadClock& clock) {
    if (clock.value != -1)
        CloseHandle(fileOf(clock.value));
    clock.value = -1;
}

bool SysUtcTime(std::int64_t seconds, SysDateTime& out) {
    const __time64_t t = static_cast<__time64_t>(seconds);
    tm utc{};
    if (_gmtime64_s(&utc, &t) != 0)
        return false;
    SysDateTimeFromTm(utc, 0, out);
    return true;
}

bool SysLocalTime(std::int64_t seconds, SysDateTime& out) {
    const __time64_t t = static_cast<__time64_t>(seconds);
    tm local{};
    if (_localtime64_s(&local, &t) != 0)
        return false;
    // The offset is what the local date and time are ahead of the instant, daylight saving included.
    const long long localSeconds =
        daysFromCivil(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) * 86400LL +
        local.tm_hour * 3600LL + local.tm_min * 60LL + local.tm_sec;
    // At UTC+2 the instant 0 is 02:00 on 1970-01-01, so localSeconds is 7200 and the offset 7200.
    SysDateTimeFromTm(local, static_cast<long>(localSeconds - seconds), out);
    return true;
}

bool SysHostName(char* out, std::size_t size) {
    if (size == 0)
        return false;
    // The zeroed buffer and the byte kept back leave a terminator at the end whatever the call
    // writes.
    std::memset(out, 0, size);
    DWORD length = static_cast<DWORD>(size - 1);
    return GetComputerNameExA(ComputerNameDnsHostname, out, &length) && out[0] != '\0';
}

bool SysFileOpen(SysFile& file, const std::filesystem::path& path, bool create) {
    // Leaving out FILE_SHARE_WRITE keeps the file to one writing handle: a second SysFileOpen of
    // it fails while this one is open. Others may still read, rename or delete it. OPEN_ALWAYS
    // keeps the contents of a file that already exists.
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                           nullptr, create ? OPEN_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        file.handle = -1;
        return false;
    }
    file.handle = reinterpret_cast<std::intptr_t>(h);
    return true;
}

void SysFileClose(SysFile& file) {
    if (file.handle != -1)
        CloseHandle(fileOf(file.handle));
    file.handle = -1;
}

bool SysFileIsOpen(const SysFile& file) {
    return file.handle != -1;
}

// Both directions go by offsets, never by the handle's file pointer, which the writer and the
// reader thread would move under each other.
bool SysFileWriteAt(SysFile& file, std::int64_t offset, const void* data, std::size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        // The handle was not opened for overlapped work, so the call still finishes before it
        // returns; the structure only carries the offset. An offset of 0x140000000 (5 GiB) splits
        // into OffsetHigh 1 and Offset 0x40000000.
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFF);
        at.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
        // WriteFile takes a 32-bit count, so at most 1 GiB goes at a time: 2.5 GiB is written as
        // 1, 1 and 0.5 GiB.
        const DWORD chunk = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
        DWORD written = 0;
        if (!WriteFile(fileOf(file.handle), p, chunk, &written, &at) || written == 0)
            return false;
        p += written;
        offset += written;
        size -= written;
    }
    return true;
}

long long SysFileReadAt(SysFile& file, std::int64_t offset, void* data, std::size_t size) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFF);
    at.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
    // A request above 1 GiB comes back short, so the caller has to go by the returned count.
    const DWORD chunk = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
    DWORD read = 0;
    // A read that starts at or past the end fails with ERROR_HANDLE_EOF when an offset is given;
    // it is turned into 0, the same answer as on POSIX.
    if (!ReadFile(fileOf(file.handle), data, chunk, &read, &at))
        return GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
    return static_cast<long long>(read);
}

bool SysFileSync(SysFile& file) {
    return FlushFileBuffers(fileOf(file.handle)) != 0;
}

bool SysDirSync(const std::filesystem::path& dir) {
    // A folder is opened as a file only with backup semantics; flushing it needs write access.
    HANDLE h = CreateFileW(dir.wstring().c_str(), GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    const bool ok = FlushFileBuffers(h) != 0;
    CloseHandle(h);
    return ok;
}

bool SysFileTruncate(SysFile& file, std::int64_t size) {
    // Sets the end by value. SetEndOfFile would cut at the handle's file pointer, which would have
    // to be moved first.
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = size;
    return SetFileInformationByHandle(fileOf(file.handle), FileEndOfFileInfo, &end, sizeof end) != 0;
}

long long SysFileSize(const SysFile& file) {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(fileOf(file.handle), &size))
        return -1;
    return static_cast<long long>(size.QuadPart);
}

bool SysFileReadable(const std::filesystem::path& path) {
    // Opening the file is the test itself. All sharing modes are allowed, so a file that
    // SysFileOpen holds open for writing still counts as readable.
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(h);
    return true;
}

bool SysFileMap(SysFile& file, std::size_t size, SysMapping& map) {
    map = SysMapping{};
    const auto wide = static_cast<unsigned long long>(size);
    // A section larger than the file makes the file grow to that size, so no separate step is
    // needed; a longer file keeps its length.
    HANDLE section =
        CreateFileMappingW(fileOf(file.handle), nullptr, PAGE_READWRITE, static_cast<DWORD>(wide >> 32),
                           static_cast<DWORD>(wide & 0xFFFFFFFF), nullptr);
    if (!section)
        return false;
    void* p = MapViewOfFile(section, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, size);
    // map was emptied at the start and is filled only after both steps succeed, so a failure
    // leaves nothing for SysUnmap to release.
    if (!p) {
        CloseHandle(section);
        return false;
    }
    map.data = static_cast<char*>(p);
    map.size = size;
    map.handles[0] = reinterpret_cast<std::intptr_t>(section);
    map.handles[1] = file.handle; // not owned: for flushing the file's buffers after the view
    return true;
}

void SysUnmap(SysMapping& map) {
    if (map.data)
        UnmapViewOfFile(map.data);
    // Only the section is closed. handles[1] belongs to the SysFile, which therefore has to stay
    // open for as long as SysMapSync is used on this mapping.
    if (map.handles[0] != -1)
        CloseHandle(fileOf(map.handles[0]));
    map = SysMapping{};
}

// The view's pages first, then the file's buffers and metadata: only both together are on the disk.
bool SysMapSync(SysMapping& map, std::size_t offset, std::size_t length) {
    if (!map.data)
        return false;
    if (length == 0)
        return true;
    // FlushViewOfFile starts writing the pages but does not wait for the disk; FlushFileBuffers
    // does. If the first fails, the second is not tried.
    return FlushViewOfFile(map.data + offset, length) && FlushFileBuffers(fileOf(map.handles[1]));
}

// Windows maps the pages on first use; there is nothing to prepare.
void SysMapPrepare(SysMapping&, std::size_t, std::size_t) {}

// The view's pages are flushed where they lie; there is nothing to take away first.
void SysMapRelease(SysMapping&, std::size_t, std::size_t) {}

SysPrivateFile SysReadPrivateFile(const std::filesystem::path& path, char* buffer, std::size_t size,
                                  std::size_t& length, std::string& why) {
    length = 0;
    // READ_CONTROL is the right that othersMayRead needs to query the owner and the access list.
    // Sharing only for reading means nobody can open the file for writing during the check and the
    // read, and that this open fails while someone already has it open so.
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ | READ_CONTROL, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        why = lastErrorText();
        return SysPrivateFile::CannotOpen;
    }
    // Turns away pipes and character devices such as the console, where a read could wait for
    // input.
    if (GetFileType(h) != FILE_TYPE_DISK) {
        CloseHandle(h);
        return SysPrivateFile::NotAFile;
    }
    if (othersMayRead(h)) {
        CloseHandle(h);
        return SysPrivateFile::ReadableByOthers;
    }
    bool more = false;
    for (;;) {
        DWORD n = 0;
        // The buffer is full, so one further byte decides between an exact fit and TooLong; that
        // byte is not handed to the caller.
        if (length == size) {
            char extra;
            more = ReadFile(h, &extra, 1, &n, nullptr) && n > 0;
            break;
        }
        if (!ReadFile(h, buffer + length, static_cast<DWORD>(size - length), &n, nullptr) || n == 0)
            break;
        length += n;
    }
    CloseHandle(h);
    return more ? SysPrivateFile::TooLong : SysPrivateFile::Read;
}
