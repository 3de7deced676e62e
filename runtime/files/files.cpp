#include "runtime/files/files.h"

#include <QString>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iterator>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#ifdef _WIN32
#include <io.h>
#define st_open _wopen
#define st_close _close
#define st_read _read
#define st_write _write
#define st_lseek _lseeki64
#define st_fstat _fstat64
#define st_stat _wstat64
#define st_unlink _wunlink
using st_statbuf = struct __stat64;
using st_off = long long;
constexpr int kBinaryFlag = _O_BINARY;
// The C library takes only its own two permission bits for a new file (others are an invalid
// parameter to it); the folder's rights decide the rest.
constexpr int kNewFileMode = _S_IREAD | _S_IWRITE;
#else
#include <unistd.h>
#define st_open ::open
#define st_close ::close
#define st_read ::read
#define st_write ::write
#define st_lseek ::lseek
#define st_fstat ::fstat
#define st_stat ::stat
#define st_unlink ::unlink
using st_statbuf = struct stat;
using st_off = off_t;
constexpr int kBinaryFlag = 0;
constexpr int kNewFileMode = 0666;
#endif

namespace {
// The station keeps at most a handful of files open at once (an output file per row, one INI or
// password file), so a small fixed table is enough and nothing is allocated per call.
constexpr int kMaxHandles = 32;
// Read-ahead for ReadLine, so reading a text file line by line costs one system call per block
// rather than one per byte.
constexpr std::size_t kReadAhead = 4096;

struct OpenFile {
    int fd = -1;
    std::size_t pos = 0; // next unread byte in ahead
    std::size_t len = 0; // bytes valid in ahead
    // Opened for appending and not yet placed at the end. Writes append by themselves, so the
    // position is only set when something reads: a file opened to add one record costs no seek.
    bool toEnd = false;
    std::array<char, kReadAhead> ahead{};
};
std::array<OpenFile, kMaxHandles> g_files;

OpenFile* fileOf(int handle) {
    if (handle < 0 || handle >= kMaxHandles)
        return nullptr;
    OpenFile& f = g_files[static_cast<std::size_t>(handle)];
    return f.fd >= 0 ? &f : nullptr;
}

// Gives back the read-ahead that ReadLine took but did not use, so every other operation sees the
// file position the caller expects.
bool settle(OpenFile& f) {
    if (f.pos < f.len) {
        const auto unread = static_cast<st_off>(f.len - f.pos);
        if (st_lseek(f.fd, -unread, SEEK_CUR) < 0)
            return false;
    }
    f.pos = f.len = 0;
    return true;
}

// A file opened for appending reads from its end, as if the position had been set there at once.
bool placed(OpenFile& f) {
    if (f.toEnd) {
        if (st_lseek(f.fd, 0, SEEK_END) < 0)
            return false;
        f.toEnd = false;
    }
    return true;
}

// Next byte for ReadLine: 1 with the byte, 0 at end of file, -1 on error.
int nextByte(OpenFile& f, char& c) {
    if (f.pos == f.len) {
        if (!placed(f))
            return -1;
        long n;
        do {
            n = static_cast<long>(st_read(f.fd, f.ahead.data(), static_cast<unsigned>(f.ahead.size())));
        } while (n < 0 && errno == EINTR);
        if (n < 0)
            return -1;
        if (n == 0)
            return 0;
        f.pos = 0;
        f.len = static_cast<std::size_t>(n);
    }
    c = f.ahead[f.pos++];
    return 1;
}

// Writes until all is written or a write fails; *written counts what reached the file.
bool writeAll(int fd, const char* data, std::size_t count, std::size_t* written = nullptr) {
    if (written)
        *written = 0;
    while (count > 0) {
        const std::size_t chunk = count > (1u << 30) ? (1u << 30) : count;
        long n = static_cast<long>(st_write(fd, data, static_cast<unsigned>(chunk)));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        count -= static_cast<std::size_t>(n);
        if (written)
            *written += static_cast<std::size_t>(n);
    }
    return true;
}

// Room for the system's name of any path the station forms (each byte of a text may take two in
// UTF-8); longer texts are refused rather than cut.
constexpr std::size_t kSystemPathSize = 4096;
using SystemPathBuffer = std::array<SystemPathChar, kSystemPathSize>;

// The system's error number of the last failed open or write, for LastFileErrorText.
int g_lastError = 0;
std::array<char, 256> g_lastErrorText{};

std::array<char, 16> g_date{};
std::array<char, 16> g_time{};

std::tm localNow() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
#ifdef _WIN32
    localtime_s(&tm, &now);
#else
    localtime_r(&now, &tm);
#endif
    return tm;
}
} // namespace

int CVI_OpenFile(const char* path, int mode, int action, int type) {
    (void)type; // no line-end translation either way
    if (!path || !*path)
        return -1;
    int flags = kBinaryFlag;
    switch (mode) {
    case VAL_READ_WRITE:
        flags |= O_RDWR | O_CREAT;
        break;
    case VAL_READ_ONLY:
        flags |= O_RDONLY;
        break;
    case VAL_WRITE_ONLY:
        flags |= O_WRONLY | O_CREAT;
        break;
    default:
        return -1;
    }
    if (mode != VAL_READ_ONLY) {
        switch (action) {
        case VAL_TRUNCATE:
            flags |= O_TRUNC;
            break;
        case VAL_APPEND:
            flags |= O_APPEND;
            break;
        case VAL_OPEN_AS_IS:
            break;
        default:
            return -1;
        }
    }
#ifndef _WIN32
    flags |= O_CLOEXEC;
#endif
    int slot = -1;
    for (int i = 0; i < kMaxHandles; ++i) {
        if (g_files[static_cast<std::size_t>(i)].fd < 0) {
            slot = i;
            break;
        }
    }
    if (slot < 0)
        return -1;
    SystemPathBuffer name;
    if (!ToSystemPath(path, name.data(), name.size())) {
        g_lastError = ENAMETOOLONG;
        return -1;
    }
    int fd;
    do {
        fd = st_open(name.data(), flags, kNewFileMode);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        g_lastError = errno;
        return -1;
    }
    OpenFile& f = g_files[static_cast<std::size_t>(slot)];
    f.fd = fd;
    f.pos = f.len = 0;
    // Appending also places the position at the end, as a reader of the same handle expects.
    f.toEnd = (flags & O_APPEND) != 0;
    return slot;
}

int CVI_WriteFile(int handle, const char* buffer, std::size_t count) {
    std::size_t written = 0;
    return CVI_WriteFileCounted(handle, buffer, count, &written);
}

int CVI_WriteFileCounted(int handle, const char* buffer, std::size_t count, std::size_t* written) {
    *written = 0;
    OpenFile* f = fileOf(handle);
    if (!f || (!buffer && count > 0) || count > static_cast<std::size_t>(INT_MAX))
        return -1;
    if (!settle(*f) || !writeAll(f->fd, buffer, count, written)) {
        g_lastError = errno;
        return -1;
    }
    return static_cast<int>(count);
}

int CVI_ReadFile(int handle, char* buffer, std::size_t count) {
    OpenFile* f = fileOf(handle);
    if (!f || (!buffer && count > 0))
        return -1;
    if (count > static_cast<std::size_t>(INT_MAX))
        count = static_cast<std::size_t>(INT_MAX);
    if (!placed(*f))
        return -1;
    std::size_t got = 0;
    // Bytes that ReadLine has already fetched come first.
    if (f->pos < f->len) {
        got = std::min(count, f->len - f->pos);
        std::memcpy(buffer, f->ahead.data() + f->pos, got);
        f->pos += got;
    }
    while (got < count) {
        const std::size_t chunk = std::min<std::size_t>(count - got, 1u << 30);
        long n = static_cast<long>(st_read(f->fd, buffer + got, static_cast<unsigned>(chunk)));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return got > 0 ? static_cast<int>(got) : -1;
        }
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    return static_cast<int>(got);
}

int CVI_CloseFile(int handle) {
    OpenFile* f = fileOf(handle);
    if (!f)
        return -1;
    const int rc = st_close(f->fd);
    f->fd = -1;
    f->pos = f->len = 0;
    f->toEnd = false;
    return rc == 0 ? 0 : -1;
}

int CVI_DeleteFile(const char* path) {
    if (!path || !*path)
        return -1;
    SystemPathBuffer name;
    if (!ToSystemPath(path, name.data(), name.size()))
        return -2;
    if (st_unlink(name.data()) == 0)
        return 0;
    return errno == ENOENT ? -1 : -2;
}

int ReadLine(int handle, char* buffer, int maxChars) {
    OpenFile* f = fileOf(handle);
    if (!f || !buffer || maxChars < 0)
        return -2;
    int stored = 0;
    bool any = false;       // something was read, so this is a line even without a line end
    bool pendingCr = false; // a CR that belongs to the text unless an LF follows
    auto keep = [&](char c) {
        if (stored < maxChars)
            buffer[stored++] = c;
    };
    for (;;) {
        char c;
        const int r = nextByte(*f, c);
        if (r < 0) {
            buffer[stored] = '\0';
            return -2;
        }
        if (r == 0) {
            if (pendingCr)
                keep('\r');
            break;
        }
        any = true;
        if (c == '\n')
            break;
        if (pendingCr)
            keep('\r');
        pendingCr = (c == '\r');
        if (!pendingCr)
            keep(c);
    }
    buffer[stored] = '\0';
    return any ? stored : -1;
}

int WriteLine(int handle, const char* buffer, int count) {
    OpenFile* f = fileOf(handle);
    if (!f || !buffer || count < -1)
        return -1;
    const std::size_t n = count == -1 ? std::strlen(buffer) : static_cast<std::size_t>(count);
    if (n >= static_cast<std::size_t>(INT_MAX))
        return -1;
    if (!settle(*f) || !writeAll(f->fd, buffer, n) || !writeAll(f->fd, "\n", 1))
        return -1;
    return static_cast<int>(n + 1);
}

long long CVI_FileSize(int handle) {
    OpenFile* f = fileOf(handle);
    if (!f)
        return -1;
    st_statbuf st{};
    if (st_fstat(f->fd, &st) != 0)
        return -1;
    return static_cast<long long>(st.st_size);
}

int CVI_TruncateFile(int handle, long long size) {
    OpenFile* f = fileOf(handle);
    if (!f || size < 0 || !settle(*f))
        return -1;
#ifdef _WIN32
    return _chsize_s(f->fd, size) == 0 ? 0 : -1;
#else
    return ::ftruncate(f->fd, static_cast<off_t>(size)) == 0 ? 0 : -1;
#endif
}

int GetFileInfo(const char* path, long long* size) {
    if (size)
        *size = 0;
    if (!path)
        return -1;
    if (!*path)
        return 0;
    SystemPathBuffer name;
    if (!ToSystemPath(path, name.data(), name.size()))
        return 0; // no file can have a name that long
    st_statbuf st{};
    if (st_stat(name.data(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR || errno == ENAMETOOLONG)
            return 0;
        return -1;
    }
    // A directory of that name is not the file the caller looks for.
    if ((st.st_mode & S_IFMT) == S_IFDIR)
        return 0;
    if (size)
        *size = static_cast<long long>(st.st_size);
    return 1;
}

const char* LastFileErrorText() {
    if (g_lastError == 0)
        return "";
    // The system's text may be in the user's language and encoding; a character one byte cannot
    // hold shows as "?".
    QString text = QString::fromLocal8Bit(std::strerror(g_lastError));
    for (QChar& ch : text)
        if (ch.unicode() > 0xFF)
            ch = QLatin1Char('?');
    const QByteArray bytes = text.toLatin1();
    std::snprintf(g_lastErrorText.data(), g_lastErrorText.size(), "%s", bytes.constData());
    return g_lastErrorText.data();
}

int CVI_SyncFile(int handle) {
    OpenFile* f = fileOf(handle);
    if (!f || !settle(*f))
        return -1;
#ifdef _WIN32
    return _commit(f->fd) == 0 ? 0 : -1;
#else
    return ::fsync(f->fd) == 0 ? 0 : -1;
#endif
}

int CVI_RenameFile(const char* from, const char* to) {
    if (!from || !*from || !to || !*to)
        return -1;
    // The standard library replaces an existing target in one step on every platform (where
    // std::rename would refuse on Windows).
    std::error_code error;
    std::filesystem::rename(SystemPath(from), SystemPath(to), error);
    return error ? -1 : 0;
}

bool IsPathSeparator(char c) {
#ifdef _WIN32
    return c == '\\' || c == '/';
#else
    return c == '/';
#endif
}

bool IsAbsolutePath(const char* path) {
#ifdef _WIN32
    if (IsPathSeparator(path[0]))
        return true;
    return std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':';
#else
    return path[0] == '/';
#endif
}

bool SameFileName(const char* a, const char* b) {
#ifdef _WIN32
    auto fold = [](unsigned char c) -> unsigned char {
        if (c >= 'A' && c <= 'Z')
            return static_cast<unsigned char>(c + 0x20);
        if (c >= 0xC0 && c <= 0xDE && c != 0xD7)
            return static_cast<unsigned char>(c + 0x20); // Latin-1
        return c;
    };
    for (; *a && *b; ++a, ++b)
        if (fold(static_cast<unsigned char>(*a)) != fold(static_cast<unsigned char>(*b)))
            return false;
    return *a == *b;
#else
    return std::strcmp(a, b) == 0;
#endif
}

bool ToSystemPath(const char* text, SystemPathChar* out, std::size_t size) {
    if (!out || size == 0)
        return false;
    out[0] = 0;
    if (!text)
        return false;
    std::size_t n = 0;
    for (const auto* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
#ifdef _WIN32
        if (n + 1 >= size) {
            out[0] = 0;
            return false;
        }
        out[n++] = static_cast<wchar_t>(*p);
#else
        const std::size_t need = *p < 0x80 ? 1 : 2;
        if (n + need >= size) {
            out[0] = 0;
            return false;
        }
        if (need == 1) {
            out[n++] = static_cast<char>(*p);
        } else {
            out[n++] = static_cast<char>(0xC0 | (*p >> 6));
            out[n++] = static_cast<char>(0x80 | (*p & 0x3F));
        }
#endif
    }
    out[n] = 0;
    return true;
}

bool FromSystemPath(const SystemPathChar* name, char* out, std::size_t size) {
    if (!out || size == 0)
        return false;
    out[0] = '\0';
    if (!name)
        return false;
    std::size_t n = 0;
    auto put = [&](unsigned value) {
        if (n + 1 >= size)
            return false;
        out[n++] = static_cast<char>(value);
        return true;
    };
#ifdef _WIN32
    for (const wchar_t* p = name; *p; ++p) {
        if (static_cast<unsigned>(*p) > 0xFF || !put(static_cast<unsigned>(*p))) {
            out[0] = '\0';
            return false;
        }
    }
#else
    // UTF-8: one byte below 0x80, or a two-byte sequence with a lead byte of C2 or C3 for the
    // characters 0x80 to 0xFF. Anything else lies beyond one byte (or is no valid UTF-8).
    for (const auto* p = reinterpret_cast<const unsigned char*>(name); *p; ++p) {
        unsigned value = *p;
        if (value >= 0x80) {
            if ((value != 0xC2 && value != 0xC3) || (p[1] & 0xC0) != 0x80) {
                out[0] = '\0';
                return false;
            }
            value = ((value & 0x1F) << 6) | (p[1] & 0x3F);
            ++p;
        }
        if (!put(value)) {
            out[0] = '\0';
            return false;
        }
    }
#endif
    out[n] = '\0';
    return true;
}

std::filesystem::path SystemPath(const char* text) {
    std::basic_string<SystemPathChar> name;
    for (const auto* p = reinterpret_cast<const unsigned char*>(text ? text : ""); *p; ++p) {
#ifdef _WIN32
        name.push_back(static_cast<wchar_t>(*p));
#else
        if (*p < 0x80) {
            name.push_back(static_cast<char>(*p));
        } else {
            name.push_back(static_cast<char>(0xC0 | (*p >> 6)));
            name.push_back(static_cast<char>(0x80 | (*p & 0x3F)));
        }
#endif
    }
    return std::filesystem::path(name);
}

bool SeekSystemFile(std::FILE* f, long long offset) {
#ifdef _WIN32
    return _fseeki64(f, offset, SEEK_SET) == 0;
#else
    return fseeko(f, static_cast<off_t>(offset), SEEK_SET) == 0;
#endif
}

std::FILE* OpenSystemFile(const char* text, const char* mode) {
    SystemPathBuffer name;
    if (!mode || !ToSystemPath(text, name.data(), name.size())) {
        errno = text && mode ? ENAMETOOLONG : EINVAL;
        return nullptr;
    }
#ifdef _WIN32
    // The C library MinGW programs use (msvcrt) is older than the "x" of a mode (create, and fail
    // when the file exists): such a file is made by the lower-level open, which has the flag, and
    // the stream is put on its descriptor.
    wchar_t wideMode[16] = {};
    bool exclusive = false;
    bool update = false;
    bool binary = false;
    std::size_t n = 0;
    for (std::size_t i = 0; mode[i] && n + 1 < std::size(wideMode); ++i) {
        exclusive = exclusive || mode[i] == 'x';
        update = update || mode[i] == '+';
        binary = binary || mode[i] == 'b';
        if (mode[i] != 'x')
            wideMode[n++] = static_cast<wchar_t>(static_cast<unsigned char>(mode[i]));
    }
    if (!exclusive)
        return _wfopen(name.data(), wideMode);
    if (mode[0] != 'w') {
        errno = EINVAL;
        return nullptr;
    }
    const int flags =
        (update ? _O_RDWR : _O_WRONLY) | _O_CREAT | _O_EXCL | _O_TRUNC | (binary ? _O_BINARY : _O_TEXT);
    const int fd = _wopen(name.data(), flags, kNewFileMode);
    if (fd < 0)
        return nullptr;
    std::FILE* f = _wfdopen(fd, wideMode);
    if (!f) {
        const int error = errno;
        _close(fd);
        _wunlink(name.data());
        errno = error;
    }
    return f;
#else
    return std::fopen(name.data(), mode);
#endif
}

const char* DateStr() {
    const std::tm tm = localNow();
    // Fields held to their ranges so the text always has its 10 characters.
    std::snprintf(g_date.data(), g_date.size(), "%02u-%02u-%04u", static_cast<unsigned>(tm.tm_mon + 1) % 100u,
                  static_cast<unsigned>(tm.tm_mday) % 100u,
                  static_cast<unsigned>(tm.tm_year + 1900) % 10000u);
    return g_date.data();
}

const char* TimeStr() {
    const std::tm tm = localNow();
    std::snprintf(g_time.data(), g_time.size(), "%02u:%02u:%02u", static_cast<unsigned>(tm.tm_hour) % 100u,
                  static_cast<unsigned>(tm.tm_min) % 100u, static_cast<unsigned>(tm.tm_sec) % 100u);
    return g_time.data();
}
