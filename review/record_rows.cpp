/*
 * Loads a record file in one pass that keeps no row text but the first and last, then lets charts
 * fetch rows again by byte offset. The pass feeds each readable row's time, kept values and line
 * offset to a RunData, whose reader callback later seeks to such an offset and parses the same
 * lines again. The lookups by row number open the file anew by its path and count rows on from the
 * block's start, so loading has to come first.
 */
#include "review/record_rows.h"

#include "review/record_parse.h"
#include "runtime/files/files.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {
// The file kept open while its window is: the charts read their blocks back through it.
struct RowFile {
    RecordFile file;
    // Number of columns in each line of the file, which ParseRecordRow needs; `columns` holds the
    // indices of those kept for the charts.
    std::size_t fileColumns = 0;
    std::vector<int> columns;
    std::int64_t firstDay = 0;
    // Reused by every block read, as is the position of `file`, so two reads must not overlap.
    std::vector<char> buffer;
};

// Calls row(offset, day, second, values) for each readable row whose line begins at or after
// `from`, until it returns false or the file ends. Lines are cut and judged as by the loader.
template <class Row>
bool EachRow(std::FILE* f, std::size_t columns, long long from, std::vector<char>& buffer, Row row) {
    // `from` must be the beginning of a line, or the remainder of a cut line would be judged as a
    // row. The result is false only when seeking or reading fails; a stop asked for by row()
    // counts as success.
    if (!SeekSystemFile(f, from))
        return false;
    RecordLineCursor at;
    // The buffer starts empty at `from`, so the offsets handed to row() count from the beginning
    // of the file.
    at.base = from;
    std::int16_t values[16] = {};
    auto line = [&](const char* p, const char* end, long long offset) {
        std::int64_t day = 0;
        int second = 0;
        // An unreadable line yields true and reading goes on; only row() can stop it.
        return !ParseRecordRow(p, end, columns, values, &day, &second) || row(offset, day, second, values);
    };
    return StreamRecordLines(
               f, buffer, at, 64u << 10, line, [] {}, [](long long) { return true; }) !=
           RecordLines::ReadFailed;
}
} // namespace

// The result indexes `columns` and the chart data, not the file's columns.
int RecordRows::chartColumnOfWord(int k) const {
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (header.dataWords[static_cast<std::size_t>(columns[i])] == k)
            return static_cast<int>(i);
    return -1;
}

RecordReadResult OpenRecordRows(const char* path, const std::vector<int>& words, RecordRows& out,
                                std::string& why, const RecordReadProgress& progress) {
    out = RecordRows{};
    out.path = path;
    OpenedRecordFile opened;
    const RecordReadResult found = OpenRecordFile(path, out.header, opened, why);
    if (found != RecordReadResult::Ok) {
        out = RecordRows{};
        return found;
    }
    const std::size_t columns = out.header.columns.size();
    // Chart columns follow the order of `words`: for words {7, 1} and a file titled "Test 1",
    // "dC", columns becomes {1, 0}. A word the file lacks is left out, and the first matching
    // column wins.
    for (int word : words)
        for (std::size_t c = 0; c < columns; ++c)
            if (out.header.dataWords[c] == word) {
                out.columns.push_back(static_cast<int>(c));
                break;
            }
    // One row per block to begin with: the blocks become larger as the rows come, so that a file
    // of any length keeps to their room.
    auto runData = std::make_shared<rt::RunData>(std::max<std::size_t>(out.columns.size(), 1), 1, true);
    // With no column kept there is still one value per row, which stays 0.
    std::vector<std::int16_t> kept(std::max<std::size_t>(out.columns.size(), 1));
    bool first = true;
    std::int16_t parsed[16] = {};
    auto line = [&](const char* p, const char* end, long long offset) {
        std::int64_t day = 0;
        int second = 0;
        if (!ParseRecordRow(p, end, columns, parsed, &day, &second)) {
            ++out.damagedRows;
            return;
        }
        if (first) {
            out.firstDay = day;
            out.firstRowText.assign(p, end);
            out.firstRowOffset = offset;
            first = false;
        }
        out.lastRowOffset = offset;
        out.lastRowLength = static_cast<std::size_t>(end - p);
        for (std::size_t k = 0; k < out.columns.size(); ++k)
            kept[k] = parsed[out.columns[k]];
        // Counting from midnight of the first row's day keeps times rising over midnight: 23:59:50
        // on the first day is 86390, and 00:00:10 on the next is 86400 + 10 = 86410.
        out.lastSecond = (day - out.firstDay) * 86400 + second;
        if (runData->rows() == 0)
            out.firstSecond = out.lastSecond;
        // The line's offset goes in with the row, as the position from which the reader callback
        // below can start.
        runData->addRow(static_cast<double>(out.lastSecond), kept.data(), static_cast<std::uint64_t>(offset));
    };

    RecordLineCursor at;
    const RecordReadResult read = ReadRecordRows(opened, at, line, out.damagedRows, progress, why);
    if (read != RecordReadResult::Ok) {
        // A failed or cancelled reading leaves nothing half filled behind.
        out = RecordRows{};
        return read;
    }
    out.dataStart = static_cast<long long>(opened.headerBytes);
    // The buffer's first byte lies at at.base in the file, so this is the offset just after the
    // last byte read.
    out.dataEnd = at.base + static_cast<long long>(at.filled);
    out.rows = runData->rows();

    std::FILE* f = opened.file.get();
    // The pass noted only the last row's offset and length, so its text is read here once, before
    // the file is handed over to rowFile.
    if (out.rows > 0 && SeekSystemFile(f, out.lastRowOffset)) {
        out.lastRowText.resize(out.lastRowLength);
        // Cuts the text to the bytes that were really read.
        out.lastRowText.resize(std::fread(out.lastRowText.data(), 1, out.lastRowLength, f));
    }
    auto rowFile = std::make_shared<RowFile>();
    rowFile->file = std::move(opened.file);
    rowFile->fileColumns = columns;
    rowFile->columns = out.columns;
    rowFile->firstDay = out.firstDay;
    std::vector<char>().swap(opened.buffer);
    // Fills up to `count` rows from the line at `position`, with the values row after row, and
    // returns how many it found, fewer at the end of the file. `count` must be at least 1, as a
    // row is stored before the count is tested. The callback shares ownership of rowFile, which
    // keeps the file open as long as the callback exists.
    runData->finish(
        [rowFile](std::uint64_t position, std::size_t count, double* times, std::int16_t* values) {
            std::size_t got = 0;
            const std::size_t kept = std::max<std::size_t>(rowFile->columns.size(), 1);
            EachRow(rowFile->file.get(), rowFile->fileColumns, static_cast<long long>(position),
                    rowFile->buffer, [&](long long, std::int64_t day, int second, const std::int16_t* v) {
                        times[got] = static_cast<double>((day - rowFile->firstDay) * 86400 + second);
                        for (std::size_t k = 0; k < rowFile->columns.size(); ++k)
                            values[got * kept + k] = v[rowFile->columns[k]];
                        if (rowFile->columns.empty())
                            values[got] = 0;
                        return ++got < count;
                    });
            return got;
        });
    out.data = std::move(runData);
    return RecordReadResult::Ok;
}

long long OffsetOfRow(const RecordRows& rows, std::size_t r) {
    if (r >= rows.rows || !rows.data)
        return rows.dataEnd;
    const long long block = static_cast<long long>(rows.data->blockPosition(r));
    // With 4 rows per block, row 10 has skip 2: rows 8 and 9 are passed over and the third
    // readable row gives the offset. Damaged lines don't count, just as in the loading pass.
    std::size_t skip = r % rows.data->blockRows();
    if (skip == 0)
        return block;
    RecordFile file(OpenSystemFile(rows.path.c_str(), "rb"));
    if (!file)
        return block;
    std::vector<char> buffer;
    // Stays the result if the file ends before the row is reached.
    long long offset = rows.dataEnd;
    EachRow(file.get(), rows.header.columns.size(), block, buffer,
            [&](long long at, std::int64_t, int, const std::int16_t*) {
                if (skip-- > 0)
                    return true;
                offset = at;
                return false;
            });
    return offset;
}

std::string RowClockText(const RecordRows& rows, std::size_t r) {
    RecordFile file(OpenSystemFile(rows.path.c_str(), "rb"));
    if (!file || r >= rows.rows)
        return "";
    std::vector<char> buffer;
    std::string text;
    // The first readable row from that offset is row r itself, so the callback stops at once. The
    // text stays empty if nothing can be read.
    EachRow(file.get(), rows.header.columns.size(), OffsetOfRow(rows, r), buffer,
            [&](long long, std::int64_t day, int second, const std::int16_t*) {
                text = ClockText(day, second);
                return false;
            });
    return text;
}

bool StillHoldsItsRows(const RecordRows& rows) {
    if (rows.rows == 0)
        return true;
    RecordFile file(OpenSystemFile(rows.path.c_str(), "rb"));
    if (!file)
        return false;
    // Compares the bytes at the offset with the remembered text; a file too short to supply them
    // all counts as changed.
    auto holds = [&](long long offset, const std::string& text) {
        std::string now(text.size(), '\0');
        return SeekSystemFile(file.get(), offset) &&
               std::fread(now.data(), 1, now.size(), file.get()) == now.size() && now == text;
    };
    return holds(rows.firstRowOffset, rows.firstRowText) && holds(rows.lastRowOffset, rows.lastRowText);
}
