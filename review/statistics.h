#pragma once
// Figures of a recorded run: rows, first and last time, duration, delta C and every column's
// minimum, mean and maximum, and with a tolerance the measurements out of it.
#include "review/record_file.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct ColumnStatistics {
    std::string title;
    std::int16_t min = 0;
    std::int16_t max = 0;
    double mean = 0;
};

struct RunStatistics {
    std::size_t rows = 0;
    long long damagedRows = 0;
    std::string first; // "MM-DD-YYYY HH:MM:SS", empty without rows
    std::string last;
    std::int64_t durationSeconds = 0;
    // Delta C: only when the file has its column (dC) and at least one row.
    bool hasDeltaC = false;
    std::int16_t deltaCMin = 0;
    std::int16_t deltaCMax = 0;
    double deltaCMean = 0;
    // The smallest value that at least 95 % of the rows do not exceed.
    std::int16_t deltaCP95 = 0;
    // Per column in file order; min, max and mean only with rows.
    std::vector<ColumnStatistics> columns;
    // With a tolerance and a delta C column. Out of tolerance as the station judges it while
    // recording: delta C above the tolerance, or below 0.
    bool hasTolerance = false;
    int tolerance = 0;
    std::size_t outOfTolerance = 0;
    double outShare = 0;           // percent of the rows
    std::string lastOut;           // time of the last row out of tolerance, empty when none
    std::size_t longestOutRun = 0; // most rows out of tolerance one after another
    std::string longestOutFrom;    // its first and last row's times
    std::string longestOutTo;
};

// Whether a delta C value is out of the tolerance.
inline bool OutOfTolerance(int deltaC, int tolerance) {
    return deltaC > tolerance || deltaC < 0;
}

// The figures as "key: value" lines, the first ones in this order: rows, first, last, delta C min,
// delta C mean, delta C max, out of tolerance; then the others.
std::string StatisticsText(const RunStatistics& stats);
