// The pieces both charts are built on: one step rounding for every value axis, the legend of a
// chart's definition, and the gestures, which mean the same on the live chart and in the review.
#include "runtime/ui/chart/legend.h"
#include "runtime/ui/chart/scale.h"
#include "runtime/ui/runchart.h"
#include "runtime/ui/stripchart.h"

#include <QCoreApplication>
#include <QImage>
#include <QMouseEvent>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using rt::RunChart;
using rt::StripChart;

namespace {

void SendWheel(QWidget& w, const QPoint& at, int notches, Qt::KeyboardModifiers modifiers) {
    QWheelEvent e(QPointF(at), w.mapToGlobal(QPointF(at)), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                  modifiers, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&w, &e);
}

void SendDoubleClick(QWidget& w, const QPoint& at, Qt::MouseButton button) {
    QMouseEvent e(QEvent::MouseButtonDblClick, QPointF(at), w.mapToGlobal(QPointF(at)), button, button,
                  Qt::NoModifier);
    QCoreApplication::sendEvent(&w, &e);
}

// A run of 600 rows a second apart, values 0 to 1200.
struct RecordedRun {
    std::vector<double> x;
    std::vector<std::int16_t> v;
    RecordedRun() {
        for (int i = 0; i < 600; ++i) {
            x.push_back(36000.0 + i);
            v.push_back(static_cast<std::int16_t>(i % 2 ? 1200 : (i * 7) % 1200));
        }
    }
    void fill(RunChart& chart) const {
        const std::int16_t* values[] = {v.data()};
        chart.setData(x.size(), x.data(), values);
    }
};

// A live chart with 200 timed points, 0.1 s apart.
void FillLive(StripChart& chart) {
    chart.setPointsPerScreen(1001);
    std::vector<double> values, times, numbers;
    for (int i = 0; i < 200; ++i) {
        values.push_back(500.0 + (i % 10) * 50.0);
        times.push_back(100.0 + 0.1 * i);
        numbers.push_back(i + 1);
    }
    chart.append(values.data(), 200, 0, 0, times.data(), numbers.data());
}

} // namespace

// The grid step is 1, 2 or 5 times a power of ten, the one nearest to what the room asks for.
TEST(ChartScale, StepsRoundToTheNearestOneTwoOrFive) {
    struct Case {
        double range;
        int intervals;
        double step;
    } cases[] = {
        {100, 4, 20},      // 25 asked: 20 is nearer than 50
        {110, 10, 10},     // 11 asked
        {6, 1, 5},         // 6 asked
        {160, 4, 50},      // 40 asked
        {0.9, 4, 0.2},     // 0.225 asked
        {1100, 5, 200},    // 220 asked
        {75, 1, 100},      // 75 asked: 100 is nearer than 50
        {0, 4, 1},         // an empty range
        {-3, 4, 1},        // a reversed one
        {1e308 * 10, 4, 1} // not finite
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(rt::chart::NiceStep(c.range, c.intervals), c.step)
            << c.range << " / " << c.intervals;

    const rt::chart::GridLines lines = rt::chart::GridLinesOf(-50, 1050, 200);
    EXPECT_EQ(lines.first, 0);
    EXPECT_EQ(lines.last, 5);
    EXPECT_EQ(rt::chart::ValueLabel(0.1 + 0.2 - 0.3, 0.1), "0");
    EXPECT_EQ(rt::chart::SecondsLabel(-120, 60), "-2 min");
    EXPECT_EQ(rt::chart::SecondsLabel(-0.5, 0.5), "-0.5 s");
    EXPECT_EQ(rt::chart::ClockLabel(86400 + 3661.96, true), "+1d 01:01:01.9");
}

// The review's value axis takes the live chart's steps: rows from 0 to 1200 (shown from -60 to
// 1260) on a plot of 160 pixels, five lines of text high, ask for about 264 a line and get 200, the
// nearest round step, not 500.
TEST(ChartScale, TheReviewsValueAxisHasTheLiveChartsSteps) {
    RunChart chart;
    chart.resize(600, 200);
    RecordedRun().fill(chart);
    ASSERT_EQ(chart.plotRect().height(), 160);
    QImage image(chart.size(), QImage::Format_RGB32);
    chart.render(&image);
    EXPECT_EQ(chart.valueLabels(), QStringList({"0", "200", "400", "600", "800", "1000", "1200"}))
        << chart.valueLabels().join(", ").toStdString();
}

TEST(ChartLegend, TextsAndColoursPerTraceWithDefaultsWhereAnEntryIsMissing) {
    const auto legends = rt::chart::ParseTraceLegends("delta C|Tol\xE9rance", "0x0046C8|red", 3);
    ASSERT_EQ(legends.size(), 3u);
    EXPECT_TRUE(legends[0].hasText);
    EXPECT_EQ(legends[0].text, "delta C");
    EXPECT_EQ(legends[0].color, QColor(0x00, 0x46, 0xC8));
    EXPECT_EQ(legends[1].text, QString::fromLatin1("Tol\xE9rance")) << "texts are ISO 8859-1";
    EXPECT_FALSE(legends[1].color.isValid()) << "a colour that is no number keeps the default";
    EXPECT_FALSE(legends[2].hasText);
    EXPECT_FALSE(legends[2].color.isValid());
}

// The wheel: alone or with Shift it zooms the time axis, with Ctrl the value axis, on both charts.
TEST(ChartGestures, TheWheelsModifiersMeanTheSameOnBothCharts) {
    struct Case {
        Qt::KeyboardModifiers modifiers;
        bool valueAxis;
    } cases[] = {{Qt::NoModifier, false},
                 {Qt::ShiftModifier, false},
                 {Qt::ControlModifier, true},
                 {Qt::ControlModifier | Qt::ShiftModifier, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.modifiers));
        RunChart review;
        review.resize(600, 200);
        RecordedRun().fill(review);
        double lo = 0, hi = 0;
        review.valueRange(&lo, &hi);
        const double span = review.viewTo() - review.viewFrom();
        SendWheel(review, review.plotRect().center(), 1, c.modifiers);
        double lo2 = 0, hi2 = 0;
        review.valueRange(&lo2, &hi2);
        const double span2 = review.viewTo() - review.viewFrom();
        EXPECT_EQ(span2 < span * 0.9, !c.valueAxis) << "review: time axis";
        EXPECT_EQ(hi2 - lo2 < (hi - lo) * 0.9, c.valueAxis) << "review: value axis";

        StripChart live(nullptr);
        live.resize(400, 160);
        FillLive(live);
        live.yRange(&lo, &hi);
        const double seconds = live.secondsShown();
        SendWheel(live, QPoint(200, 80), 1, c.modifiers);
        live.yRange(&lo2, &hi2);
        EXPECT_TRUE(live.frozen());
        EXPECT_EQ(live.secondsShown() < seconds * 0.9, !c.valueAxis) << "live: time axis";
        EXPECT_EQ(hi2 - lo2 < (hi - lo) * 0.9, c.valueAxis) << "live: value axis";
    }
}

// Going back is a left double-click on both charts: a right double-click is the window's.
TEST(ChartGestures, OnlyALeftDoubleClickGoesBack) {
    RunChart review;
    review.resize(600, 200);
    RecordedRun().fill(review);
    const QPoint middle = review.plotRect().center();
    SendWheel(review, middle, 2, Qt::NoModifier);
    const double zoomed = review.viewTo() - review.viewFrom();
    SendDoubleClick(review, middle, Qt::RightButton);
    EXPECT_DOUBLE_EQ(review.viewTo() - review.viewFrom(), zoomed);
    SendDoubleClick(review, middle, Qt::LeftButton);
    EXPECT_GT(review.viewTo() - review.viewFrom(), zoomed * 1.5);

    StripChart live(nullptr);
    live.resize(400, 160);
    FillLive(live);
    SendWheel(live, QPoint(200, 80), 2, Qt::NoModifier);
    SendDoubleClick(live, QPoint(200, 80), Qt::RightButton);
    EXPECT_TRUE(live.frozen());
    SendDoubleClick(live, QPoint(200, 80), Qt::LeftButton);
    EXPECT_FALSE(live.frozen());
}
