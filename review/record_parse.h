#pragma once
// The pieces of reading a record file that the whole-file reader and the streaming summary share,
// so both judge every header and row alike.
#include "review/record_file.h"

#include <cstddef>
#include <cstdint>
#include <string>

// The header is a handful of short lines, and a row a few dozen characters: a line longer than
// this is neither (a row that long is counted once as damaged and skipped to its end).
inline constexpr std::size_t RECORD_LINE_LIMIT = 64u << 10;

// The header from the beginning of the file. Returns the bytes it takes, or 0 with why filled.
std::size_t ParseRecordHeader(const char* text, std::size_t length, RecordHeader& header, std::string& why);

// One row without its line end (a CR before the LF already dropped): the date as a day number, the
// second of the day and the values of its columns. False for a row that cannot be read.
bool ParseRecordRow(const char* p, const char* end, std::size_t columns, std::int16_t* values,
                    std::int64_t* day, int* second);

// The civil date of a day number (days since 1970-01-01).
void CivilDate(std::int64_t day, int* year, int* month, int* dayOfMonth);
