// Where the program directory and the resource files are, and the directory and copy functions an
// installed station's first start uses, on real files whose names hold Latin-1 letters.
#include "runtime/files/files.h"
#include "runtime/process/process.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {
namespace fs = std::filesystem;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

// Read under the system's own name of the file, past the station's conversion.
std::string readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string sep() {
    return std::string(1, PATH_SEPARATOR);
}

// The program directory of an executable that lies in an installation folder moves to the shared
// data folder; anything else keeps the executable's directory. The names are compared as Windows
// compares them, so the rule holds for any spelling the system hands out.
TEST(InstalledProgramDir, MovesOnlyExecutablesInsideAnInstallationFolder) {
    const char* const folders[] = {"C:\\Program Files", "", "C:\\Program Files (x86)\\"};
    const std::string moved = "C:\\ProgramData" + sep() + kProgramDataName;
    struct Case {
        const char* exeDir;
        bool moves;
    };
    const Case cases[] = {
        {"C:\\Program Files\\VORLANIX-Monitoring", true},
        {"C:\\Program Files", true},                       // the folder itself
        {"c:\\PROGRAM FILES\\vorlanix-monitoring", true},  // another case
        {"C:/Program Files/VORLANIX-Monitoring", true},    // the other separator
        {"C:\\Program Files (x86)\\Station\\bin", true},   // the second folder, without its separator
        {"C:\\Program FilesX\\Station", false},            // only a name that begins alike
        {"C:\\Program File", false},                       // shorter
        {"D:\\Program Files\\VORLANIX-Monitoring", false}, // another drive
        {"C:\\Users\\line\\station", false},               // a build run from its folder
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exeDir);
        char out[MAX_PATHNAME_LEN] = "?";
        ASSERT_TRUE(InstalledProgramDir(c.exeDir, folders, 3, "C:\\ProgramData\\", out));
        EXPECT_EQ(std::string(out), c.moves ? moved : std::string(c.exeDir));
    }
    // Letters beyond ASCII of either case are the same letter as well (a localised folder name).
    const char* const localised[] = {"C:\\Programmes \xc9t\xe9"};
    char out[MAX_PATHNAME_LEN];
    ASSERT_TRUE(InstalledProgramDir("c:\\programmes \xe9T\xc9\\x", localised, 1,
                                    "C:\\Donn\xe9"
                                    "es",
                                    out));
    EXPECT_EQ(std::string(out), "C:\\Donn\xe9"
                                "es" +
                                    sep() + kProgramDataName);
    ASSERT_TRUE(InstalledProgramDir("C:\\Programmes \xc8t\xe9\\x", localised, 1, "C:\\D", out));
    EXPECT_STREQ(out, "C:\\Programmes \xc8t\xe9\\x") << "E grave is another letter than E acute";

    // A data folder too long for the station's paths is refused, never cut.
    const std::string longData(MAX_PATHNAME_LEN - 5, 'd');
    EXPECT_FALSE(InstalledProgramDir("C:\\Program Files\\X", folders, 3, longData.c_str(), out));
    EXPECT_STREQ(out, "");
}

// A fresh program directory is made, and the installation's settings are copied into it, under
// the names the station writes: one byte per character, whatever the system's encoding is.
TEST(InstalledProgramDir, MakesTheFolderAndCopiesAFileUnderLatin1Names) {
    TempDir tmp;
    const std::string base = tmp.str();
    const std::string folder = base + sep() +
                               "Donn\xe9"
                               "es \xdcnd M\xfcller";
    const fs::path folderOnDisk = tmp.path() / fs::path(u8"Donn\u00e9es \u00dcnd M\u00fcller");

    ASSERT_EQ(CVI_MakeDir(folder.c_str()), 0);
    EXPECT_TRUE(fs::is_directory(folderOnDisk));
    EXPECT_EQ(CVI_MakeDir(folder.c_str()), 0) << "one that exists is fine";
    EXPECT_EQ(CVI_MakeDir((base + sep() + "no" + sep() + "parents").c_str()), -1);
    EXPECT_FALSE(fs::exists(tmp.path() / "no"));

    const std::string bytes = "[Password protection]\r\nInitial password = \"\xe4\xf6\xfc\"\r\n";
    const std::string source = base + sep() + "Station.ini";
    WriteFileBytes(source, bytes);
    const std::string target = folder + sep() + "Stati\xf6n.ini";
    ASSERT_EQ(CVI_CopyFile(source.c_str(), target.c_str()), 0);
    EXPECT_EQ(readBytes(folderOnDisk / fs::path(u8"Stati\u00f6n.ini")), bytes);

    // An existing file is never overwritten, a missing source copies nothing.
    WriteFileBytes(source, "other");
    EXPECT_EQ(CVI_CopyFile(source.c_str(), target.c_str()), -1);
    EXPECT_EQ(readBytes(folderOnDisk / fs::path(u8"Stati\u00f6n.ini")), bytes);
    const std::string absent = folder + sep() + "absent.ini";
    EXPECT_EQ(CVI_CopyFile((base + sep() + "missing.ini").c_str(), absent.c_str()), -1);
    EXPECT_FALSE(fs::exists(folderOnDisk / "absent.ini"));
}

// Without an override or a launcher's folder, the resource files lie where the program directory
// is; tests and the Linux launcher point both elsewhere together.
TEST(ResourceDir, FollowsTheProgramDirectoryWhereverItIsNamed) {
    char program[MAX_PATHNAME_LEN];
    char resources[MAX_PATHNAME_LEN];
    ASSERT_EQ(GetProjectDir(program), 0);
    ASSERT_EQ(GetResourceDir(resources), 0);
    EXPECT_STREQ(resources, program);
    EXPECT_NE(resources[0], '\0');

    SetProjectDirOverride("/tmp/somewhere/");
    ASSERT_EQ(GetResourceDir(resources), 0);
    EXPECT_STREQ(resources, "/tmp/somewhere");
    SetProjectDirOverride("");

#ifdef _WIN32
    proc::SetEnv(kProgramDirVariable, "C:\\station-data\\");
#else
    proc::SetEnv(kProgramDirVariable, "/var/lib/station/");
#endif
    ASSERT_EQ(GetResourceDir(resources), 0);
    ASSERT_EQ(GetProjectDir(program), 0);
    EXPECT_STREQ(resources, program);
#ifdef _WIN32
    EXPECT_STREQ(resources, "C:\\station-data");
#else
    EXPECT_STREQ(resources, "/var/lib/station");
#endif
    proc::UnsetEnv(kProgramDirVariable);
}
} // namespace
