// Rows waiting for an output file: memory blocks up to the budget, then the journal.
#include "recording/waiting_rows.h"
#include "recording/recording.h"
#include "recording/recording_internal.h"
#include "runtime/core/eventloop.h"
#include "ui/station_paths.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace recording_detail {
namespace {

// Memory is taken in blocks of whole rows: large enough that a block costs one write when it goes
// out, small enough that a short outage holds little. A block larger than the allocator's mapping
// threshold goes back to the system when it is freed.
constexpr std::size_t BLOCK_BYTES = 256 * 1024;
// A row at its longest (date, time, sixteen values of "-32768" with their TABs, CR LF) fits.
constexpr std::size_t ROW_ROOM = 256;
// Journal rows are read back in pieces of this size.
constexpr std::size_t STAGE_BYTES = 64 * 1024;
// The preamble and the longest header fit.
constexpr std::size_t PREAMBLE_ROOM = 16 * 1024;
// What a power loss may take of a journal: the rows of the last second at most.
constexpr double SYNC_SECONDS = 1.0;
constexpr int PROGRESS_DIGITS = 20;

constexpr const char* FILE_KEY = "Output file:\t";
constexpr const char* SENSOR_KEY = "Sensor:\t";
constexpr const char* PROGRESS_KEY = "Next row at:\t";
constexpr const char* HEADER_KEY = "Header bytes:\t";

long long CountRows(const char* bytes, std::size_t length) {
    return static_cast<long long>(std::count(bytes, bytes + length, '\n'));
}

// Reads and drops `count` bytes of an open file. false when the file is shorter.
bool Skip(int file, long long count, char* buffer, std::size_t size) {
    while (count > 0) {
        const std::size_t want =
            static_cast<std::size_t>(std::min<long long>(count, static_cast<long long>(size)));
        const int got = CVI_ReadFile(file, buffer, want);
        if (got <= 0)
            return false;
        count -= got;
    }
    return true;
}

// One "Key\tvalue" line of the preamble at `at`; the value goes to out. Returns the offset after
// the line's CR LF, or 0 when the line is not there.
std::size_t ReadField(const char* text, std::size_t length, std::size_t at, const char* key, char* out,
                      std::size_t size) {
    const std::size_t keyLength = std::strlen(key);
    if (at + keyLength > length || std::memcmp(text + at, key, keyLength) != 0)
        return 0;
    const char* begin = text + at + keyLength;
    const char* end = static_cast<const char*>(std::memchr(begin, '\n', length - (at + keyLength)));
    if (!end || end == begin || end[-1] != '\r')
        return 0;
    const std::size_t valueLength = static_cast<std::size_t>(end - 1 - begin);
    if (valueLength >= size)
        return 0;
    std::memcpy(out, begin, valueLength);
    out[valueLength] = '\0';
    return static_cast<std::size_t>(end + 1 - text);
}

bool ParseCount(const char* text, long long* value) {
    if (!*text)
        return false;
    long long v = 0;
    for (const char* p = text; *p; ++p) {
        if (*p < '0' || *p > '9' || v > (1LL << 50))
            return false;
        v = v * 10 + (*p - '0');
    }
    *value = v;
    return true;
}
} // namespace

bool WriteWholeRows(int file, const char* bytes, std::size_t length, long long* cutBackTo) {
    std::size_t written = 0;
    if (CVI_WriteFileCounted(file, bytes, length, &written) == static_cast<int>(length))
        return true;
    if (written > 0) {
        const long long size = CVI_FileSize(file);
        const long long start = size - static_cast<long long>(written);
        if (size >= 0 && start >= 0 && CVI_TruncateFile(file, start) != 0)
            *cutBackTo = start;
    }
    return false;
}

const char* FileNamePart(const char* path) {
    const char* name = path;
    for (const char* p = path; *p; ++p)
        if (*p == '/' || *p == PATH_SEPARATOR)
            name = p + 1;
    return name;
}

bool NewJournalPath(char* out, const char* outputFile, int sensor) {
    char name[MAX_PATHNAME_LEN + 32];
    for (int k = 1; k < 1000; ++k) {
        const char* part = FileNamePart(outputFile);
        if (k == 1)
            std::snprintf(name, sizeof name, "%s%s", part, JOURNAL_EXTENSION);
        else
            std::snprintf(name, sizeof name, "%s.%d%s", part, k, JOURNAL_EXTENSION);
        // A name the program directory cannot hold beside its path gets a short one.
        if (!JoinPath(out, ProjectDir, name)) {
            std::snprintf(name, sizeof name, "Sensor %d.%d%s", sensor, k, JOURNAL_EXTENSION);
            if (!JoinPath(out, ProjectDir, name))
                return false;
        }
        if (GetFileInfo(out, nullptr) == 0)
            return true;
    }
    out[0] = '\0';
    return false;
}

// ---- the journal ------------------------------------------------------------------------------

void RowJournal::close() {
    if (append >= 0)
        CVI_CloseFile(append);
    if (read >= 0)
        CVI_CloseFile(read);
    append = read = -1;
    stageBegin = stageEnd = 0;
}

void RowJournal::remove() {
    close();
    if (exists())
        CVI_DeleteFile(path);
    *this = RowJournal{};
}

bool RowJournal::open(const char* journalPath) {
    *this = RowJournal{};
    CopyText(path, sizeof path, journalPath);
    const int file = CVI_OpenFile(path, VAL_READ_ONLY, VAL_OPEN_AS_IS, VAL_BINARY);
    if (file < 0)
        return false;
    std::unique_ptr<char[]> text(new char[PREAMBLE_ROOM]);
    const int got = CVI_ReadFile(file, text.get(), PREAMBLE_ROOM);
    bool ok = got > 0;
    const std::size_t length = ok ? static_cast<std::size_t>(got) : 0;
    const std::size_t titleLength = std::strlen(JOURNAL_TITLE);
    std::size_t at = titleLength + 2;
    ok = ok && length >= at && std::memcmp(text.get(), JOURNAL_TITLE, titleLength) == 0 &&
         text[titleLength] == '\r' && text[titleLength + 1] == '\n';
    char number[32] = {};
    if (ok)
        ok = (at = ReadField(text.get(), length, at, FILE_KEY, outputFile, sizeof outputFile)) != 0;
    if (ok)
        ok = (at = ReadField(text.get(), length, at, SENSOR_KEY, sensor, sizeof sensor)) != 0;
    if (ok) {
        progressField = static_cast<long long>(at + std::strlen(PROGRESS_KEY));
        ok = (at = ReadField(text.get(), length, at, PROGRESS_KEY, number, sizeof number)) != 0 &&
             ParseCount(number, &nextRow);
    }
    if (ok)
        ok = (at = ReadField(text.get(), length, at, HEADER_KEY, number, sizeof number)) != 0 &&
             ParseCount(number, &headerLength);
    header = static_cast<long long>(at);
    if (ok)
        nextRow = std::max(nextRow, header + headerLength);
    // Counts the whole rows from the first not yet written, in the bytes already read and then in
    // the rest of the file; a last row cut short (power lost while it was written) does not count
    // and is never written out.
    const long long inText = static_cast<long long>(length);
    if (ok && nextRow < inText)
        rows += CountRows(text.get() + nextRow, static_cast<std::size_t>(inText - nextRow));
    else if (ok)
        ok = Skip(file, nextRow - inText, text.get(), PREAMBLE_ROOM);
    int n = 0;
    while (ok && (n = CVI_ReadFile(file, text.get(), PREAMBLE_ROOM)) > 0)
        rows += CountRows(text.get(), static_cast<std::size_t>(n));
    CVI_CloseFile(file);
    return ok && n == 0;
}

bool RowJournal::readHeader(char* out, std::size_t size, std::size_t* length) {
    if (headerLength <= 0 || static_cast<std::size_t>(headerLength) > size)
        return false;
    const int file = CVI_OpenFile(path, VAL_READ_ONLY, VAL_OPEN_AS_IS, VAL_BINARY);
    if (file < 0)
        return false;
    const bool ok = Skip(file, header, out, size) &&
                    CVI_ReadFile(file, out, static_cast<std::size_t>(headerLength)) == headerLength;
    CVI_CloseFile(file);
    *length = static_cast<std::size_t>(headerLength);
    return ok;
}

bool RowJournal::writeInto(int file, std::size_t maxBytes, long long* rowsWritten, long long* cutBackTo) {
    if (!stage)
        stage.reset(new char[STAGE_BYTES]);
    if (read < 0) {
        read = CVI_OpenFile(path, VAL_READ_ONLY, VAL_OPEN_AS_IS, VAL_BINARY);
        stageBegin = stageEnd = 0;
        if (read >= 0 && !Skip(read, nextRow, stage.get(), STAGE_BYTES)) {
            CVI_CloseFile(read);
            read = -1;
        }
        if (read < 0)
            return false;
    }
    std::size_t sent = 0;
    bool progressed = false;
    bool ok = true;
    while (rows > 0 && sent < maxBytes) {
        const char* begin = stage.get() + stageBegin;
        const char* last = nullptr;
        for (const char* p = stage.get() + stageEnd; p > begin; --p)
            if (p[-1] == '\n') {
                last = p;
                break;
            }
        if (!last) {
            // No whole row staged: move the part to the front and read on.
            std::memmove(stage.get(), begin, stageEnd - stageBegin);
            stageEnd -= stageBegin;
            stageBegin = 0;
            const int got = CVI_ReadFile(read, stage.get() + stageEnd, STAGE_BYTES - stageEnd);
            if (got > 0) {
                stageEnd += static_cast<std::size_t>(got);
                continue;
            }
            // The file holds fewer rows than were counted into it (cut short from outside): what
            // is not there cannot be written.
            rows = 0;
            break;
        }
        const std::size_t length = static_cast<std::size_t>(last - begin);
        if (!WriteWholeRows(file, begin, length, cutBackTo)) {
            ok = false;
            break;
        }
        const long long n = CountRows(begin, length);
        rows -= n;
        *rowsWritten += n;
        nextRow += static_cast<long long>(length);
        stageBegin += length;
        sent += length;
        progressed = true;
    }
    if (progressed) {
        // Recorded after the rows went out: a kill between the two writes them twice, never not.
        if (std::FILE* f = OpenSystemFile(path, "r+b")) {
            if (std::fseek(f, static_cast<long>(progressField), SEEK_SET) == 0)
                std::fprintf(f, "%0*lld", PROGRESS_DIGITS, nextRow);
            std::fclose(f);
        }
    }
    return ok;
}

// ---- memory and journal together --------------------------------------------------------------

bool WaitingRows::keep(const char* row, std::size_t length, int sensor, const char* outputFile,
                       std::size_t budget) {
    if (blocks_.empty())
        blockBytes_ = std::clamp(budget, ROW_ROOM, BLOCK_BYTES);
    const std::size_t maxBlocks = budget < ROW_ROOM ? 0 : std::max<std::size_t>(1, budget / blockBytes_);
    // Once rows wait in the journal, later rows go behind them there: the order is kept.
    if (journal_.rows == 0) {
        if (!blocks_.empty() && blockBytes_ - blocks_.back().end >= length) {
            Block& b = blocks_.back();
            std::memcpy(b.bytes.get() + b.end, row, length);
            b.end += length;
            ++b.rows;
            ++memoryRows_;
            return true;
        }
        if (blocks_.size() < maxBlocks) {
            Block b;
            b.bytes.reset(new char[blockBytes_]);
            std::memcpy(b.bytes.get(), row, length);
            b.end = length;
            b.rows = 1;
            blocks_.push_back(std::move(b));
            ++memoryRows_;
            return true;
        }
    }
    return toJournal(row, length, sensor, outputFile);
}

bool WaitingRows::toJournal(const char* row, std::size_t length, int sensor, const char* outputFile) {
    RowJournal& j = journal_;
    if (!j.exists()) {
        char path[MAX_PATHNAME_LEN];
        if (!NewJournalPath(path, outputFile, sensor))
            return false;
        const std::size_t s = static_cast<std::size_t>(sensor - 1);
        char label[MAX_PATHNAME_LEN];
        std::snprintf(label, sizeof label, "%s (%s)", SensorLabels[s], RunSensorNames[s]);
        std::size_t headerLength = 0;
        const char* header = FileHeaderText(RunSensorNames[s], &headerLength);
        if (!header)
            return false;
        char preamble[3 * MAX_PATHNAME_LEN + 200];
        const int before = std::snprintf(preamble, sizeof preamble, "%s\r\n%s%s\r\n%s%s\r\n%s", JOURNAL_TITLE,
                                         FILE_KEY, outputFile, SENSOR_KEY, label, PROGRESS_KEY);
        char tail[64];
        const int tailLength = std::snprintf(tail, sizeof tail, "\r\n%s%lld\r\n", HEADER_KEY,
                                             static_cast<long long>(headerLength));
        const long long start = before + PROGRESS_DIGITS + tailLength;
        const int file = CVI_OpenFile(path, VAL_READ_WRITE, VAL_TRUNCATE, VAL_BINARY);
        if (file < 0)
            return false;
        char digits[PROGRESS_DIGITS + 1];
        std::snprintf(digits, sizeof digits, "%0*lld", PROGRESS_DIGITS,
                      start + static_cast<long long>(headerLength));
        const bool ok = CVI_WriteFile(file, preamble, static_cast<std::size_t>(before)) == before &&
                        CVI_WriteFile(file, digits, PROGRESS_DIGITS) == PROGRESS_DIGITS &&
                        CVI_WriteFile(file, tail, static_cast<std::size_t>(tailLength)) == tailLength &&
                        CVI_WriteFile(file, header, headerLength) == static_cast<int>(headerLength);
        if (!ok) {
            CVI_CloseFile(file);
            CVI_DeleteFile(path);
            return false;
        }
        CopyText(j.path, sizeof j.path, path);
        CopyText(j.outputFile, sizeof j.outputFile, outputFile);
        CopyText(j.sensor, sizeof j.sensor, label);
        j.progressField = before;
        j.header = start;
        j.headerLength = static_cast<long long>(headerLength);
        j.nextRow = start + j.headerLength;
        j.append = file;
        j.syncedAt = -1;
    }
    if (j.damaged)
        return false;
    if (j.append < 0 && (j.append = CVI_OpenFile(j.path, VAL_READ_WRITE, VAL_APPEND, VAL_BINARY)) < 0)
        return false;
    long long cutBackTo = -1;
    if (!WriteWholeRows(j.append, row, length, &cutBackTo)) {
        CVI_CloseFile(j.append);
        j.append = -1;
        // A journal that could not be cut back holds a part row at its end: a row behind it would
        // not be whole, so it takes no further rows (those before it still go out).
        j.damaged = cutBackTo >= 0;
        return false;
    }
    ++j.rows;
    const double now = Timer();
    if (j.syncedAt < 0 || now - j.syncedAt >= SYNC_SECONDS) {
        CVI_SyncFile(j.append);
        j.syncedAt = now;
    }
    return true;
}

bool WaitingRows::writeInto(int file, std::size_t maxBytes, long long* rowsWritten, long long* cutBackTo) {
    std::size_t sent = 0;
    while (!blocks_.empty() && sent < maxBytes) {
        Block& b = blocks_.front();
        if (!WriteWholeRows(file, b.bytes.get(), b.end, cutBackTo))
            return false;
        sent += b.end;
        memoryRows_ -= b.rows;
        *rowsWritten += b.rows;
        blocks_.pop_front();
    }
    if (!blocks_.empty() || journal_.rows == 0 || sent >= maxBytes) {
        dropJournalIfDone();
        return true;
    }
    const bool ok = journal_.writeInto(file, maxBytes - sent, rowsWritten, cutBackTo);
    dropJournalIfDone();
    return ok;
}

void WaitingRows::dropJournalIfDone() {
    if (journal_.exists() && journal_.rows == 0)
        journal_.remove();
}

void WaitingRows::discard() {
    blocks_.clear();
    memoryRows_ = 0;
    journal_.remove();
}

void WaitingRows::forget() {
    blocks_.clear();
    memoryRows_ = 0;
    journal_.close();
    journal_ = RowJournal{};
}
} // namespace recording_detail
