// What a measurement costs the strip charts. After every measurement the station re-plots each of
// its sensor's three histories in full (1000 points: 2 traces on the first chart, 3 on the others;
// 8000 values in all), converted from 32-bit integers by the run-time. Appending must stay a copy;
// painting happens separately, at most once per frame interval per visible chart.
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

// A whole measurement of one sensor: 2000 + 3000 + 3000 values into its three charts.
void BM_AppendMeasurement8000Values(benchmark::State& state) {
    std::array<rt::StripChart, 3> charts{rt::StripChart(nullptr), rt::StripChart(nullptr),
                                         rt::StripChart(nullptr)};
    charts[0].setTraceCount(2);
    charts[1].setTraceCount(3);
    charts[2].setTraceCount(3);
    const auto deltaC = History(2);
    const auto values = History(3);
    const auto data = History(3);
    std::vector<double> scratch(3 * kHistoryPoints);
    for (auto _ : state) {
        PlotHistory(charts[0], deltaC, scratch);
        PlotHistory(charts[1], values, scratch);
        PlotHistory(charts[2], data, scratch);
    }
    state.SetItemsProcessed(state.iterations() * 8000);
}
BENCHMARK(BM_AppendMeasurement8000Values)->Unit(benchmark::kMicrosecond);

// The same without the conversion: the chart's own share.
void BM_AppendOnly8000Values(benchmark::State& state) {
    std::array<rt::StripChart, 3> charts{rt::StripChart(nullptr), rt::StripChart(nullptr),
                                         rt::StripChart(nullptr)};
    charts[0].setTraceCount(2);
    charts[1].setTraceCount(3);
    charts[2].setTraceCount(3);
    std::vector<double> values(3 * kHistoryPoints);
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = static_cast<double>(i % 977);
    for (auto _ : state) {
        benchmark::DoNotOptimize(charts[0].append(values.data(), 2000, 0, 0));
        benchmark::DoNotOptimize(charts[1].append(values.data(), 3000, 0, 0));
        benchmark::DoNotOptimize(charts[2].append(values.data(), 3000, 0, 0));
    }
    state.SetItemsProcessed(state.iterations() * 8000);
}
BENCHMARK(BM_AppendOnly8000Values)->Unit(benchmark::kMicrosecond);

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
