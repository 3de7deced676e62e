/*
 * Turns the figures of one run into "key: value" text. Nothing is computed here: the row count and
 * the two flags in the struct decide whether a figure is printed or replaced by "-", so defaults
 * of fields that do not apply never appear as measured zeros.
 */
#include "review/statistics.h"

#include <cstdio>

namespace {
// Always shows the given number of decimals, so 2.5 with 2 gives "2.50"; text beyond 47 characters
// would be cut.
std::string Fixed(double value, int decimals) {
    char text[48];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}
} // namespace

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
    // Unlike the lines above, these are left out entirely without a tolerance, so a reader of the
    // text must not expect them.
    if (s.hasTolerance) {
        line("out of tolerance share", Fixed(s.outShare, 2) + " %");
        line("last out of tolerance", s.lastOut.empty() ? none : s.lastOut);
        line("longest out of tolerance", s.longestOutRun ? std::to_string(s.longestOutRun) + " rows, " +
                                                               s.longestOutFrom + " to " + s.longestOutTo
                                                         : "0 rows");
    }
    for (const ColumnStatistics& c : s.columns) {
        // A run without rows still lists its column titles.
        if (!s.rows) {
            line("column " + c.title, "min - mean - max -");
            continue;
        }
        line("column " + c.title,
             "min " + std::to_string(c.min) + " mean " + Fixed(c.mean, 2) + " max " + std::to_string(c.max));
    }
    return t;
}
