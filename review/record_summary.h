#pragma once
// The figures of a record file without holding its rows: the file is read in pieces, on several
// cores where there are several, and each piece keeps only sums, extremes, a count of every delta C
// value and the stretches out of tolerance at its edges. The figures equal those of the whole file
// held in memory, in memory that does not grow with the file.
#include "review/record_file.h"
#include "review/statistics.h"

#include <functional>
#include <optional>
#include <string>

// The tolerance to judge by, once the header (and so the sensor's name) is known.
using ToleranceForHeader = std::function<std::optional<int>(const RecordHeader& header)>;

// How the file is read: by how many threads at once (0: one per processor), and in pieces of how
// many bytes (0: as suits the file's size and the threads; tests cut small pieces to put the cuts
// everywhere).
struct SummaryReading {
    int workers = 0;
    long long pieceBytes = 0;
};

// Reads the file at path (a station path text): its header into header, its figures into stats.
// On anything but Ok, why says what is wrong in a sentence for the user.
RecordReadResult SummariseRecordFile(const char* path, const ToleranceForHeader& tolerance,
                                     RecordHeader& header, RunStatistics& stats, std::string& why,
                                     SummaryReading reading = {});

// The figures of the rows whose lines begin in bytes [from, to) of the file at path, whose header
// is header (the last line read on to its end, and up to lastTo for a file that is still being
// written); damaged lines there are counted. As the file's figures, on several cores.
RecordReadResult SummariseRecordRange(const char* path, const RecordHeader& header, long long from,
                                      long long to, long long lastTo, std::optional<int> tolerance,
                                      RunStatistics& stats, SummaryReading reading = {});
