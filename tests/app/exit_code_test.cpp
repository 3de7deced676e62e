// The station program itself, started as a process: what a shell sees when the start-up fails.
#include "tests/support/station_fixture.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;
using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

namespace {
struct Outcome {
    int exitCode;
    std::string stderrText;
};

// Copies the program into dir (its program directory is where it lies) and runs it there.
Outcome runStation(const TempDir& dir, const std::string& env) {
    fs::copy_file(STATION_EXE, dir.path() / "VorlanixMonitoring", fs::copy_options::overwrite_existing);
    std::string cmd = "cd '" + dir.str() + "' && " + env + " timeout 20 ./VorlanixMonitoring 2>'" +
                      dir.file("stderr.txt") + "' >/dev/null";
    int status = std::system(cmd.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1000, ReadFileBytes(dir.file("stderr.txt"))};
}

// A failed start-up ends at once without discarding the panels it had loaded; the leak checker of
// sanitizer builds would turn that into its own exit code.
const char* kOffscreen = "env QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0";
} // namespace

TEST(StationProgram, FailsWithMinusOneWhenAResourceFileIsBroken) {
    struct Case {
        const char* what;
        const char* file;
        std::string content; // empty: the file is missing
    };
    const Case cases[] = {
        {"missing main resource file", "VorlanixMonitoringV50.uir", ""},
        {"missing password resource file", "VorlanixMonitoringPWCtrlV50.uir", ""},
        {"malformed resource file", "VorlanixMonitoringConfV50.uir", "panel SENSCONFP width=10\n  control\n"},
        {"unknown callback", "VorlanixMonitoringV50.uir",
         "panel MAINP callback=CBF_NoSuchThing\nend\npanel PAGEP\nend\n"},
        {"unknown panel", "VorlanixMonitoringPWCtrlV50.uir", "panel PASSWORDP\nend\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        testsupport::CopyResources(dir.path());
        if (c.content.empty())
            fs::remove(dir.path() / c.file);
        else
            WriteFileBytes(dir.file(c.file), c.content);
        Outcome o = runStation(dir, kOffscreen);
        EXPECT_EQ(o.exitCode, 255);
        EXPECT_EQ(o.stderrText.find("Aborted"), std::string::npos);
    }
}

TEST(StationProgram, FailsWithOneClearLineWhenThereIsNoDisplay) {
    TempDir dir;
    testsupport::CopyResources(dir.path());
    for (const char* env :
         {"env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM ASAN_OPTIONS=detect_leaks=0",
          "env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY=:97 ASAN_OPTIONS=detect_leaks=0"}) {
        SCOPED_TRACE(env);
        Outcome o = runStation(dir, env);
        EXPECT_EQ(o.exitCode, 255);
        EXPECT_NE(o.stderrText.find("VORLANIX-Monitoring:"), std::string::npos) << o.stderrText;
    }
}
