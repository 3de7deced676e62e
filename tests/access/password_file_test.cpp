// The password file's layout, written and read directly.
#include "access/password_file.h"
#include "runtime/core/eventloop.h"
#include "tests/access/access_fixture.h"
#include "tests/support/station_fixture.h"

#include <gtest/gtest.h>

#include <string>

using namespace accesstest;
using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

TEST(PasswordFile, IsWrittenAsOneHundredAndOneCrLfLinesAroundThePasswordAndFlag) {
    TempDir dir;
    const std::string path = dir.file("pwprt.zip");
    const std::string hash = "$argon2id$v=19$m=65536,t=2,p=1$c29tZXNhbHQ$aGFzaA";
    ASSERT_TRUE(SavePasswordFile(path.c_str(), hash.c_str(), "OFF"));
    const std::string bytes = ReadFileBytes(path);
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
    std::vector<std::string> lines = SplitCrLf(bytes);
    ASSERT_EQ(lines.size(), 101u);
    EXPECT_EQ(lines[36], hash);
    EXPECT_EQ(lines[80], hash);
    EXPECT_EQ(lines[79], "lny") << "OFF in shifted form";
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i == 36 || i == 79 || i == 80)
            continue;
        SCOPED_TRACE("line " + std::to_string(i + 1));
        EXPECT_LE(lines[i].size(), 19u);
        for (char c : lines[i]) {
            // Codes 33 to 126 keep CR, LF and NUL out of the fillers; a stray line end there would
            // move the lines behind it.
            EXPECT_GE(static_cast<unsigned char>(c), 33);
            EXPECT_LE(static_cast<unsigned char>(c), 126);
        }
    }
    EXPECT_FALSE(std::filesystem::exists(path + ".new"));

    PasswordFileLines read{};
    ASSERT_EQ(LoadPasswordFileLines(path.c_str(), &read), PasswordFileRead::Read);
    EXPECT_EQ(std::string(read.passwordLine), hash);
    EXPECT_EQ(read.passwordLineLength, static_cast<int>(hash.size()));
    EXPECT_STREQ(read.flag, "OFF");
}

TEST(PasswordFile, ReadsLinesThirtySevenAndEightyWhateverTheLineEnds) {
    TempDir dir;
    const std::string path = dir.file("pwprt.zip");
    struct Case {
        const char* what;
        std::string lineEnd;
    };
    for (const Case& c : {Case{"CR LF", "\r\n"}, Case{"LF", "\n"}, Case{"CR CR LF", "\r\r\n"}}) {
        SCOPED_TRACE(c.what);
        std::string bytes;
        for (int n = 1; n <= 90; ++n) {
            // Appended piece by piece: GCC 12 at -O3 reports a false -Wrestrict overlap in
            // `"x" + std::to_string(n)`.
            if (n == 37)
                bytes += "rx~";
            else if (n == 80)
                bytes += "lv";
            else {
                bytes += 'x';
                bytes += std::to_string(n);
            }
            bytes += c.lineEnd;
        }
        WriteFileBytes(path, bytes);
        PasswordFileLines read{};
        ASSERT_EQ(LoadPasswordFileLines(path.c_str(), &read), PasswordFileRead::Read);
        // The password line comes back still shifted, while the flag below is already decoded.
        // Taking 17, 22 and 27 off the codes 114, 120 and 126 gives 97, 98 and 99.
        EXPECT_EQ(Unshifted(std::string(read.passwordLine, static_cast<std::size_t>(read.passwordLineLength)),
                            PASSWORD_SHIFT),
                  "abc");
        EXPECT_STREQ(read.flag, "ON");
    }
}

TEST(PasswordFile, MissingAndDamagedFilesAreToldApart) {
    TempDir dir;
    const std::string path = dir.file("pwprt.zip");
    PasswordFileLines read{};
    EXPECT_EQ(LoadPasswordFileLines(path.c_str(), &read), PasswordFileRead::Missing);
    // Cut after 79 lines, the file has no flag line at all.
    WriteFileBytes(path, LegacyFile("rx~", "lv", 79));
    EXPECT_EQ(LoadPasswordFileLines(path.c_str(), &read), PasswordFileRead::Damaged);
    // A password line longer than any encoded hash is refused before anything looks at it.
    WriteFileBytes(path, LegacyFile(std::string(HASH_LINE_SIZE, 'h'), "lv"));
    EXPECT_EQ(LoadPasswordFileLines(path.c_str(), &read), PasswordFileRead::Damaged);
    // One character below HASH_LINE_SIZE is the longest line accepted. The result is Read although
    // the text is no hash: the loader judges the layout, not the content.
    WriteFileBytes(path, LegacyFile(std::string(HASH_LINE_SIZE - 1, 'h'), "lv"));
    EXPECT_EQ(LoadPasswordFileLines(path.c_str(), &read), PasswordFileRead::Read);
}

// The fillers are drawn from the toolbox generator seeded with the whole seconds of the
// elapsed-time clock: two writes within one second write the same fillers, a later second others.
TEST(PasswordFile, WritesWithinOneClockSecondHaveTheSameFillers) {
    TempDir dir;
    const std::string first = dir.file("first"), second = dir.file("second"), later = dir.file("later");
    const std::string hashA = "$argon2id$v=19$m=65536,t=2,p=1$c2FsdEE$aGFzaEE";
    const std::string hashB = "$argon2id$v=19$m=65536,t=2,p=1$c2FsdEI$aGFzaEI";
    auto fillers = [](const std::string& path) {
        std::vector<std::string> lines = SplitCrLf(ReadFileBytes(path));
        // Erased from the back so that the earlier indices stay valid; taking out 36 first would
        // move the flag to 78. Ninety-eight fillers remain.
        lines.erase(lines.begin() + 80); // the password line again
        lines.erase(lines.begin() + 79); // the flag
        lines.erase(lines.begin() + 36); // the password line
        return lines;
    };
    auto waitForNextSecond = [] {
        for (int s = static_cast<int>(Timer()); static_cast<int>(Timer()) == s;)
            ProcessSystemEvents();
    };
    bool sameSecond = false;
    // A slow save can still run into the next second, so the pair is written up to three times.
    for (int attempt = 0; attempt < 3 && !sameSecond; ++attempt) {
        waitForNextSecond();
        int second0 = static_cast<int>(Timer());
        ASSERT_TRUE(SavePasswordFile(first.c_str(), hashA.c_str(), "ON"));
        ASSERT_TRUE(SavePasswordFile(second.c_str(), hashB.c_str(), "OFF"));
        sameSecond = static_cast<int>(Timer()) == second0;
    }
    ASSERT_TRUE(sameSecond) << "two writes never fitted into one second";
    // Hash and flag differ between the two files, so equal fillers depend on neither.
    EXPECT_EQ(fillers(first), fillers(second));
    EXPECT_NE(ReadFileBytes(first), ReadFileBytes(second));

    waitForNextSecond();
    ASSERT_TRUE(SavePasswordFile(later.c_str(), hashA.c_str(), "ON"));
    std::vector<std::string> a = fillers(first), b = fillers(later);
    int differ = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        differ += a[i] != b[i];
    // Not all 98 have to differ, since short random fillers can coincide.
    EXPECT_GT(differ, 60) << "a new second draws new fillers";
}
