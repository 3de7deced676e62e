#pragma once
// The pieces of reading a record file that the whole-file reader and the streaming summary share,
// so both judge every header and row alike.
#include "review/record_file.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

// The header is a handful of short lines, and a row a few dozen characters: a line longer than
// this is neither (a row that long is counted once as damaged and skipped to its end).
inline constexpr std::size_t RECORD_LINE_LIMIT = 64u << 10;

// A whole file's rows are read this many bytes at a time: a million rows are some 60 MB, which
// need not be held at once.
inline constexpr std::size_t RECORD_READ_CHUNK = 4u << 20;

struct RecordFileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using RecordFile = std::unique_ptr<std::FILE, RecordFileCloser>;

// One row without its line end (a CR before the LF already dropped): the date as a day number, the
// second of the day and the values of its columns. False for a row that cannot be read.
bool ParseRecordRow(const char* p, const char* end, std::size_t columns, std::int16_t* values,
                    std::int64_t* day, int* second);

// The civil date of a day number (days since 1970-01-01).
void CivilDate(std::int64_t day, int* year, int* month, int* dayOfMonth);

// Where reading a record file's lines stands: buffer bytes [start, filled) are the file's from
// offset base + start on, and eof says the file has nothing after them.
struct RecordLineCursor {
    long long base = 0;
    std::size_t start = 0, filled = 0;
    bool eof = false;
    long long done = 0; // bytes read from the file so far (by the caller too)
};

enum class RecordLines { Ended, Stopped, Cancelled, ReadFailed };

// Reads the lines of a record file on from `at`, `chunk` bytes at a time, and hands each to
// line(begin, end, offset), without its line end (LF, or CR LF), the last line of the file also
// without one; line returns false to stop there. A line longer than RECORD_LINE_LIMIT is
// no row: tooLong() is told once and the line skipped to its end. Between pieces, more(done) may
// cancel. Every reader of rows cuts and skips lines by this, so they all see the same rows.
template <class Line, class TooLong, class More>
RecordLines StreamRecordLines(std::FILE* f, std::vector<char>& buffer, RecordLineCursor& at,
                              std::size_t chunk, Line line, TooLong tooLong, More more) {
    if (buffer.size() < chunk + RECORD_LINE_LIMIT)
        buffer.resize(chunk + RECORD_LINE_LIMIT);
    for (;;) {
        const char* b = buffer.data();
        while (at.start < at.filled) {
            const char* lf = static_cast<const char*>(std::memchr(b + at.start, '\n', at.filled - at.start));
            if (!lf)
                break;
            const char* end = lf > b + at.start && lf[-1] == '\r' ? lf - 1 : lf;
            if (!line(b + at.start, end, at.base + static_cast<long long>(at.start)))
                return RecordLines::Stopped;
            at.start = static_cast<std::size_t>(lf - b) + 1;
        }
        if (at.eof)
            break;
        if (!more(at.done))
            return RecordLines::Cancelled;
        const std::size_t rest = at.filled - at.start;
        if (rest > RECORD_LINE_LIMIT) {
            tooLong();
            at.base += static_cast<long long>(at.filled);
            at.filled = 0;
            at.start = 0;
            for (;;) {
                const std::size_t n = std::fread(buffer.data(), 1, chunk, f);
                if (std::ferror(f))
                    return RecordLines::ReadFailed;
                at.done += static_cast<long long>(n);
                if (n == 0) {
                    at.eof = true;
                    break;
                }
                const char* lf = static_cast<const char*>(std::memchr(buffer.data(), '\n', n));
                if (lf) {
                    at.filled = n;
                    at.start = static_cast<std::size_t>(lf - buffer.data()) + 1;
                    break;
                }
                at.base += static_cast<long long>(n);
            }
            if (at.eof && at.filled == 0)
                break;
            continue;
        }
        std::memmove(buffer.data(), buffer.data() + at.start, rest);
        at.base += static_cast<long long>(at.start);
        const std::size_t n = std::fread(buffer.data() + rest, 1, chunk, f);
        if (std::ferror(f))
            return RecordLines::ReadFailed;
        at.done += static_cast<long long>(n);
        at.filled = rest + n;
        at.start = 0;
        at.eof = n == 0;
    }
    // A last line without its line end: a row cut off while it was written, unless it is whole.
    if (at.start < at.filled) {
        const char* begin = buffer.data() + at.start;
        const char* end = buffer.data() + at.filled;
        if (end[-1] == '\r')
            --end;
        line(begin, end, at.base + static_cast<long long>(at.start));
        at.start = at.filled;
    }
    return RecordLines::Ended;
}

// A record file opened for reading with its header read: the file's first `filled` bytes are in
// buffer, of which the header takes `headerBytes`; `size` is the file's size when it was opened.
struct OpenedRecordFile {
    RecordFile file;
    std::vector<char> buffer;
    std::size_t filled = 0, headerBytes = 0;
    long long size = 0;
};
// Opens the file at path (a station path text) and reads its header. Ok, or CannotOpen or
// NotARecordFile with why filled and header left empty.
RecordReadResult OpenRecordFile(const char* path, RecordHeader& header, OpenedRecordFile& opened,
                                std::string& why);

// Reads the rows of an opened file after its header, RECORD_READ_CHUNK bytes at a time: line(begin,
// end, offset) as by StreamRecordLines, a line too long for a row counted in damaged, progress (if
// any) told between pieces and at the end, where it may cancel. `at` is where reading ended. Ok, or
// Cancelled or CannotOpen with why filled.
template <class Line>
RecordReadResult ReadRecordRows(OpenedRecordFile& opened, RecordLineCursor& at, Line line, long long& damaged,
                                const RecordReadProgress& progress, std::string& why) {
    at = RecordLineCursor{};
    at.start = opened.headerBytes;
    at.filled = opened.filled;
    at.eof = opened.filled < RECORD_LINE_LIMIT;
    at.done = static_cast<long long>(opened.filled);
    const long long total = opened.size;
    const RecordLines read = StreamRecordLines(
        opened.file.get(), opened.buffer, at, RECORD_READ_CHUNK,
        [&](const char* p, const char* end, long long offset) {
            line(p, end, offset);
            return true;
        },
        [&] { ++damaged; }, [&](long long done) { return !progress || progress(done, total); });
    if (read == RecordLines::Cancelled) {
        why = "Reading was cancelled.";
        return RecordReadResult::Cancelled;
    }
    if (read == RecordLines::ReadFailed) {
        why = "It can not be read.";
        return RecordReadResult::CannotOpen;
    }
    if (progress)
        progress(at.done, total);
    return RecordReadResult::Ok;
}
