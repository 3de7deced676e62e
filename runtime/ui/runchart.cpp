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
constexpr int kLeft = 52, kRight = 10, kTop = 20, kBottom = 20;
constexpr int kTimeLabelSpacing = 90;
constexpr int kValueLabelSpacing = 28;
constexpr double kMinSpanSeconds = 0.05;

std::shared_ptr<const std::vector<double>> EmptyTimes() {
    static const std::shared_ptr<const std::vector<double>> empty =
        std::make_shared<const std::vector<double>>();
    return empty;
}

// The time axes of the charts alive. The charts of one recorded run get the same times (one per
// row, eight bytes each): they keep one copy of them between them rather than one each.
std::vector<std::weak_ptr<const std::vector<double>>>& TimeAxes() {
    static std::vector<std::weak_ptr<const std::vector<double>>> axes;
    return axes;
}

// The times x[0..rows) as a chart keeps them (a time smaller than the one before held at that one),
// shared with any chart that holds the same times already.
std::shared_ptr<const std::vector<double>> SharedTimes(std::size_t rows, const double* x) {
    if (rows == 0)
        return EmptyTimes();
    std::vector<std::weak_ptr<const std::vector<double>>>& axes = TimeAxes();
    axes.erase(std::remove_if(axes.begin(), axes.end(),
                              [](const std::weak_ptr<const std::vector<double>>& a) { return a.expired(); }),
               axes.end());
    // A kept axis is in order, so times equal to it need no holding: they are that axis.
    for (const std::weak_ptr<const std::vector<double>>& weak : axes)
        if (std::shared_ptr<const std::vector<double>> axis = weak.lock();
            axis && axis->size() == rows && std::equal(axis->begin(), axis->end(), x))
            return axis;
    std::vector<double> times(x, x + rows);
    for (std::size_t r = 1; r < rows; ++r)
        if (!(times[r] >= times[r - 1]))
            times[r] = times[r - 1];
    auto axis = std::make_shared<const std::vector<double>>(std::move(times));
    axes.push_back(axis);
    return axis;
}
} // namespace

RunChart::RunChart(QWidget* parent) : QWidget(parent) {
    setMouseTracking(true);
    setFocusPolicy(Qt::WheelFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setTraceCount(1);
}

bool RunChart::setTraceCount(int n) {
    if (n < 1 || n > kMaxTraces)
        return false;
    if (n == traceCount())
        return true;
    traces_.assign(static_cast<std::size_t>(n), Trace{});
    for (int t = 0; t < n; ++t)
        traces_[static_cast<std::size_t>(t)].color = chart::TraceColor(t);
    x_ = EmptyTimes();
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

void RunChart::buildLevels(Trace& trace) {
    trace.levels.clear();
    const std::vector<std::int16_t>& v = trace.values;
    if (v.size() <= 1)
        return;
    // First level from the values, every further one from the level below it.
    std::vector<MinMax> level((v.size() + kBlock - 1) / kBlock);
    for (std::size_t i = 0; i < level.size(); ++i) {
        const std::size_t from = i * kBlock, to = std::min(from + kBlock, v.size());
        std::int16_t lo = v[from], hi = v[from];
        for (std::size_t r = from + 1; r < to; ++r) {
            lo = std::min(lo, v[r]);
            hi = std::max(hi, v[r]);
        }
        level[i] = {lo, hi};
    }
    trace.levels.push_back(std::move(level));
    while (trace.levels.back().size() > 1) {
        const std::vector<MinMax>& below = trace.levels.back();
        std::vector<MinMax> next((below.size() + kBlock - 1) / kBlock);
        for (std::size_t i = 0; i < next.size(); ++i) {
            const std::size_t from = i * kBlock, to = std::min(from + kBlock, below.size());
            MinMax m = below[from];
            for (std::size_t j = from + 1; j < to; ++j) {
                m.lo = std::min(m.lo, below[j].lo);
                m.hi = std::max(m.hi, below[j].hi);
            }
            next[i] = m;
        }
        trace.levels.push_back(std::move(next));
    }
}

void RunChart::setData(std::size_t rows, const double* x, const std::int16_t* const* values) {
    x_ = SharedTimes(rows, x);
    for (std::size_t t = 0; t < traces_.size(); ++t) {
        Trace& trace = traces_[t];
        trace.present = values && values[t];
        if (trace.present)
            trace.values.assign(values[t], values[t] + rows);
        else
            std::vector<std::int16_t>().swap(trace.values);
        buildLevels(trace);
    }
    series_ = false;
    for (Trace& trace : traces_) {
        trace.own = false;
        std::vector<double>().swap(trace.ownX);
    }
    cursorRow_ = -1;
    measureRun();
    resetView();
}

bool RunChart::setSeries(int count, const std::size_t* rows, const double* const* x,
                         const std::int16_t* const* values) {
    if (count < 1 || count > kMaxTraces || !rows || !x || !values)
        return false;
    setTraceCount(count);
    for (int t = 0; t < count; ++t) {
        Trace& trace = traces_[static_cast<std::size_t>(t)];
        const std::size_t n = x[t] && values[t] ? rows[t] : 0;
        std::vector<double> times(x[t], x[t] + n);
        for (std::size_t r = 1; r < n; ++r)
            if (!(times[r] >= times[r - 1]))
                times[r] = times[r - 1];
        trace.present = n > 0;
        trace.values.assign(values[t], values[t] + n);
        if (t == 0) {
            x_ = std::make_shared<const std::vector<double>>(std::move(times));
            trace.own = false;
        } else {
            trace.ownX = std::move(times);
            trace.own = true;
        }
        buildLevels(trace);
    }
    series_ = true;
    cursorRow_ = -1;
    measureRun();
    resetView();
    return true;
}

void RunChart::measureRun() {
    hasRows_ = false;
    runFrom_ = 0;
    runTo_ = 1;
    for (const Trace& trace : traces_) {
        const std::vector<double>& x = xOf(trace);
        if (x.empty() || (series_ && !trace.present))
            continue;
        runFrom_ = hasRows_ ? std::min(runFrom_, x.front()) : x.front();
        runTo_ = hasRows_ ? std::max(runTo_, x.back()) : x.back();
        hasRows_ = true;
    }
}

void RunChart::setLevel(bool visible, double value) {
    levelVisible_ = visible;
    level_ = value;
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
        viewFrom_ = runFrom_ - 0.5;
        viewTo_ = runFrom_ + 0.5;
    } else {
        viewFrom_ = runFrom_;
        viewTo_ = runTo_;
    }
    autoscale_ = true;
    fitValues();
    update();
}

bool RunChart::showsWholeRun() const {
    if (!hasRows_ || timeSpanOfRun() <= 0)
        return true;
    const double tolerance = 1e-9 * std::max(1.0, std::fabs(runTo_));
    return viewFrom_ <= runFrom_ + tolerance && viewTo_ >= runTo_ - tolerance;
}

void RunChart::linkTimeAxis(RunChart& other) {
    if (&other == this)
        return;
    if (!group_)
        group_ = std::make_shared<Group>(Group{this});
    if (other.group_ == group_)
        return;
    const std::shared_ptr<Group> theirs =
        other.group_ ? other.group_ : std::make_shared<Group>(Group{&other});
    for (const QPointer<RunChart>& chart : *theirs) {
        if (!chart)
            continue;
        chart->group_ = group_;
        group_->push_back(chart);
        chart->takeView(viewFrom_, viewTo_, showsWholeRun());
    }
}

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
    const bool has = cursorRow_ >= 0 && static_cast<std::size_t>(cursorRow_) < X().size();
    const double t = has ? (series_ ? cursorTime_ : X()[static_cast<std::size_t>(cursorRow_)]) : 0.0;
    for (const QPointer<RunChart>& chart : *group_)
        if (chart && chart != this)
            chart->setCursorRow(has ? chart->rowAtTime(t) : -1);
}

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
    const double at = yHi_ - (py - p.top()) * (yHi_ - yLo_) / std::max(p.height(), 1);
    const chart::Span values = chart::ZoomAbout(yLo_, yHi_, at, factor);
    yLo_ = values.lo;
    yHi_ = values.hi;
    if (yHi_ - yLo_ < 1e-3)
        yHi_ = yLo_ + 1e-3;
    autoscale_ = false;
    update();
    if (onViewChanged_)
        onViewChanged_();
}

void RunChart::panPixels(int dx, int dy) {
    const QRect p = plotRect();
    const double shift = -dx * (viewTo_ - viewFrom_) / std::max(p.width(), 1);
    viewFrom_ += shift;
    viewTo_ += shift;
    clampView();
    if (autoscale_) {
        fitValues();
    } else {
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

std::size_t RunChart::lowerRow(double t) const {
    return static_cast<std::size_t>(std::lower_bound(X().begin(), X().end(), t) - X().begin());
}

bool RunChart::rangeMinMax(int t, std::size_t from, std::size_t to, int* lo, int* hi) const {
    if (t < 0 || t >= traceCount())
        return false;
    const Trace& trace = traces_[static_cast<std::size_t>(t)];
    to = std::min(to, trace.values.size());
    if (!trace.present || from >= to)
        return false;
    int l = INT_MAX, h = INT_MIN;
    const int levels = static_cast<int>(trace.levels.size());
    // Block sizes are powers of 16: shifts and masks, no division, in the loop every column runs.
    static_assert(kBlock == 16);
    constexpr unsigned kBits = 4;
    int level = -1;     // -1: single rows
    unsigned shift = 0; // rows per step: 1 << shift
    std::size_t a = from;
    while (a < to) {
        while (level + 1 < levels && (a & ((std::size_t{1} << (shift + kBits)) - 1)) == 0 &&
               a + (std::size_t{1} << (shift + kBits)) <= to) {
            ++level;
            shift += kBits;
        }
        while (level >= 0 && a + (std::size_t{1} << shift) > to) {
            --level;
            shift -= kBits;
        }
        if (level < 0) {
            l = std::min<int>(l, trace.values[a]);
            h = std::max<int>(h, trace.values[a]);
        } else {
            const MinMax& m = trace.levels[static_cast<std::size_t>(level)][a >> shift];
            l = std::min<int>(l, m.lo);
            h = std::max<int>(h, m.hi);
        }
        a += std::size_t{1} << shift;
    }
    *lo = l;
    *hi = h;
    return true;
}

void RunChart::fitValues() {
    double lo = INFINITY, hi = -INFINITY;
    for (int t = 0; t < traceCount(); ++t) {
        const std::vector<double>& x = xOf(traces_[static_cast<std::size_t>(t)]);
        const std::size_t a =
            static_cast<std::size_t>(std::lower_bound(x.begin(), x.end(), viewFrom_) - x.begin());
        const std::size_t b =
            static_cast<std::size_t>(std::upper_bound(x.begin(), x.end(), viewTo_) - x.begin());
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
    if (!(lo <= hi)) {
        lo = 0;
        hi = 1;
    }
    if (hi - lo < 1) {
        lo -= 1;
        hi += 1;
    }
    const double margin = (hi - lo) * 0.05;
    yLo_ = lo - margin;
    yHi_ = hi + margin;
}

QRect RunChart::plotRect() const {
    return QRect(kLeft, kTop, std::max(width() - kLeft - kRight, 10),
                 std::max(height() - kTop - kBottom, 10));
}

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

long long RunChart::rowAtTime(double t) const {
    if (X().empty())
        return -1;
    std::size_t r = lowerRow(t);
    if (r >= X().size())
        return static_cast<long long>(X().size() - 1);
    if (r > 0 && t - X()[r - 1] < X()[r] - t)
        --r;
    return static_cast<long long>(r);
}

QString RunChart::readout(long long row) const {
    if (row < 0 || static_cast<std::size_t>(row) >= X().size())
        return {};
    const std::size_t r = static_cast<std::size_t>(row);
    QString text = chart::ClockLabel(X()[r], false) + QString::asprintf("  row %lld", row + 1);
    for (const Trace& trace : traces_)
        if (trace.present)
            text +=
                QStringLiteral("  ") + trace.legend + QStringLiteral(" ") + QString::number(trace.values[r]);
    return text;
}

QString RunChart::readoutAtTime(double t) const {
    QString text = chart::ClockLabel(t, false);
    for (const Trace& trace : traces_) {
        const std::vector<double>& x = xOf(trace);
        if (!trace.present || x.empty() || t < x.front() - 0.5 || t > x.back() + 0.5)
            continue;
        std::size_t r = static_cast<std::size_t>(std::lower_bound(x.begin(), x.end(), t) - x.begin());
        if (r >= x.size() || (r > 0 && t - x[r - 1] < x[r] - t))
            --r;
        text += QStringLiteral("  ") + trace.legend + QStringLiteral(" ") + QString::number(trace.values[r]);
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

    painter.setClipRect(p.adjusted(1, 1, -1, -1));
    // One stroke per pixel column from the smallest to the largest value of its rows, joined to
    // the columns beside it by the first and last row of each.
    const int columns = p.width();
    const double perColumn = span / columns;
    for (const Trace& trace : traces_) {
        const std::vector<double>& xs = xOf(trace);
        if (!trace.present || xs.empty())
            continue;
        const std::size_t first =
            static_cast<std::size_t>(std::lower_bound(xs.begin(), xs.end(), viewFrom_) - xs.begin());
        const std::size_t end =
            static_cast<std::size_t>(std::upper_bound(xs.begin(), xs.end(), viewTo_) - xs.begin());
        lines_.clear();
        bool havePrevious = first > 0;
        QPointF previous;
        if (havePrevious)
            previous = QPointF(timeToPx(xs[first - 1]), valueToPy(trace.values[first - 1]));
        std::size_t a = first;
        for (int col = 0; col < columns && a < end; ++col) {
            std::size_t b =
                col + 1 == columns
                    ? end
                    : std::max(a, static_cast<std::size_t>(
                                      std::lower_bound(xs.begin() + static_cast<std::ptrdiff_t>(a),
                                                       xs.begin() + static_cast<std::ptrdiff_t>(end),
                                                       viewFrom_ + (col + 1) * perColumn) -
                                      xs.begin()));
            if (a == b)
                continue;
            int lo = 0, hi = 0;
            rangeMinMax(static_cast<int>(&trace - traces_.data()), a, b, &lo, &hi);
            // Column col is the pixel column p.left() + col: an aliased line at x + 1.5 lands there
            // (the test compares the strokes with the rows drawn one by one).
            const double px = p.left() + col + 1.5;
            const double yFirst = valueToPy(trace.values[a]);
            if (havePrevious)
                lines_.emplace_back(previous, QPointF(px, yFirst));
            const double yLo = valueToPy(lo), yHi = valueToPy(hi);
            lines_.emplace_back(QPointF(px, yHi - (yLo - yHi < 1 ? 0.5 : 0)),
                                QPointF(px, yLo + (yLo - yHi < 1 ? 0.5 : 0)));
            previous = QPointF(px, valueToPy(trace.values[b - 1]));
            havePrevious = true;
            a = b;
        }
        if (havePrevious && end < xs.size())
            lines_.emplace_back(previous, QPointF(timeToPx(xs[end]), valueToPy(trace.values[end])));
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
    if (cursorRow_ >= 0 && static_cast<std::size_t>(cursorRow_) < X().size()) {
        const double x = timeToPx(series_ ? cursorTime_ : X()[static_cast<std::size_t>(cursorRow_)]);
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
    if (const std::optional<QPoint> d = drag_.move(*event))
        panPixels(d->x(), d->y());
    const long long row = plotRect().contains(at) ? rowAtPixel(at.x()) : -1;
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
        zoomTime(chart::kWheelZoom, p.center().x());
        break;
    case Qt::Key_Minus:
        zoomTime(1.0 / chart::kWheelZoom, p.center().x());
        break;
    case Qt::Key_Left:
        panPixels(p.width() / 8, 0);
        break;
    case Qt::Key_Right:
        panPixels(-p.width() / 8, 0);
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void RunChart::leaveEvent(QEvent*) {
    if (cursorRow_ >= 0) {
        setCursorRow(-1);
        shareCursor();
    }
}

} // namespace rt
