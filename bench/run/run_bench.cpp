// Whole recording runs of the real station (offscreen) against the sensor simulator:
//
//  1. record mode 2 with eight TCP sensors, each sending evenly spaced frames at the rate of one
//     RS-232 sensor at 115200 baud (288 frames a second), and again at 100 frames a second: frames
//     sent and evaluated, rows written,
//     the capture ratio, CPU seconds per 1000 frames, the delay of user-interface events during the
//     run (a timer probe), and resident memory early in the run and at its end; the CPU per frame
//     is split into evaluation, record row, display (refreshes and window paints, measured in
//     the run) and the rest (receiving, event loop): evaluation and record row are timed after the
//     run by calling them as the acquisition does, on the same station and files. Before each
//     station run, a minimal receiver (baseline_receiver.h) takes the same simulator streams for
//     the same time: the station's CPU per frame is compared with it;
//  2. record mode 1 with a 1-second interval and the same eight sensors: CPU use of the run, which
//     spends nearly all its time waiting for the next tick.
//
//   bench_run [--busy] [--feed] [--picture FILE.png] [SECONDS_MODE_2 [SECONDS_MODE_1 [RATE...]]]
//   (defaults 30, 10, 288 100)
//
// --busy: two processes that only compute compete with the station for the cores during both runs
// (started and ended by the benchmark), as on a production PC that does other work.
// --feed: the plant feed on, to a mosquitto broker the benchmark starts on 127.0.0.1 with a
// subscriber of its own: the measurement messages delivered, and the CPU per frame the feed adds
// (publishing on the station's thread, timed as evaluation and record row are, and the feed's own
// thread over the measured window).
// --picture: a picture of the main window, enlarged to 1400 x 900 for that run (so its figures are
// not those of the default window), at the end of the first record mode 2 run's measured window;
// the README's screenshot is made this way.
#include "app/startup.h"
#include "bench/run/baseline_receiver.h"
#include "bench/run/bench_station.h"
#include "config/configuration.h"
#include "feed/feed.h"
#include "link/exchange.h"
#include "monitor/evaluation.h"
#include "monitor/publish.h"
#include "recording/recording.h"
#include "runtime/core/eventloop.h"
#include "runtime/files/files.h"
#include "runtime/process/measure.h"
#include "runtime/process/process.h"
#include "runtime/ui/scripted_popups.h"
#include "runtime/ui/uitest.h"
#include "runtime/ui/userint.h"
#include "tests/feed/broker.h"
#include "tests/support/config_builder.h"
#include "tests/support/sim_process.h"
#include "tests/support/temp_dir.h"
#include "ui/ids.h"
#include "ui/panelset.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using testsupport::SimProcess;

namespace {
constexpr int SENSORS = 8;
// Answers that are no measurements: to the stop and the identification before the run, to the
// start of the sending and to its stop at the end.
constexpr int SET_UP_ANSWERS_MODE_2 = 4;

double cpuSeconds() {
    return proc::ProcessCpuSeconds();
}

double residentMiB() {
    return proc::ResidentMiB();
}

std::string configText(const std::vector<int>& ports, int mode, const std::string& outDir) {
    return benchsupport::EightTcpSensorsConfig(ports, mode, outDir, "Bench ", 4);
}

std::vector<std::string> simArgs(int rate) {
    std::vector<std::string> args;
    for (int n = 1; n <= SENSORS; ++n) {
        args.push_back("--sensor");
        args.push_back(std::to_string(n) + ":tcp=0,rate=" + std::to_string(rate));
    }
    return args;
}

long rowsIn(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string line;
    long rows = 0;
    bool data = false;
    while (std::getline(in, line)) {
        if (data)
            ++rows;
        if (line.rfind("DATE\tTIME\t", 0) == 0)
            data = true;
    }
    return rows;
}

// The user-interface probe: a timer event every 20 ms, late by however long the station kept the
// event loop from running it.
struct Probe {
    std::vector<double> delaysMs;
    double due = 0;
    bool on = false;
};
Probe g_probe;
constexpr int PROBE_PERIOD_MS = 20;

void probeTick(void*) {
    if (!g_probe.on)
        return;
    const double now = Timer();
    if (g_probe.delaysMs.size() < g_probe.delaysMs.capacity())
        g_probe.delaysMs.push_back((now - g_probe.due) * 1000.0);
    g_probe.due = Timer() + PROBE_PERIOD_MS / 1000.0;
    UiTest_Schedule(PROBE_PERIOD_MS, probeTick, nullptr);
}
void startProbe() {
    g_probe.on = true;
    g_probe.due = Timer() + PROBE_PERIOD_MS / 1000.0;
    UiTest_Schedule(PROBE_PERIOD_MS, probeTick, nullptr);
}

struct Window {
    double wall = 0, cpu = 0, rssStart = 0, rssEnd = 0;
    double t0 = 0, c0 = 0;
    double evaluatedAtStart = 0, evaluatedAtEnd = 0;
    double display0 = 0, display = 0;
    double feedCpu0 = 0, feedCpu = 0;
};
Window g_window;
double g_runSeconds = 30;
bool g_withProbe = true;
std::string g_picture;

double evaluated() {
    double sum = 0;
    for (double c : measurementCounter)
        sum += c;
    return sum;
}

// Measures from a few seconds into the run (connections made, buffers and charts warm) until Stop.
void beginWindow(void*) {
    g_window.t0 = Timer();
    g_window.c0 = cpuSeconds();
    g_window.feedCpu0 = FeedThreadCpuSeconds();
    g_window.rssStart = residentMiB();
    g_window.evaluatedAtStart = evaluated();
    if (!g_picture.empty())
        SetPanelSize(Panels.mainPanel, 900, 1400);
    UiTest_CountDisplayTime(1);
    g_window.display0 = UiTest_DisplaySeconds();
    // The probe's own timer events would count as CPU use of a waiting run.
    if (g_withProbe)
        startProbe();
    UiTest_Schedule(
        static_cast<int>(g_runSeconds * 1000),
        [](void*) {
            g_window.wall = Timer() - g_window.t0;
            g_window.cpu = cpuSeconds() - g_window.c0;
            g_window.feedCpu = FeedThreadCpuSeconds() - g_window.feedCpu0;
            g_window.rssEnd = residentMiB();
            g_window.evaluatedAtEnd = evaluated();
            g_window.display = UiTest_DisplaySeconds() - g_window.display0;
            g_probe.on = false;
            if (!g_picture.empty()) {
                if (UiTest_SaveScreenshot(Panels.mainPanel, g_picture.c_str()) != 0)
                    std::fprintf(stderr, "the picture could not be saved: %s\n", g_picture.c_str());
                g_picture.clear();
            }
            UiTest_ChooseMenuItem(Panels.menuBar, MENUBAR_RUN_STOP);
        },
        nullptr);
}

// CPU seconds of the calling thread alone. The feed's own thread works on the other core while
// the frame work below is timed; counting the whole process would add its CPU (measured over the
// run's window already) a second time, to whichever call it happened to overlap.
double threadCpuSeconds() {
    return proc::ThreadCpuSeconds();
}

// With the feed on, its subscriber; every run's measurements are counted from the messages after
// those of the runs before.
std::unique_ptr<testsupport::TestSubscriber> g_subscriber;
std::size_t g_feedSeen = 0;

// CPU seconds per call of EvaluateMeasurement and of AppendRecordRow, called as the acquisition
// calls them for every frame (all eight sensors in turn, varying values, some out of tolerance),
// on the station's thread.
constexpr int FRAME_WORK_ROUNDS = 500;
constexpr std::size_t FRAME_WORK_CALLS = FRAME_WORK_ROUNDS * SENSORS;
void timeFrameWork(double* evaluateSeconds, double* recordSeconds, double* publishSeconds) {
    constexpr int ROUNDS = FRAME_WORK_ROUNDS;
    double evaluate = 0, record = 0, publish = 0;
    for (int r = 0; r < ROUNDS; ++r) {
        for (int n = 1; n <= SENSORS; ++n) {
            Measurement m;
            m.sensor = n;
            m.arrival = Timer();
            for (int k = 0; k < 16; ++k)
                m.data[static_cast<std::size_t>(k)] = static_cast<std::int16_t>(100 * k + r % 13);
            m.DATA(4) = static_cast<std::int16_t>(1000 + r % 7);
            m.DATA(5) = static_cast<std::int16_t>(1000 - r % 5);
            m.DATA(6) = static_cast<std::int16_t>(2000 + r % 3);
            const double c0 = threadCpuSeconds();
            EvaluateMeasurement(m);
            const double c1 = threadCpuSeconds();
            AppendRecordRow(m);
            const double c2 = threadCpuSeconds();
            PublishRecordedMeasurement(m);
            const double c3 = threadCpuSeconds();
            evaluate += c1 - c0;
            record += c2 - c1;
            publish += c3 - c2;
        }
        if (r % 50 == 0)
            ProcessSystemEvents(); // the refreshes these evaluations schedule are not counted here
        // With the feed on, the frames come at 8000 a second, faster than any run's but not as
        // fast as the loop can go: the feed's thread then makes the journal's next pages ready
        // as it does in a run (and as the run's window counts already), rather than the
        // station's thread taking each of them in here.
        if (g_subscriber)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Reading the clock costs about as much as a short call; subtract an empty pair of readings.
    double empty = 0;
    for (int i = 0; i < ROUNDS * SENSORS; ++i) {
        const double c0 = threadCpuSeconds();
        empty += threadCpuSeconds() - c0;
    }
    *evaluateSeconds = std::max(0.0, evaluate - empty) / (ROUNDS * SENSORS);
    *recordSeconds = std::max(0.0, record - empty) / (ROUNDS * SENSORS);
    *publishSeconds = std::max(0.0, publish - empty) / (ROUNDS * SENSORS);
}

double percentile(std::vector<double> v, double p) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1))];
}
} // namespace

// Processes that keep a core busy until they are ended: this program started again with --spin.
struct BusyProcesses {
    std::vector<std::unique_ptr<proc::Process>> processes;
    void start(const std::string& self, int count) {
        for (int i = 0; i < count; ++i) {
            auto p = std::make_unique<proc::Process>();
            if (p->start(self, {"--spin"}))
                processes.push_back(std::move(p));
        }
    }
    // Each process is killed and reaped when it is destroyed.
};

struct RateFigures {
    int rate = 0;
    double stationUs = 0, baselineUs = 0, displayShare = 0, capture = 0;
    bool baselineOk = false;
};

// The minimal receiver on a simulator of its own with the same streams.
bool runBaseline(int rate, double seconds, const std::string& outDir, RateFigures* figures) {
    SimProcess sim(simArgs(rate));
    if (!sim.waitReady())
        return false;
    std::vector<int> ports;
    for (int n = 1; n <= SENSORS; ++n)
        ports.push_back(sim.tcpPorts[n]);
    const BaselineResult b = RunBaselineReceiver(ports, 3.0, seconds, outDir);
    std::string rest;
    sim.stop(rest);
    std::printf("Minimal receiver: %d TCP sensors at %d frames/s each, measured window %.1f s\n", SENSORS,
                rate, b.wallSeconds);
    if (!b.ok) {
        std::printf("  did not receive\n");
        return false;
    }
    std::printf("  frames written               %ld (%.0f frames/s), %ld failed a check\n", b.frames,
                static_cast<double>(b.frames) / b.wallSeconds, b.badFrames);
    figures->baselineUs = b.cpuSeconds / static_cast<double>(b.frames) * 1e6;
    figures->baselineOk = true;
    std::printf("  CPU per frame                %.1f us, %.1f %% of one core\n", figures->baselineUs,
                100.0 * b.cpuSeconds / b.wallSeconds);
    return true;
}

// One recording run in record mode 2 against a fresh simulator; the station is already started.
bool runMode2(int rate, double seconds, bool first, rt::ScriptedPopups& popups, RateFigures* figures) {
    auto sim = std::make_unique<SimProcess>(simArgs(rate));
    if (!sim->waitReady()) {
        std::fprintf(stderr, "simulator did not start\n");
        return false;
    }
    for (int n = 1; n <= SENSORS; ++n)
        SetCtrlVal(Panels.sensorConfigRows[static_cast<std::size_t>(n - 1)], SENSROWP_PORTNUM,
                   std::to_string(sim->tcpPorts[n]).c_str());
    SetCtrlVal(Panels.recordModePanel, RECCONFP_MODE, 2);
    TakePanelConfiguration(); // as closing the edited pop-ups does
    if (!first)
        popups.answerConfirm(true); // overwrite the files of the run before
    g_window = {};
    g_withProbe = true;
    g_probe.delaysMs.clear();
    g_probe.delaysMs.reserve(static_cast<std::size_t>((seconds + 10) * 1000 / PROBE_PERIOD_MS));
    g_runSeconds = seconds;
    UiTest_Schedule(3000, beginWindow, nullptr);
    const double runStart = Timer();
    UiTest_ChooseMenuItem(Panels.menuBar, MENUBAR_RUN_START);
    const double runWall = Timer() - runStart;
    const double evaluatedFrames = evaluated();

    std::string rest;
    sim->stop(rest);
    auto sent = testsupport::FramesSent(rest);
    long sentFrames = 0, rows = 0;
    double worstRatio = 1.0;
    for (int n = 1; n <= SENSORS; ++n) {
        const long measurementsSent = sent[n] - SET_UP_ANSWERS_MODE_2;
        sentFrames += measurementsSent;
        rows += rowsIn(OutputFileName(n));
        worstRatio = std::min(worstRatio, measurementCounter[static_cast<std::size_t>(n - 1)] /
                                              static_cast<double>(std::max(1L, measurementsSent)));
    }
    const double windowFrames = g_window.evaluatedAtEnd - g_window.evaluatedAtStart;
    std::printf("Record mode 2: %d TCP sensors at %d frames/s each, run of %.1f s (measured window %.1f s)\n",
                SENSORS, rate, runWall, g_window.wall);
    std::printf("  frames sent (simulator)      %ld\n", sentFrames);
    std::printf("  frames evaluated             %.0f\n", evaluatedFrames);
    std::printf("  rows written                 %ld\n", rows);
    figures->capture = static_cast<double>(evaluatedFrames) / static_cast<double>(std::max(1L, sentFrames));
    std::printf("  capture ratio                %.4f (worst sensor %.4f)\n", figures->capture, worstRatio);
    std::printf("  evaluated in window          %.0f frames/s\n", windowFrames / g_window.wall);
    std::printf("  CPU                          %.3f s per 1000 frames, %.1f %% of one core\n",
                g_window.cpu / windowFrames * 1000.0, 100.0 * g_window.cpu / g_window.wall);
    if (g_subscriber) {
        // Every measurement once (a QoS 1 duplicate counted once), within a few seconds after Stop.
        const long long expected = static_cast<long long>(evaluatedFrames);
        std::set<std::pair<std::string, long long>> unique;
        const double deadline = Timer() + 30;
        std::size_t seen = g_feedSeen;
        while (Timer() < deadline) {
            const auto got = g_subscriber->messages();
            for (; seen < got.size(); ++seen)
                unique.insert({got[seen].topic, testsupport::JsonInt(got[seen].payload, "number")});
            if (static_cast<long long>(unique.size()) >= expected)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        const FeedCounts counts = FeedCurrentCounts();
        std::printf("  feed messages delivered      %zu of %lld measurements (%zu received with duplicates), "
                    "%lld dropped\n",
                    unique.size(), expected, seen - g_feedSeen, counts.dropped);
        std::printf("  feed thread CPU in window    %.2f us per frame\n",
                    g_window.feedCpu / windowFrames * 1e6);
        g_feedSeen = seen;
    }
    double evaluateSeconds = 0, recordSeconds = 0, publishSeconds = 0;
    timeFrameWork(&evaluateSeconds, &recordSeconds, &publishSeconds);
    if (g_subscriber) {
        // The frame work above published measurements of its own: they are not the next run's.
        const std::size_t published = g_feedSeen + FRAME_WORK_CALLS;
        const double deadline = Timer() + 30;
        while (g_subscriber->messages().size() < published && Timer() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        g_feedSeen = std::max(g_feedSeen, g_subscriber->messages().size());
        std::printf(
            "  feed CPU per frame           %.2f us: publishing on the station's thread %.2f, the feed's "
            "thread %.2f\n",
            publishSeconds * 1e6 + g_window.feedCpu / windowFrames * 1e6, publishSeconds * 1e6,
            g_window.feedCpu / windowFrames * 1e6);
    }
    const double perFrameUs = g_window.cpu / windowFrames * 1e6;
    const double displayUs = g_window.display / windowFrames * 1e6;
    std::printf("  CPU per evaluated frame      %.1f us: evaluate %.1f, record row %.1f, display %.1f, "
                "receive and the rest %.1f\n",
                perFrameUs, evaluateSeconds * 1e6, recordSeconds * 1e6, displayUs,
                perFrameUs - evaluateSeconds * 1e6 - recordSeconds * 1e6 - displayUs);
    std::printf("  display                      %.2f %% of one core\n",
                100.0 * g_window.display / g_window.wall);
    std::printf("  UI event delay (%zu probes)  p50 %.1f ms  p99 %.1f ms  max %.1f ms\n",
                g_probe.delaysMs.size(), percentile(g_probe.delaysMs, 0.5),
                percentile(g_probe.delaysMs, 0.99), percentile(g_probe.delaysMs, 1.0));
    std::printf("  resident memory              %.1f MiB 3 s into the run, %.1f MiB at its end\n",
                g_window.rssStart, g_window.rssEnd);
    figures->stationUs = perFrameUs;
    figures->displayShare = 100.0 * g_window.display / g_window.wall;
    return true;
}

int main(int argc, char** argv) {
    if (argc == 2 && std::string(argv[1]) == "--spin") {
        volatile unsigned long x = 0;
        for (;;)
            x = x + 1;
    }
    std::vector<const char*> numbers;
    bool busy = false, feed = false;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--busy")
            busy = true;
        else if (std::string(argv[i]) == "--feed")
            feed = true;
        else if (std::string(argv[i]) == "--picture" && i + 1 < argc)
            g_picture = fs::absolute(argv[++i]).string();
        else
            numbers.push_back(argv[i]);
    }
    const double mode2Seconds = numbers.size() > 0 ? std::atof(numbers[0]) : 30;
    const double mode1Seconds = numbers.size() > 1 ? std::atof(numbers[1]) : 10;
    std::vector<int> rates;
    for (std::size_t i = 2; i < numbers.size(); ++i)
        rates.push_back(std::atoi(numbers[i]));
    if (rates.empty())
        rates = {288, 100};
    BusyProcesses competitors;
    if (busy) {
        competitors.start(argv[0], 2);
        std::printf("Two busy processes compete for the cores.\n");
    }
    if (!std::getenv("QT_QPA_PLATFORM"))
        proc::SetEnv("QT_QPA_PLATFORM", "offscreen");
    if (!InitRunTime(argc, argv))
        return 1;

    const fs::path dir = testsupport::MakeTempDir("station-bench-");
    for (const char* name :
         {"VorlanixMonitoringV50.uir", "VorlanixMonitoringConfV50.uir", "VorlanixMonitoringPWCtrlV50.uir"})
        fs::copy_file(fs::path(STATION_SOURCE_DIR) / "resources" / name, dir / name);
    const std::string outDir = (dir / "out").string();
    fs::create_directories(outDir);
    SetProjectDirOverride(dir.string().c_str());

    std::unique_ptr<testsupport::TestBroker> broker;
    if (feed) {
        fs::create_directories(dir / "broker");
        broker = std::make_unique<testsupport::TestBroker>((dir / "broker").string());
        if (!broker->start()) {
            std::fprintf(stderr, "the broker did not start\n");
            return 1;
        }
        g_subscriber = std::make_unique<testsupport::TestSubscriber>(broker->subscriberPort(),
                                                                     "vorlanix/bench/sensor/+/measurement");
        std::ofstream(dir / "Station.ini", std::ios::binary)
            << "[Plant feed]\r\nBroker = \"127.0.0.1:" << broker->port() << "\"\r\nStation = \"bench\"\r\n";
        std::printf("Plant feed on: mosquitto on 127.0.0.1:%d\n", broker->port());
    }

    // The station starts with a configuration of eight TCP sensors; each run sets their ports.
    std::vector<int> noPorts(SENSORS, 10001);
    std::ofstream(dir / "StartupFile.cfg", std::ios::binary) << configText(noPorts, 2, outDir);
    rt::ScriptedPopups popups;
    if (StartStation() != 0) {
        std::fprintf(stderr, "station did not start\n");
        return 1;
    }

    // ---- mode 2, each rate: the minimal receiver, then the station ----
    std::vector<RateFigures> figures;
    for (std::size_t r = 0; r < rates.size(); ++r) {
        RateFigures f;
        f.rate = rates[r];
        runBaseline(f.rate, mode2Seconds, outDir, &f);
        if (!runMode2(f.rate, mode2Seconds, r == 0, popups, &f))
            return 1;
        figures.push_back(f);
    }

    // ---- mode 1, 1-second interval ----
    auto sim = std::make_unique<SimProcess>(simArgs(rates.front()));
    if (!sim->waitReady())
        return 1;
    for (int n = 1; n <= SENSORS; ++n)
        SetCtrlVal(Panels.sensorConfigRows[static_cast<std::size_t>(n - 1)], SENSROWP_PORTNUM,
                   std::to_string(sim->tcpPorts[n]).c_str());
    SetCtrlVal(Panels.recordModePanel, RECCONFP_MODE, 1);
    SetCtrlVal(Panels.recordModePanel, RECCONFP_INTERVAL, 1);
    TakePanelConfiguration();
    popups.answerConfirm(true); // overwrite the files of the first run
    // For comparison: the station open and idle, no run, for a few seconds.
    const double idleT0 = Timer(), idleC0 = cpuSeconds();
    while (Timer() - idleT0 < 5.0)
        ProcessSystemEvents();
    const double idleCpu = (cpuSeconds() - idleC0) / (Timer() - idleT0);

    g_window = {};
    g_withProbe = false;
    g_runSeconds = mode1Seconds;
    UiTest_Schedule(2500, beginWindow, nullptr);
    UiTest_ChooseMenuItem(Panels.menuBar, MENUBAR_RUN_START);
    std::printf("Record mode 1: %d TCP sensors polled every second, measured window %.1f s\n", SENSORS,
                g_window.wall);
    std::printf("  frames evaluated in window   %.0f\n", g_window.evaluatedAtEnd - g_window.evaluatedAtStart);
    std::printf("  CPU                          %.2f %% of one core (waiting between ticks, and the work of "
                "each tick)\n",
                100.0 * g_window.cpu / g_window.wall);
    std::printf("  the idle station, no run     %.2f %% of one core\n", 100.0 * idleCpu);
    std::printf("  resident memory              %.1f MiB, %.1f MiB at the end\n", g_window.rssStart,
                g_window.rssEnd);
    if (popups.unanswered() > 0 || !popups.messages().empty())
        for (const auto& m : popups.shown())
            std::printf("  pop-up: %s / %s\n", m.title.c_str(), m.text.c_str());

    std::printf("Station against the minimal receiver (CPU per frame, view 1):\n");
    std::printf("  frames/s    station    receiver   ratio   display (%% of a core)   capture\n");
    for (const RateFigures& f : figures) {
        if (f.baselineOk)
            std::printf("  %d x %-4d  %6.1f us  %6.1f us   %5.2f   %6.2f %%                %.4f\n", SENSORS,
                        f.rate, f.stationUs, f.baselineUs, f.stationUs / f.baselineUs, f.displayShare,
                        f.capture);
        else
            std::printf("  %d x %-4d  %6.1f us       -          -     %6.2f %%                %.4f\n",
                        SENSORS, f.rate, f.stationUs, f.displayShare, f.capture);
    }

    std::string rest;
    sim->stop(rest);
    ShutdownStation();
    g_subscriber.reset();
    broker.reset();
    SetProjectDirOverride("");
    std::error_code ec;
    fs::remove_all(dir, ec);
    CloseRunTime();
    return 0;
}
