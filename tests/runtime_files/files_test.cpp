// The file, clock and date functions on real files in a temporary directory.
#include "runtime/files/files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {
namespace fs = std::filesystem;

class FilesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "filesXXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string path(const char* name) const { return dir + "/" + name; }
    std::string contents(const char* name) const {
        std::ifstream f(path(name), std::ios::binary);
        if (!f)
            return "<missing>";
        return std::string(std::istreambuf_iterator<char>(f), {});
    }
    void writeRaw(const char* name, const std::string& bytes) const {
        std::ofstream f(path(name), std::ios::binary);
        f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    std::string dir;
};

// Where the running test program lies, found without the run-time.
std::string executableDir() {
    return fs::canonical("/proc/self/exe").parent_path().string();
}
} // namespace

TEST_F(FilesTest, BytesAreKeptExactlyAndActionsTruncateOrAppend) {
    const std::string p = path("out.dat");
    const std::string bytes("A\r\nB\n\0\xE4\xFF\r", 10);
    int h = CVI_OpenFile(p.c_str(), VAL_READ_WRITE, VAL_TRUNCATE, VAL_ASCII);
    ASSERT_GE(h, 0);
    EXPECT_EQ(CVI_WriteFile(h, bytes.data(), bytes.size()), 10);
    EXPECT_EQ(CVI_FileSize(h), 10);
    EXPECT_EQ(CVI_CloseFile(h), 0);
    EXPECT_EQ(contents("out.dat"), bytes);

    h = CVI_OpenFile(p.c_str(), VAL_READ_WRITE, VAL_APPEND, VAL_ASCII);
    ASSERT_GE(h, 0);
    EXPECT_EQ(CVI_WriteFile(h, "tail", 4), 4);
    EXPECT_EQ(CVI_CloseFile(h), 0);
    EXPECT_EQ(contents("out.dat"), bytes + "tail");

    h = CVI_OpenFile(p.c_str(), VAL_READ_ONLY, VAL_TRUNCATE, VAL_BINARY);
    ASSERT_GE(h, 0);
    char buf[64];
    EXPECT_EQ(CVI_ReadFile(h, buf, sizeof buf), 14);
    EXPECT_EQ(std::string(buf, 14), bytes + "tail");
    EXPECT_EQ(CVI_ReadFile(h, buf, sizeof buf), 0);
    EXPECT_EQ(CVI_WriteFile(h, "x", 1), -1) << "a read-only handle refuses writes";
    EXPECT_EQ(CVI_CloseFile(h), 0);
    EXPECT_EQ(contents("out.dat"), bytes + "tail") << "read-only open must not truncate";

    h = CVI_OpenFile(p.c_str(), VAL_READ_WRITE, VAL_TRUNCATE, VAL_BINARY);
    ASSERT_GE(h, 0);
    EXPECT_EQ(CVI_FileSize(h), 0);
    EXPECT_EQ(CVI_CloseFile(h), 0);
}

TEST_F(FilesTest, ClosedAndUnknownHandlesAndMissingFilesFail) {
    EXPECT_EQ(CVI_OpenFile(path("none").c_str(), VAL_READ_ONLY, VAL_OPEN_AS_IS, VAL_ASCII), -1);
    EXPECT_EQ(CVI_OpenFile(path("no/dir/x").c_str(), VAL_WRITE_ONLY, VAL_TRUNCATE, VAL_ASCII), -1);
    int h = CVI_OpenFile(path("a").c_str(), VAL_WRITE_ONLY, VAL_TRUNCATE, VAL_ASCII);
    ASSERT_GE(h, 0);
    EXPECT_EQ(CVI_CloseFile(h), 0);
    char buf[8];
    for (int bad : {h, -1, 1000}) {
        EXPECT_EQ(CVI_WriteFile(bad, "x", 1), -1);
        EXPECT_EQ(CVI_ReadFile(bad, buf, 1), -1);
        EXPECT_EQ(ReadLine(bad, buf, 4), -2);
        EXPECT_EQ(WriteLine(bad, "x", 1), -1);
        EXPECT_EQ(CVI_FileSize(bad), -1);
        EXPECT_EQ(CVI_CloseFile(bad), -1);
    }
    EXPECT_EQ(CVI_DeleteFile(path("a").c_str()), 0);
    EXPECT_EQ(CVI_DeleteFile(path("a").c_str()), -1);
}

TEST_F(FilesTest, HandleTableIsBoundedAndSlotsAreReused) {
    const std::string p = path("many");
    int handles[64];
    int opened = 0;
    while (opened < 64 && (handles[opened] = CVI_OpenFile(p.c_str(), VAL_READ_WRITE, VAL_OPEN_AS_IS, 0)) >= 0)
        ++opened;
    EXPECT_GE(opened, 16);
    EXPECT_LT(opened, 64) << "the table is fixed";
    ASSERT_EQ(CVI_CloseFile(handles[3]), 0);
    handles[3] = CVI_OpenFile(p.c_str(), VAL_READ_ONLY, VAL_OPEN_AS_IS, 0);
    EXPECT_GE(handles[3], 0) << "a closed slot is free again";
    for (int i = 0; i < opened; ++i)
        EXPECT_EQ(CVI_CloseFile(handles[i]), 0);
}

TEST_F(FilesTest, ReadLineSplitsAtLfAndCrLfCutsLongLinesAndMixesWithReadFile) {
    std::string longLine(5000, 'x');
    writeRaw("lines.txt", "one\r\ntwo\nthr\ree\r\n\r\n" + longLine + "\nafter\nlast");
    int h = CVI_OpenFile(path("lines.txt").c_str(), VAL_READ_ONLY, VAL_OPEN_AS_IS, VAL_ASCII);
    ASSERT_GE(h, 0);
    char buf[32];
    EXPECT_EQ(ReadLine(h, buf, 20), 3);
    EXPECT_STREQ(buf, "one");
    EXPECT_EQ(ReadLine(h, buf, 20), 3);
    EXPECT_STREQ(buf, "two");
    EXPECT_EQ(ReadLine(h, buf, 20), 6);
    EXPECT_STREQ(buf, "thr\ree") << "a lone CR is text";
    EXPECT_EQ(ReadLine(h, buf, 20), 0);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(ReadLine(h, buf, 3), 3);
    EXPECT_STREQ(buf, "xxx") << "the rest of a long line is skipped";
    // ReadLine reads ahead; a plain read afterwards still starts right behind the line.
    EXPECT_EQ(CVI_ReadFile(h, buf, 6), 6);
    EXPECT_EQ(std::string(buf, 6), "after\n");
    EXPECT_EQ(ReadLine(h, buf, 20), 4);
    EXPECT_STREQ(buf, "last");
    EXPECT_EQ(ReadLine(h, buf, 20), -1);
    EXPECT_EQ(CVI_CloseFile(h), 0);
}

TEST_F(FilesTest, WriteLineAfterReadLineWritesAtTheReadPosition) {
    writeRaw("rw.txt", "first\nsecond\n");
    int h = CVI_OpenFile(path("rw.txt").c_str(), VAL_READ_WRITE, VAL_OPEN_AS_IS, VAL_ASCII);
    ASSERT_GE(h, 0);
    char buf[16];
    EXPECT_EQ(ReadLine(h, buf, 15), 5);
    EXPECT_EQ(WriteLine(h, "SECOND", -1), 7);
    EXPECT_EQ(WriteLine(h, "abcdef", 2), 3);
    EXPECT_EQ(CVI_TruncateFile(h, 16), 0);
    EXPECT_EQ(CVI_CloseFile(h), 0);
    EXPECT_EQ(contents("rw.txt"), "first\nSECOND\nab\n");
}

TEST_F(FilesTest, GetFileInfoTellsFilesFromMissingOnes) {
    long long size = -5;
    writeRaw("f", "12345");
    EXPECT_EQ(GetFileInfo(path("f").c_str(), &size), 1);
    EXPECT_EQ(size, 5);
    EXPECT_EQ(GetFileInfo(path("missing").c_str(), &size), 0);
    EXPECT_EQ(GetFileInfo(dir.c_str(), nullptr), 0) << "a directory is not a file";
    EXPECT_EQ(GetFileInfo(path("f/below").c_str(), nullptr), 0);
}

TEST(ProjectDir, IsTheExecutablesDirectoryOrTheOverrideWithoutTrailingSeparator) {
    char dir[MAX_PATHNAME_LEN];
    ASSERT_EQ(GetProjectDir(dir), 0);
    EXPECT_EQ(std::string(dir), executableDir());

    SetProjectDirOverride("/tmp/somewhere//");
    ASSERT_EQ(GetProjectDir(dir), 0);
    EXPECT_STREQ(dir, "/tmp/somewhere");

    std::string tooLong(MAX_PATHNAME_LEN, 'd');
    SetProjectDirOverride(tooLong.c_str());
    ASSERT_EQ(GetProjectDir(dir), 0);
    EXPECT_EQ(std::string(dir), executableDir());
    EXPECT_LT(std::strlen(dir), static_cast<std::size_t>(MAX_PATHNAME_LEN));
    SetProjectDirOverride("");
}

TEST(ProjectDir, IsTheFolderTheLauncherNamesOnAnInstalledStation) {
    char dir[MAX_PATHNAME_LEN];
    setenv(kProgramDirVariable, "/var/lib/station/", 1);
    ASSERT_EQ(GetProjectDir(dir), 0);
    EXPECT_STREQ(dir, "/var/lib/station");
    // Tests that point the program directory elsewhere still win.
    SetProjectDirOverride("/tmp/somewhere");
    ASSERT_EQ(GetProjectDir(dir), 0);
    EXPECT_STREQ(dir, "/tmp/somewhere");
    SetProjectDirOverride("");
    // A path that no buffer of the station can hold is an unknown directory, not a cut one.
    setenv(kProgramDirVariable, std::string(MAX_PATHNAME_LEN, 'd').c_str(), 1);
    EXPECT_EQ(GetProjectDir(dir), -1);
    EXPECT_STREQ(dir, "");
    // Empty counts as not set.
    setenv(kProgramDirVariable, "", 1);
    ASSERT_EQ(GetProjectDir(dir), 0);
    EXPECT_EQ(std::string(dir), executableDir());
    unsetenv(kProgramDirVariable);
}

TEST(DateTime, TextsAreMonthDayYearAndTwentyFourHourLocalTime) {
    // A zone away from UTC, so a clock read in UTC would show.
    setenv("TZ", "XYZ-5", 1);
    tzset();
    const std::time_t before = std::time(nullptr);
    const std::string date = DateStr();
    const std::string time = TimeStr();
    const std::time_t after = std::time(nullptr);
    ASSERT_EQ(date.size(), 10u);
    ASSERT_EQ(time.size(), 8u);
    auto expectDigitsAt = [](const std::string& s, std::initializer_list<int> seps, char sep) {
        for (std::size_t i = 0; i < s.size(); ++i) {
            bool isSep = std::find(seps.begin(), seps.end(), static_cast<int>(i)) != seps.end();
            if (isSep)
                EXPECT_EQ(s[i], sep) << s;
            else
                EXPECT_TRUE(s[i] >= '0' && s[i] <= '9') << s;
        }
    };
    expectDigitsAt(date, {2, 5}, '-');
    expectDigitsAt(time, {2, 5}, ':');
    // Compare with the local calendar (both ends, in case the second or the day turned over).
    auto fmt = [](std::time_t t, const char* f) {
        std::tm tm{};
        localtime_r(&t, &tm);
        char b[32];
        std::strftime(b, sizeof b, f, &tm);
        return std::string(b);
    };
    EXPECT_TRUE(date == fmt(before, "%m-%d-%Y") || date == fmt(after, "%m-%d-%Y")) << date;
    EXPECT_TRUE(time == fmt(before, "%H:%M:%S") || time == fmt(after, "%H:%M:%S")) << time;
}
