#pragma once
// A record file opened for the review without holding its rows: one pass reads the header, counts
// the rows and builds the charts' blocks (runtime/ui/run_data.h), which read their rows back from
// the file when a chart needs them. Rows are judged as by every reader (review/record_parse.h).
#include "review/record_file.h"
#include "runtime/ui/run_data.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct RecordRows {
    std::string path;
    RecordHeader header;
    std::int64_t firstDay = 0; // the day number of the first row's date
    // The first and the last row's clock time: seconds since midnight of firstDay.
    std::int64_t firstSecond = 0, lastSecond = 0;
    long long damagedRows = 0;
    std::size_t rows = 0;
    // The bytes of the rows as the file was read: from the first row's line to the end.
    long long dataStart = 0, dataEnd = 0;
    // The first and the last row's text as they were read (to tell the same file from one written
    // again).
    std::string firstRowText, lastRowText;
    long long firstRowOffset = 0, lastRowOffset = 0;
    std::size_t lastRowLength = 0;
    // The columns kept for the charts: data[k] is the file's column columns[k].
    std::vector<int> columns;
    std::shared_ptr<rt::RunData> data;

    // The chart column that holds data word k (1..16), or -1.
    int chartColumnOfWord(int k) const;
};

// Reads the file at path (a station path text) into rows, keeping for the charts the columns of
// the given data words that the file has. On anything but Ok, why says what is wrong in a sentence
// for the user.
RecordReadResult OpenRecordRows(const char* path, const std::vector<int>& words, RecordRows& rows,
                                std::string& why, const RecordReadProgress& progress = {});

// Whether the file still holds the first and the last row it held when it was read (rows appended
// since do not count): false for a file written again since, or gone.
bool StillHoldsItsRows(const RecordRows& rows);
// Where the line of row r begins in the file (dataEnd for r = rows).
long long OffsetOfRow(const RecordRows& rows, std::size_t r);
// "MM-DD-YYYY HH:MM:SS" of row r, read back from the file.
std::string RowClockText(const RecordRows& rows, std::size_t r);
