/*
 * Checks and reads the header of a record file, converts its data rows into numbers, and formats
 * moments and spans of time as text. OpenRecordFile reads the first block, lets ParseHeader cut it
 * into lines and check them in order, and hands back the open file together with that block and
 * the header's length, because the block may already hold rows. ParseRecordRow converts one row
 * per call for a given number of columns. Dates are held as day numbers from 1970-01-01, which
 * ClockText and CivilDate turn back into calendar dates. Nothing is kept between calls.
 */
#include "review/record_file.h"
#include "review/record_parse.h"

#include "runtime/files/files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {
constexpr const char* TITLE_LINE = "\tData Monitoring Results";

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
std::int64_t DaysFromCivil(int y, int m, int d) {
    // Years are counted from March, so January and February belong to the year before and a leap
    // day comes last, where it shifts no other month.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = static_cast<int>(y - era * 400);
    // With March as month 0, (153 * month + 2) / 5 gives the days before a month: 0, 31, 61, 92
    // for March to June. 1970-01-01 becomes day 306 of year 1969, and the final 719468 brings it
    // to 0.
    const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void CivilFromDays(std::int64_t z, int* y, int* m, int* d) {
    z += 719468;
    // Integer division truncates toward zero, so a negative z is moved down first; doe then stays
    // within 0 to 146096.
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int doe = static_cast<int>(z - era * 146097);
    // Takes the leap days out before dividing by 365. The last day of an era, 146096, gives
    // (146096 - 100 + 4 - 1) / 365 = 399 and not 400.
    const int yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int mp = (5 * doy + 2) / 153;
    *d = doy - (153 * mp + 2) / 5 + 1;
    *m = mp + (mp < 10 ? 3 : -9);
    *y = static_cast<int>(yoe + era * 400) + (*m <= 2);
}

inline bool Digit(char c) {
    return c >= '0' && c <= '9';
}
inline int Two(const char* p) {
    return (p[0] - '0') * 10 + (p[1] - '0');
}

// "MM-DD-YYYY" into a day number.
bool ParseDate(const char* p, std::int64_t* day) {
    // The caller guarantees ten readable characters; no end is checked here.
    if (!(Digit(p[0]) && Digit(p[1]) && p[2] == '-' && Digit(p[3]) && Digit(p[4]) && p[5] == '-' &&
          Digit(p[6]) && Digit(p[7]) && Digit(p[8]) && Digit(p[9])))
        return false;
    const int m = Two(p), d = Two(p + 3), y = Two(p + 6) * 100 + Two(p + 8);
    if (m < 1 || m > 12 || d < 1 || d > 31)
        return false;
    *day = DaysFromCivil(y, m, d);
    return true;
}

// "HH:MM:SS" into seconds of the day.
bool ParseTime(const char* p, int* seconds) {
    if (!(Digit(p[0]) && Digit(p[1]) && p[2] == ':' && Digit(p[3]) && Digit(p[4]) && p[5] == ':' &&
          Digit(p[6]) && Digit(p[7])))
        return false;
    const int h = Two(p), m = Two(p + 3), s = Two(p + 6);
    if (h > 23 || m > 59 || s > 59)
        return false;
    *seconds = h * 3600 + m * 60 + s;
    return true;
}

// The data word a column title stands for, 0 when none.
int WordOfTitle(const std::string& title) {
    for (int k = 0; k < 16; ++k)
        if (title == RECORD_COLUMN_TITLES[k])
            return k + 1;
    return 0;
}

// Cuts text into lines at LF (a CR before it is dropped). The last piece, if not ended by LF, is
// returned too.
std::vector<std::string> Lines(const char* text, std::size_t length, std::size_t maxLines,
                               std::size_t* used) {
    std::vector<std::string> lines;
    std::size_t pos = 0;
    while (pos < length && lines.size() < maxLines) {
        const char* lf = static_cast<const char*>(std::memchr(text + pos, '\n', length - pos));
        // A piece without its LF is not added, and *used stays at its start, so a title line cut
        // off by the end of the buffer does not count as a line.
        if (!lf)
            break;
        std::size_t end = static_cast<std::size_t>(lf - text);
        // end > pos keeps the look back for a CR inside the current line; an empty line at the
        // very start has no byte before it.
        std::size_t stop = end > pos && text[end - 1] == '\r' ? end - 1 : end;
        lines.emplace_back(text + pos, stop - pos);
        pos = end + 1;
    }
    *used = pos;
    return lines;
}

std::string RightTrimmed(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\r'))
        s.pop_back();
    return s;
}

// The header from the beginning of the file. Returns the bytes it takes, or 0 with why filled.
std::size_t ParseHeader(const char* text, std::size_t length, RecordHeader& header, std::string& why) {
    std::size_t used = 0;
    // Title, empty line, sensor, up to ten parameters, empty line, column titles.
    std::vector<std::string> lines = Lines(text, length, 16, &used);
    // The 0 returned is unambiguous, since an accepted header takes at least five line ends.
    auto refuse = [&why](const char* reason) {
        why = reason;
        return std::size_t{0};
    };
    if (lines.empty() || RightTrimmed(lines[0]) != TITLE_LINE)
        return refuse("It does not begin with the title \"Data Monitoring Results\" of a record file.");
    if (lines.size() < 5 || !lines[1].empty() || lines[2].rfind("Sensor:\t", 0) != 0)
        return refuse("The sensor line of a record file is missing.");
    header.sensorName = lines[2].substr(8);
    std::size_t i = 3;
    while (i < lines.size() && lines[i].rfind("Parameter ", 0) == 0)
        header.parameterLines.push_back(lines[i++]);
    if (header.parameterLines.size() > 10 || i + 1 >= lines.size() || !lines[i].empty() ||
        lines[i + 1].rfind("DATE\tTIME\t", 0) != 0)
        return refuse("The column titles (DATE, TIME, ...) of a record file are missing.");
    const std::string& titles = lines[i + 1];
    // Skips the ten characters of "DATE\tTIME\t"; the data columns follow.
    std::size_t start = 10;
    while (start < titles.size()) {
        std::size_t tab = titles.find('\t', start);
        if (tab == std::string::npos)
            return refuse("The column titles of a record file end with a TAB; these do not.");
        header.columns.push_back(titles.substr(start, tab - start));
        start = tab + 1;
    }
    if (header.columns.size() > 16)
        return refuse("It has more columns than a record file can have.");
    // Keeps dataWords parallel to columns: an unknown title is accepted and gets word 0.
    for (const std::string& title : header.columns)
        header.dataWords.push_back(WordOfTitle(title));
    // The bytes up to and including the column titles' line end.
    std::size_t taken = 0;
    // The first cut may have run on into data rows, so the text is cut again with just the i + 2
    // header lines to get their length in bytes.
    Lines(text, length, i + 2, &taken);
    return taken;
}

} // namespace

void CivilDate(std::int64_t day, int* year, int* month, int* dayOfMonth) {
    CivilFromDays(day, year, month, dayOfMonth);
}

// end must lie before the line's CR LF, as nothing may follow the last TAB. On false, *day,
// *second and parsed may already be partly overwritten.
bool ParseRecordRow(const char* p, const char* end, std::size_t columns, std::int16_t* parsed,
                    std::int64_t* day, int* second) {
    // Date (10), TAB, time (8) and TAB make 20 characters; this check comes first because
    // ParseDate and ParseTime read without a bound.
    if (end - p < 20 || p[10] != '\t' || p[19] != '\t')
        return false;
    if (!ParseDate(p, day) || !ParseTime(p + 11, second))
        return false;
    p += 20;
    for (std::size_t c = 0; c < columns; ++c) {
        bool negative = false;
        if (p < end && *p == '-') {
            negative = true;
            ++p;
        }
        const char* digits = p;
        int value = 0;
        // Six digits at most keep value far from int overflow. A seventh stays unread, fails the
        // TAB test below and refuses the row.
        while (p < end && Digit(*p) && p - digits < 6)
            value = value * 10 + (*p++ - '0');
        if (p == digits || p >= end || *p != '\t')
            return false;
        ++p;
        if (negative)
            value = -value;
        if (value < -32768 || value > 32767)
            return false;
        parsed[c] = static_cast<std::int16_t>(value);
    }
    return p == end;
}

RecordReadResult OpenRecordFile(const char* path, RecordHeader& header, OpenedRecordFile& opened,
                                std::string& why) {
    header = RecordHeader{};
    opened = OpenedRecordFile{};
    opened.file.reset(OpenSystemFile(path, "rb"));
    if (!opened.file) {
        why = std::string("It can not be opened (") + std::strerror(errno) + ").";
        return RecordReadResult::CannotOpen;
    }
    GetFileInfo(path, &opened.size);
    // The header is a handful of short lines: a "header" longer than a line may be is no header.
    opened.buffer.resize(RECORD_LINE_LIMIT);
    opened.filled = std::fread(opened.buffer.data(), 1, RECORD_LINE_LIMIT, opened.file.get());
    if (std::ferror(opened.file.get())) {
        why = "It can not be read.";
        return RecordReadResult::CannotOpen;
    }
    opened.headerBytes = ParseHeader(opened.buffer.data(), opened.filled, header, why);
    if (opened.headerBytes == 0) {
        // ParseHeader may have filled part of the header before refusing; the caller gets an empty
        // one.
        header = RecordHeader{};
        return RecordReadResult::NotARecordFile;
    }
    return RecordReadResult::Ok;
}

std::string ClockText(std::int64_t day, std::int64_t seconds) {
    // Rounds down for negative seconds too: -1 gives day offset -1 and 86399 within the day, so
    // 23:59:59 of the day before. 90000 gives 01:00:00 of the next day.
    const std::int64_t dayOffset = seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400);
    const std::int64_t inDay = seconds - dayOffset * 86400;
    int y = 0, m = 0, d = 0;
    CivilFromDays(day + dayOffset, &y, &m, &d);
    char text[40];
    std::snprintf(text, sizeof text, "%02d-%02d-%04d %02d:%02d:%02d", m, d, y, static_cast<int>(inDay / 3600),
                  static_cast<int>(inDay / 60 % 60), static_cast<int>(inDay % 60));
    return text;
}

std::string DurationText(std::int64_t seconds) {
    const bool negative = seconds < 0;
    // The sign is taken off first, as / and % would otherwise make each part negative. 93784
    // becomes "1d 2:03:04" and -59 becomes "-0:00:59".
    if (negative)
        seconds = -seconds;
    char text[48];
    const std::int64_t days = seconds / 86400, h = seconds / 3600 % 24, m = seconds / 60 % 60,
                       s = seconds % 60;
    if (days > 0)
        std::snprintf(text, sizeof text, "%s%lldd %lld:%02lld:%02lld", negative ? "-" : "",
                      static_cast<long long>(days), static_cast<long long>(h), static_cast<long long>(m),
                      static_cast<long long>(s));
    else
        std::snprintf(text, sizeof text, "%s%lld:%02lld:%02lld", negative ? "-" : "",
                      static_cast<long long>(h), static_cast<long long>(m), static_cast<long long>(s));
    return text;
}
