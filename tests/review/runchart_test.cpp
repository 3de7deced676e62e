// The whole-run chart: its block summaries agree with the rows, a paint of a million rows draws
// what a row-by-row drawing shows, and zoom, pan, cursor and time axis do what the mouse asks.
#include "runtime/ui/runchart.h"

#include <QCoreApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

using rt::RunChart;

namespace {
// Index i of x, a and b together is one row: the time in seconds since midnight and two 16-bit
// values. Fill passes raw pointers into these vectors, so the tests declare their Rows before the
// chart, and the arrays are still there when the chart is destroyed.
struct Rows {
    std::vector<double> x;
    std::vector<std::int16_t> a, b;
};

// Rows one second apart from 08:00:00, a noisy ramp and a square wave.
Rows MakeRows(std::size_t n, unsigned seed = 1) {
    Rows r;
    // With a fixed seed, the same build gets the same noise on each run, so a failing comparison
    // can be repeated.
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> noise(-300, 300);
    for (std::size_t i = 0; i < n; ++i) {
        r.x.push_back(8 * 3600.0 + static_cast<double>(i));
        // The ramp starts again every 20000 rows. With the noise, the values lie between -300 and
        // 20299, so the clamp changes nothing now; it keeps the narrowing to 16 bits harmless if
        // the ramp or the noise is made larger.
        r.a.push_back(static_cast<std::int16_t>(
            std::clamp<int>(static_cast<int>(i % 20000) + noise(random), -32768, 32767)));
        // Each level lasts 1000 rows, beginning with -1000: rows 0 to 999 are low, 1000 to 1999
        // high. A run of fewer than 1001 rows is therefore flat.
        r.b.push_back(static_cast<std::int16_t>((i / 1000) % 2 ? 1000 : -1000));
    }
    return r;
}

// Trace 0 is a and trace 1 is b. The array holds one pointer per trace, so the trace count and the
// array must be changed together.
void Fill(RunChart& chart, const Rows& r) {
    chart.setTraceCount(2);
    const std::int16_t* values[] = {r.a.data(), r.b.data()};
    chart.setData(r.x.size(), r.x.data(), values);
}

// Paints the widget into an image of its own size without needing a window on a screen. The paint
// is over when this returns, so a test can look at its results at once.
QImage Picture(RunChart& chart) {
    QImage image(chart.size(), QImage::Format_RGB32);
    chart.render(&image);
    return image;
}

// The rows of the visible time range drawn one by one, each as a polyline point at its pixel.
QImage RowByRow(RunChart& chart, const Rows& r, const std::vector<std::int16_t>& v, QColor color) {
    QImage image(chart.size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    const QRect p = chart.plotRect();
    double lo = 0, hi = 0;
    // The scale is taken from the chart, so this drawing checks where rows land on that scale, not
    // whether the scale was chosen well.
    chart.valueRange(&lo, &hi);
    QPainter painter(&image);
    painter.setPen(color);
    for (std::size_t i = 0; i < r.x.size(); ++i) {
        // Time is mapped linearly to the plot width. With 600 seconds shown over 738 pixels, a row
        // 300 seconds after the left edge lies 369 pixels into the plot.
        const double px =
            p.left() + (r.x[i] - chart.viewFrom()) * p.width() / (chart.viewTo() - chart.viewFrom());
        // Rounding down matters left of the plot: a plain cast would turn -0.4 into column 0 and
        // draw a row that is not in view, while floor gives -1, which is skipped. A row exactly at
        // the right end gives column p.width() and is skipped too.
        const int col = static_cast<int>(std::floor(px - p.left()));
        if (col < 0 || col >= p.width())
            continue;
        // Pixels count downwards, so the highest value lies at the top of the plot and the lowest
        // at its bottom.
        const double py = p.top() + (hi - v[i]) * p.height() / (hi - lo);
        // The half pixel puts the point in the middle of its column, where rounding cannot move it
        // into the next one.
        painter.drawPoint(QPointF(p.left() + col + 0.5, py));
    }
    return image;
}
} // namespace

TEST(RunChart, BlockSummariesAgreeWithTheRowsOverAnyRange) {
    // An odd number of rows leaves the last block part-filled for any even block size, so the end
    // of the data is tried as well as full blocks.
    const Rows r = MakeRows(70001);
    RunChart chart;
    Fill(chart, r);
    std::mt19937 random(7);
    for (int i = 0; i < 400; ++i) {
        // The end is exclusive, hence the + 1: it can be 70001, which takes in the last row, while
        // from stops at 70000.
        std::size_t from = random() % r.x.size(), to = random() % (r.x.size() + 1);
        if (i % 4 == 0)
            to = std::min(r.x.size(), from + random() % 40); // short ranges too
        // An empty or reversed range has no smallest element, and minmax_element would give
        // iterators that must not be read.
        if (from >= to)
            continue;
        int lo = 0, hi = 0;
        ASSERT_TRUE(chart.rangeMinMax(0, from, to, &lo, &hi));
        const auto [mn, mx] = std::minmax_element(r.a.begin() + static_cast<std::ptrdiff_t>(from),
                                                  r.a.begin() + static_cast<std::ptrdiff_t>(to));
        ASSERT_EQ(lo, *mn) << from << ".." << to;
        ASSERT_EQ(hi, *mx) << from << ".." << to;
    }
}

TEST(RunChart, EveryRowIsOnThePictureAtTheWholeViewAndZoomedIn) {
    const Rows r = MakeRows(200000);
    RunChart chart;
    chart.resize(800, 260);
    // With a single trace, no second line can cover the colour that is looked for below.
    chart.setTraceCount(1);
    const std::int16_t* values[] = {r.a.data()};
    chart.setData(r.x.size(), r.x.data(), values);
    for (int zoom = 0; zoom < 2; ++zoom) {
        SCOPED_TRACE(zoom ? "zoomed in" : "whole run");
        // The first pass squeezes 200000 rows into 738 columns, about 271 rows each; the second
        // has fewer rows than columns. The two views thus lie on either side of one row per pixel.
        if (zoom)
            chart.setView(r.x[150000], r.x[150000] + 600); // 600 rows over 738 pixels
        const QImage drawn = Picture(chart);
        const QImage rows = RowByRow(chart, r, r.a, Qt::black);
        // Every pixel a row lies on is painted in the trace's colour by the summary drawing, in the
        // same pixel column, within one pixel up or down (lines and points round their own ways).
        int missed = 0, checked = 0;
        const QRect p = chart.plotRect();
        // Leaving out the outermost pixels keeps y - 1 and y + 1 inside the plot in the search
        // below.
        for (int y = p.top() + 1; y < p.bottom(); ++y)
            for (int x = p.left() + 1; x < p.right(); ++x) {
                // The check goes one way only: painted pixels without a row are accepted, because
                // the lines joining rows cross such pixels.
                if (rows.pixelColor(x, y) != QColor(Qt::black))
                    continue;
                ++checked;
                bool near = false;
                for (int dy = -1; dy <= 1 && !near; ++dy)
                    near = drawn.pixelColor(x, y + dy) == QColor(0, 70, 200);
                missed += near ? 0 : 1;
            }
        // Without this, an empty reference drawing would miss nothing and the test would pass.
        EXPECT_GT(checked, 500);
        EXPECT_EQ(missed, 0) << "of " << checked;
    }
}

TEST(RunChart, WheelZoomsRoundTheMouseDragPansDoubleClickShowsAllAgain) {
    const Rows r = MakeRows(10000);
    RunChart chart;
    chart.resize(600, 200);
    Fill(chart, r);
    chart.show();
    const QRect p = chart.plotRect();
    EXPECT_DOUBLE_EQ(chart.viewFrom(), r.x.front());
    EXPECT_DOUBLE_EQ(chart.viewTo(), r.x.back());

    const QPoint middle = p.center();
    // The same linear mapping as in RowByRow, solved for the time at the mouse; it is worked out
    // again after the zoom and compared.
    const double timeAtMouse =
        chart.viewFrom() + (middle.x() - p.left()) * (chart.viewTo() - chart.viewFrom()) / p.width();
    // Qt counts 120 per wheel notch, so 240 is two notches: the span of 9999 seconds shrinks to
    // 9999 * 0.8 * 0.8 = 6399.36. The steps that follow build on this narrowed view, so their
    // order matters.
    QWheelEvent in(QPointF(middle), chart.mapToGlobal(QPointF(middle)), QPoint(), QPoint(0, 240),
                   Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&chart, &in);
    const double span = chart.viewTo() - chart.viewFrom();
    EXPECT_NEAR(span, (r.x.back() - r.x.front()) * 0.64, 1e-6) << "two notches of 0.8";
    const double after = chart.viewFrom() + (middle.x() - p.left()) * span / p.width();
    EXPECT_NEAR(after, timeAtMouse, 1e-6) << "the time under the mouse stays";

    // Ctrl with the wheel zooms the values instead and fixes their range.
    double lo = 0, hi = 0;
    chart.valueRange(&lo, &hi);
    QWheelEvent values(QPointF(middle), chart.mapToGlobal(QPointF(middle)), QPoint(), QPoint(0, 120),
                       Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&chart, &values);
    double lo2 = 0, hi2 = 0;
    chart.valueRange(&lo2, &hi2);
    EXPECT_NEAR(hi2 - lo2, (hi - lo) * 0.8, 1e-6);
    EXPECT_FALSE(chart.autoscale());
    EXPECT_DOUBLE_EQ(chart.viewTo() - chart.viewFrom(), span) << "the time axis stays";

    // Dragging 100 pixels to the right shows earlier rows.
    const double from = chart.viewFrom();
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(middle), chart.mapToGlobal(QPointF(middle)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    // A move is not caused by a button, so the first button argument is NoButton; the held left
    // button in the second is what marks it as a drag.
    QMouseEvent move(QEvent::MouseMove, QPointF(middle + QPoint(100, 0)),
                     chart.mapToGlobal(QPointF(middle + QPoint(100, 0))), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(middle + QPoint(100, 0)),
                        chart.mapToGlobal(QPointF(middle + QPoint(100, 0))), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(&chart, &press);
    QCoreApplication::sendEvent(&chart, &move);
    QCoreApplication::sendEvent(&chart, &release);
    // The zoom took 3599.64 seconds off the span, about half of them before the view, which leaves
    // this drag room to move without reaching the start of the run.
    EXPECT_NEAR(chart.viewFrom(), from - 100 * span / p.width(), 1e-6);

    // Panning stops at the run's start; the span is kept.
    chart.panPixels(100000, 0);
    EXPECT_DOUBLE_EQ(chart.viewFrom(), r.x.front());
    EXPECT_NEAR(chart.viewTo() - chart.viewFrom(), span, 1e-6);

    // Both axes were changed above, so the double click has to bring back the whole time range and
    // also the autoscale that the Ctrl wheel switched off.
    QMouseEvent twice(QEvent::MouseButtonDblClick, QPointF(middle), chart.mapToGlobal(QPointF(middle)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&chart, &twice);
    EXPECT_DOUBLE_EQ(chart.viewFrom(), r.x.front());
    EXPECT_DOUBLE_EQ(chart.viewTo(), r.x.back());
    EXPECT_TRUE(chart.autoscale());
}

TEST(RunChart, CursorReadsTheRowUnderTheMouseAndTheAxisTellsClockTime) {
    Rows r;
    // Rows at 09:59:58.0, .5, 09:59:59, 10:00:00, ... with known values.
    for (int i = 0; i < 9; ++i) {
        // Row 4 falls exactly on 10:00:00 and row 5 on 10:00:00.5; the run ends at 10:00:02.
        r.x.push_back(10 * 3600.0 - 2 + i * 0.5);
        r.a.push_back(static_cast<std::int16_t>(i * 10));
        r.b.push_back(static_cast<std::int16_t>(-i));
    }
    RunChart chart;
    chart.resize(500, 200);
    Fill(chart, r);
    chart.setTraceLegendText(0, "dC");
    chart.setTraceLegendText(1, "X");
    const QRect p = chart.plotRect();
    // The pixel is computed from the row's time: row 5 lies 2.5 of 4 seconds into the view, at
    // 62.5 percent of the plot width.
    const int px = p.left() + static_cast<int>(std::lround((r.x[5] - chart.viewFrom()) * p.width() /
                                                           (chart.viewTo() - chart.viewFrom())));
    // No button is held, so this is plain hovering, unlike the drag in the test above.
    QMouseEvent move(QEvent::MouseMove, QPointF(px, p.center().y()),
                     chart.mapToGlobal(QPointF(px, p.center().y())), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(&chart, &move);
    EXPECT_EQ(chart.cursorRow(), 5);
    // The readout counts rows from 1 while cursorRow counts from 0, and the time 10:00:00.5 is
    // shown without its fraction. The values are 5 * 10 and -5.
    EXPECT_EQ(chart.readout(5), QStringLiteral("10:00:00  row 6  dC 50  X -5"));

    Picture(chart);
    const QStringList labels = chart.timeLabels();
    // The loop below would pass on an empty list, so there must be labels first.
    ASSERT_FALSE(labels.isEmpty());
    EXPECT_TRUE(labels.contains(QStringLiteral("10:00:00"))) << labels.join(',').toStdString();
    for (const QString& label : labels)
        EXPECT_TRUE(label.startsWith(QStringLiteral("09:59:5")) ||
                    label.startsWith(QStringLiteral("10:00:0")))
            << label.toStdString();
}

TEST(RunChart, TheToleranceLineIsInTheValueRangeAndNoRowsShowEmptyAxes) {
    Rows r = MakeRows(100);
    RunChart chart;
    chart.resize(400, 160);
    chart.setTraceCount(1);
    const std::int16_t* values[] = {r.b.data()}; // -1000 only for the first 100 rows
    chart.setData(r.x.size(), r.x.data(), values);
    // No row comes near 5000, so an upper limit that high can only come from the level.
    chart.setLevel(true, 5000);
    double lo = 0, hi = 0;
    chart.valueRange(&lo, &hi);
    EXPECT_LE(lo, -1000);
    EXPECT_GE(hi, 5000);

    // A count of zero goes with a null time array; the trace pointers are still passed, one for
    // the single trace.
    chart.setData(0, nullptr, values);
    EXPECT_EQ(chart.rows(), 0u);
    EXPECT_EQ(chart.rowAtPixel(100), -1);
    Picture(chart); // no rows: empty axes, nothing else
    EXPECT_GT(chart.paintCount(), 0);
}

// In a dense run every column is covered from its lowest row to its highest: the tolerance line is
// drawn over the rows, or it would not be seen at all.
TEST(RunChart, TheToleranceLineLiesOverTheRows) {
    Rows r;
    for (int i = 0; i < 20000; ++i) {
        r.x.push_back(8 * 3600.0 + i);
        r.a.push_back(static_cast<std::int16_t>(i % 2 ? 1000 : -1000));
    }
    RunChart chart;
    chart.resize(600, 200);
    chart.setTraceCount(1);
    const std::int16_t* values[] = {r.a.data()};
    chart.setData(r.x.size(), r.x.data(), values);
    const QColor level(230, 130, 0);
    chart.setLevelColor(level);
    chart.setLevel(true, 0);
    const QImage image = Picture(chart);
    const QRect p = chart.plotRect();
    double lo = 0, hi = 0;
    chart.valueRange(&lo, &hi);
    const int y = static_cast<int>(std::floor(p.top() + hi * p.height() / (hi - lo)));
    int shown = 0;
    for (int dy = -1; dy <= 1; ++dy)
        for (int x = p.left() + 2; x < p.right() - 1; ++x)
            shown += image.pixelColor(x, y + dy) == level ? 1 : 0;
    EXPECT_GT(shown, p.width() / 4) << "the dashes of the line across the plot";
}

// Times out of order are held at the one before, in the chart's own copy of the rows.
TEST(RunChart, TimesOutOfOrderAreHeldAtTheOneBefore) {
    Rows unordered = MakeRows(50000);
    const double before = unordered.x[99];
    unordered.x[100] = before - 5;
    RunChart chart;
    Fill(chart, unordered);
    EXPECT_EQ(chart.run().timeOf(100), before);
    EXPECT_EQ(chart.run().timeOf(101), unordered.x[101]);
}

namespace {
// Rows by clock second as a record file holds them: mostly five a second, single rows, a burst of
// 70 rows in one second (across several blocks), a pause of ten minutes, the clock set back three
// seconds; values with spikes far out of the band.
struct SecondRows {
    std::vector<double> seconds;
    std::vector<std::int16_t> values; // two columns per row
};

SecondRows MakeSecondRows() {
    SecondRows r;
    std::mt19937 random(3);
    std::uniform_int_distribution<int> noise(0, 40);
    double second = 8 * 3600.0;
    auto add = [&](int n) {
        for (int i = 0; i < n; ++i) {
            r.seconds.push_back(second);
            const std::size_t k = r.seconds.size();
            r.values.push_back(static_cast<std::int16_t>(k % 997 == 0 ? 900 : noise(random)));
            r.values.push_back(static_cast<std::int16_t>((k / 300) % 2 ? 500 : -500));
        }
        second += 1;
    };
    for (int s = 0; s < 2000; ++s)
        add(s % 13 == 0 ? 1 : 5);
    add(70);
    second += 600; // a pause
    for (int s = 0; s < 1000; ++s)
        add(3);
    second -= 4; // the clock set back
    for (int s = 0; s < 2000; ++s)
        add(s % 7 == 0 ? 2 : 5);
    return r;
}

// The times the chart draws by, worked out over all rows: each second's rows spread over it, a
// time smaller than the one before held at that one.
std::vector<double> AllRowTimes(const std::vector<double>& seconds) {
    std::vector<double> x(seconds.size());
    for (std::size_t r = 0; r < seconds.size();) {
        std::size_t end = r + 1;
        while (end < seconds.size() && seconds[end] == seconds[r])
            ++end;
        for (std::size_t i = r; i < end; ++i)
            x[i] = seconds[r] + static_cast<double>(i - r) / static_cast<double>(end - r);
        r = end;
    }
    for (std::size_t r = 1; r < x.size(); ++r)
        if (!(x[r] >= x[r - 1]))
            x[r] = x[r - 1];
    return x;
}

std::shared_ptr<rt::RunData> RunOf(const SecondRows& rows, std::size_t blockRows) {
    auto run = std::make_shared<rt::RunData>(2, blockRows, true);
    for (std::size_t r = 0; r < rows.seconds.size(); ++r)
        run->addRow(rows.seconds[r], &rows.values[2 * r], r);
    run->finish([&rows](std::uint64_t position, std::size_t count, double* t, std::int16_t* v) {
        const std::size_t from = static_cast<std::size_t>(position);
        const std::size_t n = std::min(count, rows.seconds.size() - from);
        std::copy_n(rows.seconds.begin() + static_cast<std::ptrdiff_t>(from), n, t);
        std::copy_n(rows.values.begin() + static_cast<std::ptrdiff_t>(2 * from), 2 * n, v);
        return n;
    });
    return run;
}
} // namespace

// Blocks of rows read back where a column's edge falls give the picture every row gives: a run of
// one row per block (nothing read back, every row in the pyramid) and runs of 16 and 64 rows per
// block paint the same pixels at every view, and find every row's time and the rows of any time.
TEST(RunChart, BlocksReadBackPaintWhatEveryRowPaints) {
    const SecondRows rows = MakeSecondRows();
    const std::vector<double> x = AllRowTimes(rows.seconds);
    const std::shared_ptr<rt::RunData> every = RunOf(rows, 1);
    const int columns[] = {0, 1};
    RunChart reference;
    reference.resize(790, 200);
    reference.setTraceCount(2);
    reference.setRun(every, columns);
    ASSERT_EQ(every->rows(), x.size());
    for (std::size_t r = 0; r < x.size(); ++r)
        ASSERT_EQ(every->timeOf(r), x[r]) << r;

    const double burst = x[std::lower_bound(rows.seconds.begin(), rows.seconds.end(), 8 * 3600.0 + 2000) -
                           rows.seconds.begin()];
    const struct {
        const char* what;
        double from, to;
    } views[] = {{"whole run", 0, 0},
                 {"the burst and the pause", burst - 30, burst + 700},
                 {"the clock set back", x[x.size() - 10000] - 20, x[x.size() - 10000] + 40},
                 {"a few rows", burst + 0.1, burst + 1.3},
                 {"two seconds over the pause", burst + 1.5, burst + 600.5}};
    for (const std::size_t blockRows : {std::size_t{16}, std::size_t{64}}) {
        SCOPED_TRACE(blockRows);
        const std::shared_ptr<rt::RunData> run = RunOf(rows, blockRows);
        RunChart chart;
        chart.resize(790, 200);
        chart.setTraceCount(2);
        chart.setRun(run, columns);
        // A second one for the times, so the pictures begin with nothing read back.
        const std::shared_ptr<rt::RunData> probe = RunOf(rows, blockRows);
        for (std::size_t r = 0; r < x.size(); ++r)
            ASSERT_EQ(probe->timeOf(r), x[r]) << r;
        std::mt19937 random(11);
        for (int i = 0; i < 2000; ++i) {
            const double t = x.front() - 1 + (x.back() - x.front() + 2) * (random() % 100000) / 100000.0;
            ASSERT_EQ(probe->lowerRow(t),
                      static_cast<std::size_t>(std::lower_bound(x.begin(), x.end(), t) - x.begin()));
            ASSERT_EQ(probe->upperRow(t),
                      static_cast<std::size_t>(std::upper_bound(x.begin(), x.end(), t) - x.begin()));
        }
        for (const auto& view : views) {
            SCOPED_TRACE(view.what);
            if (view.to > view.from) {
                reference.setView(view.from, view.to);
                chart.setView(view.from, view.to);
            } else {
                reference.resetView();
                chart.resetView();
            }
            const std::size_t readBefore = run->blocksRead();
            const QImage picture = Picture(chart);
            EXPECT_TRUE(Picture(reference) == picture);
            if (view.to <= view.from) {
                EXPECT_GT(run->blocksRead(), readBefore) << "the edges are read back";
            }
        }
        EXPECT_FALSE(run->rowsChanged());
        EXPECT_EQ(every->blocksRead(), 0u) << "a row per block needs nothing read back";
    }
}

// A run longer than its blocks' room: pairs of blocks become one as the rows come, the times and
// extremes stay those of every row.
TEST(RunChart, BlocksGrowLargerAsALongRunComesIn) {
    SecondRows rows;
    for (int i = 0; i < 30; ++i) {
        SecondRows part = MakeSecondRows();
        const double shift = rows.seconds.empty() ? 0 : rows.seconds.back() + 3 - part.seconds.front();
        for (double& s : part.seconds)
            s += shift;
        rows.seconds.insert(rows.seconds.end(), part.seconds.begin(), part.seconds.end());
        rows.values.insert(rows.values.end(), part.values.begin(), part.values.end());
    }
    const std::vector<double> x = AllRowTimes(rows.seconds);
    const std::shared_ptr<rt::RunData> run = RunOf(rows, 1);
    ASSERT_GT(x.size(), std::size_t{600000});
    EXPECT_EQ(run->blockRows(), 4u) << x.size() << " rows";
    EXPECT_LE(x.size() / run->blockRows(), std::size_t{1} << 18);
    for (std::size_t r = 0; r < x.size(); ++r)
        ASSERT_EQ(run->timeOf(r), x[r]) << r;
    std::mt19937 random(4);
    for (int i = 0; i < 300; ++i) {
        const std::size_t from = random() % x.size(), to = from + 1 + random() % (i % 2 ? 50 : 100000);
        for (std::size_t c = 0; c < 2; ++c) {
            int lo = 0, hi = 0;
            ASSERT_TRUE(run->rangeMinMax(c, from, to, &lo, &hi));
            int l = INT16_MAX, h = INT16_MIN;
            for (std::size_t r = from; r < std::min(to, x.size()); ++r) {
                l = std::min<int>(l, rows.values[2 * r + c]);
                h = std::max<int>(h, rows.values[2 * r + c]);
            }
            ASSERT_EQ(lo, l) << from << ".." << to;
            ASSERT_EQ(hi, h) << from << ".." << to;
        }
    }
}
