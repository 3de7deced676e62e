// VorlanixMonitoring --summary: the program itself, started as a shell starts it, without any
// display: what it prints and how it ends.
#include "runtime/process/process.h"
#include "tests/support/child_usage.h"
#include "tests/support/config_builder.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

namespace {
// Holds how one start of the program ended. exitCode is -1000 if the shell did not exit normally,
// which cannot be mistaken for a real exit status, as those lie between 0 and 255.
struct Outcome {
    int exitCode;
    std::string out;
    std::string err;
};

// Runs the program from dir (its program directory) with no display of any kind.
// arguments: words separated by single spaces, as typed after --summary.
Outcome Summary(const TempDir& dir, const std::string& arguments) {
    const fs::path exe = dir.path() / fs::path(STATION_EXE).filename();
    fs::copy_file(STATION_EXE, exe, fs::copy_options::overwrite_existing);
    proc::StartOptions options;
    options.unsetVariables = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};
    options.workingDirectory = dir.str();
    options.outputFile = dir.file("out.txt");
    options.errorFile = dir.file("err.txt");
    std::vector<std::string> args = {"--summary"};
    std::istringstream words(arguments);
    for (std::string word; words >> word;)
        args.push_back(word);
    const int code = proc::RunProgram(exe.string(), args, options, 20000);
    const bool ended = code != proc::kEndedFromOutside && code != proc::kNotStarted;
    std::string out = ReadFileBytes(dir.file("out.txt"));
#ifdef _WIN32
    // Windows' C library ends every line of a program's text output with CR LF.
    for (std::size_t at = out.find("\r\n"); at != std::string::npos; at = out.find("\r\n", at))
        out.erase(at, 1);
#endif
    return {ended ? code : -1000, out, ReadFileBytes(dir.file("err.txt"))};
}

// The four whole rows have delta C 4, 11, -3 and 9, with the mean 21 / 4 = 5.25; the expected
// counts in the tests follow from these.
const std::string kRows = "\tData Monitoring Results \r\n\r\nSensor:\tLine 7\r\n\r\nDATE\tTIME\tX\tdC\t\r\n"
                          "12-17-2026\t08:00:00\t5\t4\t\r\n"
                          "12-17-2026\t08:00:01\t6\t11\t\r\n"
                          "12-17-2026\t08:00:02\t7\t-3\t\r\n"
                          "12-17-2026\t08:00:03\t8\t9\t\r\n"
                          "12-17-2026\t08:00:0"; // cut off by a crash
} // namespace

TEST(SummaryCommand, PrintsKeyValueLinesAndEndsWithZero) {
    TempDir dir;
    WriteFileBytes(dir.file("run.dat"), kRows);
    const Outcome o = Summary(dir, "run.dat --tolerance 10");
    EXPECT_EQ(o.exitCode, 0) << o.err;
    // rfind with position 0 asks whether the output starts with this text, so further lines may
    // follow. Of the four rows, 11 is above 10 and -3 is negative, which makes two out of
    // tolerance.
    EXPECT_EQ(o.out.rfind("rows: 4\n"
                          "first: 12-17-2026 08:00:00\n"
                          "last: 12-17-2026 08:00:03\n"
                          "delta C min: -3\n"
                          "delta C mean: 5.25\n"
                          "delta C max: 11\n"
                          "out of tolerance: 2\n"
                          "damaged rows skipped: 1\n",
                          0),
              0u)
        << o.out;
    EXPECT_NE(o.out.find("\nsensor: Line 7\n"), std::string::npos);
    EXPECT_TRUE(o.err.empty()) << o.err;
}

TEST(SummaryCommand, TakesTheToleranceOfTheConfiguredSensorOfThatName) {
    TempDir dir;
    WriteFileBytes(dir.file("run.dat"), kRows);
    testsupport::ConfigBuilder config;
    // The name must equal the one on the Sensor line of kRows, as the tolerance is found through
    // it.
    config.sensor(3).name = "Line 7";
    config.sensor(3).tolerance = 5;
    ASSERT_TRUE(config.writeTo(dir.file("StartupFile.cfg")));
    Outcome o = Summary(dir, "run.dat");
    EXPECT_EQ(o.exitCode, 0) << o.err;
    // With tolerance 5, the rows with 11, 9 and -3 are out.
    EXPECT_NE(o.out.find("out of tolerance: 3\n"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("tolerance: 5\n"), std::string::npos) << o.out;

    // --tolerance wins over the configuration; without either there is nothing to judge by.
    o = Summary(dir, "run.dat --tolerance 100");
    EXPECT_NE(o.out.find("out of tolerance: 1\n"), std::string::npos)
        << "only the negative delta C: " << o.out;
    fs::remove(dir.path() / "StartupFile.cfg");
    o = Summary(dir, "run.dat");
    EXPECT_EQ(o.exitCode, 0);
    EXPECT_NE(o.out.find("out of tolerance: -\n"), std::string::npos) << o.out;
}

// The rows of a file are counted as they are read, not held: a file of two million rows (about
// 100 MB) needs hardly more memory than one of four. (The figure for files of 10 and 60 million
// rows comes from bench/review, on the release build.)
TEST(SummaryCommand, MemoryDoesNotGrowWithTheFile) {
    TempDir dir;
    WriteFileBytes(dir.file("small.dat"), kRows);
    {
        std::FILE* f = std::fopen(dir.file("large.dat").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs(
            "\tData Monitoring Results \r\n\r\nSensor:\tLine 7\r\n\r\nDATE\tTIME\tTest 1\tX\tY\tdC\t\r\n", f);
        char row[96];
        for (long r = 0; r < 2000000; ++r) {
            const long s = r / 5;
            const int n = std::snprintf(
                row, sizeof row, "12-17-2026\t%02ld:%02ld:%02ld\t%ld\t%ld\t%ld\t%ld\t\r\n", s / 3600 % 24,
                s / 60 % 60, s % 60, r % 1000, 1000 + r % 7, 990 + r % 13, r % 17);
            std::fwrite(row, 1, static_cast<std::size_t>(n), f);
        }
        ASSERT_EQ(std::fclose(f), 0);
    }
    Outcome o = Summary(dir, "small.dat --tolerance 10");
    ASSERT_EQ(o.exitCode, 0) << o.err;
    const long small = testsupport::LargestChildPeakKilobytes();
    o = Summary(dir, "large.dat --tolerance 10");
    ASSERT_EQ(o.exitCode, 0) << o.err;
    const long large = testsupport::LargestChildPeakKilobytes();
    EXPECT_EQ(o.out.rfind("rows: 2000000\n", 0), 0u) << o.out;
    EXPECT_NE(o.out.find("out of tolerance: 705882\n"), std::string::npos) << o.out;
    EXPECT_LT(large - small, 16 * 1024)
        << "peak resident kB: " << small << " for 4 rows, " << large << " for 2 million";
}

TEST(SummaryCommand, RefusesWithTwoAndAMessageOnStandardError) {
    struct Case {
        const char* what;
        std::string arguments;
        std::string fileBytes; // written to other.txt
    };
    // The last two cases use good rows, so that only the arguments can be the reason for refusing.
    // In the missing file case, other.txt exists but is not the file named.
    const Case cases[] = {
        {"a file that is no record file", "other.txt",
         "[GENERAL INFO]\r\nFILE TYPE: = \"Panel Configurations\"\r\n"},
        {"an empty file", "other.txt", ""},
        {"a file that does not exist", "missing.dat", "x"},
        {"no file named", "", "x"},
        {"a tolerance that is no number", "other.txt --tolerance ten", kRows},
        {"a second file", "other.txt other.txt", kRows},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        WriteFileBytes(dir.file("other.txt"), c.fileBytes);
        const Outcome o = Summary(dir, c.arguments);
        EXPECT_EQ(o.exitCode, 2);
        EXPECT_TRUE(o.out.empty()) << o.out;
        EXPECT_NE(o.err.find("VORLANIX-Monitoring: "), std::string::npos) << o.err;
    }
}
