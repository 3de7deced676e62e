/*
 * Draws recorded runs as min-to-max strokes per pixel column and turns mouse, wheel and key input
 * into changes of one time range and one value range. setData, setRun and setSeries each fill
 * traces_ and run_, then call measureRun before resetView, because the view is built from the
 * measured time range. Changes of the view by the user go through clampView, fitValues while
 * autoscale_ is on, and viewChanged, which hands the range to the linked charts through takeView.
 * takeView never calls viewChanged, so linked charts do not answer each other without end.
 * paintEvent reads this state and changes only the label lists, the paint counter and a reused
 * line buffer.
 */
#include "runtime/ui/runchart.h"

#include "runtime/ui/chart/interaction.h"
#include "runtime/ui/chart/palette.h"
#include "runtime/ui/chart/scale.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <climits>
#include <cmath>

namespace rt {
namespace {
// Margins in pixels round the plot. A widget of 600 x 200 leaves a plot of 538 x 160 for plotRect.
constexpr int kLeft = 52, kRight = 10, kTop = 20, kBottom = 20;
constexpr int kTimeLabelSpacing = 90;
constexpr int kValueLabelSpacing = 28;
constexpr double kMinSpanSeconds = 0.05;

// One shared run without rows stands in wherever a run is absent, so run_ and Trace::run can be
// dereferenced without a null check. As it is the same object each time, pointers to it also
// compare equal.
std::shared_ptr<const RunData> EmptyRun() {
    static const std::shared_ptr<const RunData> empty = [] {
        auto run = std::make_shared<RunData>(1, 1, false);
        run->finish({});
        return run;
    }();
    return empty;
}

// Rows given in memory as a run: a copy of them, read back from that copy.
std::shared_ptr<const RunData> MemoryRun(std::size_t rows, const double* x, const std::int16_t* const* values,
                                         std::size_t columns) {
    if (rows == 0 || !x)
        return EmptyRun();
    auto run = std::make_shared<RunData>(columns, RunData::BlockRowsFor(rows), false);
    // The copy is laid out row by row: the value of row r in column c is at r * columns + c, so
    // with 3 columns row 2, column 1 is element 7.
    auto copy = std::make_shared<std::vector<std::int16_t>>(rows * columns, std::int16_t{0});
    for (std::size_t r = 0; r < rows; ++r) {
        std::int16_t* row = copy->data() + r * columns;
        // A trace without values still gets a column, filled with zeros, so that column numbers
        // stay equal to trace numbers.
        for (std::size_t c = 0; c < columns; ++c)
            row[c] = values && values[c] ? values[c][r] : std::int16_t{0};
        // The row's index is given as its position, and the reader below takes a position as an
        // index into the two copies.
        run->addRow(x[r], row, r);
    }
    // The reader captures both shared pointers by value, so the copies live as long as the reader
    // does and the caller's arrays are not needed after this function returns.
    auto times = std::make_shared<std::vector<double>>(x, x + rows);
    run->finish(
        [times, copy, columns](std::uint64_t position, std::size_t count, double* t, std::int16_t* v) {
            const std::size_t from = static_cast<std::size_t>(position);
            // Cuts a request at the end of the rows: with 10 rows, asking for 4 from row 8 reads
            // 2. The count returned tells how many were filled in.
            const std::size_t n = from < times->size() ? std::min(count, times->size() - from) : 0;
            std::copy_n(times->begin() + static_cast<std::ptrdiff_t>(from), n, t);
            std::copy_n(copy->begin() + static_cast<std::ptrdiff_t>(from * columns), n * columns, v);
            return n;
        });
    return run;
}
} // namespace

RunChart::RunChart(QWidget* parent) : QWidget(parent) {
    // Without tracking, Qt sends move events only while a button is held, and the cursor could not
    // follow the mouse.
    setMouseTracking(true);
    setFocusPolicy(Qt::WheelFocus);
    // Tells Qt not to erase the background first; paintEvent must therefore go on filling the
    // whole widget.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // traces_ is still empty here, so the count differs and the call runs in full, which gives
    // run_ its first non-null value.
    setTraceCount(1);
}

bool RunChart::setTraceCount(int n) {
    if (n < 1 || n > kMaxTraces)
        return false;
    // The same count keeps the data, colours and legends; another count replaces every trace and
    // so loses all three.
    if (n == traceCount())
        return true;
    traces_.assign(static_cast<std::size_t>(n), Trace{});
    for (int t = 0; t < n; ++t) {
        traces_[static_cast<std::size_t>(t)].color = chart::TraceColor(t);
        traces_[static_cast<std::size_t>(t)].run = EmptyRun();
    }
    run_ = EmptyRun();
    // The order matters: resetView takes its range from hasRows_, runFrom_ and runTo_, which
    // measureRun sets.
    measureRun();
    resetView();
    return true;
}

void RunChart::setTraceColor(int trace, const QColor& color) {
    if (trace >= 0 && trace < traceCount())
        traces_[static_cast<std::size_t>(trace)].color = color;
    update();
}

void RunChart::setTraceLegendText(int trace, const QString& text) {
    if (trace >= 0 && trace < traceCount())
        traces_[static_cast<std::size_t>(trace)].legend = text;
    update();
}

void RunChart::setData(std::size_t rows, const double* x, const std::int16_t* const* values) {
    const std::shared_ptr<const RunData> run = MemoryRun(rows, x, values, traces_.size());
    std::vector<int> columns(traces_.size());
    // The column number is the trace number, as MemoryRun makes one column per trace; a trace
    // without values is marked absent with -1, so its zeros are not drawn.
    for (std::size_t t = 0; t < traces_.size(); ++t)
        columns[t] = values && values[t] ? static_cast<int>(t) : -1;
    setRun(run, columns.data());
}

void RunChart::setRun(std::shared_ptr<const RunData> run, const int* columns) {
    if (!run)
        run = EmptyRun();
    run_ = run;
    for (std::size_t t = 0; t < traces_.size(); ++t) {
        Trace& trace = traces_[t];
        const int column = columns ? columns[t] : -1;
        // A column number outside the run makes the trace absent instead of failing. Such a trace
        // gets the empty run and column 0, which keeps its fields valid to read.
        trace.present = column >= 0 && static_cast<std::size_t>(column) < run->columns();
        trace.run = trace.present ? run : EmptyRun();
        trace.column = trace.present ? static_cast<std::size_t>(column) : 0;
    }
    // Must be set before measureRun, which uses it to choose between run_ and each trace's own
    // run.
    series_ = false;
    cursorRow_ = -1;
    measureRun();
    resetView();
}

bool RunChart::setSeries(int count, const std::shared_ptr<const RunData>* runs) {
    if (count < 1 || count > kMaxTraces || !runs)
        return false;
    // If the count is unchanged this does nothing, so colours and legends survive, and the loop
    // below replaces the data of each trace.
    setTraceCount(count);
    for (int t = 0; t < count; ++t) {
        Trace& trace = traces_[static_cast<std::size_t>(t)];
        trace.run = runs[t] ? runs[t] : EmptyRun();
        trace.column = 0;
        trace.present = trace.run->rows() > 0;
    }
    // rows(), rowAtTime and the cursor's row number go by the first series alone, while the other
    // series are looked up by time.
    run_ = traces_[0].run;
    series_ = true;
    cursorRow_ = -1;
    measureRun();
    resetView();
    return true;
}

int RunChart::traceColumn(int t) const {
    if (t < 0 || t >= traceCount() || !traces_[static_cast<std::size_t>(t)].present)
        return -1;
    return static_cast<int>(traces_[static_cast<std::size_t>(t)].column);
}

std::size_t RunChart::blocksRead() const {
    std::size_t n = run_->blocksRead();
    // Traces that draw run_ are skipped, since its blocks are counted already.
    for (const Trace& trace : traces_)
        if (trace.run != run_)
            n += trace.run->blocksRead();
    return n;
}

void RunChart::viewRows(std::size_t* first, std::size_t* end) const {
    const std::size_t a = run_->lowerRow(viewFrom_);
    *first = a;
    *end = std::max(a, run_->upperRow(viewTo_));
}

// Joins the time ranges of all series: runs over 10 to 20 and 15 to 40 give 10 to 40. Otherwise
// run_ alone decides, even if no trace is present. Without rows the range stays 0 to 1 and
// hasRows_ false.
void RunChart::measureRun() {
    hasRows_ = false;
    runFrom_ = 0;
    runTo_ = 1;
    for (const Trace& trace : traces_) {
        const RunData& run = series_ ? *trace.run : *run_;
        if (run.rows() == 0 || (series_ && !trace.present))
            continue;
        // The first run found replaces the default 0 to 1; taking the minimum with it would pull
        // the start of a later run down to 0.
        runFrom_ = hasRows_ ? std::min(runFrom_, run.firstTime()) : run.firstTime();
        runTo_ = hasRows_ ? std::max(runTo_, run.lastTime()) : run.lastTime();
        hasRows_ = true;
    }
}

void RunChart::setLevel(bool visible, double value) {
    levelVisible_ = visible;
    level_ = value;
    // fitValues counts a visible level in, so showing, hiding or moving it can change the fitted
    // range. A value axis fixed by zoomValues is left as it is.
    if (autoscale_)
        fitValues();
    update();
}

double RunChart::timeSpanOfRun() const {
    return hasRows_ ? runTo_ - runFrom_ : 1.0;
}

void RunChart::resetView() {
    takeView(0, 0, true);
    viewChanged(true);
}

// With whole set, from and to are ignored and the chart shows its own run in full, so linked
// charts with different runs may end up with different ranges. Otherwise the two ends may come in
// either order and are limited to this chart's own run.
void RunChart::takeView(double from, double to, bool whole) {
    if (!whole) {
        viewFrom_ = std::min(from, to);
        viewTo_ = std::max(from, to);
        clampView();
        if (autoscale_)
            fitValues();
        update();
        return;
    }
    if (!hasRows_) {
        viewFrom_ = 0;
        viewTo_ = 1;
    } else if (timeSpanOfRun() <= 0) {
        // A run with a single time has no width to divide by, so one second round it is shown:
        // 99.5 to 100.5 for time 100.
        viewFrom_ = runFrom_ - 0.5;
        viewTo_ = runFrom_ + 0.5;
    } else {
        viewFrom_ = runFrom_;
        viewTo_ = runTo_;
    }
    // Showing the whole run is what turns autoscaling back on after zoomValues has switched it
    // off.
    autoscale_ = true;
    fitValues();
    update();
}

bool RunChart::showsWholeRun() const {
    if (!hasRows_ || timeSpanOfRun() <= 0)
        return true;
    // Rounding in clampView, which recomputes the end as start plus span, must not make a whole
    // view look zoomed. The tolerance grows with the end time: 86400 s allows 0.0000864 s.
    const double tolerance = 1e-9 * std::max(1.0, std::fabs(runTo_));
    return viewFrom_ <= runFrom_ + tolerance && viewTo_ >= runTo_ - tolerance;
}

void RunChart::linkTimeAxis(RunChart& other) {
    if (&other == this)
        return;
    if (!group_)
        group_ = std::make_shared<Group>(Group{this});
    // Charts already in one group stop here; going on would enter them twice and append to the
    // list being walked.
    if (other.group_ == group_)
        return;
    // This pointer keeps the other group's list alive during the loop, since each chart in it lets
    // go of that list when its group_ is replaced.
    const std::shared_ptr<Group> theirs =
        other.group_ ? other.group_ : std::make_shared<Group>(Group{&other});
    for (const QPointer<RunChart>& chart : *theirs) {
        // A QPointer turns null when its widget is destroyed, so charts deleted since they were
        // linked are passed over.
        if (!chart)
            continue;
        chart->group_ = group_;
        group_->push_back(chart);
        chart->takeView(viewFrom_, viewTo_, showsWholeRun());
    }
}

// Only the chart that was worked on calls its handler, as the others are changed through takeView.
// The whole flag is passed on so that each shows all of its own run, not this chart's range.
void RunChart::viewChanged(bool whole) {
    if (group_)
        for (const QPointer<RunChart>& chart : *group_)
            if (chart && chart != this)
                chart->takeView(viewFrom_, viewTo_, whole);
    if (onViewChanged_)
        onViewChanged_();
}

void RunChart::setCursorRow(long long row) {
    if (row == cursorRow_)
        return;
    cursorRow_ = row;
    update();
}

void RunChart::shareCursor() {
    if (!group_)
        return;
    // The row may be -1 or past the end of the data; either way the linked cursors are cleared.
    const bool has = cursorRow_ >= 0 && static_cast<std::size_t>(cursorRow_) < rows();
    const double t = has ? (series_ ? cursorTime_ : run_->timeOf(static_cast<std::size_t>(cursorRow_))) : 0.0;
    // The time is passed on, not the row number, because the linked charts may hold other runs in
    // which that time falls on another row.
    for (const QPointer<RunChart>& chart : *group_)
        if (chart && chart != this)
            chart->setCursorRow(has ? chart->rowAtTime(t) : -1);
}

// Limits the width first and then moves the start, so panning past an end stops there without
// zooming. On a run from 0 to 100, a view of 90 to 110 keeps its width of 20 and becomes 80 to
// 100.
void RunChart::clampView() {
    double from = hasRows_ ? runFrom_ : 0, to = hasRows_ ? runTo_ : 1;
    if (to - from <= 0) {
        from -= 0.5;
        to += 0.5;
    }
    double span = std::clamp(viewTo_ - viewFrom_, kMinSpanSeconds, to - from);
    double start = std::clamp(viewFrom_, from, to - span);
    viewFrom_ = start;
    viewTo_ = start + span;
}

void RunChart::setView(double from, double to) {
    takeView(from, to, false);
    viewChanged(false);
}

void RunChart::zoomTime(double factor, int px) {
    // The time under px is read from the old view, so it has to be computed before viewFrom_ and
    // viewTo_ are overwritten.
    const chart::Span view = chart::ZoomAbout(viewFrom_, viewTo_, pxToTime(px), factor);
    viewFrom_ = view.lo;
    viewTo_ = view.hi;
    clampView();
    if (autoscale_)
        fitValues();
    update();
    viewChanged(false);
}

void RunChart::zoomValues(double factor, int py) {
    const QRect p = plotRect();
    // Pixels count downwards while values grow upwards: with a range of 0 to 100 over 160 pixels,
    // 40 pixels below the top is 75.
    const double at = yHi_ - (py - p.top()) * (yHi_ - yLo_) / std::max(p.height(), 1);
    const chart::Span values = chart::ZoomAbout(yLo_, yHi_, at, factor);
    yLo_ = values.lo;
    yHi_ = values.hi;
    // A lower limit on the range keeps valueToPy from dividing by zero after repeated zooming in.
    if (yHi_ - yLo_ < 1e-3)
        yHi_ = yLo_ + 1e-3;
    // From here on, moving along the time axis no longer refits the values; resetView ends this.
    autoscale_ = false;
    update();
    // The handler is called directly instead of through viewChanged, because linked charts share
    // the time axis but not the value axis.
    if (onViewChanged_)
        onViewChanged_();
}

void RunChart::panPixels(int dx, int dy) {
    const QRect p = plotRect();
    // Dragging to the right brings in earlier times: 50 pixels on a plot 500 wide that shows 10 s
    // moves the view back by 1 s.
    const double shift = -dx * (viewTo_ - viewFrom_) / std::max(p.width(), 1);
    viewFrom_ += shift;
    viewTo_ += shift;
    clampView();
    if (autoscale_) {
        fitValues();
    } else {
        // Dragging down raises both limits, so the curve follows the mouse. While autoscaling, the
        // vertical part of a drag has no effect.
        const double dv = dy * (yHi_ - yLo_) / std::max(p.height(), 1);
        yLo_ += dv;
        yHi_ += dv;
    }
    update();
    viewChanged(false);
}

void RunChart::valueRange(double* lo, double* hi) const {
    *lo = yLo_;
    *hi = yHi_;
}

bool RunChart::rangeMinMax(int t, std::size_t from, std::size_t to, int* lo, int* hi) const {
    if (t < 0 || t >= traceCount())
        return false;
    const Trace& trace = traces_[static_cast<std::size_t>(t)];
    return trace.present && trace.run->rangeMinMax(trace.column, from, to, lo, hi);
}

// Fits the value axis to the rows in the time range shown, so it must run after the view is set
// and clamped. Traces without a result are left out.
void RunChart::fitValues() {
    double lo = INFINITY, hi = -INFINITY;
    for (int t = 0; t < traceCount(); ++t) {
        const RunData& run = *traces_[static_cast<std::size_t>(t)].run;
        // The row range is looked up for each trace anew, since series have times of their own.
        const std::size_t a = run.lowerRow(viewFrom_);
        const std::size_t b = std::max(a, run.upperRow(viewTo_));
        int l = 0, h = 0;
        if (rangeMinMax(t, a, b, &l, &h)) {
            lo = std::min<double>(lo, l);
            hi = std::max<double>(hi, h);
        }
    }
    if (levelVisible_) {
        lo = std::min(lo, level_);
        hi = std::max(hi, level_);
    }
    // Still true to its infinite start values when nothing contributed, in which case 0 to 1 is
    // used.
    if (!(lo <= hi)) {
        lo = 0;
        hi = 1;
    }
    // Flat data gets room on both sides: a constant 5 becomes 4 to 6, and with the margin 3.9 to
    // 6.1.
    if (hi - lo < 1) {
        lo -= 1;
        hi += 1;
    }
    const double margin = (hi - lo) * 0.05;
    yLo_ = lo - margin;
    yHi_ = hi + margin;
}

QRect RunChart::plotRect() const {
    // The minimum of 10 pixels keeps the divisions by width and height valid on a very small
    // widget.
    return QRect(kLeft, kTop, std::max(width() - kLeft - kRight, 10),
                 std::max(height() - kTop - kBottom, 10));
}

// The inverse of timeToPx. A pixel outside the plot gives a time outside the view, so callers
// check the position where that matters.
double RunChart::pxToTime(double px) const {
    const QRect p = plotRect();
    return viewFrom_ + (px - p.left()) * (viewTo_ - viewFrom_) / p.width();
}

double RunChart::timeToPx(double t) const {
    const QRect p = plotRect();
    return p.left() + (t - viewFrom_) * p.width() / (viewTo_ - viewFrom_);
}

double RunChart::valueToPy(double v) const {
    const QRect p = plotRect();
    return p.top() + (yHi_ - v) * p.height() / (yHi_ - yLo_);
}

long long RunChart::rowAtPixel(int px) const {
    return rowAtTime(pxToTime(px));
}

namespace {
// The row of run nearest to time t (the earlier one of two as near).
std::size_t NearestRow(const RunData& run, double t) {
    // The run must have rows, or rows() - 1 would wrap round. A time past the last row gives the
    // last row; otherwise the row found is compared with the one before it: for rows at 1.0 and
    // 2.0, time 1.3 gives the first.
    std::size_t r = run.lowerRow(t);
    if (r >= run.rows())
        return run.rows() - 1;
    if (r > 0 && t - run.timeOf(r - 1) < run.timeOf(r) - t)
        --r;
    return r;
}
} // namespace

long long RunChart::rowAtTime(double t) const {
    if (rows() == 0)
        return -1;
    return static_cast<long long>(NearestRow(*run_, t));
}

// One row number serves all traces, which holds where the present traces share run_; cursorReadout
// therefore sends series to readoutAtTime. Row 0 is shown as row 1.
QString RunChart::readout(long long row) const {
    if (row < 0 || static_cast<std::size_t>(row) >= rows())
        return {};
    const std::size_t r = static_cast<std::size_t>(row);
    QString text = chart::ClockLabel(run_->timeOf(r), false) + QString::asprintf("  row %lld", row + 1);
    for (const Trace& trace : traces_)
        if (trace.present)
            text += QStringLiteral("  ") + trace.legend + QStringLiteral(" ") +
                    QString::number(trace.run->valueOf(trace.column, r));
    return text;
}

QString RunChart::readoutAtTime(double t) const {
    QString text = chart::ClockLabel(t, false);
    for (const Trace& trace : traces_) {
        const RunData& run = *trace.run;
        // A series is read up to half a second beyond its ends: one that ends at 20 still gives
        // its last value at 20.4 but is left out at 20.6. The test for rows comes before the times
        // are asked for.
        if (!trace.present || run.rows() == 0 || t < run.firstTime() - 0.5 || t > run.lastTime() + 0.5)
            continue;
        text += QStringLiteral("  ") + trace.legend + QStringLiteral(" ") +
                QString::number(run.valueOf(trace.column, NearestRow(run, t)));
    }
    return text;
}

QString RunChart::cursorReadout() const {
    if (cursorRow_ < 0)
        return {};
    return series_ ? readoutAtTime(cursorTime_) : readout(cursorRow_);
}

QString RunChart::traceLegendText(int trace) const {
    return trace >= 0 && trace < traceCount() ? traces_[static_cast<std::size_t>(trace)].legend : QString();
}

QStringList RunChart::timeLabels() const {
    return timeLabels_;
}

// Layers are painted from back to front: grid, traces, level, cursor line, then legend and
// readout. Axis labels and legend lie outside the plot, so they are drawn before clipping is set
// and after it is lifted.
void RunChart::paintEvent(QPaintEvent*) {
    ++paintCount_;
    QPainter painter(this);
    const QRect p = plotRect();
    painter.fillRect(rect(), palette().window());
    painter.fillRect(p, Qt::white);
    painter.setPen(QColor(160, 160, 160));
    painter.drawRect(p.adjusted(0, 0, -1, -1));
    const QFontMetrics fm(font());

    // The value axis: grid lines and labels at a round step.
    const double vStep = chart::NiceStep(yHi_ - yLo_, std::max(1, p.height() / kValueLabelSpacing));
    const chart::GridLines lines = chart::GridLinesOf(yLo_, yHi_, vStep);
    valueLabels_.clear();
    for (long long k = lines.first; k <= lines.last; ++k) {
        // Multiplying the index by the step, rather than adding up steps, keeps rounding errors
        // from growing along the axis.
        const double v = double(k) * vStep;
        const int y = static_cast<int>(std::lround(valueToPy(v)));
        painter.setPen(QColor(228, 228, 228));
        painter.drawLine(p.left() + 1, y, p.right() - 1, y);
        painter.setPen(Qt::black);
        const QString label = chart::ValueLabel(v, vStep);
        valueLabels_ << label;
        painter.drawText(QRect(0, y - fm.height() / 2, kLeft - 4, fm.height()),
                         Qt::AlignRight | Qt::AlignVCenter, label);
    }
    // The time axis: the clock time of the rows.
    timeLabels_.clear();
    const double span = viewTo_ - viewFrom_;
    const double tStep = chart::ClockStep(span, p.width(), kTimeLabelSpacing);
    // Starts at the first multiple of the step inside the view: a step of 5 from time 12 begins at
    // 15. The small addition lets a label right at the end through despite rounding.
    for (double t = std::ceil(viewFrom_ / tStep) * tStep; t <= viewTo_ + 1e-9; t += tStep) {
        const int x = static_cast<int>(std::lround(timeToPx(t)));
        painter.setPen(QColor(228, 228, 228));
        painter.drawLine(x, p.top() + 1, x, p.bottom() - 1);
        painter.setPen(Qt::black);
        const QString label = chart::ClockLabel(t, tStep < 1);
        timeLabels_ << label;
        painter.drawText(QRect(x - 60, p.bottom() + 2, 120, kBottom - 2), Qt::AlignHCenter | Qt::AlignTop,
                         label);
    }

    // Lines to rows outside the view run past the plot; the clip cuts them off just inside the
    // frame.
    painter.setClipRect(p.adjusted(1, 1, -1, -1));
    // One stroke per pixel column from the smallest to the largest value of its rows, joined to
    // the columns beside it by the first and last row of each.
    const int columns = p.width();
    for (const Trace& trace : traces_) {
        const RunData& run = *trace.run;
        if (!trace.present || run.rows() == 0)
            continue;
        const std::size_t c = trace.column, stride = run.columns();
        const RunData::Columns& shown = run.pixelColumns(viewFrom_, viewTo_, columns);
        // edges[k] to edges[k + 1] is the row range of pixel column k, so the first entry is the
        // first row shown and the last one is the row after the view.
        const std::size_t first = shown.edges.front(), end = shown.edges.back();
        lines_.clear();
        // Starting from the row just before the view lets the curve enter from the left edge
        // instead of beginning at the first row shown.
        bool havePrevious = first > 0;
        QPointF previous;
        if (havePrevious)
            previous = QPointF(timeToPx(run.timeOf(first - 1)), valueToPy(run.valueOf(c, first - 1)));
        for (int col = 0; col < columns; ++col) {
            const std::size_t k = static_cast<std::size_t>(col);
            // Columns without rows leave previous unchanged, so when zoomed in far the next row is
            // joined to the last one by a straight line across the gap.
            if (shown.edges[k] == shown.edges[k + 1])
                continue;
            const std::size_t at = k * stride + c;
            // Column col is the pixel column p.left() + col: an aliased line at x + 1.5 lands there
            // (the test compares the strokes with the rows drawn one by one).
            const double px = p.left() + col + 1.5;
            const double yFirst = valueToPy(shown.first[at]);
            if (havePrevious)
                lines_.emplace_back(previous, QPointF(px, yFirst));
            const double yLo = valueToPy(shown.lo[at]), yHi = valueToPy(shown.hi[at]);
            // A stroke shorter than a pixel is lengthened by half a pixel at each end, so a flat
            // stretch at y 80 is drawn from 79.5 to 80.5 and does not vanish.
            lines_.emplace_back(QPointF(px, yHi - (yLo - yHi < 1 ? 0.5 : 0)),
                                QPointF(px, yLo + (yLo - yHi < 1 ? 0.5 : 0)));
            previous = QPointF(px, valueToPy(shown.last[at]));
            havePrevious = true;
        }
        // Leads the curve out to the first row after the view. With no row inside the view, this
        // one line still crosses the plot between its two neighbours.
        if (havePrevious && end < run.rows())
            lines_.emplace_back(previous, QPointF(timeToPx(run.timeOf(end)), valueToPy(run.valueOf(c, end))));
        painter.setPen(QPen(trace.color, 1));
        painter.drawLines(lines_.data(), static_cast<int>(lines_.size()));
    }
    // The tolerance over the rows: a dense run would hide a line drawn beneath them.
    if (levelVisible_) {
        QPen pen(levelColor_, 1, Qt::DashLine);
        painter.setPen(pen);
        const double y = valueToPy(level_);
        painter.drawLine(QPointF(p.left(), y), QPointF(p.right(), y));
    }
    if (!hasRows_) {
        painter.setPen(Qt::darkGray);
        painter.drawText(p, Qt::AlignCenter, QStringLiteral("No rows"));
    }
    // The row under the mouse.
    if (cursorRow_ >= 0 && static_cast<std::size_t>(cursorRow_) < rows()) {
        const double x = timeToPx(series_ ? cursorTime_ : run_->timeOf(static_cast<std::size_t>(cursorRow_)));
        painter.setPen(QPen(QColor(120, 120, 120), 1, Qt::DotLine));
        painter.drawLine(QPointF(x, p.top()), QPointF(x, p.bottom()));
    }
    painter.setClipping(false);

    // Legend above the plot, left; the readout of the cursor's row, right.
    int x = p.left();
    for (const Trace& trace : traces_) {
        if (!trace.present || trace.legend.isEmpty())
            continue;
        painter.fillRect(QRect(x, 6, 10, 8), trace.color);
        painter.setPen(Qt::black);
        const int w = fm.horizontalAdvance(trace.legend);
        painter.drawText(QRect(x + 13, 0, w + 2, kTop), Qt::AlignVCenter | Qt::AlignLeft, trace.legend);
        // The next entry starts after the 13 pixels of swatch and gap, the text and 12 more: a
        // text 40 wide moves x on by 65.
        x += 13 + w + 12;
    }
    if (levelVisible_ && !levelLegend_.isEmpty()) {
        painter.setPen(QPen(levelColor_, 2, Qt::DashLine));
        painter.drawLine(x, 10, x + 10, 10);
        painter.setPen(Qt::black);
        const int w = fm.horizontalAdvance(levelLegend_);
        painter.drawText(QRect(x + 13, 0, w + 2, kTop), Qt::AlignVCenter | Qt::AlignLeft, levelLegend_);
        x += 13 + w + 12;
    }
    if (cursorRow_ >= 0) {
        const QString text = cursorReadout();
        const int w = fm.horizontalAdvance(text) + 8;
        // The readout sits at the right, but never starts left of the end of the legend, so it
        // does not cover it.
        const QRect box(std::max(x, p.right() - w), 0, w, kTop);
        painter.fillRect(box, palette().window());
        painter.setPen(Qt::black);
        painter.drawText(box, Qt::AlignVCenter | Qt::AlignRight, text);
    }
}

void RunChart::wheelEvent(QWheelEvent* event) {
    const std::optional<chart::WheelZoom> zoom = chart::WheelZoomOf(*event);
    if (!zoom)
        return;
    if (zoom->valueAxis)
        zoomValues(zoom->factor, zoom->at.y());
    else
        zoomTime(zoom->factor, zoom->at.x());
    event->accept();
}

void RunChart::mousePressEvent(QMouseEvent* event) {
    if (drag_.press(*event))
        setCursor(Qt::ClosedHandCursor);
}

void RunChart::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    // Panning comes first, so the row below is worked out from the view as already moved.
    if (const std::optional<QPoint> d = drag_.move(*event))
        panPixels(d->x(), d->y());
    const long long row = plotRect().contains(at) ? rowAtPixel(at.x()) : -1;
    // The time is stored before shareCursor reads it, and a repaint is asked for on every move,
    // because the time can change while the nearest row of the first series stays the same.
    if (series_ && row >= 0) {
        // Series have rows at times of their own: the cursor is the time under the mouse.
        cursorTime_ = pxToTime(at.x());
        update();
    }
    if (row != cursorRow_) {
        setCursorRow(row);
        shareCursor();
    }
}

void RunChart::mouseReleaseEvent(QMouseEvent* event) {
    if (drag_.release(*event))
        unsetCursor();
}

void RunChart::mouseDoubleClickEvent(QMouseEvent* event) {
    if (chart::IsBackGesture(*event))
        resetView();
}

void RunChart::keyPressEvent(QKeyEvent* event) {
    const QRect p = plotRect();
    if (chart::IsBackGesture(*event)) {
        resetView();
        event->accept();
        return;
    }
    switch (event->key()) {
    case Qt::Key_Plus:
        // A key has no mouse position, so the zoom is centred on the middle of the plot.
        zoomTime(chart::kWheelZoom, p.center().x());
        break;
    case Qt::Key_Minus:
        zoomTime(1.0 / chart::kWheelZoom, p.center().x());
        break;
    case Qt::Key_Left:
        // A positive shift shows earlier times, by an eighth of the width: 67 pixels on a plot 538
        // wide.
        panPixels(p.width() / 8, 0);
        break;
    case Qt::Key_Right:
        panPixels(-p.width() / 8, 0);
        break;
    default:
        // Other keys go to the base class, and the return skips accept(), so a parent widget can
        // still handle them.
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void RunChart::leaveEvent(QEvent*) {
    // Clears the cursor here and on the linked charts, which would otherwise keep marking the last
    // time.
    if (cursorRow_ >= 0) {
        setCursorRow(-1);
        shareCursor();
    }
}

} // namespace rt
