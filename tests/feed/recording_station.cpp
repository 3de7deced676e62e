// The real station in a process of its own that starts a recording as soon as it is up and records
// until it is killed: the feed's tests kill it with SIGKILL in the middle of a run, as a power cut
// or a crash would end it.
//
//   feed_recording_station PROGRAM_DIR
//
// PROGRAM_DIR holds the resource files, Station.ini and a StartupFile.cfg whose run asks nothing
// (no product parameters, no files of an earlier run to overwrite).
#include "app/startup.h"
#include "runtime/core/eventloop.h"
#include "runtime/files/files.h"
#include "runtime/process/process.h"
#include "runtime/ui/scripted_popups.h"
#include "runtime/ui/uitest.h"
#include "ui/ids.h"
#include "ui/panelset.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: feed_recording_station PROGRAM_DIR\n");
        return 2;
    }
    if (!std::getenv("QT_QPA_PLATFORM"))
        proc::SetEnv("QT_QPA_PLATFORM", "offscreen");
    if (!InitRunTime(argc, argv))
        return 2;
    rt::ScriptedPopups popups; // a pop-up nobody expects is recorded and answered "no"
    SetProjectDirOverride(argv[1]);
    if (StartStation() != 0)
        return 3;
    std::printf("RECORDING\n");
    std::fflush(stdout);
    UiTest_ChooseMenuItem(Panels.menuBar, MENUBAR_RUN_START);
    for (const auto& shown : popups.shown())
        std::fprintf(stderr, "%s: %s\n", shown.title.c_str(), shown.text.c_str());
    ShutdownStation();
    return 4; // the run ended by itself: not what this program is for
}
