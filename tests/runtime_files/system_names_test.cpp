// Station texts (one byte per character, ISO 8859-1) as the names of real files, checked against
// the names the system itself holds: UTF-8 bytes on Linux, UTF-16 on Windows. The expected names
// are written as Unicode, so the same cases hold on either system.
#include "runtime/files/files.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {
namespace fs = std::filesystem;

std::string readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(SystemNames, Latin1TextsNameTheFilesTheSystemShowsUnderTheirUnicodeNames) {
    testsupport::TempDir tmp;
    const std::string sep(1, PATH_SEPARATOR);
    const std::string folder = tmp.str() + sep + "Qualit\xe4t \xc0 \xff";
    const fs::path folderOnDisk = tmp.path() / fs::path(u8"Qualit\u00e4t \u00c0 \u00ff");
    ASSERT_EQ(CVI_MakeDir(folder.c_str()), 0);
    ASSERT_TRUE(fs::is_directory(folderOnDisk));

    // Every byte from 0xA0 to 0xFF in one name: each one is its own letter on the disk.
    std::string allText;
    std::u8string allUnicode;
    for (unsigned c = 0xA0; c <= 0xFF; ++c) {
        allText.push_back(static_cast<char>(c));
        allUnicode.push_back(static_cast<char8_t>(0xC0 | (c >> 6)));
        allUnicode.push_back(static_cast<char8_t>(0x80 | (c & 0x3F)));
    }
    const std::string file = folder + sep + allText + ".dat";
    const fs::path fileOnDisk = folderOnDisk / fs::path(allUnicode + u8".dat");
    const int h = CVI_OpenFile(file.c_str(), VAL_WRITE_ONLY, VAL_TRUNCATE, VAL_BINARY);
    ASSERT_GE(h, 0);
    ASSERT_EQ(CVI_WriteFile(h, "\xe4\r\n", 3), 3);
    ASSERT_EQ(CVI_CloseFile(h), 0);
    EXPECT_EQ(readBytes(fileOnDisk), "\xe4\r\n") << "bytes kept, no line-end translation";
    long long size = 0;
    EXPECT_EQ(GetFileInfo(file.c_str(), &size), 1);
    EXPECT_EQ(size, 3);

    // What the system lists comes back as the same text.
    int listed = 0;
    for (const auto& entry : fs::directory_iterator(folderOnDisk)) {
        char text[MAX_PATHNAME_LEN];
        ASSERT_TRUE(FromSystemPath(entry.path().filename().c_str(), text, sizeof text));
        EXPECT_EQ(std::string(text), allText + ".dat");
        ++listed;
    }
    EXPECT_EQ(listed, 1);

    const std::string renamed = folder + sep + "\xe9t\xe9.dat";
    ASSERT_EQ(CVI_RenameFile(file.c_str(), renamed.c_str()), 0);
    EXPECT_FALSE(fs::exists(fileOnDisk));
    EXPECT_EQ(readBytes(folderOnDisk / fs::path(u8"\u00e9t\u00e9.dat")), "\xe4\r\n");
    std::FILE* f = OpenSystemFile(renamed.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    char first = 0;
    EXPECT_EQ(std::fread(&first, 1, 1, f), 1u);
    EXPECT_EQ(first, '\xe4');
    std::fclose(f);
    EXPECT_EQ(SystemPath(renamed.c_str()), folderOnDisk / fs::path(u8"\u00e9t\u00e9.dat"));
    EXPECT_EQ(CVI_DeleteFile(renamed.c_str()), 0);
    EXPECT_EQ(CVI_DeleteFile(renamed.c_str()), -1);
    EXPECT_TRUE(fs::is_empty(folderOnDisk));
}

// The saves' temporary files are made with "x": a new file, never one that is there already.
TEST(SystemNames, AnExclusiveOpenMakesANewFileAndRefusesAnExistingOne) {
    testsupport::TempDir tmp;
    const std::string file = tmp.str() + std::string(1, PATH_SEPARATOR) + "Sp\xe4ter.tmp";
    const fs::path fileOnDisk = tmp.path() / fs::path(u8"Sp\u00e4ter.tmp");
    std::FILE* f = OpenSystemFile(file.c_str(), "wbx");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite("a\nb", 1, 3, f), 3u);
    ASSERT_EQ(std::fclose(f), 0);
    EXPECT_EQ(readBytes(fileOnDisk), "a\nb") << "binary: no line-end translation";

    errno = 0;
    EXPECT_EQ(OpenSystemFile(file.c_str(), "wbx"), nullptr);
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(readBytes(fileOnDisk), "a\nb") << "the file there is untouched";
    f = OpenSystemFile(file.c_str(), "wb");
    ASSERT_NE(f, nullptr) << "without x the file is simply replaced";
    std::fclose(f);
    EXPECT_EQ(readBytes(fileOnDisk), "");
}

// A name the system gives that one byte per character cannot hold is refused whole.
TEST(SystemNames, NamesBeyondLatin1AreRefusedNotCut) {
    const struct {
        const char8_t* name;
        const char* text; // nullptr: refused
    } cases[] = {
        {u8"M\u00fcller", "M\xfcller"}, {u8"\u00ff\u00a0", "\xff\xa0"},
        {u8"Line \u2013 A", nullptr}, // en dash
        {u8"\u20ac", nullptr},        // euro sign
        {u8"\u0100", nullptr},        // the first letter beyond one byte
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "refused");
        const fs::path name(c.name);
        char out[MAX_PATHNAME_LEN] = "?";
        EXPECT_EQ(FromSystemPath(name.c_str(), out, sizeof out), c.text != nullptr);
        EXPECT_STREQ(out, c.text ? c.text : "");
    }
    char small[4];
    EXPECT_FALSE(FromSystemPath(fs::path(u8"abcd").c_str(), small, sizeof small)) << "never cut";
    EXPECT_STREQ(small, "");
}
} // namespace
