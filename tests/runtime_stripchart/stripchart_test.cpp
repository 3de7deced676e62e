// The strip chart widget: what append keeps, in which trace and order, and what a paint shows.
#include "runtime/ui/stripchart.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <numeric>
#include <set>
#include <vector>

using rt::StripChart;

namespace {

std::vector<double> Ramp(int n, double start = 0.0) {
    std::vector<double> v(static_cast<std::size_t>(n));
    std::iota(v.begin(), v.end(), start);
    return v;
}

std::vector<double> TraceContents(const StripChart& chart, int trace) {
    std::vector<double> out;
    for (int i = 0; i < chart.pointCount(trace); ++i)
        out.push_back(chart.point(trace, i));
    return out;
}

// Runs events until `done` holds or `ms` milliseconds have passed.
template <class Pred> bool PumpUntil(Pred done, int ms) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}
void PumpFor(int ms) {
    PumpUntil([] { return false; }, ms);
}

int CountColor(const QImage& image, const QColor& color, const QRect& area) {
    const QRgb want = color.rgb();
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if ((image.pixel(x, y) & 0xFFFFFF) == (want & 0xFFFFFF))
                ++n;
    return n;
}

} // namespace

TEST(StripChartAppend, InterleavedValuesGoToTheirTraces) {
    StripChart chart(nullptr);
    ASSERT_TRUE(chart.setTraceCount(3));
    const auto values = Ramp(9);
    EXPECT_EQ(chart.append(values.data(), 9, 0, 0), 3);
    EXPECT_EQ(TraceContents(chart, 0), (std::vector<double>{0, 3, 6}));
    EXPECT_EQ(TraceContents(chart, 1), (std::vector<double>{1, 4, 7}));
    EXPECT_EQ(TraceContents(chart, 2), (std::vector<double>{2, 5, 8}));
    // A second call continues every trace after its newest point.
    const auto more = Ramp(3, 100);
    EXPECT_EQ(chart.append(more.data(), 3, 0, 0), 1);
    EXPECT_EQ(TraceContents(chart, 0), (std::vector<double>{0, 3, 6, 100}));
    EXPECT_EQ(TraceContents(chart, 2), (std::vector<double>{2, 5, 8, 102}));
    EXPECT_EQ(chart.pointCount(3), 0);
    EXPECT_TRUE(std::isnan(chart.point(3, 0)));
    EXPECT_TRUE(std::isnan(chart.point(0, 4)));
}

struct FirstSkipCase {
    const char* name;
    int traces;
    int count;
    int first;
    int skip;
    int appended;
    std::vector<std::vector<double>> expected; // per trace; the source is values[i] == i
};

TEST(StripChartAppend, FirstIndexAndSkipSelectTheValues) {
    const std::vector<FirstSkipCase> cases = {
        {"contiguous from 0", 2, 6, 0, 0, 3, {{0, 2, 4}, {1, 3, 5}}},
        {"starting at element 3", 2, 4, 3, 0, 2, {{3, 5}, {4, 6}}},
        {"one element left out between values", 2, 4, 0, 1, 2, {{0, 4}, {2, 6}}},
        {"first and skip together", 3, 6, 1, 2, 2, {{1, 10}, {4, 13}, {7, 16}}},
        {"a trailing partial point is ignored", 3, 7, 0, 0, 2, {{0, 3}, {1, 4}, {2, 5}}},
        {"fewer values than traces append nothing", 3, 2, 0, 0, 0, {{}, {}, {}}},
        {"count 0 appends nothing", 1, 0, 5, 0, 0, {{}}},
    };
    const auto source = Ramp(64);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StripChart chart(nullptr);
        ASSERT_TRUE(chart.setTraceCount(c.traces));
        EXPECT_EQ(chart.append(source.data(), c.count, c.first, c.skip), c.appended);
        for (int t = 0; t < c.traces; ++t)
            EXPECT_EQ(TraceContents(chart, t), c.expected[t]) << "trace " << t;
    }
}

TEST(StripChartAppend, InvalidArgumentsChangeNothing) {
    StripChart chart(nullptr);
    chart.setTraceCount(2);
    const auto values = Ramp(4);
    chart.append(values.data(), 4, 0, 0);
    EXPECT_EQ(chart.append(values.data(), -2, 0, 0), -1);
    EXPECT_EQ(chart.append(values.data(), 2, -1, 0), -1);
    EXPECT_EQ(chart.append(values.data(), 2, 0, -1), -1);
    EXPECT_EQ(chart.append(nullptr, 2, 0, 0), -1);
    EXPECT_EQ(chart.append(nullptr, 0, 0, 0), 0);
    EXPECT_EQ(TraceContents(chart, 0), (std::vector<double>{0, 2}));
    EXPECT_EQ(TraceContents(chart, 1), (std::vector<double>{1, 3}));
}

TEST(StripChartRing, KeepsTheNewestPointsAcrossTheWrap) {
    StripChart chart(nullptr);
    chart.setTraceCount(2);
    const int cap = chart.capacity();
    ASSERT_GE(cap, 1000);
    // Point k carries 2k on trace 0 and 2k+1 on trace 1.
    const auto first = Ramp(2 * (cap - 3));
    const auto second = Ramp(2 * 10, 2.0 * (cap - 3));
    chart.append(first.data(), static_cast<int>(first.size()), 0, 0);
    chart.append(second.data(), static_cast<int>(second.size()), 0, 0);
    ASSERT_EQ(chart.pointCount(0), cap);
    ASSERT_EQ(chart.pointCount(1), cap);
    // cap + 7 points were given: the oldest 7 fell out.
    EXPECT_EQ(chart.point(0, 0), 2.0 * 7);
    EXPECT_EQ(chart.point(1, 0), 2.0 * 7 + 1);
    EXPECT_EQ(chart.point(0, cap - 1), 2.0 * (cap + 6));
    EXPECT_EQ(chart.point(1, cap - 1), 2.0 * (cap + 6) + 1);
    for (int i = 1; i < cap; ++i)
        ASSERT_EQ(chart.point(0, i) - chart.point(0, i - 1), 2.0) << "at " << i;
}

TEST(StripChartRing, OneCallLongerThanTheBufferKeepsItsTail) {
    StripChart chart(nullptr);
    chart.setTraceCount(3);
    const int cap = chart.capacity();
    chart.append(Ramp(3 * 5, -100).data(), 15, 0, 0); // something old to be pushed out
    const int points = cap + 123;
    const auto values = Ramp(3 * points);
    EXPECT_EQ(chart.append(values.data(), 3 * points, 0, 0), points);
    ASSERT_EQ(chart.pointCount(2), cap);
    EXPECT_EQ(chart.point(0, 0), 3.0 * 123);
    EXPECT_EQ(chart.point(2, 0), 3.0 * 123 + 2);
    EXPECT_EQ(chart.point(1, cap - 1), 3.0 * (points - 1) + 1);
}

// The station re-plots its whole 1000-point history after every measurement, with 1001 points per
// screen: the visible window is then the newest point of the previous plot and the new history.
TEST(StripChartRing, ReplottedHistoryShowsPreviousNewestPointThenTheHistory) {
    StripChart chart(nullptr);
    chart.setTraceCount(3);
    std::vector<double> history(3000, 0.0);
    chart.setPointsPerScreen(1001);
    chart.append(history.data(), 3000, 0, 0);
    for (int m = 1; m <= 3; ++m) {
        std::copy(history.begin() + 3, history.end(), history.begin());
        history[2997] = m;
        history[2998] = 10 * m;
        history[2999] = 100 * m;
        chart.setPointsPerScreen(1001);
        chart.append(history.data(), 3000, 0, 0);
    }
    const int n = chart.pointCount(0);
    ASSERT_GE(n, 1001);
    const int windowStart = n - chart.pointsPerScreen();
    // Previous plot's newest point (measurement 2), then 997 zeros and measurements 1, 2, 3.
    EXPECT_EQ(chart.point(0, windowStart), 2.0);
    EXPECT_EQ(chart.point(1, windowStart + 1), 0.0);
    EXPECT_EQ(chart.point(0, n - 3), 1.0);
    EXPECT_EQ(chart.point(1, n - 2), 20.0);
    EXPECT_EQ(chart.point(2, n - 1), 300.0);
}

TEST(StripChartRing, ClearDropsEverythingAndAppendStartsAfresh) {
    StripChart chart(nullptr);
    chart.setTraceCount(2);
    const auto values = Ramp(2 * 3000);
    chart.append(values.data(), 6000, 0, 0); // wrapped at least once
    chart.clear();
    EXPECT_EQ(chart.pointCount(0), 0);
    EXPECT_EQ(chart.pointCount(1), 0);
    EXPECT_TRUE(std::isnan(chart.point(0, 0)));
    const double two[] = {7, 8};
    chart.append(two, 2, 0, 0);
    EXPECT_EQ(TraceContents(chart, 0), (std::vector<double>{7}));
    EXPECT_EQ(TraceContents(chart, 1), (std::vector<double>{8}));
}

TEST(StripChartSettings, PointsPerScreenAndCapacity) {
    StripChart chart(nullptr);
    EXPECT_EQ(chart.pointsPerScreen(), 100);
    EXPECT_EQ(chart.traceCount(), 1);
    const int cap = chart.capacity();
    EXPECT_GE(cap, 1000);
    EXPECT_FALSE(chart.setPointsPerScreen(1));
    EXPECT_EQ(chart.pointsPerScreen(), 100);
    ASSERT_TRUE(chart.setPointsPerScreen(1001));
    EXPECT_EQ(chart.capacity(), cap); // within the buffer: nothing re-allocated

    // Wider than the buffer: it grows and keeps what it holds.
    const auto values = Ramp(cap);
    chart.append(values.data(), cap, 0, 0);
    ASSERT_TRUE(chart.setPointsPerScreen(cap + 500));
    EXPECT_GE(chart.capacity(), cap + 500);
    ASSERT_EQ(chart.pointCount(0), cap);
    EXPECT_EQ(chart.point(0, 0), 0.0);
    EXPECT_EQ(chart.point(0, cap - 1), cap - 1.0);
    chart.append(values.data(), 400, 0, 0);
    EXPECT_EQ(chart.pointCount(0), cap + 400); // no wrap before the new capacity

    // An explicit smaller capacity keeps the newest points but never goes below the window.
    chart.setCapacity(10);
    EXPECT_EQ(chart.capacity(), cap + 500);
    chart.setPointsPerScreen(100);
    chart.setCapacity(10);
    EXPECT_EQ(chart.capacity(), StripChart::kMinCapacity);
    ASSERT_EQ(chart.pointCount(0), StripChart::kMinCapacity);
    EXPECT_EQ(chart.point(0, StripChart::kMinCapacity - 1), 399.0);
}

TEST(StripChartSettings, TraceCountRangeAndChange) {
    StripChart chart(nullptr);
    EXPECT_FALSE(chart.setTraceCount(0));
    EXPECT_FALSE(chart.setTraceCount(17));
    EXPECT_EQ(chart.traceCount(), 1);
    ASSERT_TRUE(chart.setTraceCount(16));
    chart.setTraceColor(15, QColor(1, 2, 3));
    const auto values = Ramp(32);
    EXPECT_EQ(chart.append(values.data(), 32, 0, 0), 2);
    EXPECT_EQ(chart.point(15, 1), 31.0);
    // The same count again keeps the points; another count starts empty but keeps attributes.
    chart.setTraceCount(16);
    EXPECT_EQ(chart.pointCount(0), 2);
    chart.setTraceCount(2);
    EXPECT_EQ(chart.pointCount(0), 0);
    EXPECT_EQ(chart.traceColor(15), QColor(1, 2, 3));
}

TEST(StripChartSettings, TraceAttributes) {
    StripChart chart(nullptr);
    chart.setTraceCount(3);
    std::set<QRgb> colors;
    for (int t = 0; t < StripChart::kMaxTraces; ++t) {
        EXPECT_TRUE(chart.traceVisible(t));
        EXPECT_TRUE(chart.traceLegendVisible(t));
        colors.insert(chart.traceColor(t).rgb());
        const QColor c = chart.traceColor(t);
        EXPECT_FALSE(c.red() > 150 && c.green() < 100 && c.blue() < 100)
            << "trace " << t << " looks like the red marking";
    }
    EXPECT_EQ(colors.size(), static_cast<std::size_t>(StripChart::kMaxTraces)) << "default colours repeat";

    chart.setTraceVisible(1, false);
    chart.setTraceLegendVisible(2, false);
    chart.setTraceColor(0, QColor(12, 34, 56));
    chart.setTraceLegendText(0, QStringLiteral("delta C"));
    EXPECT_FALSE(chart.traceVisible(1));
    EXPECT_TRUE(chart.traceVisible(0));
    EXPECT_FALSE(chart.traceLegendVisible(2));
    EXPECT_TRUE(chart.traceLegendVisible(1));
    EXPECT_EQ(chart.traceColor(0), QColor(12, 34, 56));
    EXPECT_EQ(chart.traceLegendText(0), QStringLiteral("delta C"));
    EXPECT_EQ(chart.traceLegendText(1), QString());

    // Out-of-range traces are ignored by setters and give defaults.
    chart.setTraceVisible(-1, false);
    chart.setTraceVisible(StripChart::kMaxTraces, false);
    EXPECT_TRUE(chart.traceVisible(-1));
    EXPECT_TRUE(chart.traceVisible(StripChart::kMaxTraces));
}

TEST(StripChartSettings, YRangeManualAndAutoscale) {
    StripChart chart(nullptr);
    chart.setTraceCount(2);
    EXPECT_TRUE(chart.autoscale());
    double lo = 0, hi = 0;
    chart.yRange(&lo, &hi);
    EXPECT_LT(lo, hi); // empty chart still has a usable range

    chart.setPointsPerScreen(3);
    // Points: (1000, -5) scrolls out of the window; then (1, 50), (2, -20), (3, 10).
    const double values[] = {1000, -5, 1, 50, 2, -20, 3, 10};
    chart.append(values, 8, 0, 0);
    chart.yRange(&lo, &hi);
    EXPECT_LE(lo, -20.0);
    EXPECT_GE(hi, 50.0);
    EXPECT_LT(hi, 1000.0) << "a point scrolled out of view still counts";
    chart.setTraceVisible(1, false);
    chart.yRange(&lo, &hi);
    EXPECT_LE(lo, 1.0);
    EXPECT_GE(hi, 3.0);
    EXPECT_LT(hi, 50.0) << "a hidden trace still counts";
    EXPECT_GT(lo, -20.0) << "a hidden trace still counts";

    // Small variations on a large value: the range hugs the data with a small margin, so a few
    // counts of noise span most of the plot.
    StripChart noisy(nullptr);
    noisy.setPointsPerScreen(100);
    std::vector<double> noise;
    for (int i = 0; i < 100; ++i)
        noise.push_back(1000.0 + (i % 11) - 5); // 995..1005
    noisy.append(noise.data(), 100, 0, 0);
    noisy.yRange(&lo, &hi);
    EXPECT_LT(lo, 995.0);
    EXPECT_GT(hi, 1005.0);
    EXPECT_LT(hi - lo, 15.0) << lo << ".." << hi;

    // A flat trace gets a range around it.
    StripChart flat(nullptr);
    const double zeros[] = {0, 0, 0};
    flat.append(zeros, 3, 0, 0);
    flat.yRange(&lo, &hi);
    EXPECT_LT(lo, 0.0);
    EXPECT_GT(hi, 0.0);

    EXPECT_FALSE(chart.setYRange(5, 5));
    EXPECT_FALSE(chart.setYRange(6, 5));
    EXPECT_TRUE(chart.autoscale());
    EXPECT_TRUE(chart.setYRange(-100, 200));
    EXPECT_FALSE(chart.autoscale());
    chart.yRange(&lo, &hi);
    EXPECT_EQ(lo, -100.0);
    EXPECT_EQ(hi, 200.0);
    chart.setAutoscale(true);
    chart.yRange(&lo, &hi);
    EXPECT_NE(lo, -100.0);
}

// Appends only mark the chart dirty; one timer turns any number of them into a single repaint.
TEST(StripChartPaint, AppendsAreCoalescedIntoOneRepaint) {
    StripChart chart(nullptr);
    chart.resize(300, 150);
    chart.show();
    ASSERT_TRUE(PumpUntil([&] { return chart.paintCount() > 0; }, 3000)) << "the chart was never painted";
    PumpFor(100);
    const int before = chart.paintCount();

    chart.setTraceCount(3);
    std::vector<double> history(3000, 1.0);
    for (int i = 0; i < 200; ++i)
        chart.append(history.data(), 3000, 0, 0);
    EXPECT_EQ(chart.paintCount(), before) << "append painted synchronously";
    EXPECT_TRUE(chart.repaintPending());

    ASSERT_TRUE(PumpUntil([&] { return chart.paintCount() > before; }, 3000)) << "no repaint after append";
    PumpFor(100);
    EXPECT_EQ(chart.paintCount(), before + 1);
    EXPECT_FALSE(chart.repaintPending());
}

class StripChartPixels : public ::testing::Test {
  protected:
    void SetUp() override {
        chart.resize(240, 120);
        chart.setTraceCount(2);
        chart.setYRange(0.0, 100.0);
        chart.setPointsPerScreen(50);
        chart.setTraceColor(0, kColor0);
        chart.setTraceColor(1, kColor1);
    }
    QImage Grab() { return chart.grab().toImage(); }
    // Inside the plot frame (the y labels sit to the left of it).
    QRect PlotArea(const QImage& image) const {
        return QRect(32, 8, image.width() - 40, image.height() - 16);
    }

    const QColor kColor0{10, 200, 30};
    const QColor kColor1{200, 30, 180};
    StripChart chart{nullptr};
};

TEST_F(StripChartPixels, AppendedTracesAppearInTheirColours) {
    QImage empty = Grab();
    EXPECT_EQ(CountColor(empty, kColor0, PlotArea(empty)), 0);

    // Trace 0 flat at 25 (lower half), trace 1 flat at 75 (upper half), 50 points.
    std::vector<double> values;
    for (int i = 0; i < 50; ++i)
        values.insert(values.end(), {25.0, 75.0});
    chart.append(values.data(), 100, 0, 0);
    QImage image = Grab();
    const QRect plot = PlotArea(image);
    const QRect upper(plot.left(), plot.top(), plot.width(), plot.height() / 2);
    const QRect lower(plot.left(), plot.top() + plot.height() / 2, plot.width(), plot.height() / 2);
    // A flat line across the plot: one pixel per column.
    EXPECT_GT(CountColor(image, kColor0, lower), plot.width() / 2);
    EXPECT_EQ(CountColor(image, kColor0, upper), 0);
    EXPECT_GT(CountColor(image, kColor1, upper), plot.width() / 2);
    EXPECT_EQ(CountColor(image, kColor1, lower), 0);

    chart.setTraceVisible(1, false);
    image = Grab();
    EXPECT_EQ(CountColor(image, kColor1, plot), 0);
    EXPECT_GT(CountColor(image, kColor0, plot), 0);

    chart.clear();
    image = Grab();
    EXPECT_EQ(CountColor(image, kColor0, plot), 0);
}

TEST_F(StripChartPixels, FewerPointsThanTheScreenStartAtTheLeft) {
    std::vector<double> values;
    for (int i = 0; i < 10; ++i)
        values.insert(values.end(), {50.0, 50.0});
    chart.setTraceVisible(1, false);
    chart.append(values.data(), 20, 0, 0);
    const QImage image = Grab();
    const QRect plot = PlotArea(image);
    const QRect leftQuarter(plot.left(), plot.top(), plot.width() / 4, plot.height());
    const QRect rightHalf(plot.left() + plot.width() / 2, plot.top(), plot.width() / 2, plot.height());
    EXPECT_GT(CountColor(image, kColor0, leftQuarter), 0);
    EXPECT_EQ(CountColor(image, kColor0, rightHalf), 0);
}

// Far more points than pixel columns: a single-point spike must survive the thinning.
TEST_F(StripChartPixels, ASpikeSurvivesWhenPointsOutnumberPixels) {
    chart.setTraceCount(1);
    chart.setPointsPerScreen(2000);
    std::vector<double> values(2000, 0.0);
    values[1001] = 100.0;
    chart.append(values.data(), 2000, 0, 0);
    const QImage image = Grab();
    const QRect plot = PlotArea(image);
    const QRect top(plot.left(), plot.top(), plot.width(), plot.height() / 4);
    EXPECT_GT(CountColor(image, kColor0, top), 0);
}

TEST_F(StripChartPixels, MarkColourFramesThePlotAndTransparentRemovesIt) {
    const QColor red(255, 0, 0);
    const QImage unmarked = Grab();
    EXPECT_EQ(CountColor(unmarked, red, unmarked.rect()), 0);
    chart.setMarkColor(red);
    const QImage marked = Grab();
    EXPECT_GT(CountColor(marked, red, marked.rect()), 2 * marked.width());
    chart.setMarkColor(Qt::transparent);
    EXPECT_EQ(Grab(), unmarked) << "transparent must look exactly unmarked";
}

TEST_F(StripChartPixels, LegendEntryFollowsItsSetting) {
    chart.setTraceLegendText(1, QStringLiteral("Tolerance"));
    QImage image = Grab();
    const QRect plot = PlotArea(image);
    EXPECT_GT(CountColor(image, kColor1, plot), 0) << "legend swatch missing";
    chart.setTraceLegendVisible(1, false);
    image = Grab();
    EXPECT_EQ(CountColor(image, kColor1, plot), 0);
}

// A marking that came and went between two paints is still shown by the next one, then goes.
TEST_F(StripChartPixels, AMarkingTakenAwayBeforeThePaintIsShownOnce) {
    const QColor red(255, 0, 0);
    chart.show(); // on the screen, where a person could see it flash
    const QImage unmarked = Grab();
    chart.setMarkColor(red);
    chart.setMarkColor(Qt::transparent);
    EXPECT_TRUE(chart.repaintPending());
    const QImage once = Grab();
    EXPECT_GT(CountColor(once, red, once.rect()), 2 * once.width());
    EXPECT_EQ(Grab(), unmarked);
}

// A chart nobody sees (another view, a tab page behind) keeps no marking that is gone: shown or
// pictured later, it shows the marking in force, as a printed record must.
TEST_F(StripChartPixels, AMarkingThatCameAndWentWhileHiddenIsNotShownLater) {
    const QColor red(255, 0, 0);
    const QImage unmarked = Grab();
    chart.setMarkColor(red);
    chart.setMarkColor(Qt::transparent);
    EXPECT_EQ(Grab(), unmarked);
    // Shown, marked and hidden again before a paint: the same.
    chart.show();
    chart.setMarkColor(red);
    chart.setMarkColor(Qt::transparent);
    chart.hide();
    EXPECT_EQ(Grab(), unmarked);
    // A marking in force is shown, hidden or not.
    chart.setMarkColor(red);
    const QImage marked = Grab();
    EXPECT_GT(CountColor(marked, red, marked.rect()), 2 * marked.width());
}

// Where two traces meet, the later one is on top: the tolerance line over delta C.
TEST_F(StripChartPixels, ALaterTraceLiesOnTopOfAnEarlierOne) {
    std::vector<double> values;
    for (int i = 0; i < 50; ++i)
        values.insert(values.end(), {40.0, 40.0});
    chart.append(values.data(), 100, 0, 0);
    const QImage image = Grab();
    const QRect plot = PlotArea(image);
    EXPECT_GT(CountColor(image, kColor1, plot), plot.width() / 2);
    EXPECT_EQ(CountColor(image, kColor0, plot), 0);
}

// ---- a time axis, the view a user looks into, and the kept picture ----

namespace {
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Appends points of a two-trace chart one at a time, with their times and numbers.
void AppendTimed(StripChart& chart, const std::vector<std::array<double, 2>>& values, double t0,
                 double period, double firstNumber) {
    for (std::size_t i = 0; i < values.size(); ++i) {
        const double t = t0 + period * static_cast<double>(i);
        const double n = firstNumber + static_cast<double>(i);
        chart.append(values[i].data(), 2, 0, 0, &t, &n);
    }
}

// The padding a run starts with: zeros that were not measured.
void AppendPadding(StripChart& chart, int points) {
    std::vector<double> zeros(static_cast<std::size_t>(points * chart.traceCount()), 0.0);
    std::vector<double> times(static_cast<std::size_t>(points), kNaN);
    std::vector<double> numbers(static_cast<std::size_t>(points), 0.0);
    chart.append(zeros.data(), static_cast<int>(zeros.size()), 0, 0, times.data(), numbers.data());
}

// The pixel of `color` nearest the top of the image, or (-1, -1).
QPoint TopmostPixel(const QImage& image, const QColor& color, const QRect& area) {
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if ((image.pixel(x, y) & 0xFFFFFF) == (color.rgb() & 0xFFFFFF))
                return QPoint(x, y);
    return QPoint(-1, -1);
}

void SendMouse(QWidget& w, QEvent::Type type, const QPoint& at, Qt::MouseButton button,
               Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QMouseEvent e(type, QPointF(at), w.mapToGlobal(QPointF(at)), button, buttons, modifiers);
    QCoreApplication::sendEvent(&w, &e);
}

void SendWheel(QWidget& w, const QPoint& at, int notches, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWheelEvent e(QPointF(at), w.mapToGlobal(QPointF(at)), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                  modifiers, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&w, &e);
}

void SendKey(QWidget& w, int key) {
    QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(&w, &e);
}

class TimedChart : public ::testing::Test {
  protected:
    void SetUp() override {
        chart.resize(400, 160);
        chart.setTraceCount(2);
        chart.setPointsPerScreen(1001);
        chart.setTraceColor(0, kColor0);
        chart.setTraceColor(1, kColor1);
    }
    QImage Grab() { return chart.grab().toImage(); }

    const QColor kColor0{10, 200, 30};
    const QColor kColor1{200, 30, 180};
    StripChart chart{nullptr};
};
} // namespace

// A run's start: 999 padding zeros, then measurements once a second with values far from zero.
// The zeros are neither in the y range nor on the time axis; the measured points fill the width.
TEST_F(TimedChart, TimeAxisAndYRangeFollowTheMeasuredPointsOnly) {
    AppendPadding(chart, 999);
    std::vector<std::array<double, 2>> values;
    for (int i = 0; i <= 10; ++i)
        values.push_back({1000.0 + i, 1005.0});
    AppendTimed(chart, values, 500.0, 1.0, 1);

    double lo = 0, hi = 0;
    chart.yRange(&lo, &hi);
    EXPECT_GT(lo, 990.0) << "the padding zeros set the range";
    EXPECT_LE(lo, 1000.0);
    EXPECT_GE(hi, 1010.0);
    EXPECT_LT(hi, 1020.0);

    // Ten seconds of points: a time axis of about that span, labelled in seconds before the newest.
    EXPECT_GE(chart.secondsShown(), 10.0);
    EXPECT_LT(chart.secondsShown(), 14.0);
    const QStringList labels = chart.timeAxisLabels();
    ASSERT_GE(labels.size(), 3) << labels.join(", ").toStdString();
    EXPECT_EQ(labels.back(), "0 s");
    EXPECT_TRUE(labels.contains("-10 s")) << labels.join(", ").toStdString();
    EXPECT_TRUE(labels.contains("-4 s")) << labels.join(", ").toStdString();

    // The points span most of the plot, not 1 % of a 1001-point window.
    const QImage image = Grab();
    int leftmost = image.width();
    int rightmost = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) & 0xFFFFFF) == (kColor0.rgb() & 0xFFFFFF) && y > 20) {
                leftmost = std::min(leftmost, x);
                rightmost = std::max(rightmost, x);
            }
    EXPECT_GT(rightmost - leftmost, image.width() * 3 / 4) << leftmost << ".." << rightmost;

    // A new run start (padding again) leaves the old run's points out of the next picture.
    AppendPadding(chart, 999);
    const std::vector<std::array<double, 2>> next = {{{-50.0, -40.0}}, {{-45.0, -40.0}}};
    AppendTimed(chart, next, 900.0, 0.5, 1);
    chart.yRange(&lo, &hi);
    EXPECT_LT(hi, 0.0) << "the old run's points or the zeros still count";
    EXPECT_LT(chart.secondsShown(), 2.0);
}

// The y range follows the points on screen as they come and go: an extreme leaves the range with
// its point leaving the window, whichever trace it is on, and a hidden trace's points do not count.
TEST_F(TimedChart, YRangeFollowsThePointsAsTheyLeaveTheWindow) {
    chart.setPointsPerScreen(50);
    std::vector<std::array<double, 2>> values(50, std::array<double, 2>{100.0, 100.0});
    values[10][0] = 10000.0;
    values[20][1] = -5000.0;
    AppendTimed(chart, values, 1.0, 0.1, 1);
    double lo = 0, hi = 0;
    chart.yRange(&lo, &hi);
    EXPECT_LE(lo, -5000.0);
    EXPECT_GE(hi, 10000.0);

    // Points come one by one, the range asked for after each, as the display asks for it.
    int appendedSoFar = 0;
    auto appendPoints = [&](int n, double trace1) {
        for (int i = 0; i < n; ++i) {
            const std::vector<std::array<double, 2>> one = {{{100.0 + i % 3, trace1}}};
            ++appendedSoFar;
            AppendTimed(chart, one, 10.0 + 0.1 * appendedSoFar, 0.1, 50 + appendedSoFar);
            chart.yRange(&lo, &hi);
        }
    };
    appendPoints(15, 100.0); // the high point has left, the low one not yet
    EXPECT_LE(lo, -5000.0);
    EXPECT_LT(hi, 1000.0);
    appendPoints(10, 100.0); // both have left
    EXPECT_GT(lo, 90.0);
    EXPECT_LT(hi, 110.0);

    appendPoints(1, 7000.0);
    EXPECT_GE(hi, 7000.0);
    chart.setTraceVisible(1, false);
    chart.yRange(&lo, &hi);
    EXPECT_LT(hi, 110.0) << "a hidden trace's point sets the range";
}

// Points without times keep the chart recorder's even spacing; the label row is left out.
TEST_F(TimedChart, PointsWithoutTimesHaveNoTimeAxis) {
    const double values[] = {1, 2, 3, 4};
    chart.append(values, 4, 0, 0);
    EXPECT_TRUE(chart.timeAxisLabels().isEmpty());
    EXPECT_EQ(chart.secondsShown(), 0.0);
}

TEST_F(TimedChart, FreezeKeepsThePictureWhileValuesChangeAndReturnsToLive) {
    std::vector<std::array<double, 2>> values;
    for (int i = 0; i < 300; ++i)
        values.push_back({50.0 + 40.0 * std::sin(i / 10.0), 20.0});
    AppendTimed(chart, values, 0.0, 0.01, 1);
    const QImage live = Grab();

    chart.freeze();
    ASSERT_TRUE(chart.frozen());
    std::vector<std::array<double, 2>> later;
    for (int i = 0; i < 2500; ++i) // more than the ring holds: the frozen copy must not depend on it
        later.push_back({500.0 + i, 700.0});
    AppendTimed(chart, later, 3.0, 0.01, 301);
    const QImage frozen = Grab();
    // The same picture, apart from the note that it is frozen.
    const QImage withoutNote = frozen.copy(0, 30, frozen.width(), frozen.height() - 30);
    EXPECT_EQ(withoutNote, live.copy(0, 30, live.width(), live.height() - 30));
    EXPECT_NE(frozen, live) << "no sign that the chart is frozen";
    EXPECT_EQ(chart.pointCount(0), chart.capacity()) << "appending stopped while frozen";

    // Escape returns to live: the new points are shown.
    SendKey(chart, Qt::Key_Escape);
    EXPECT_FALSE(chart.frozen());
    double lo = 0, hi = 0;
    chart.yRange(&lo, &hi);
    EXPECT_GT(lo, 400.0);
    EXPECT_NE(Grab(), live);

    // Dragging freezes and moves back in time; a left double-click returns to live.
    const double span = chart.secondsShown();
    SendMouse(chart, QEvent::MouseButtonPress, QPoint(200, 60), Qt::LeftButton, Qt::LeftButton);
    SendMouse(chart, QEvent::MouseMove, QPoint(300, 60), Qt::NoButton, Qt::LeftButton);
    SendMouse(chart, QEvent::MouseButtonRelease, QPoint(300, 60), Qt::LeftButton, Qt::NoButton);
    EXPECT_TRUE(chart.frozen());
    EXPECT_NE(chart.timeAxisLabels().back(), "0 s") << "the view did not move back";
    EXPECT_DOUBLE_EQ(chart.secondsShown(), span);
    SendMouse(chart, QEvent::MouseButtonDblClick, QPoint(300, 60), Qt::LeftButton, Qt::LeftButton);
    EXPECT_FALSE(chart.frozen());
    EXPECT_EQ(chart.timeAxisLabels().back(), "0 s");

    // The wheel zooms the time axis, with Ctrl the y axis; both freeze.
    SendWheel(chart, QPoint(300, 60), 2);
    EXPECT_TRUE(chart.frozen());
    EXPECT_NEAR(chart.secondsShown(), span * 0.64, span * 0.01);
    chart.yRange(&lo, &hi);
    const double ySpan = hi - lo;
    SendWheel(chart, QPoint(300, 60), -1, Qt::ControlModifier);
    chart.yRange(&lo, &hi);
    EXPECT_NEAR(hi - lo, ySpan * 1.25, ySpan * 0.01);
    chart.goLive();
    EXPECT_FALSE(chart.frozen());
}

// The point under the mouse: its value, its time before the newest point and its number.
TEST_F(TimedChart, CursorReadoutOfAKnownPoint) {
    chart.setTraceVisible(1, false);
    chart.setTraceLegendText(0, "delta C");
    std::vector<std::array<double, 2>> values(40, std::array<double, 2>{10.0, 0.0});
    values[14][0] = 90.0; // the peak: measurement 115, 2.5 s before the newest point
    AppendTimed(chart, values, 20.0, 0.1, 101);
    const QImage image = Grab();
    const QPoint peak = TopmostPixel(image, kColor0, QRect(0, 20, image.width(), image.height() - 20));
    ASSERT_GE(peak.x(), 0);

    SendMouse(chart, QEvent::MouseMove, peak + QPoint(1, 2), Qt::NoButton, Qt::NoButton);
    const StripChart::Readout r = chart.readoutAt(peak + QPoint(1, 2));
    ASSERT_TRUE(r.valid);
    EXPECT_EQ(r.value, 90.0);
    EXPECT_EQ(r.number, 115.0);
    EXPECT_NEAR(r.secondsBeforeNewest, -2.5, 1e-9);
    EXPECT_EQ(chart.readoutText(r), "delta C = 90\n-2.500 s\nNo. 115");
    // The readout is drawn beside the mouse.
    const QImage shown = Grab();
    EXPECT_NE(shown, image);
    EXPECT_FALSE(chart.readoutAt(QPoint(2, 2)).valid) << "outside the plot";
}

// The kept picture moved on and completed must equal the picture drawn anew, column for column:
// through the growing first seconds, a full history dropping points at the left, noise, a gap.
TEST_F(TimedChart, ScrolledPictureEqualsAFullRedraw) {
    chart.show();
    AppendPadding(chart, 999);
    double t = 10.0;
    int number = 1;
    int partial = 0;
    unsigned noise = 12345;
    for (int step = 0; step < 320; ++step) {
        const int batch = 1 + step % 13;
        for (int i = 0; i < batch; ++i, ++number) {
            noise = noise * 1103515245u + 12345u;
            double v[2] = {1000.0 + static_cast<double>((noise >> 16) % 40), 1030.0};
            if (number % 500 == 0)
                v[0] = kNaN; // a gap in the line
            const double n = number;
            chart.append(v, 2, 0, 0, &t, &n);
            t += 1.0 / 288.0 + ((noise >> 8) % 3) * 0.0003;
        }
        const QImage scrolled = Grab();
        if (chart.columnsDrawnLastPaint() < scrolled.width() / 4)
            ++partial;
        chart.dropKeptPicture();
        const QImage full = Grab();
        ASSERT_EQ(scrolled, full) << "step " << step << ", point " << number;
    }
    EXPECT_GT(partial, 160) << "the picture was drawn anew nearly every time";
    EXPECT_GT(number, 1001) << "the history never filled";
}

// On the screen, a repaint after new points draws only the plot (frame, kept picture, marking) and
// leaves the labels, time axis and legend as drawn before: what the window shows must still equal
// the chart drawn whole, through a growing run, a marking coming and going, and a new y range.
TEST_F(TimedChart, ScreenAfterPlotOnlyRepaintsEqualsAWholePicture) {
    chart.setTraceLegendText(0, "delta C");
    chart.setTraceLegendText(1, "Tol.");
    chart.show();
    AppendPadding(chart, 999);
    double t = 50.0;
    int number = 1;
    unsigned noise = 777;
    for (int step = 0; step < 60; ++step) {
        for (int i = 0; i < 1 + step % 7; ++i, ++number) {
            noise = noise * 1103515245u + 12345u;
            // A jump at step 40 takes the points out of the y range in use.
            double v[2] = {(step < 40 ? 500.0 : 900.0) + static_cast<double>((noise >> 16) % 25), 510.0};
            const double n = number;
            chart.append(v, 2, 0, 0, &t, &n);
            t += 0.02;
        }
        if (step % 9 == 3)
            chart.setMarkColor(QColor(255, 0, 0));
        if (step % 9 == 6)
            chart.setMarkColor(QColor());
        const int before = chart.paintCount();
        ASSERT_TRUE(PumpUntil([&] { return chart.paintCount() > before && !chart.repaintPending(); }, 3000))
            << "step " << step;
        PumpFor(5);
        const QImage screen =
            chart.screen()->grabWindow(chart.winId()).toImage().convertToFormat(QImage::Format_RGB32);
        const QImage whole = Grab().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(screen.size(), whole.size());
        ASSERT_EQ(screen, whole) << "step " << step << ", point " << number;
    }
    EXPECT_GT(chart.plotOnlyPaintCount(), 20) << "every repaint drew the whole chart";
}

// The y range from the context menu: fixed after a valid minimum and maximum, refused otherwise,
// automatic again from the same menu.
TEST_F(TimedChart, FixedYRangeFromTheContextMenu) {
    const std::vector<std::array<double, 2>> values = {{{10.0, 12.0}}, {{11.0, 13.0}}};
    AppendTimed(chart, values, 1.0, 1.0, 1);
    QMenu* menu = chart.contextMenu();
    QAction* fixed = menu->findChild<QAction*>("fixedY");
    QAction* automatic = menu->findChild<QAction*>("autoY");
    ASSERT_TRUE(fixed && automatic);

    fixed->trigger();
    QDialog* dialog = chart.yRangeDialog();
    ASSERT_NE(dialog, nullptr);
    dialog->findChild<QLineEdit*>("yMin")->setText("5");
    dialog->findChild<QLineEdit*>("yMax")->setText("1");
    dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    EXPECT_TRUE(chart.autoscale()) << "a minimum above the maximum was taken";
    EXPECT_FALSE(dialog->findChild<QLabel*>("yRangeError")->text().isEmpty());
    dialog->findChild<QLineEdit*>("yMin")->setText("-100");
    dialog->findChild<QLineEdit*>("yMax")->setText("250.5");
    dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    EXPECT_FALSE(chart.autoscale());
    double lo = 0, hi = 0;
    chart.yRange(&lo, &hi);
    EXPECT_EQ(lo, -100.0);
    EXPECT_EQ(hi, 250.5);
    PumpFor(20);

    automatic->trigger();
    EXPECT_TRUE(chart.autoscale());
    chart.yRange(&lo, &hi);
    EXPECT_GT(lo, 0.0);
    EXPECT_LT(hi, 20.0);
}

// A right double-click is the panel's: it reaches the widget under the chart and opens no menu.
TEST_F(TimedChart, RightDoubleClickPassesToTheParentWithoutAMenu) {
    class Parent : public QWidget {
      public:
        int rightDoubleClicks = 0;

      protected:
        void mouseDoubleClickEvent(QMouseEvent* e) override {
            if (e->button() == Qt::RightButton)
                ++rightDoubleClicks;
        }
    } parent;
    parent.resize(420, 180);
    StripChart child(&parent);
    child.resize(400, 160);
    parent.show();
    SendMouse(child, QEvent::MouseButtonPress, QPoint(100, 50), Qt::RightButton, Qt::RightButton);
    SendMouse(child, QEvent::MouseButtonRelease, QPoint(100, 50), Qt::RightButton, Qt::NoButton);
    SendMouse(child, QEvent::MouseButtonDblClick, QPoint(100, 50), Qt::RightButton, Qt::RightButton);
    EXPECT_EQ(parent.rightDoubleClicks, 1);
    PumpFor(QApplication::doubleClickInterval() + 100);
    EXPECT_FALSE(child.contextMenu()->isVisible());

    // A single right click opens the menu once the double-click time has passed.
    SendMouse(child, QEvent::MouseButtonPress, QPoint(100, 50), Qt::RightButton, Qt::RightButton);
    ASSERT_TRUE(PumpUntil([&] { return child.contextMenu()->isVisible(); }, 3000));
    child.contextMenu()->close();
}

namespace {
// Opens the context menu as the keyboard's menu key does and reads whether the automatic y range
// is ticked.
bool MenuTicksAutomaticY(StripChart& chart) {
    QContextMenuEvent e(QContextMenuEvent::Keyboard, QPoint(100, 50), chart.mapToGlobal(QPoint(100, 50)));
    QCoreApplication::sendEvent(&chart, &e);
    QMenu* menu = chart.contextMenu();
    EXPECT_TRUE(PumpUntil([&] { return menu->isVisible(); }, 3000));
    const bool ticked = menu->findChild<QAction*>("autoY")->isChecked();
    menu->close();
    return ticked;
}
} // namespace

// The tick follows the y range in force: zoomed or dragged on the value axis it is a range of the
// user's, no longer the automatic one; back to live or chosen again it is automatic.
TEST_F(TimedChart, TheMenuTicksAutomaticYOnlyWhileTheRangeIsAutomatic) {
    chart.show();
    std::vector<std::array<double, 2>> values;
    for (int i = 0; i < 100; ++i)
        values.push_back({100.0 + (i % 7) * 10.0, 120.0});
    AppendTimed(chart, values, 5.0, 0.1, 1);
    EXPECT_TRUE(MenuTicksAutomaticY(chart));

    SendWheel(chart, QPoint(200, 60), 1); // the time axis only: the y range stays automatic
    EXPECT_TRUE(chart.frozen());
    EXPECT_TRUE(MenuTicksAutomaticY(chart));
    SendWheel(chart, QPoint(200, 60), 1, Qt::ControlModifier);
    EXPECT_FALSE(MenuTicksAutomaticY(chart)) << "after Ctrl+wheel";
    SendKey(chart, Qt::Key_Escape);
    EXPECT_TRUE(MenuTicksAutomaticY(chart)) << "back to live";

    // Dragging up and down moves the y range too.
    SendMouse(chart, QEvent::MouseButtonPress, QPoint(200, 60), Qt::LeftButton, Qt::LeftButton);
    SendMouse(chart, QEvent::MouseMove, QPoint(200, 90), Qt::NoButton, Qt::LeftButton);
    SendMouse(chart, QEvent::MouseButtonRelease, QPoint(200, 90), Qt::LeftButton, Qt::NoButton);
    EXPECT_FALSE(MenuTicksAutomaticY(chart)) << "after a drag along the value axis";
    chart.contextMenu()->findChild<QAction*>("autoY")->trigger();
    EXPECT_FALSE(chart.frozen());
    EXPECT_TRUE(MenuTicksAutomaticY(chart));
}

// Wherever the mouse reads a point out, the box stays off the notice that says how to go live.
TEST_F(TimedChart, TheReadoutNeverCoversTheFrozenNotice) {
    chart.show();
    chart.setTraceVisible(1, false);
    std::vector<std::array<double, 2>> values;
    for (int i = 0; i < 200; ++i)
        values.push_back({i < 190 ? 0.0 : 100.0, 0.0}); // the newest points high, under the notice
    AppendTimed(chart, values, 5.0, 0.1, 1);
    chart.freeze();
    int readouts = 0;
    for (int x = 40; x < 400; x += 6) {
        for (int y = 8; y < 140; y += 6) {
            SendMouse(chart, QEvent::MouseMove, QPoint(x, y), Qt::NoButton, Qt::NoButton);
            Grab();
            const QRect notice = chart.frozenNoticeDrawn();
            ASSERT_FALSE(notice.isEmpty());
            const QRect box = chart.readoutBoxDrawn();
            if (box.isEmpty())
                continue;
            ++readouts;
            ASSERT_FALSE(box.intersects(notice)) << "mouse at " << x << "," << y;
        }
    }
    EXPECT_GT(readouts, 20);
}

// A pause shows as a gap: no line from the last point before it to the first after it. A wait of
// a few intervals is still one line.
TEST_F(TimedChart, AGapInTimeIsDrawnAsAGapNotALine) {
    chart.setTraceVisible(1, false);
    // The columns of the flat line left dark from its first lit column to its last, and those lit.
    const auto line = [this](int* lit) {
        const QImage image = Grab();
        const QPoint first = TopmostPixel(image, kColor0, QRect(0, 0, image.width(), image.height()));
        EXPECT_GE(first.y(), 0);
        int from = -1, to = -1;
        *lit = 0;
        for (int x = 0; first.y() >= 0 && x < image.width(); ++x) {
            const bool on = (image.pixel(x, first.y()) & 0xFFFFFF) == (kColor0.rgb() & 0xFFFFFF);
            *lit += on ? 1 : 0;
            if (on && from < 0)
                from = x;
            if (on)
                to = x;
        }
        int dark = 0;
        for (int x = from; from >= 0 && x <= to; ++x)
            dark += (image.pixel(x, first.y()) & 0xFFFFFF) == (kColor0.rgb() & 0xFFFFFF) ? 0 : 1;
        return dark;
    };
    struct Case {
        double wait; // seconds between the two stretches, the points 0.1 s apart
        bool gap;
    } cases[] = {{30.0, true}, {1.5, true}, {0.5, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wait);
        chart.clear();
        std::vector<std::array<double, 2>> before(60, std::array<double, 2>{50.0, 0.0});
        AppendTimed(chart, before, 10.0, 0.1, 1);
        const double resume = 10.0 + 5.9 + c.wait;
        AppendTimed(chart, before, resume, 0.1, 61);
        int lit = 0;
        const int dark = line(&lit);
        const double secondsPerPixel = chart.secondsShown() / (Grab().width() - 40);
        if (c.gap)
            EXPECT_GE(dark, static_cast<int>(c.wait / secondsPerPixel) - 3) << "the wait is left empty";
        else
            EXPECT_EQ(dark, 0) << "a short wait is joined";
        EXPECT_GT(lit, 10);
    }
    // A new run at a slower pace than the one before it: its points are joined, the usual
    // interval being its own and not the last run's.
    chart.clear();
    AppendTimed(chart, std::vector<std::array<double, 2>>(12, std::array<double, 2>{50.0, 0.0}), 100.0, 1.5,
                1);
    int lit = 0;
    EXPECT_EQ(line(&lit), 0) << "one pace, no gap";
    EXPECT_GT(lit, 10);
}
