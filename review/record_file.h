#pragma once
// What the station's record files hold for the readers of them: the header (sensor name, product
// parameter lines, column titles), and the outcome of a reading. Rows that cannot be read (a wrong
// number of fields, a value that is no 16-bit integer, a date or time that is no date or time, a
// last row cut off by a crash) are skipped and counted; a file whose header is not the station's is
// refused (review/record_parse.h).
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The column titles the station writes for DATA1 to DATA16 (the labels of the save check boxes of
// the output file configuration). DATA7 is the station's delta C.
inline constexpr const char* RECORD_COLUMN_TITLES[16] = {
    "Test 1", "Test 2", "Test 3", "X",      "Y",      "INT",    "dC",     "DATA8",
    "DATA9",  "DATA10", "DATA11", "DATA12", "DATA13", "DATA14", "DATA15", "DATA16"};

struct RecordHeader {
    std::string sensorName;
    // "Parameter n:" lines as they stand, without the line end ("Parameter 6:\tBatch = 42").
    std::vector<std::string> parameterLines;
    // The column titles after DATE and TIME, in file order.
    std::vector<std::string> columns;
    // Per column: the data word it holds (1..16) judged by its title, or 0 for a title of another
    // kind.
    std::vector<int> dataWords;
};

enum class RecordReadResult {
    Ok,
    CannotOpen,     // the file could not be opened or read
    NotARecordFile, // the header is not that of a record file
    Cancelled,      // the progress function asked to stop
};

// Called now and then while rows are read: bytes read so far and the file's size. Returns false to
// stop reading (the result is then Cancelled).
using RecordReadProgress = std::function<bool(long long done, long long total)>;

// "MM-DD-YYYY HH:MM:SS" of a time given as the day number of a date and seconds from its midnight
// (any number of them, before it too).
std::string ClockText(std::int64_t day, std::int64_t seconds);
// A duration in seconds as "H:MM:SS" (days as "Dd H:MM:SS").
std::string DurationText(std::int64_t seconds);
