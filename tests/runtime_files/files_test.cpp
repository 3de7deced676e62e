// The file, clock and date functions on real files in a temporary directory.
#include "runtime/files/files.h"
#include "runtime/process/process.h"
#include "tests/support/temp_dir.h"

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

// Each test works in its own directory, which TearDown removes with everything in it. contents and
// writeRaw use the standard streams in binary mode, so a file is prepared and checked without the
// functions under test, and no line ending is changed on the way.
class FilesTest : public ::testing::Test {
  protected:
    void SetUp() override { dir = testsupport::MakeTempDir("files"); }
    void TearDown() override { fs::remove_all(dir); }
    // The result is a temporary: a c_str() taken straight from it lasts only to the end of that
    // full expression, so a path needed for longer is first kept in a std::string.
    std::string path(const char* name) const { return dir + "/" + name; }
    std::string contents(const char* name) const {
        std::ifstream f(path(name), std::ios::binary);
        // The marker keeps a file that cannot be opened apart from an empty one, which gives "".
        if (!f)
            return "<missing>";
        return std::string(std::istreambuf_iterator<char>(f), {});
    }
    // Creates or replaces the file. The length comes from the string, so embedded NULs are written
    // too, and the stream closes on return, so the bytes are out before a test opens the file.
    void writeRaw(const char* name, const std::string& bytes) const {
        std::ofstream f(path(name), std::ios::binary);
        f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    std::string dir;
};

// Where the running test program lies, found without the run-time.
std::string executableDir() {
    // canonical resolves symbolic links and throws when the path does not exist, so the expected
    // directory is a real, absolute one.
    return fs::canonical(proc::ExecutablePath()).parent_path().string();
}
} // namespace

TEST_F(FilesTest, BytesAreKeptExactlyAndActionsTruncateOrAppend) {
    const std::string p = path("out.dat");
    // The length is explicit because of the NUL in the middle, where the text would otherwise end
    // after five bytes. The ten are the nine written out and the literal's own closing NUL.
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
    // An appending handle reads from the end, also when nothing was written through it.
    h = CVI_OpenFile(p.c_str(), VAL_READ_WRITE, VAL_APPEND, VAL_ASCII);
    ASSERT_GE(h, 0);
    char end[8];
    EXPECT_EQ(CVI_ReadFile(h, end, sizeof end), 0);
    // ReadLine reports the end with -1, since 0 is the length of an empty line. The limit leaves
    // out the closing NUL, hence 7 for a buffer of 8.
    EXPECT_EQ(ReadLine(h, end, 7), -1);
    EXPECT_EQ(CVI_CloseFile(h), 0);

    h = CVI_OpenFile(p.c_str(), VAL_READ_ONLY, VAL_TRUNCATE, VAL_BINARY);
    ASSERT_GE(h, 0);
    char buf[64];
    // Ten bytes from the first write and four from the append. A read that asks for more than is
    // left returns what there is, and the next one returns 0.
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
    // One handle that was valid and is closed, one negative, one beyond the table. Nothing may be
    // opened between the close and this loop, because a freed slot can be given out again and h
    // could then name an open file.
    for (int bad : {h, -1, 1000}) {
        EXPECT_EQ(CVI_WriteFile(bad, "x", 1), -1);
        EXPECT_EQ(CVI_ReadFile(bad, buf, 1), -1);
        // A bad handle gives -2 here, because -1 already means the end of the file.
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
    // The bound is tested first, so handles[64] is never written. A failed open leaves its
    // negative result in handles[opened] without being counted, so the closing loop below does not
    // reach it.
    while (opened < 64 && (handles[opened] = CVI_OpenFile(p.c_str(), VAL_READ_WRITE, VAL_OPEN_AS_IS, 0)) >= 0)
        ++opened;
    EXPECT_GE(opened, 16);
    EXPECT_LT(opened, 64) << "the table is fixed";
    ASSERT_EQ(CVI_CloseFile(handles[3]), 0);
    // The new handle takes the place of the closed one in the array, so the final loop closes
    // every handle exactly once.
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
    // The six characters are t, h, r, CR, e and e: a CR is dropped only directly before the LF.
    EXPECT_EQ(ReadLine(h, buf, 20), 6);
    EXPECT_STREQ(buf, "thr\ree") << "a lone CR is text";
    EXPECT_EQ(ReadLine(h, buf, 20), 0);
    EXPECT_STREQ(buf, "");
    // Three characters of the 5000 are kept and the NUL goes into a fourth byte. The other 4997
    // and the LF are consumed, so the next read starts at "after".
    EXPECT_EQ(ReadLine(h, buf, 3), 3);
    EXPECT_STREQ(buf, "xxx") << "the rest of a long line is skipped";
    // ReadLine reads ahead; a plain read afterwards still starts right behind the line.
    EXPECT_EQ(CVI_ReadFile(h, buf, 6), 6);
    EXPECT_EQ(std::string(buf, 6), "after\n");
    // The last line has no LF and still counts as a line; only the call after it reports the end.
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
    // Reading "first" leaves the position at 6, behind its LF. A length of -1 writes the whole
    // text, and the LF is counted in the result: six letters and one make 7, which replace bytes 6
    // to 12.
    EXPECT_EQ(WriteLine(h, "SECOND", -1), 7);
    // Only "ab" and an LF are written, at bytes 13 to 15. The file is then 16 bytes long, the very
    // size passed to CVI_TruncateFile, so that call must leave the contents as they are.
    EXPECT_EQ(WriteLine(h, "abcdef", 2), 3);
    EXPECT_EQ(CVI_TruncateFile(h, 16), 0);
    EXPECT_EQ(CVI_CloseFile(h), 0);
    EXPECT_EQ(contents("rw.txt"), "first\nSECOND\nab\n");
}

TEST_F(FilesTest, GetFileInfoTellsFilesFromMissingOnes) {
    // No file has a negative size, so the 5 expected below must have been stored by the call.
    long long size = -5;
    writeRaw("f", "12345");
    EXPECT_EQ(GetFileInfo(path("f").c_str(), &size), 1);
    EXPECT_EQ(size, 5);
    EXPECT_EQ(GetFileInfo(path("missing").c_str(), &size), 0);
    EXPECT_EQ(GetFileInfo(dir.c_str(), nullptr), 0) << "a directory is not a file";
    EXPECT_EQ(GetFileInfo(path("f/below").c_str(), nullptr), 0);
}

// The names below are the UTF-8 bytes a POSIX file system holds; the same letters against the
// UTF-16 names of Windows are checked in system_names_test.cpp.
#ifndef _WIN32
// Paths are station texts, one byte per character (ISO 8859-1); the file system here names files
// in UTF-8. Every operation converts at the boundary, both ways.
TEST_F(FilesTest, PathsWithWesternEuropeanLettersReachTheFileSystemUnderTheirRealNames) {
    const std::string folderUtf8 = "M\xc3\xbcller \xc3\x89t\xc3\xa9"; // as the file system names it
    const std::string folderText = dir + "/M\xfcller \xc9t\xe9";      // as the station writes it
    // The folder is made under its UTF-8 bytes, so the open below succeeds only if the one-byte
    // text is converted: \xfc has to arrive as \xc3\xbc.
    fs::create_directory(fs::path(dir) / folderUtf8);
    const std::string file = folderText + "/Gr\xfc\xdf.dat";

    int h = CVI_OpenFile(file.c_str(), VAL_READ_WRITE, VAL_TRUNCATE, VAL_ASCII);
    ASSERT_GE(h, 0);
    ASSERT_EQ(CVI_WriteFile(h, "x", 1), 1);
    ASSERT_EQ(CVI_SyncFile(h), 0);
    CVI_CloseFile(h);
    EXPECT_TRUE(fs::exists(fs::path(dir) / folderUtf8 / "Gr\xc3\xbc\xc3\x9f.dat"));
    long long size = 0;
    EXPECT_EQ(GetFileInfo(file.c_str(), &size), 1);
    EXPECT_EQ(size, 1);
    const std::string renamed = folderText + "/\xe0 jour.dat";
    ASSERT_EQ(CVI_RenameFile(file.c_str(), renamed.c_str()), 0);
    EXPECT_TRUE(fs::exists(fs::path(dir) / folderUtf8 / "\xc3\xa0 jour.dat"));
    std::FILE* f = OpenSystemFile(renamed.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    EXPECT_TRUE(fs::exists(SystemPath(renamed.c_str())));
    EXPECT_EQ(CVI_DeleteFile(renamed.c_str()), 0);
    EXPECT_FALSE(fs::exists(fs::path(dir) / folderUtf8 / "\xc3\xa0 jour.dat"));

    // Back from the system: what one byte holds is taken, anything else is refused.
    struct Case {
        const char* system;
        const char* text; // nullptr: refused
    };
    // Characters from U+0080 to U+00FF take two bytes in UTF-8 and one in the station's text, so
    // \xc3\xbf becomes \xff and \xc2\xa0 becomes \xa0. The overlong \xc1\xbf would decode to 0x7f,
    // which has to be written as a single byte.
    const Case cases[] = {
        {"/data/M\xc3\xbcller", "/data/M\xfcller"},
        {"/data/\xc3\xbf\xc2\xa0", "/data/\xff\xa0"},
        {"/data/Line \xe2\x80\x93 A", nullptr}, // en dash
        {"/data/\xe2\x82\xac", nullptr},        // euro sign
        {"/data/\xc3", nullptr},                // cut sequence
        {"/data/\xfc", nullptr},                // a Latin-1 byte is no UTF-8
        {"/data/\xc1\xbf", nullptr},            // overlong
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.system);
        // The buffer starts non-empty, so the "" expected after a refusal shows that the call
        // cleared it.
        char out[MAX_PATHNAME_LEN] = "?";
        EXPECT_EQ(FromSystemPath(c.system, out, sizeof out), c.text != nullptr);
        EXPECT_STREQ(out, c.text ? c.text : "");
    }
    char small[4];
    EXPECT_FALSE(FromSystemPath("abcd", small, sizeof small)) << "never cut";
    char system[8];
    EXPECT_FALSE(ToSystemPath("\xfc\xfc\xfc\xfc", system, sizeof system))
        << "eight bytes and a NUL do not fit";
    // Three letters become six bytes, and with the NUL seven of the eight are used.
    EXPECT_TRUE(ToSystemPath("\xfc\xfc\xfc", system, sizeof system));
    EXPECT_STREQ(system, "\xc3\xbc\xc3\xbc\xc3\xbc");
}
#endif

TEST(ProjectDir, IsTheExecutablesDirectoryOrTheOverrideWithoutTrailingSeparator) {
    char dir[MAX_PATHNAME_LEN];
    // This holds only while the variable kProgramDirVariable is unset or empty, because a folder
    // named there comes before the executable's directory.
    ASSERT_EQ(GetProjectDir(dir), 0);
    EXPECT_EQ(std::string(dir), executableDir());

    SetProjectDirOverride("/tmp/somewhere//");
    ASSERT_EQ(GetProjectDir(dir), 0);
    EXPECT_STREQ(dir, "/tmp/somewhere");

    // This many characters leave no room for the NUL. An override that long is ignored and the
    // executable's directory is used, whereas the same length in the environment variable makes
    // the call fail.
    std::string tooLong(MAX_PATHNAME_LEN, 'd');
    SetProjectDirOverride(tooLong.c_str());
    ASSERT_EQ(GetProjectDir(dir), 0);
    EXPECT_EQ(std::string(dir), executableDir());
    EXPECT_LT(std::strlen(dir), static_cast<std::size_t>(MAX_PATHNAME_LEN));
    // The override outlives the test, so it is emptied for those that run later in the process.
    SetProjectDirOverride("");
}

TEST(ProjectDir, IsTheFolderTheLauncherNamesOnAnInstalledStation) {
    char dir[MAX_PATHNAME_LEN];
    proc::SetEnv(kProgramDirVariable, "/var/lib/station/");
    ASSERT_EQ(GetProjectDir(dir), 0);
    EXPECT_STREQ(dir, "/var/lib/station");
    // Tests that point the program directory elsewhere still win.
    SetProjectDirOverride("/tmp/somewhere");
    ASSERT_EQ(GetProjectDir(dir), 0);
    EXPECT_STREQ(dir, "/tmp/somewhere");
    // With the override gone the variable counts again; otherwise the override would win and the
    // long value below would not be tried.
    SetProjectDirOverride("");
    // A path that no buffer of the station can hold is an unknown directory, not a cut one.
    proc::SetEnv(kProgramDirVariable, std::string(MAX_PATHNAME_LEN, 'd').c_str());
    EXPECT_EQ(GetProjectDir(dir), -1);
    EXPECT_STREQ(dir, "");
    // Empty counts as not set.
    proc::SetEnv(kProgramDirVariable, "");
    ASSERT_EQ(GetProjectDir(dir), 0);
    EXPECT_EQ(std::string(dir), executableDir());
    proc::UnsetEnv(kProgramDirVariable);
}

TEST(DateTime, TextsAreMonthDayYearAndTwentyFourHourLocalTime) {
    // A zone away from UTC, so a clock read in UTC would show.
    proc::SetEnv("TZ", "XYZ-5");
    tzset();
    const std::time_t before = std::time(nullptr);
    const std::string date = DateStr();
    const std::string time = TimeStr();
    const std::time_t after = std::time(nullptr);
    ASSERT_EQ(date.size(), 10u);
    ASSERT_EQ(time.size(), 8u);
    // Every position listed in seps must hold the separator and every other one a digit. Both
    // texts start with two fields of two digits, so {2, 5} fits MM-DD-YYYY and HH:MM:SS alike.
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
        // localtime returns a pointer to shared storage that a later call may overwrite, so the
        // value is copied.
        const std::tm tm = *std::localtime(&t);
        char b[32];
        std::strftime(b, sizeof b, f, &tm);
        return std::string(b);
    };
    EXPECT_TRUE(date == fmt(before, "%m-%d-%Y") || date == fmt(after, "%m-%d-%Y")) << date;
    EXPECT_TRUE(time == fmt(before, "%H:%M:%S") || time == fmt(after, "%H:%M:%S")) << time;
}
