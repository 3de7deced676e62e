// A recorded run of a million rows opened again in the station: the time File, Open recorded run
// takes from the file to the window shown (read, statistics, chart summaries), the memory the
// process holds at its peak, and the time of one repaint of a whole-run chart at every zoom and
// while panning.
//
//   bench_review [--picture FILE.png] [ROWS]        (default 1000000)
//
// --picture: a picture of the review window at 1200 x 800 with the run opened, a tolerance of 30
// typed in, its charts zoomed into five minutes of it and the time cursor in the middle (the
// README's), taken before the timings.
//
// The record file is written into $BENCH_DATA_DIR when that is set (a disk with room for 57 bytes a
// row: 3.4 GB for sixty million), else into the temporary folder, and deleted at the end.
#include "app/startup.h"
#include "review/record_file.h"
#include "review/record_rows.h"
#include "review/record_summary.h"
#include "review/review.h"
#include "review/review_ids.h"
#include "review/statistics.h"
#include "runtime/core/eventloop.h"
#include "runtime/files/files.h"
#include "runtime/process/measure.h"
#include "runtime/process/process.h"
#include "runtime/ui/runchart.h"
#include "runtime/ui/uitest.h"
#include "runtime/ui/uitest_qt.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QMouseEvent>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {
// A run of five rows a second as the station writes it: DATA1 to DATA7 and DATA9.
void WriteRun(const std::string& path, long rows) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fputs("\tData Monitoring Results \r\n\r\nSensor:\tLine 1\r\nParameter 1:\tA17\r\n\r\n"
               "DATE\tTIME\tTest 1\tTest 2\tTest 3\tX\tY\tINT\tdC\tDATA9\t\r\n",
               f);
    std::mt19937 random(1);
    std::uniform_int_distribution<int> noise(-20, 20);
    for (long r = 0; r < rows; ++r) {
        const long second = 8 * 3600 + r / 5;
        const long inDay = second % 86400;
        // Days from 12-17-2026 on through the calendar, so every row's date is a date.
        int month = 12, day = 17 + static_cast<int>(second / 86400), year = 2026;
        static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        while (day > kDays[month - 1]) {
            day -= kDays[month - 1];
            if (++month > 12) {
                month = 1;
                ++year;
            }
        }
        const int x = 1000 + noise(random), y = 1000 + noise(random), i = 2000 + noise(random);
        const int dc = static_cast<int>(std::sqrt((x - 1000.0) * (x - 1000.0) + (y - 1000.0) * (y - 1000.0) +
                                                  (i - 2000.0) * (i - 2000.0)));
        std::fprintf(f, "%02d-%02d-%04d\t%02ld:%02ld:%02ld\t%ld\t%d\t%d\t%d\t%d\t%d\t%d\t%ld\t\r\n", month,
                     day, year, inDay / 3600, inDay / 60 % 60, inDay % 60, r % 1000,
                     static_cast<int>(1000 * std::sin(r / 15.9)), (r / 50) % 2 ? 1000 : 0, x, y, i, dc,
                     (r + 2) % 30000);
    }
    std::fclose(f);
}

// CPU time of this thread: on a machine shared with other work the wall time also counts the
// time spent waiting for a core; both are printed.
double CpuMs() {
    return proc::ThreadCpuSeconds() * 1e3;
}

struct Figures {
    double mean = 0, max = 0, cpuMean = 0, cpuMax = 0;
};

// Repaints of the chart (into an image of its size, as the screen would get them), each after
// `step` moved the view.
template <class Step> Figures Repaints(rt::RunChart& chart, int count, Step step) {
    QImage image(chart.size(), QImage::Format_RGB32);
    Figures f;
    for (int i = 0; i < count; ++i) {
        step(i);
        QElapsedTimer t;
        t.start();
        const double cpu0 = CpuMs();
        chart.render(&image);
        const double cpu = CpuMs() - cpu0;
        const double ms = static_cast<double>(t.nsecsElapsed()) / 1e6;
        f.mean += ms / count;
        f.max = std::max(f.max, ms);
        f.cpuMean += cpu / count;
        f.cpuMax = std::max(f.cpuMax, cpu);
    }
    return f;
}
} // namespace

int main(int argc, char* argv[]) {
    std::string picture;
    int arg = 1;
    if (argc > arg + 1 && std::string(argv[arg]) == "--picture") {
        picture = fs::absolute(argv[arg + 1]).string();
        arg += 2;
    }
    const long rows = argc > arg ? std::atol(argv[arg]) : 1000000;
    if (!std::getenv("QT_QPA_PLATFORM"))
        proc::SetEnv("QT_QPA_PLATFORM", "offscreen");
    if (!InitRunTime(argc, argv))
        return 2;
    const char* dataDir = std::getenv("BENCH_DATA_DIR");
    const fs::path dir = (dataDir && *dataDir ? fs::path(dataDir) : fs::temp_directory_path()) /
                         ("bench_review_" + std::to_string(proc::CurrentPid()));
    fs::create_directories(dir);
    for (const char* name :
         {"VorlanixMonitoringV50.uir", "VorlanixMonitoringConfV50.uir", "VorlanixMonitoringPWCtrlV50.uir"})
        fs::copy_file(fs::path(STATION_SOURCE_DIR) / "resources" / name, dir / name);
    SetProjectDirOverride(dir.string().c_str());
    const std::string path = (dir / "run.dat").string();
    WriteRun(path, rows);
    std::printf("record file: %ld rows, %.1f MB\n", rows, static_cast<double>(fs::file_size(path)) / 1e6);

    if (StartStation() < 0)
        return 2;
    ProcessSystemEvents();
    const double before = proc::ResidentMiB();
    std::printf("station started: %.1f MB resident, peak so far %.1f MB\n", before, proc::PeakResidentMiB());

    QElapsedTimer t;
    t.start();
    const double openCpu0 = CpuMs();
    const int window = OpenRecordWindow(path.c_str());
    ProcessSystemEvents(); // the window shown and painted once
    const double openSeconds = static_cast<double>(t.nsecsElapsed()) / 1e9;
    const double openCpu = (CpuMs() - openCpu0) / 1e3;
    if (window <= 0)
        return 2;
    std::printf("open (read, statistics, charts, window shown): %.3f s wall, %.3f s CPU    goal <= 2 s\n",
                openSeconds, openCpu);
    std::printf("memory: %.1f MB resident after opening (+%.1f MB), process peak %.1f MB    goal <= 150 MB\n",
                proc::ResidentMiB(), proc::ResidentMiB() - before, proc::PeakResidentMiB());

    // The pieces alone, for the record: the one pass that builds the charts' blocks, and the whole
    // run's figures streamed on several cores.
    {
        RecordRows rows;
        std::string why;
        t.restart();
        OpenRecordRows(path.c_str(), {7, 4, 5, 6, 1, 2, 3}, rows, why);
        const double read = static_cast<double>(t.nsecsElapsed()) / 1e9;
        t.restart();
        RunStatistics s;
        SummariseRecordRange(path.c_str(), rows.header, rows.dataStart, rows.dataEnd, rows.dataEnd, 10, s);
        std::printf(
            "of which: reading %.3f s (%zu rows per block, %.1f MB of blocks), statistics %.3f s (%zu rows, "
            "%zu out of tolerance)\n",
            read, rows.data->blockRows(), static_cast<double>(rows.data->memoryBytes()) / 1e6,
            static_cast<double>(t.nsecsElapsed()) / 1e9, s.rows, s.outOfTolerance);
    }

    auto* chart = dynamic_cast<rt::RunChart*>(UiTest_Widget(window, REVIEWP_CHART_VALUES));
    if (!chart)
        return 2;
    if (!picture.empty()) {
        // The window as a person sees it: larger than its default so that the three charts and the
        // statistics of the span read whole, zoomed into five minutes from the run's middle on.
        UiTest_PanelContent(window)->window()->resize(1200, 800);
        UiTest_EnterText(window, REVIEWP_TOLERANCE, "30"); // typed in, as a person judges the run
        ProcessSystemEvents();
        const double from = chart->viewFrom(), span = chart->viewTo() - chart->viewFrom();
        chart->setView(from + span * 0.5, from + span * 0.5 + 300);
        // The time cursor where the mouse rests over the middle of the chart.
        const QPointF middle = chart->plotRect().center();
        QMouseEvent move(QEvent::MouseMove, middle, chart->mapToGlobal(middle), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(chart, &move);
        ProcessSystemEvents();
        if (UiTest_SaveScreenshot(window, picture.c_str()) != 0)
            std::fprintf(stderr, "the picture could not be saved: %s\n", picture.c_str());
        chart->resetView();
        ProcessSystemEvents();
    }
    chart->resize(1200, 300);
    const double whole = chart->viewTo() - chart->viewFrom();
    const double start = chart->viewFrom();
    std::printf("repaint of the X Y INT chart (3 traces, %d x %d pixels)    goal <= 16 ms\n", chart->width(),
                chart->height());
    const struct {
        const char* what;
        double span;
    } zooms[] = {{"whole run", whole},
                 {"1/10 of the run", whole / 10},
                 {"1/1000 of the run", whole / 1000},
                 {"100 rows", 20.0},
                 {"10 rows", 2.0}};
    for (const auto& z : zooms) {
        const Figures f = Repaints(*chart, 20, [&](int i) {
            const double from = start + (whole - z.span) * i / 20.0;
            chart->setView(from, from + z.span);
        });
        std::printf("  %-20s wall mean %6.2f ms max %6.2f ms   CPU mean %6.2f ms max %6.2f ms\n", z.what,
                    f.mean, f.max, f.cpuMean, f.cpuMax);
    }
    chart->resetView();
    chart->zoomTime(0.01, chart->plotRect().center().x());
    const Figures pan = Repaints(*chart, 100, [&](int) { chart->panPixels(-7, 0); });
    std::printf("  %-20s wall mean %6.2f ms max %6.2f ms   CPU mean %6.2f ms max %6.2f ms\n",
                "panning at 1/100", pan.mean, pan.max, pan.cpuMean, pan.cpuMax);

    // A pan step itself, before any repaint: the view moved and what the window shows of it (the
    // figures of the span) brought up to date through the chart's callback.
    {
        constexpr int steps = 100;
        QElapsedTimer step;
        step.start();
        const double cpu0 = CpuMs();
        for (int i = 0; i < steps; ++i)
            chart->panPixels(i % 2 ? 7 : -7, 0);
        std::printf("pan step with the figures shown again: wall mean %6.3f ms, CPU mean %6.3f ms\n",
                    static_cast<double>(step.nsecsElapsed()) / 1e6 / steps, (CpuMs() - cpu0) / steps);
    }

    // A zoom step from the whole run (one notch of the wheel: four fifths of the rows), the figures
    // of that span streamed from the file.
    {
        constexpr int steps = 10;
        double wall = 0, most = 0;
        for (int i = 0; i < steps; ++i) {
            chart->resetView();
            QElapsedTimer step;
            step.start();
            chart->zoomTime(0.8,
                            chart->plotRect().left() + chart->plotRect().width() * (i + 1) / (steps + 1));
            const double ms = static_cast<double>(step.nsecsElapsed()) / 1e6;
            wall += ms / steps;
            most = std::max(most, ms);
        }
        std::printf(
            "zoom step from the whole run with the figures shown again: wall mean %6.3f ms, max %6.3f ms\n",
            wall, most);
    }

    CloseRecordWindows();
    ShutdownStation();
    SetProjectDirOverride("");
    fs::remove_all(dir);
    CloseRunTime();
    return 0;
}
