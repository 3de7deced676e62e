#pragma once
// A record file read whole into memory, and its figures worked out over the rows held: the plain
// reference that the station's streaming readers (the review's blocks, the summary) are checked
// against. It cuts and judges rows with the station's own pieces (review/record_parse.h).
#include "review/record_file.h"
#include "review/statistics.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct RecordRun {
    RecordHeader header;
    // rows() values per column: values[c][r] is row r of column c.
    std::vector<std::vector<std::int16_t>> values;
    // Per row: seconds since 00:00:00 of the first row's date (local clock time as written).
    std::vector<std::int64_t> seconds;
    // The first row's date, "MM-DD-YYYY", and its day number.
    std::string firstDate;
    std::int64_t firstDay = 0;
    long long damagedRows = 0;

    std::size_t rows() const { return seconds.size(); }
    // Index of the column holding data word k (1..16), or -1.
    int columnOfWord(int k) const;
};

// Reads the file at path into run. On anything but Ok, run is left empty and why says what is
// wrong, as the station's readers say it.
RecordReadResult LoadRecordFile(const char* path, RecordRun& run, std::string& why,
                                const RecordReadProgress& progress = {});

// The date and time texts of row r, "MM-DD-YYYY HH:MM:SS".
std::string RowTimeText(const RecordRun& run, std::size_t r);

// The figures of rows [from, to) (cut to the rows there are); every row by default. The damaged
// rows are the file's.
RunStatistics ComputeStatistics(const RecordRun& run, std::optional<int> tolerance, std::size_t from = 0,
                                std::size_t to = static_cast<std::size_t>(-1));
