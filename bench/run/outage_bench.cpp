// A sensor that goes away for a while during a recording run of the real station (offscreen), with
// its attempts to come back: sensors 1 to 7 on one simulator, sensor 8 on a simulator of its own
// that is killed five seconds into the run and started again on the same port after the outage.
// Figures: the capture of the seven others over the run (frames evaluated of frames sent), the
// attempts made, and the time from sensor 8's return to its first new row.
//
//   bench_outage [OUTAGE_SECONDS [RATE]]   (defaults 30, 100)
#include "app/startup.h"
#include "bench/run/bench_station.h"
#include "config/configuration.h"
#include "monitor/evaluation.h"
#include "monitor/reconnect.h"
#include "runtime/core/eventloop.h"
#include "runtime/files/files.h"
#include "runtime/process/process.h"
#include "runtime/ui/scripted_popups.h"
#include "runtime/ui/uitest.h"
#include "runtime/ui/userint.h"
#include "tests/support/sim_process.h"
#include "tests/support/temp_dir.h"
#include "ui/ids.h"
#include "ui/panelset.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using testsupport::SimProcess;

namespace {
constexpr int SENSORS = 8;
// Answers that are no measurements: the stop and the identification before the run, the start of
// the sending and its stop at the end.
constexpr int SET_UP_ANSWERS = 4;
constexpr double LOSS_AFTER = 5.0;
constexpr double AFTER_RETURN = 5.0;

double g_outage = 30;
int g_rate = 100;
int g_port8 = 0;
std::unique_ptr<SimProcess> g_sim8;
double g_lossAt = 0, g_backAt = 0, g_firstRowAt = 0;
double g_rowsAtReturn = 0;

std::string sensor8Spec(int port) {
    return "8:tcp=" + std::to_string(port) + ",rate=" + std::to_string(g_rate);
}

void stopRun(void*) {
    UiTest_ChooseMenuItem(Panels.menuBar, MENUBAR_RUN_STOP);
}

// Looks every millisecond for sensor 8's first row after its return.
void watchFirstRow(void*) {
    if (measurementCounter[7] > g_rowsAtReturn) {
        g_firstRowAt = Timer();
        UiTest_Schedule(static_cast<int>(AFTER_RETURN * 1000), stopRun, nullptr);
        return;
    }
    UiTest_Schedule(1, watchFirstRow, nullptr);
}

void comeBack(void*) {
    g_sim8 = std::make_unique<SimProcess>(std::vector<std::string>{"--sensor", sensor8Spec(g_port8)});
    if (!g_sim8->waitReady())
        std::fprintf(stderr, "sensor 8 did not come back\n");
    g_backAt = Timer();
    g_rowsAtReturn = measurementCounter[7];
    watchFirstRow(nullptr);
}

void goAway(void*) {
    g_sim8.reset(); // killed: its connection is gone, its port refuses
    g_lossAt = Timer();
    UiTest_Schedule(static_cast<int>(g_outage * 1000), comeBack, nullptr);
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1)
        g_outage = std::atof(argv[1]);
    if (argc > 2)
        g_rate = std::atoi(argv[2]);
    if (!std::getenv("QT_QPA_PLATFORM"))
        proc::SetEnv("QT_QPA_PLATFORM", "offscreen");
    if (!InitRunTime(argc, argv))
        return 1;
    const fs::path dir = testsupport::MakeTempDir("station-outage-");
    for (const char* name :
         {"VorlanixMonitoringV50.uir", "VorlanixMonitoringConfV50.uir", "VorlanixMonitoringPWCtrlV50.uir"})
        fs::copy_file(fs::path(STATION_SOURCE_DIR) / "resources" / name, dir / name);
    const std::string outDir = (dir / "out").string();
    fs::create_directories(outDir);
    SetProjectDirOverride(dir.string().c_str());

    std::vector<std::string> args;
    for (int n = 1; n < SENSORS; ++n) {
        args.push_back("--sensor");
        args.push_back(std::to_string(n) + ":tcp=0,rate=" + std::to_string(g_rate));
    }
    auto others = std::make_unique<SimProcess>(args);
    g_sim8 = std::make_unique<SimProcess>(std::vector<std::string>{"--sensor", sensor8Spec(0)});
    if (!others->waitReady() || !g_sim8->waitReady()) {
        std::fprintf(stderr, "simulator did not start\n");
        return 1;
    }
    g_port8 = g_sim8->tcpPorts[8];
    std::vector<int> ports;
    for (int n = 1; n < SENSORS; ++n)
        ports.push_back(others->tcpPorts[n]);
    ports.push_back(g_port8);
    std::ofstream(dir / "StartupFile.cfg", std::ios::binary)
        << benchsupport::EightTcpSensorsConfig(ports, 2, outDir, "Outage ", 1);
    rt::ScriptedPopups popups;
    if (StartStation() != 0) {
        std::fprintf(stderr, "station did not start\n");
        return 1;
    }

    UiTest_Schedule(static_cast<int>(LOSS_AFTER * 1000), goAway, nullptr);
    const double runStart = Timer();
    UiTest_ChooseMenuItem(Panels.menuBar, MENUBAR_RUN_START);
    const double runWall = Timer() - runStart;
    const int attempts = ReconnectAttempt(8);

    std::string rest;
    others->stop(rest);
    const auto sent = testsupport::FramesSent(rest);
    long sentFrames = 0;
    double evaluatedFrames = 0, worst = 1.0;
    for (int n = 1; n < SENSORS; ++n) {
        const long s = sent.count(n) ? sent.at(n) - SET_UP_ANSWERS : 0;
        sentFrames += s;
        const double e = measurementCounter[static_cast<std::size_t>(n - 1)];
        evaluatedFrames += e;
        worst = std::min(worst, e / static_cast<double>(std::max(1L, s)));
    }
    std::printf("Record mode 2: 8 TCP sensors at %d frames/s, sensor 8 away for %.1f s, run of %.1f s\n",
                g_rate, g_backAt - g_lossAt, runWall);
    std::printf("  sensors 1 to 7: frames sent %ld, evaluated %.0f, capture %.4f (worst sensor %.4f)\n",
                sentFrames, evaluatedFrames, evaluatedFrames / static_cast<double>(std::max(1L, sentFrames)),
                worst);
    std::printf("  sensor 8: attempts %d, rows %.0f; from its return to its first new row %.3f s\n", attempts,
                measurementCounter[7], g_firstRowAt > 0 ? g_firstRowAt - g_backAt : -1.0);
    if (!popups.shown().empty())
        for (const auto& m : popups.shown())
            std::printf("  pop-up: %s / %s\n", m.title.c_str(), m.text.c_str());
    g_sim8.reset();
    ShutdownStation();
    SetProjectDirOverride("");
    std::error_code ec;
    fs::remove_all(dir, ec);
    CloseRunTime();
    return 0;
}
