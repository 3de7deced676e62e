// What a measurement costs the strip charts. A run plots each sensor's three histories whole once,
// when it starts (1001 points per screen; 2 traces on the first chart, 3 on the others); after
// that every measurement appends one timed point to each of the three charts (2 + 3 + 3 values,
// converted from 32-bit integers by the run-time), and the display pass repaints each visible chart
// at most 20 times a second, moving its kept picture on by the columns the time axis advanced.
// Appending must stay a copy; the repaint after a few new points draws only the new columns.
#include "runtime/ui/stripchart.h"

#include <QApplication>
#include <QImage>

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

constexpr int kHistoryPoints = 1000;

std::vector<std::int32_t> History(int traces) {
    std::vector<std::int32_t> h(static_cast<std::size_t>(kHistoryPoints * traces));
    for (int p = 0; p < kHistoryPoints; ++p)
        for (int t = 0; t < traces; ++t)
            h[static_cast<std::size_t>(p * traces + t)] =
                static_cast<std::int32_t>(1000 * t + 300 * std::sin(p / (20.0 + 7 * t)));
    return h;
}

// One history plot as the run-time performs it: points per screen to 1001, the 32-bit values
// converted into a fixed scratch buffer, then appended.
void PlotHistory(rt::StripChart& chart, const std::vector<std::int32_t>& history,
                 std::vector<double>& scratch) {
    const int count = static_cast<int>(history.size());
    for (int i = 0; i < count; ++i)
        scratch[static_cast<std::size_t>(i)] = history[static_cast<std::size_t>(i)];
    chart.setPointsPerScreen(kHistoryPoints + 1);
    benchmark::DoNotOptimize(chart.append(scratch.data(), count, 0, 0));
}

// One 3-trace history (3000 values) into one chart.
void BM_AppendHistory3Traces(benchmark::State& state) {
    rt::StripChart chart(nullptr);
    chart.setTraceCount(3);
    const auto history = History(3);
    std::vector<double> scratch(history.size());
    for (auto _ : state)
        PlotHistory(chart, history, scratch);
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(history.size()));
}
BENCHMARK(BM_AppendHistory3Traces)->Unit(benchmark::kMicrosecond);

// The three charts of one sensor, set up as a run leaves them after its start: histories plotted
// whole, every point with its time (five measurements a second) and number.
struct SensorCharts {
    static constexpr double kInterval = 0.2;
    std::array<rt::StripChart, 3> charts{rt::StripChart(nullptr), rt::StripChart(nullptr),
                                         rt::StripChart(nullptr)};
    double time = 1000.0;
    double number = 0;

    SensorCharts() {
        charts[0].setTraceCount(2);
        charts[1].setTraceCount(3);
        charts[2].setTraceCount(3);
        for (rt::StripChart& chart : charts) {
            chart.resize(320, 94); // a sensor panel's chart at the default window size
            chart.setPointsPerScreen(kHistoryPoints + 1);
        }
        for (int i = 0; i < kHistoryPoints; ++i)
            measure(static_cast<std::int32_t>(i % 50));
    }
    // One measurement as the evaluation plots it: one point per chart, converted into the run-time's
    // buffer, with its time and number.
    void measure(std::int32_t value) {
        time += kInterval;
        number += 1;
        const std::array<std::int32_t, 3> point{value, value + 1000, value + 2000};
        std::array<double, 3> converted{};
        for (std::size_t c = 0; c < charts.size(); ++c) {
            const int traces = charts[c].traceCount();
            for (int t = 0; t < traces; ++t)
                converted[static_cast<std::size_t>(t)] = point[static_cast<std::size_t>(t)];
            benchmark::DoNotOptimize(charts[c].append(converted.data(), traces, 0, 0, &time, &number));
        }
    }
};

// One measurement of one sensor: a timed point into each of its three charts.
void BM_AppendMeasurementTimed(benchmark::State& state) {
    SensorCharts sensor;
    std::int32_t value = 0;
    for (auto _ : state)
        sensor.measure(value++ % 50);
    state.SetItemsProcessed(state.iterations() * 8);
}
BENCHMARK(BM_AppendMeasurementTimed)->Unit(benchmark::kNanosecond);

// One picture of a sensor's delta C chart in a run: the points of a display interval (20 pictures a
// second at 100 measurements a second: 5 points), then the repaint.
void BM_RepaintAfter5TimedPoints(benchmark::State& state) {
    SensorCharts sensor;
    rt::StripChart& chart = sensor.charts[0];
    QImage image(chart.size(), QImage::Format_ARGB32_Premultiplied);
    chart.render(&image);
    std::int32_t value = 0;
    for (auto _ : state) {
        for (int i = 0; i < 5; ++i)
            sensor.measure(value++ % 50);
        chart.render(&image);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_RepaintAfter5TimedPoints)->Unit(benchmark::kMicrosecond);

// One repaint of a sensor-panel-sized chart showing 1001 points of 3 traces.
void BM_Paint1001Points3Traces(benchmark::State& state) {
    rt::StripChart chart(nullptr);
    chart.resize(370, 200);
    chart.setTraceCount(3);
    const auto history = History(3);
    std::vector<double> scratch(history.size());
    PlotHistory(chart, history, scratch);
    PlotHistory(chart, history, scratch);
    QImage image(chart.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        chart.render(&image);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Paint1001Points3Traces)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
