// The figures of a record file read in pieces, on several threads, without its rows held: they
// must equal, to the byte of their text, those of the whole file read and then counted.
#include "review/record_file.h"
#include "review/record_summary.h"
#include "review/statistics.h"
#include "tests/support/record_reference.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <vector>

using testsupport::TempDir;
using testsupport::WriteFileBytes;

namespace {
const std::string kHeader = "\tData Monitoring Results \r\n\r\nSensor:\tLine 4\r\nParameter 1:\tA17\r\n\r\n"
                            "DATE\tTIME\tTest 1\tX\tdC\tDATA9\t\r\n";

std::string Row(long second, int a, int x, int dc, int d9) {
    const long day = 17 + second / 86400, inDay = second % 86400;
    char text[96];
    std::snprintf(text, sizeof text, "12-%02ld-2026\t%02ld:%02ld:%02ld\t%d\t%d\t%d\t%d\t\r\n", day,
                  inDay / 3600, inDay / 60 % 60, inDay % 60, a, x, dc, d9);
    return text;
}

// A run that has everything the reading must get right at any cut: stretches out of tolerance of
// every length (some longer than a piece), damaged rows of each kind, one line longer than any
// row can be, midnight, the extremes of 16-bit values, and a last row cut off.
std::string GeneratedRun(unsigned seed, int rows, bool endsCut) {
    std::mt19937 random(seed);
    std::string text = kHeader;
    long second = 23 * 3600 + 50 * 60; // ten minutes before midnight
    bool out = false;
    for (int r = 0; r < rows; ++r) {
        if (random() % 17 == 0)
            out = !out; // a stretch begins or ends
        const int dc = out ? static_cast<int>(11 + random() % 300) - (random() % 29 == 0 ? 400 : 0)
                           : static_cast<int>(random() % 11);
        const int a =
            r % 997 == 0 ? -32768 : (r % 991 == 0 ? 32767 : static_cast<int>(random() % 2000) - 1000);
        text += Row(second, a, 1000 + static_cast<int>(random() % 50), dc, r);
        second += random() % 3 == 0 ? 1 : 0;
        switch (random() % 97) {
        case 0:
            text += "12-17-2026\t08:00:00\t1\t2\t3\t\r\n"; // a field missing
            break;
        case 1:
            text += "12-17-2026\t08:00:00\t1\t2\t3\t4\t5\t\r\n"; // a field too many
            break;
        case 2:
            text += "12-17-2026\t08:00:00\t1\t40000\t3\t4\t\r\n"; // no 16-bit value
            break;
        case 3:
            text += "\r\n";
            break;
        default:
            break;
        }
        if (r == rows / 2)
            text += std::string(70000, 'x') + "\r\n";
        if (r == rows / 3)
            text += std::string(300, '7') + "\r\n";
    }
    if (endsCut)
        text += "12-17-2026\t08:00:0";
    return text;
}

// Rows out of tolerance and within it by turns, as many of each as the lengths say (out first).
std::string Stretches(const std::vector<int>& lengths) {
    std::string text = kHeader;
    long second = 0;
    for (std::size_t i = 0; i < lengths.size(); ++i)
        for (int r = 0; r < lengths[i]; ++r)
            text += Row(second++, r, 0, i % 2 == 0 ? 50 : 5, 0);
    return text;
}

std::string WholeFileFigures(const std::string& path, std::optional<int> tolerance) {
    RecordRun run;
    std::string why;
    EXPECT_EQ(LoadRecordFile(path.c_str(), run, why), RecordReadResult::Ok) << why;
    return StatisticsText(ComputeStatistics(run, tolerance));
}

std::string StreamedFigures(const std::string& path, std::optional<int> tolerance, SummaryReading reading) {
    RecordHeader header;
    RunStatistics stats;
    std::string why;
    const auto judgeBy = [tolerance](const RecordHeader& h) {
        EXPECT_EQ(h.sensorName, "Line 4") << "the header is known before the rows are judged";
        return tolerance;
    };
    EXPECT_EQ(SummariseRecordFile(path.c_str(), judgeBy, header, stats, why, reading), RecordReadResult::Ok)
        << why;
    EXPECT_EQ(header.columns.size(), 4u);
    return StatisticsText(stats);
}
} // namespace

TEST(RecordSummary, FiguresEqualThoseOfTheWholeFileWhereverTheFileIsCut) {
    TempDir dir;
    struct File {
        const char* what;
        std::string bytes;
    };
    const File files[] = {
        {"a generated run ending in a cut row", GeneratedRun(1, 20000, true)},
        {"a generated run ending whole", GeneratedRun(2, 7000, false)},
        {"a run whose rows are all out of tolerance",
         kHeader + Row(0, 1, 2, 99, 3) + Row(1, 1, 2, 98, 3) + Row(2, 1, 2, -5, 3) + Row(3, 1, 2, 97, 3)},
        {"a last row whole without its line end",
         kHeader + Row(5, 1, 2, 3, 4) + "12-17-2026\t08:00:06\t1\t2\t30\t4\t"},
        {"two longest stretches alike: the first one counts", Stretches({5, 1, 5, 1, 3, 2, 5})},
        {"only the header", kHeader},
    };
    for (const File& file : files) {
        SCOPED_TRACE(file.what);
        const std::string path = dir.file("run.dat");
        WriteFileBytes(path, file.bytes);
        for (std::optional<int> tolerance : {std::optional<int>(10), std::optional<int>()}) {
            SCOPED_TRACE(tolerance ? "tolerance 10" : "no tolerance");
            const std::string expected = WholeFileFigures(path, tolerance);
            for (int workers : {1, 3, 8}) {
                for (long long pieceBytes : {0ll, 7ll, 97ll, 1000ll, 65537ll}) {
                    if (pieceBytes > 0 && pieceBytes < 97 && file.bytes.size() > 10000)
                        continue; // a piece per line or two is enough on the small files
                    SCOPED_TRACE("workers " + std::to_string(workers) + ", pieces of " +
                                 std::to_string(pieceBytes));
                    EXPECT_EQ(StreamedFigures(path, tolerance, {workers, pieceBytes}), expected);
                }
            }
        }
    }
}

TEST(RecordSummary, AFileThatIsNoRecordFileOrCannotBeOpenedIsRefusedWithItsReason) {
    TempDir dir;
    WriteFileBytes(dir.file("other.txt"), "[GENERAL INFO]\r\n");
    RecordHeader header;
    RunStatistics stats;
    std::string why;
    EXPECT_EQ(SummariseRecordFile(dir.file("other.txt").c_str(), {}, header, stats, why),
              RecordReadResult::NotARecordFile);
    EXPECT_NE(why.find("Data Monitoring Results"), std::string::npos) << why;
    EXPECT_EQ(SummariseRecordFile(dir.file("missing.dat").c_str(), {}, header, stats, why),
              RecordReadResult::CannotOpen);
    EXPECT_NE(why.find("can not be opened"), std::string::npos) << why;
}
