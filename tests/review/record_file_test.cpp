// Record files read back and summed up: small files of every kind a station meets (no rows, one
// row, damaged rows, a row cut off by a crash, files of other kinds) and the figures they give.
#include "review/record_file.h"
#include "review/statistics.h"
#include "tests/support/record_reference.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using testsupport::TempDir;
using testsupport::WriteFileBytes;

namespace {
// The header the station writes for sensor "Line 1", parameter 1 = A17 and parameter 6 named Batch,
// with the columns X, Y, INT and dC.
const std::string kHeader = "\tData Monitoring Results \r\n\r\nSensor:\tLine 1\r\nParameter 1:\tA17\r\n"
                            "Parameter 6:\tBatch = 42\r\n\r\nDATE\tTIME\tX\tY\tINT\tdC\t\r\n";

// One data line for the four columns of kHeader, in their order. A tab follows the last value as
// well, because that tab is how the reader knows the value is complete. The date is fixed, so a
// row of another day has to be spelled out by hand.
std::string Row(const char* time, int x, int y, int i, int dc) {
    return std::string("12-17-2026\t") + time + "\t" + std::to_string(x) + "\t" + std::to_string(y) + "\t" +
           std::to_string(i) + "\t" + std::to_string(dc) + "\t\r\n";
}

// The result code, the rows and the refusal text of one load, kept together so that a test can
// check them against each other.
struct Read {
    RecordReadResult result;
    RecordRun run;
    std::string why;
};

// Takes the file as raw bytes, so that line ends, cut rows and embedded zero bytes reach the
// reader just as a case spells them. What a test looks at afterwards is in the returned Read, so
// the temporary directory need not outlive the call.
Read ReadBytes(const std::string& bytes) {
    TempDir dir;
    const std::string path = dir.file("run.dat");
    WriteFileBytes(path, bytes);
    Read r;
    r.result = LoadRecordFile(path.c_str(), r.run, r.why);
    return r;
}
} // namespace

TEST(RecordFile, HeaderColumnsAndRowsComeBackAsWritten) {
    Read r = ReadBytes(kHeader + Row("08:00:00", 100, -200, 32767, 5) + Row("08:00:01", -32768, 0, 7, 12));
    ASSERT_EQ(r.result, RecordReadResult::Ok) << r.why;
    EXPECT_EQ(r.run.header.sensorName, "Line 1");
    EXPECT_EQ(r.run.header.parameterLines,
              (std::vector<std::string>{"Parameter 1:\tA17", "Parameter 6:\tBatch = 42"}));
    EXPECT_EQ(r.run.header.columns, (std::vector<std::string>{"X", "Y", "INT", "dC"}));
    // The titles are mapped back to the numbers of the DATA words, counted from 1: X is 4, Y is 5,
    // INT is 6 and dC is 7.
    EXPECT_EQ(r.run.header.dataWords, (std::vector<int>{4, 5, 6, 7}));
    ASSERT_EQ(r.run.rows(), 2u);
    // Values are stored by column first and then by row: values[0] holds X of both rows, values[2]
    // holds INT. The rows carry both ends of the 16-bit range, -32768 and 32767, which must come
    // back unchanged.
    EXPECT_EQ(r.run.values[0], (std::vector<std::int16_t>{100, -32768}));
    EXPECT_EQ(r.run.values[2], (std::vector<std::int16_t>{32767, 7}));
    // Seconds count from midnight of the first row's day, not from the first row, so 08:00:00
    // gives 28800 and not 0.
    EXPECT_EQ(r.run.seconds, (std::vector<std::int64_t>{8 * 3600, 8 * 3600 + 1}));
    EXPECT_EQ(RowTimeText(r.run, 1), "12-17-2026 08:00:01");
    EXPECT_EQ(r.run.damagedRows, 0);
}

TEST(RecordFile, ATableOfSmallFiles) {
    struct Case {
        const char* what;
        std::string bytes;
        RecordReadResult result;
        std::size_t rows;
        // Lines below the column titles that could not be used. They are counted and skipped; the
        // file itself still loads with Ok.
        long long damaged;
    };
    const std::string good = Row("08:00:00", 1, 2, 3, 4);
    // The tab after the last value decides whether a cut row counts. Ending in "4" without a tab
    // it is damaged, since the 4 could be the first digit of a longer number; ending in "4" and a
    // tab it is whole, even without a line end. A file with no value columns still has one row, so
    // the row count can not depend on the values.
    const Case cases[] = {
        {"header without rows", kHeader, RecordReadResult::Ok, 0, 0},
        {"one row", kHeader + good, RecordReadResult::Ok, 1, 0},
        {"line ends of LF only",
         "\tData Monitoring Results \n\nSensor:\tS\n\nDATE\tTIME\tdC\t\n12-17-2026\t08:00:00\t3\t\n",
         RecordReadResult::Ok, 1, 0},
        {"no columns at all",
         "\tData Monitoring Results \r\n\r\nSensor:\tS\r\n\r\nDATE\tTIME\t\r\n12-17-2026\t08:00:00\t\r\n",
         RecordReadResult::Ok, 1, 0},
        {"a last row cut inside a value", kHeader + good + "12-17-2026\t08:00:01\t1\t2\t3\t4",
         RecordReadResult::Ok, 1, 1},
        {"a last row cut after its date", kHeader + good + "12-17-2026\t", RecordReadResult::Ok, 1, 1},
        {"a last row whole but without its line end", kHeader + good + "12-17-2026\t08:00:01\t1\t2\t3\t4\t",
         RecordReadResult::Ok, 2, 0},
        {"damaged rows between good ones",
         kHeader + good + "12-17-2026\t08:00:01\t1\t2\t3\t\r\n" + // a field missing
             "12-17-2026\t08:00:01\t1\t2\t3\t4\t5\t\r\n" +        // a field too many
             "12-17-2026\t08:00:01\t1\t2x\t3\t4\t\r\n" +          // not a number
             "12-17-2026\t08:00:01\t1\t40000\t3\t4\t\r\n" +       // beyond 16 bits
             "13-17-2026\t08:00:01\t1\t2\t3\t4\t\r\n" +           // month 13
             "12-17-2026\t25:00:01\t1\t2\t3\t4\t\r\n" +           // hour 25
             "\r\n" +                                             // an empty line
             std::string(100000, 'x') + "\r\n" +                  // a line longer than any row
             good,
         RecordReadResult::Ok, 2, 8},
        {"an empty file", "", RecordReadResult::NotARecordFile, 0, 0},
        {"a text file", "Hello,\r\nthis is a letter.\r\n", RecordReadResult::NotARecordFile, 0, 0},
        {"a configuration file", "[GENERAL INFO]\r\nFILE TYPE: = \"Panel Configurations\"\r\n\r\n",
         RecordReadResult::NotARecordFile, 0, 0},
        {"binary bytes", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) + std::string(5000, '\0'),
         RecordReadResult::NotARecordFile, 0, 0},
        {"the title but no sensor line", "\tData Monitoring Results \r\n\r\nSomething else\r\n",
         RecordReadResult::NotARecordFile, 0, 0},
        {"a header cut before its column titles", kHeader.substr(0, 60), RecordReadResult::NotARecordFile, 0,
         0},
    };
    // The header cut at 60 bytes stops inside "A17": title and sensor line are there, but the DATE
    // line is not, and without it the file is refused.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Read r = ReadBytes(c.bytes);
        EXPECT_EQ(r.result, c.result) << r.why;
        EXPECT_EQ(r.run.rows(), c.rows);
        // The mixed case gives 8: six malformed rows, the empty line and the overlong line, one
        // each. The good row behind them must still be found, which makes 2 rows.
        EXPECT_EQ(r.run.damagedRows, c.damaged);
        if (c.result != RecordReadResult::Ok) {
            EXPECT_FALSE(r.why.empty());
            EXPECT_TRUE(r.run.header.columns.empty()) << "nothing of a refused file is kept";
        }
    }
}

TEST(RecordFile, AFileThatCannotBeOpenedSaysWhy) {
    TempDir dir;
    RecordRun run;
    std::string why;
    // A file that can not be opened has its own result, apart from one that opens but is of
    // another kind.
    EXPECT_EQ(LoadRecordFile(dir.file("missing.dat").c_str(), run, why), RecordReadResult::CannotOpen);
    EXPECT_NE(why.find("can not be opened"), std::string::npos) << why;
}

TEST(RecordFile, ACancelledReadKeepsNothing) {
    // A row here is 30 bytes long, so reaching 9 MiB takes about 314,000 rows.
    std::string bytes = kHeader;
    // More than one piece of reading, so the progress is asked at least once.
    while (bytes.size() < (9u << 20))
        bytes += Row("08:00:00", 1, 2, 3, 4);
    TempDir dir;
    WriteFileBytes(dir.file("big.dat"), bytes);
    RecordRun run;
    std::string why;
    int calls = 0;
    EXPECT_EQ(LoadRecordFile(dir.file("big.dat").c_str(), run, why,
                             [&calls](long long done, long long total) {
                                 EXPECT_LE(done, total);
                                 // Returning false cancels the read: the first call gives 1 < 2
                                 // and goes on, the second gives 2 < 2 and stops. A count of
                                 // exactly 2 afterwards shows that the callback is not asked again
                                 // once it has refused.
                                 return ++calls < 2;
                             }),
              RecordReadResult::Cancelled);
    EXPECT_EQ(calls, 2);
    // Rows read before the cancel are dropped too, so a caller can not mistake part of a file for
    // a whole run.
    EXPECT_EQ(run.rows(), 0u);
}

TEST(RecordFile, RowsAcrossMidnightCountOnIntoTheNextDay) {
    Read r = ReadBytes(kHeader + Row("23:59:59", 1, 2, 3, 4) + "12-18-2026\t00:00:01\t1\t2\t3\t4\t\r\n");
    ASSERT_EQ(r.run.rows(), 2u);
    // The date takes part in the count: 86399 for the first row and 86401 for the second. With the
    // time of day alone the difference would be negative.
    EXPECT_EQ(r.run.seconds[1] - r.run.seconds[0], 2);
    EXPECT_EQ(RowTimeText(r.run, 1), "12-18-2026 00:00:01");
    // No tolerance is given; the duration does not depend on one.
    const RunStatistics s = ComputeStatistics(r.run, std::nullopt);
    EXPECT_EQ(s.durationSeconds, 2);
}

TEST(RunStatisticsTest, FiguresOfKnownRows) {
    // delta C: 2, 12, 12, 3, -5, 15, 15, 15, 1, 0 with a tolerance of 10: out are 12, 12 and -5 (a
    // negative delta C is out), 15, 15, 15: the longest stretch four rows one after another.
    const int dc[] = {2, 12, 12, 3, -5, 15, 15, 15, 1, 0};
    std::string bytes = kHeader;
    // Row i is written at 5 * i seconds, so a time expected below leads back to its row: 08:00:20
    // is row 4, the -5, and 08:00:35 is row 7, the last 15.
    for (int i = 0; i < 10; ++i) {
        char time[16];
        std::snprintf(time, sizeof time, "08:00:%02d", i * 5);
        bytes += Row(time, 100 + i, -i, 7, dc[i]);
    }
    Read r = ReadBytes(bytes);
    ASSERT_EQ(r.run.rows(), 10u);
    // The tolerance is an argument and not part of the run, so the same rows can be judged again
    // by another one, as further down.
    const RunStatistics s = ComputeStatistics(r.run, 10);
    EXPECT_EQ(s.rows, 10u);
    EXPECT_EQ(s.first, "12-17-2026 08:00:00");
    EXPECT_EQ(s.last, "12-17-2026 08:00:45");
    EXPECT_EQ(s.durationSeconds, 45);
    ASSERT_TRUE(s.hasDeltaC);
    EXPECT_EQ(s.deltaCMin, -5);
    EXPECT_EQ(s.deltaCMax, 15);
    // The ten values add up to 70.
    EXPECT_DOUBLE_EQ(s.deltaCMean, 7.0);
    // Sorted: -5 0 1 2 3 12 12 15 15 15; the 10th of 10 (95 % rounded up) is 15.
    EXPECT_EQ(s.deltaCP95, 15);
    // dC has its column figures as well, besides the delta C fields. The columns keep the order of
    // the header, so index 0 is X and index 1 is Y.
    ASSERT_EQ(s.columns.size(), 4u);
    EXPECT_EQ(s.columns[0].min, 100);
    EXPECT_EQ(s.columns[0].max, 109);
    EXPECT_DOUBLE_EQ(s.columns[0].mean, 104.5);
    EXPECT_EQ(s.columns[1].min, -9);
    EXPECT_EQ(s.outOfTolerance, 6u);
    // A percentage, not a fraction: 6 of 10 rows.
    EXPECT_DOUBLE_EQ(s.outShare, 60.0);
    EXPECT_EQ(s.lastOut, "12-17-2026 08:00:35");
    // The stretch is rows 4 to 7 (-5, 15, 15, 15). The 12, 12 before it is a stretch of its own,
    // ended by the 3.
    EXPECT_EQ(s.longestOutRun, 4u);
    EXPECT_EQ(s.longestOutFrom, "12-17-2026 08:00:20");
    EXPECT_EQ(s.longestOutTo, "12-17-2026 08:00:35");

    // The same rows judged by a tolerance of 15: only the negative one is out.
    const RunStatistics wide = ComputeStatistics(r.run, 15);
    // A value equal to the tolerance is still within it, so the three 15s pass.
    EXPECT_EQ(wide.outOfTolerance, 1u);
    EXPECT_EQ(wide.longestOutRun, 1u);
    EXPECT_EQ(wide.lastOut, "12-17-2026 08:00:20");

    const std::string text = StatisticsText(s);
    // rfind with position 0 tests whether the text starts with these lines, so their order and the
    // two decimals of the mean are fixed here.
    EXPECT_EQ(text.rfind("rows: 10\nfirst: 12-17-2026 08:00:00\nlast: 12-17-2026 08:00:45\ndelta C min: -5\n"
                         "delta C mean: 7.00\ndelta C max: 15\nout of tolerance: 6\n",
                         0),
              0u)
        << text;
    EXPECT_NE(text.find("delta C 95th percentile: 15\n"), std::string::npos);
    EXPECT_NE(text.find("column X: min 100 mean 104.50 max 109\n"), std::string::npos);
}

TEST(RunStatisticsTest, NinetyFifthPercentileByNearestRank) {
    // 100 rows of delta C 1..100: the 95th value is 95; 101 rows 0..100: the 96th (ceil 95.95) is 95.
    for (int rows : {100, 101, 1}) {
        SCOPED_TRACE(rows);
        // dC is the first and only column here, so delta C has to be found by its title and not by
        // its place.
        std::string bytes = "\tData Monitoring Results \r\n\r\nSensor:\tS\r\n\r\nDATE\tTIME\tdC\t\r\n";
        for (int i = 0; i < rows; ++i)
            bytes += "12-17-2026\t08:00:00\t" + std::to_string(rows == 100 ? i + 1 : i) + "\t\r\n";
        Read r = ReadBytes(bytes);
        const RunStatistics s = ComputeStatistics(r.run, std::nullopt);
        // With one row the rank is 0.95 rounded up to 1, which picks the only value, 0.
        EXPECT_EQ(s.deltaCP95, rows == 1 ? 0 : 95);
    }
}

TEST(RunStatisticsTest, WithoutRowsOrWithoutDeltaCTheFiguresSayNothing) {
    Read empty = ReadBytes(kHeader);
    // A tolerance is passed, yet hasTolerance must come back false: with no rows there is nothing
    // to judge.
    const RunStatistics e = ComputeStatistics(empty.run, 10);
    EXPECT_EQ(e.rows, 0u);
    EXPECT_FALSE(e.hasDeltaC);
    EXPECT_FALSE(e.hasTolerance);
    // Figures that do not exist are written as "-". A 0 for out of tolerance would read as a run
    // in which all rows were good.
    EXPECT_EQ(StatisticsText(e).rfind("rows: 0\nfirst: -\nlast: -\ndelta C min: -\ndelta C mean: -\n"
                                      "delta C max: -\nout of tolerance: -\n",
                                      0),
              0u);

    Read noDeltaC = ReadBytes("\tData Monitoring Results \r\n\r\nSensor:\tS\r\n\r\nDATE\tTIME\tX\t\r\n"
                              "12-17-2026\t08:00:00\t3\t\r\n");
    const RunStatistics n = ComputeStatistics(noDeltaC.run, 10);
    // The row still counts, although it has no delta C.
    EXPECT_EQ(n.rows, 1u);
    EXPECT_FALSE(n.hasDeltaC);
    EXPECT_FALSE(n.hasTolerance) << "no delta C column: nothing to judge";
}
