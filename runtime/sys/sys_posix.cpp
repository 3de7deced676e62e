// The feed's operating-system services on POSIX systems (Linux: eventfd, TCP_CORK and
// TCP_QUICKACK where they exist).
#include "runtime/sys/sys.h"
#include "runtime/sys/sys_tm.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/eventfd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {
int fdOf(std::intptr_t handle) {
    return static_cast<int>(handle);
}
} // namespace

bool SysWakerOpen(SysWaker& waker) {
#ifdef __linux__
    // One descriptor serves as both ends: a write adds to its counter, a read takes the whole
    // count and sets it to zero. It is non-blocking so that the drain loop in SysWait ends on an
    // empty counter instead of hanging.
    const int fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (fd < 0)
        return false;
    waker.handles[0] = fd;
    waker.handles[1] = -1;
    return true;
#else
    int fds[2];
    if (pipe(fds) != 0)
        return false;
    // fds[0] is the reading end and fds[1] the writing one. With both non-blocking, a full pipe
    // makes the write in SysWake fail rather than block, and the bytes already in it still wake
    // the waiter.
    for (int fd : fds) {
        fcntl(fd, F_SETFD, FD_CLOEXEC);
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
    waker.handles[0] = fds[0];
    waker.handles[1] = fds[1];
    return true;
#endif
}

void SysWakerClose(SysWaker& waker) {
    for (std::intptr_t& h : waker.handles) {
        // Unused slots hold -1 and are skipped; setting -1 afterwards makes a second close
        // harmless.
        if (h >= 0)
            close(fdOf(h));
        h = -1;
    }
}

void SysWake(const SysWaker& waker) {
#ifdef __linux__
    // An eventfd takes 8-byte integers only. Three wake-ups before a wait add up to 3 and are
    // consumed as one.
    const std::uint64_t one = 1;
    [[maybe_unused]] ssize_t n = write(fdOf(waker.handles[0]), &one, sizeof one);
#else
    const char one = 1;
    [[maybe_unused]] ssize_t n = write(fdOf(waker.handles[1]), &one, 1);
#endif
}

SysWaitResult SysWait(const SysWaker& waker, int socket, int events, int timeoutMs) {
    pollfd fds[2] = {{fdOf(waker.handles[0]), POLLIN, 0}, {-1, 0, 0}};
    nfds_t count = 1;
    if (socket >= 0) {
        fds[1] = {socket,
                  static_cast<short>(((events & SYS_READABLE) ? POLLIN : 0) |
                                     ((events & SYS_WRITABLE) ? POLLOUT : 0)),
                  0};
        count = 2;
    }
    SysWaitResult result;
    // A timeout, an error and an interruption by a signal all give the same empty result, so a
    // return without events does not prove that timeoutMs has passed.
    if (poll(fds, count, timeoutMs) <= 0)
        return result;
    if (fds[0].revents & POLLIN) {
        result.woken = true;
        char drain[64];
        // Read until empty: anything left over would make the next poll return at once.
        while (read(fds[0].fd, drain, sizeof drain) > 0) {
        }
    }
    if (count == 2) {
        const short r = fds[1].revents;
        // poll reports hang-ups and errors even when they were not asked for. Bits can come
        // together: POLLIN with POLLHUP gives SYS_READABLE | SYS_CLOSED, 1 + 4 = 5, while received
        // data is still waiting to be read.
        result.socketEvents = ((r & POLLIN) ? SYS_READABLE : 0) | ((r & POLLOUT) ? SYS_WRITABLE : 0) |
                              ((r & (POLLHUP | POLLERR | POLLNVAL)) ? SYS_CLOSED : 0);
    }
    return result;
}

void SysSocketCork(int socket, bool on) {
#ifdef TCP_CORK
    if (socket < 0)
        return;
    // Clearing the option is what sends a partly filled segment that was held back.
    const int value = on ? 1 : 0;
    setsockopt(socket, IPPROTO_TCP, TCP_CORK, &value, sizeof value);
#endif
}

void SysSocketDelayAcks(int socket) {
#ifdef TCP_QUICKACK
    if (socket < 0)
        return;
    // The kernel may go back to quick acknowledgements by itself, so one call does not settle it
    // for the life of the connection.
    const int quickAck = 0;
    setsockopt(socket, IPPROTO_TCP, TCP_QUICKACK, &quickAck, sizeof quickAck);
#endif
}

void SysNameThisThread(const char* name) {
#ifdef __linux__
    pthread_setname_np(pthread_self(), name); // as top and perf show it
#endif
}

SysThreadClock SysThisThreadClock() {
    SysThreadClock c;
    clockid_t clock{};
    // The clock id is only a number and owns nothing, which is why SysReleaseThreadClock just
    // resets it. On failure the value stays -1, which SysThreadCpuSeconds reads as 0.
    if (pthread_getcpuclockid(pthread_self(), &clock) == 0)
        c.value = static_cast<std::intptr_t>(clock);
    return c;
}

double SysThreadCpuSeconds(const SysThreadClock& clock) {
    if (clock.value == -1)
        return 0;
    timespec t{};
    if (clock_gettime(static_cast<clockid_t>(clock.value), &t) != 0)
        return 0;
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

void SysReleaseThreadClock(SysThreadClock& clock) {
    clock.value = -1;
}

bool SysUtcTime(std::int64_t seconds, SysDateTime& out) {
    const time_t t = static_cast<time_t>(seconds);
    tm utc{};
    if (!gmtime_r(&t, &utc))
        return false;
    SysDateTimeFromTm(utc, 0, out);
    return true;
}

bool SysLocalTime(std::int64_t seconds, SysDateTime& out) {
    const time_t t = static_cast<time_t>(seconds);
    tm local{};
    if (!localtime_r(&t, &local))
        return false;
    // tm_gmtoff is in seconds east of UTC with daylight saving included, such as 7200 for UTC+2.
    SysDateTimeFromTm(local, static_cast<long>(local.tm_gmtoff), out);
    return true;
}

bool SysHostName(char* out, std::size_t size) {
    if (size == 0)
        return false;
    // gethostname need not terminate a name it had to cut, so the buffer is zeroed and its last
    // byte held back.
    std::memset(out, 0, size);
    return gethostname(out, size - 1) == 0 && out[0] != '\0';
}

bool SysFileOpen(SysFile& file, const std::filesystem::path& path, bool create) {
    // The mode 0644, less the process's umask, matters only when the file is created here; an
    // existing file keeps its mode and contents.
    const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0), 0644);
    file.handle = fd;
    return fd >= 0;
}

void SysFileClose(SysFile& file) {
    if (file.handle >= 0)
        close(fdOf(file.handle));
    file.handle = -1;
}

bool SysFileIsOpen(const SysFile& file) {
    return file.handle >= 0;
}

bool SysFileWriteAt(SysFile& file, std::int64_t offset, const void* data, std::size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        // pwrite may take only part of the data: if 100 of 150 bytes go, the next round writes 50
        // at offset + 100. It leaves the descriptor's own position alone, so the reader thread is
        // not disturbed.
        const ssize_t n = pwrite(fdOf(file.handle), p, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        offset += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

long long SysFileReadAt(SysFile& file, std::int64_t offset, void* data, std::size_t size) {
    for (;;) {
        // A short read is returned as it is, and 0 means the offset is at or past the end of the
        // file.
        const ssize_t n = pread(fdOf(file.handle), data, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        return n;
    }
}

bool SysFileSync(SysFile& file) {
#ifdef __linux__
    // fdatasync skips metadata such as the timestamps but does write a changed size, which is
    // needed to read the data back.
    return fdatasync(fdOf(file.handle)) == 0;
#else
    return fsync(fdOf(file.handle)) == 0;
#endif
}

bool SysDirSync(const std::filesystem::path& dir) {
    const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = fsync(fd) == 0;
    close(fd);
    return ok;
}

bool SysFileTruncate(SysFile& file, std::int64_t size) {
    // A size beyond the present end makes the file longer, and the added bytes read as zero.
    return ftruncate(fdOf(file.handle), static_cast<off_t>(size)) == 0;
}

long long SysFileSize(const SysFile& file) {
    struct stat st {};
    if (fstat(fdOf(file.handle), &st) != 0)
        return -1;
    return static_cast<long long>(st.st_size);
}

bool SysFileReadable(const std::filesystem::path& path) {
    // access judges by the real user and group of the process, not the effective ones.
    return access(path.c_str(), R_OK) == 0;
}

bool SysFileMap(SysFile& file, std::size_t size, SysMapping& map) {
    map = SysMapping{};
    struct stat st {};
    if (fstat(fdOf(file.handle), &st) != 0)
        return false;
    // mmap does not lengthen a file, and touching a page wholly past its end raises SIGBUS, so the
    // file is grown first. A longer file is not cut.
    if (static_cast<std::size_t>(st.st_size) < size &&
        ftruncate(fdOf(file.handle), static_cast<off_t>(size)) != 0)
        return false;
    void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fdOf(file.handle), 0);
    if (p == MAP_FAILED)
        return false;
    map.data = static_cast<char*>(p);
    map.size = size;
    return true;
}

void SysUnmap(SysMapping& map) {
    if (map.data)
        munmap(map.data, map.size);
    map = SysMapping{};
}

bool SysMapSync(SysMapping& map, std::size_t offset, std::size_t length) {
    if (!map.data || length == 0)
        return map.data != nullptr;
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    // msync needs a start on a page boundary. With 4096-byte pages, offset 5000 and length 100
    // become a flush of 1004 bytes from 4096.
    const std::size_t from = offset / page * page;
    return msync(map.data + from, offset + length - from, MS_SYNC) == 0;
}

void SysMapPrepare(SysMapping& map, std::size_t offset, std::size_t length) {
#ifdef MADV_POPULATE_WRITE
    if (!map.data || offset >= map.size)
        return;
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const std::size_t from = offset / page * page;
    const std::size_t to = std::min(map.size, offset + length);
    // Faults the pages in as writable without changing their bytes. The result is ignored: where
    // the kernel refuses, the pages simply fault on their first write.
    madvise(map.data + from, to - from, MADV_POPULATE_WRITE);
#endif
}

void SysMapRelease(SysMapping& map, std::size_t offset, std::size_t length) {
    if (!map.data || offset >= map.size)
        return;
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const std::size_t from = offset / page * page;
    // The end is rounded down, so a page only partly in the range stays mapped. With 4096-byte
    // pages, offset 5000 and length 8000 release 4096 up to 12288, not the page that holds byte
    // 12999.
    const std::size_t to = std::min(map.size, offset + length) / page * page;
    // On a shared mapping of a file the pages' bytes stay in the file's cache, dirty ones too:
    // only the page-table entries go, with one flush of the processors' caches for the range.
    if (to > from)
        madvise(map.data + from, to - from, MADV_DONTNEED);
}

SysPrivateFile SysReadPrivateFile(const std::filesystem::path& path, char* buffer, std::size_t size,
                                  std::size_t& length, std::string& why) {
    length = 0;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        why = std::strerror(errno);
        return SysPrivateFile::CannotOpen;
    }
    struct stat st {};
    // Asked of the open descriptor, not of the path, so the answer is about the very file that is
    // read below.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return SysPrivateFile::NotAFile;
    }
    // The owner and the group may read it (640 for a group of station users); a file anybody on
    // the machine may read or change protects nothing.
    if (st.st_mode & (S_IROTH | S_IWOTH)) {
        close(fd);
        return SysPrivateFile::ReadableByOthers;
    }
    bool more = false;
    for (;;) {
        // A full buffer alone does not tell an exact fit from a longer file, so one more byte is
        // tried: with size 64, a file of 64 bytes gives Read and one of 65 gives TooLong.
        if (length == size) {
            char extra;
            more = read(fd, &extra, 1) > 0;
            break;
        }
        const ssize_t n = read(fd, buffer + length, size - length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        length += static_cast<std::size_t>(n);
    }
    close(fd);
    return more ? SysPrivateFile::TooLong : SysPrivateFile::Read;
}
