// The station program itself, started as a process: what a shell sees when the start-up fails.
#include "runtime/process/process.h"
#include "tests/support/station_fixture.h"

#include <gtest/gtest.h>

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

// Copies the program into dir (its program directory is where it lies) and runs it there, as a
// shell would, for at most 20 s; env says what its environment changes.
Outcome runStation(const TempDir& dir, proc::StartOptions env) {
    const fs::path exe = dir.path() / fs::path(STATION_EXE).filename();
    fs::copy_file(STATION_EXE, exe, fs::copy_options::overwrite_existing);
    env.workingDirectory = dir.str();
    env.errorFile = dir.file("stderr.txt");
    const int code = proc::RunProgram(exe.string(), {}, env, 20000);
    const bool ended = code != proc::kEndedFromOutside && code != proc::kNotStarted;
    return {ended ? code : -1000, ReadFileBytes(dir.file("stderr.txt"))};
}

// The station's main returns -1: a POSIX shell sees its low 8 bits, Windows the whole value.
#ifdef _WIN32
constexpr int kFailedStart = -1;
#else
constexpr int kFailedStart = 255;
#endif

// A failed start-up ends at once without discarding the panels it had loaded; the leak checker of
// sanitizer builds would turn that into its own exit code.
proc::StartOptions offscreen() {
    proc::StartOptions o;
    o.setVariables = {{"QT_QPA_PLATFORM", "offscreen"}, {"ASAN_OPTIONS", "detect_leaks=0"}};
    return o;
}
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
        Outcome o = runStation(dir, offscreen());
        EXPECT_EQ(o.exitCode, kFailedStart);
        EXPECT_EQ(o.stderrText.find("Aborted"), std::string::npos);
    }
}

TEST(StationProgram, FailsWithOneClearLineWhenThereIsNoDisplay) {
    TempDir dir;
    testsupport::CopyResources(dir.path());
    proc::StartOptions none, wrong;
    none.unsetVariables = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};
    none.setVariables = {{"ASAN_OPTIONS", "detect_leaks=0"}};
    wrong.unsetVariables = {"WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};
    wrong.setVariables = {{"DISPLAY", ":97"}, {"ASAN_OPTIONS", "detect_leaks=0"}};
    for (const auto& [what, env] :
         {std::pair{"no display at all", none}, std::pair{"a display nobody serves", wrong}}) {
        SCOPED_TRACE(what);
        Outcome o = runStation(dir, env);
        EXPECT_EQ(o.exitCode, kFailedStart);
        EXPECT_NE(o.stderrText.find("VORLANIX-Monitoring:"), std::string::npos) << o.stderrText;
    }
}
