#include "review/statistics.h"

#include <algorithm>
#include <cstdio>

namespace {
std::string Fixed(double value, int decimals) {
    char text[48];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}
} // namespace

RunStatistics ComputeStatistics(const RecordRun& run, std::optional<int> tolerance, std::size_t from,
                                std::size_t to) {
    RunStatistics s;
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
    for (std::size_t r = from; r < to; ++r)
        ++counts[static_cast<std::size_t>(d[r] + 32768)];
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

std::string StatisticsText(const RunStatistics& s) {
    std::string t;
    auto line = [&t](const std::string& key, const std::string& value) { t += key + ": " + value + "\n"; };
    const char* none = "-";
    line("rows", std::to_string(s.rows));
    line("first", s.rows ? s.first : none);
    line("last", s.rows ? s.last : none);
    line("delta C min", s.hasDeltaC ? std::to_string(s.deltaCMin) : none);
    line("delta C mean", s.hasDeltaC ? Fixed(s.deltaCMean, 2) : none);
    line("delta C max", s.hasDeltaC ? std::to_string(s.deltaCMax) : none);
    line("out of tolerance", s.hasTolerance ? std::to_string(s.outOfTolerance) : none);
    line("damaged rows skipped", std::to_string(s.damagedRows));
    line("duration", s.rows ? DurationText(s.durationSeconds) : none);
    line("delta C 95th percentile", s.hasDeltaC ? std::to_string(s.deltaCP95) : none);
    line("tolerance", s.hasTolerance ? std::to_string(s.tolerance) : none);
    if (s.hasTolerance) {
        line("out of tolerance share", Fixed(s.outShare, 2) + " %");
        line("last out of tolerance", s.lastOut.empty() ? none : s.lastOut);
        line("longest out of tolerance", s.longestOutRun ? std::to_string(s.longestOutRun) + " rows, " +
                                                               s.longestOutFrom + " to " + s.longestOutTo
                                                         : "0 rows");
    }
    for (const ColumnStatistics& c : s.columns) {
        if (!s.rows) {
            line("column " + c.title, "min - mean - max -");
            continue;
        }
        line("column " + c.title,
             "min " + std::to_string(c.min) + " mean " + Fixed(c.mean, 2) + " max " + std::to_string(c.max));
    }
    return t;
}
