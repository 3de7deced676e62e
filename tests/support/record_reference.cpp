/*
 * Loads a record file into one vector per column plus a parallel vector of row times, then works
 * out figures over a range of those rows. LoadRecordFile opens the file, sizes the columns from
 * the header and hands each line to RowParser, which appends it or counts it as damaged.
 * ComputeStatistics and RowTimeText only read the finished RecordRun. The vectors stay equally
 * long, so one row index serves them all.
 */
#include "tests/support/record_reference.h"

#include "review/record_parse.h"

#include <algorithm>
#include <cstdio>

namespace {
struct RowParser {
    RecordRun& run;
    std::size_t columns;
    std::int16_t parsed[16] = {};

    // One line without its line end.
    void line(const char* p, const char* end) {
        if (!parse(p, end))
            ++run.damagedRows;
    }

    // Fills the scratch array first and appends only once the whole row is accepted, so a damaged
    // row leaves no column longer than another. The scratch array limits columns to 16.
    bool parse(const char* p, const char* end) {
        std::int64_t day = 0;
        int second = 0;
        if (!ParseRecordRow(p, end, columns, parsed, &day, &second))
            return false;
        // Must come before the push to seconds below: an empty vector is what marks the first good
        // row, whose day becomes day zero.
        if (run.seconds.empty())
            run.firstDay = day;
        for (std::size_t c = 0; c < columns; ++c)
            run.values[c].push_back(parsed[c]);
        // A row at 01:00:00 on the day after the first gives 86400 + 3600 = 90000.
        run.seconds.push_back((day - run.firstDay) * 86400 + second);
        return true;
    }
};
} // namespace

int RecordRun::columnOfWord(int k) const {
    for (std::size_t c = 0; c < header.dataWords.size(); ++c)
        if (header.dataWords[c] == k)
            return static_cast<int>(c);
    return -1;
}

RecordReadResult LoadRecordFile(const char* path, RecordRun& run, std::string& why,
                                const RecordReadProgress& progress) {
    run = RecordRun{};
    OpenedRecordFile opened;
    const RecordReadResult found = OpenRecordFile(path, run.header, opened, why);
    if (found != RecordReadResult::Ok)
        return found;
    const long long total = opened.size;
    const std::size_t columns = run.header.columns.size();
    run.values.resize(columns);
    // Room for every row at once, judged by the length of a row of this many columns, so a large
    // file is not copied over and over while its columns grow.
    const long long rowGuess = 22 + 5 * static_cast<long long>(columns);
    // With 16 columns a row is taken as 102 bytes, so 1020000 bytes reserve 10016 rows. A wrong
    // guess costs memory or regrowth, not rows.
    const auto expected = static_cast<std::size_t>(total > 0 ? total / rowGuess + 16 : 16);
    run.seconds.reserve(expected);
    for (auto& column : run.values)
        column.reserve(expected);

    RowParser rows{run, columns};
    RecordLineCursor at;
    const RecordReadResult read = ReadRecordRows(
        opened, at, [&](const char* p, const char* end, long long) { rows.line(p, end); }, run.damagedRows,
        progress, why);
    // A failure part way also drops the rows already appended.
    if (read != RecordReadResult::Ok) {
        run = RecordRun{};
        return read;
    }
    // A file without a good row is still Ok; firstDate then stays empty.
    if (!run.seconds.empty()) {
        int y = 0, m = 0, d = 0;
        CivilDate(run.firstDay, &y, &m, &d);
        char text[16];
        std::snprintf(text, sizeof text, "%02d-%02d-%04d", m, d, y);
        run.firstDate = text;
    }
    return RecordReadResult::Ok;
}

std::string RowTimeText(const RecordRun& run, std::size_t r) {
    return r < run.rows() ? ClockText(run.firstDay, run.seconds[r]) : std::string();
}

RunStatistics ComputeStatistics(const RecordRun& run, std::optional<int> tolerance, std::size_t from,
                                std::size_t to) {
    RunStatistics s;
    // Cutting to before from keeps the subtraction from wrapping: with 10 rows, from 20 and the
    // default to both become 10, giving zero rows.
    to = std::min(to, run.rows());
    from = std::min(from, to);
    const std::size_t rows = to - from;
    s.rows = rows;
    s.damagedRows = run.damagedRows;
    for (std::size_t c = 0; c < run.header.columns.size(); ++c) {
        ColumnStatistics col;
        col.title = run.header.columns[c];
        const std::vector<std::int16_t>& v = run.values[c];
        if (rows > 0) {
            int lo = v[from], hi = v[from];
            long long sum = 0;
            for (std::size_t r = from; r < to; ++r) {
                const std::int16_t x = v[r];
                lo = x < lo ? x : lo;
                hi = x > hi ? x : hi;
                sum += x;
            }
            col.min = static_cast<std::int16_t>(lo);
            col.max = static_cast<std::int16_t>(hi);
            col.mean = static_cast<double>(sum) / static_cast<double>(rows);
        }
        // Added even when the range is empty, so columns keeps the same indexes as run.values,
        // which the lookup by dc below relies on.
        s.columns.push_back(col);
    }
    if (rows == 0)
        return s;
    s.first = RowTimeText(run, from);
    s.last = RowTimeText(run, to - 1);
    s.durationSeconds = run.seconds[to - 1] - run.seconds[from];

    const int dc = run.columnOfWord(7);
    if (dc < 0)
        return s;
    const std::vector<std::int16_t>& d = run.values[static_cast<std::size_t>(dc)];
    const ColumnStatistics& col = s.columns[static_cast<std::size_t>(dc)];
    s.hasDeltaC = true;
    s.deltaCMin = col.min;
    s.deltaCMax = col.max;
    s.deltaCMean = col.mean;
    // Nearest rank over a count of every 16-bit value: exact, and one pass whatever the size.
    std::vector<std::uint32_t> counts(65536, 0);
    // Adding 32768 maps -32768..32767 onto indexes 0..65535.
    for (std::size_t r = from; r < to; ++r)
        ++counts[static_cast<std::size_t>(d[r] + 32768)];
    // 20 rows give 1999 / 100 = 19, and a single row gives 194 / 100 = 1.
    const std::size_t rank = (rows * 95 + 99) / 100; // ceil(0.95 * rows), at least 1
    std::size_t seen = 0;
    for (std::size_t i = 0; i < counts.size(); ++i) {
        seen += counts[i];
        if (seen >= rank) {
            s.deltaCP95 = static_cast<std::int16_t>(static_cast<int>(i) - 32768);
            break;
        }
    }

    if (!tolerance)
        return s;
    s.hasTolerance = true;
    s.tolerance = *tolerance;
    // lastOut starts at to, an index outside the range, to mean that no row was out. Damaged rows
    // are not stored, so they do not break a run.
    std::size_t run0 = 0, runLength = 0, lastOut = to, bestFrom = 0, bestTo = 0;
    for (std::size_t r = from; r < to; ++r) {
        if (!OutOfTolerance(d[r], *tolerance)) {
            runLength = 0;
            continue;
        }
        ++s.outOfTolerance;
        lastOut = r;
        if (runLength++ == 0)
            run0 = r;
        // Strictly greater, so the earliest of equally long runs is kept: with rows 2, 3, 6 and 7
        // out, the result is 2 to 3.
        if (runLength > s.longestOutRun) {
            s.longestOutRun = runLength;
            bestFrom = run0;
            bestTo = r;
        }
    }
    if (s.longestOutRun) {
        s.longestOutFrom = RowTimeText(run, bestFrom);
        s.longestOutTo = RowTimeText(run, bestTo);
    }
    s.outShare = 100.0 * static_cast<double>(s.outOfTolerance) / static_cast<double>(rows);
    if (lastOut < to)
        s.lastOut = RowTimeText(run, lastOut);
    return s;
}
