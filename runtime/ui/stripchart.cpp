#include "runtime/ui/stripchart.h"

#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

namespace rt {

namespace {
constexpr int kMinLeftMargin = 30; // room for the y labels; wider when the labels need it
constexpr int kRightMargin = 6;
constexpr int kTopMargin = 6;
constexpr int kBottomMargin = 6;
constexpr int kGridLines = 4; // intervals between the horizontal grid lines, at most
constexpr int kMarkWidth = 3;
// Tick labels keep this size however small the chart is; fewer of them are drawn instead.
constexpr int kLabelPixels = 11;

const QColor kBackground(236, 236, 236);
const QColor kPlotBackground(255, 255, 255);
const QColor kGrid(222, 222, 222);
const QColor kAxis(150, 150, 150);
const QColor kLabel(90, 90, 90);

// Grid step for a range: 1, 2 or 5 times a power of ten, about 1/intervals of the range, so the
// labels read as round numbers.
double niceStep(double range, int intervals = kGridLines) {
    const double raw = range / std::max(1, intervals);
    if (!(raw > 0.0) || !std::isfinite(raw))
        return 1.0;
    const double decade = std::pow(10.0, std::floor(std::log10(raw)));
    const double f = raw / decade;
    return (f < 1.5 ? 1.0 : f < 3.0 ? 2.0 : f < 7.0 ? 5.0 : 10.0) * decade;
}

QString axisLabel(double v, double step) {
    if (std::fabs(v) < step * 1e-9)
        v = 0.0; // no "-1.4e-17" for a line at zero
    return QString::number(v, 'g', 7);
}
} // namespace

StripChart::StripChart(QWidget* parent) : QWidget(parent) {
    for (int t = 0; t < kMaxTraces; ++t)
        traces_[t].color = defaultTraceColor(t);
    reallocate(traceCount_, capacity_, false);
    polyline_.reserve(2 * capacity_ + 2);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QColor StripChart::defaultTraceColor(int trace) {
    // No reds: red on a chart is the out-of-tolerance marking.
    static const QColor colors[kMaxTraces] = {
        QColor(0, 70, 200),  QColor(0, 150, 0),     QColor(150, 0, 170), QColor(230, 130, 0),
        QColor(0, 150, 160), QColor(0, 0, 0),       QColor(110, 0, 170), QColor(140, 80, 20),
        QColor(90, 90, 255), QColor(128, 128, 0),   QColor(0, 0, 120),   QColor(80, 180, 80),
        QColor(0, 100, 80),  QColor(100, 100, 100), QColor(70, 40, 0),   QColor(60, 140, 255),
    };
    return validTrace(trace) ? colors[trace] : QColor(0, 0, 0);
}

void StripChart::reallocate(int traces, int capacity, bool keepPoints) {
    std::vector<double> fresh(static_cast<std::size_t>(traces) * static_cast<std::size_t>(capacity), 0.0);
    int kept = 0;
    if (keepPoints && traces == traceCount_) {
        kept = std::min(count_, capacity);
        for (int t = 0; t < traces; ++t)
            for (int i = 0; i < kept; ++i)
                fresh[static_cast<std::size_t>(t) * capacity + i] =
                    data_[static_cast<std::size_t>(t) * capacity_ + slotOf(count_ - kept + i)];
    }
    data_.swap(fresh);
    traceCount_ = traces;
    capacity_ = capacity;
    count_ = kept;
    head_ = kept % capacity;
}

bool StripChart::setTraceCount(int n) {
    if (n < 1 || n > kMaxTraces)
        return false;
    if (n == traceCount_)
        return true;
    reallocate(n, capacity_, false);
    scheduleRepaint();
    return true;
}

bool StripChart::setPointsPerScreen(int n) {
    if (n < 2)
        return false;
    pointsPerScreen_ = n;
    if (n > capacity_)
        setCapacity(n);
    scheduleRepaint();
    return true;
}

void StripChart::setCapacity(int pointsPerTrace) {
    const int wanted = std::max({pointsPerTrace, kMinCapacity, pointsPerScreen_});
    if (wanted == capacity_)
        return;
    reallocate(traceCount_, wanted, true);
    polyline_.reserve(2 * capacity_ + 2);
    scheduleRepaint();
}

bool StripChart::setYRange(double min, double max) {
    if (!(min < max) || !std::isfinite(min) || !std::isfinite(max))
        return false;
    yMin_ = min;
    yMax_ = max;
    autoscale_ = false;
    scheduleRepaint();
    return true;
}

void StripChart::setAutoscale(bool on) {
    autoscale_ = on;
    scheduleRepaint();
}

int StripChart::append(const double* values, int count, int first, int skip) {
    if (count < 0 || first < 0 || skip < 0 || (count > 0 && values == nullptr))
        return -1;
    const int points = count / traceCount_;
    if (points == 0)
        return 0;

    // Points that would be overwritten within this same call are never copied.
    const int dropped = std::max(0, points - capacity_);
    const int n = points - dropped;
    const std::ptrdiff_t step = static_cast<std::ptrdiff_t>(skip) + 1;
    const std::ptrdiff_t pointStride = step * traceCount_;
    // The ring slots written: [head_, head_ + firstRun) and then [0, n - firstRun).
    const int firstRun = std::min(n, capacity_ - head_);

    for (int t = 0; t < traceCount_; ++t) {
        const double* src = values + first + (static_cast<std::ptrdiff_t>(dropped) * traceCount_ + t) * step;
        double* ring = data_.data() + static_cast<std::size_t>(t) * capacity_;
        double* dst = ring + head_;
        for (int i = 0; i < firstRun; ++i, src += pointStride)
            dst[i] = *src;
        for (int i = 0; i < n - firstRun; ++i, src += pointStride)
            ring[i] = *src;
    }
    head_ = (head_ + n) % capacity_;
    count_ = std::min(count_ + n, capacity_);
    scheduleRepaint();
    return points;
}

void StripChart::clear() {
    head_ = 0;
    count_ = 0;
    scheduleRepaint();
}

void StripChart::setTraceVisible(int trace, bool visible) {
    if (!validTrace(trace))
        return;
    traces_[trace].visible = visible;
    scheduleRepaint();
}
bool StripChart::traceVisible(int trace) const {
    return validTrace(trace) ? traces_[trace].visible : true;
}

void StripChart::setTraceColor(int trace, const QColor& color) {
    if (!validTrace(trace))
        return;
    traces_[trace].color = color;
    scheduleRepaint();
}
QColor StripChart::traceColor(int trace) const {
    return validTrace(trace) ? traces_[trace].color : defaultTraceColor(trace);
}

void StripChart::setTraceLegendVisible(int trace, bool visible) {
    if (!validTrace(trace))
        return;
    traces_[trace].legendVisible = visible;
    scheduleRepaint();
}
bool StripChart::traceLegendVisible(int trace) const {
    return validTrace(trace) ? traces_[trace].legendVisible : true;
}

void StripChart::setTraceLegendText(int trace, const QString& text) {
    if (!validTrace(trace))
        return;
    traces_[trace].legendText = text;
    scheduleRepaint();
}
QString StripChart::traceLegendText(int trace) const {
    return validTrace(trace) ? traces_[trace].legendText : QString();
}

void StripChart::setMarkColor(const QColor& color) {
    markColor_ = color;
    if (color.isValid() && color.alpha() > 0 && isVisible())
        latchedMark_ = color;
    scheduleRepaint();
}

void StripChart::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    latchedMark_ = QColor(); // nobody saw it: shown again, the chart shows the marking in force
}

int StripChart::pointCount(int trace) const {
    return trace >= 0 && trace < traceCount_ ? count_ : 0;
}

double StripChart::point(int trace, int indexFromOldest) const {
    if (trace < 0 || trace >= traceCount_ || indexFromOldest < 0 || indexFromOldest >= count_)
        return std::numeric_limits<double>::quiet_NaN();
    return data_[static_cast<std::size_t>(trace) * capacity_ + slotOf(indexFromOldest)];
}

int StripChart::slotOf(int indexFromOldest) const {
    int slot = head_ - count_ + indexFromOldest;
    if (slot < 0)
        slot += capacity_;
    return slot;
}

void StripChart::scheduleRepaint() {
    // One display tick for any number of changes, shared with every other chart and field: the
    // chart is drawn once per tick at most, and never from inside the call that changed it.
    QueueRefresh(*this);
}

void StripChart::refreshNow() {
    // A tick arrives every kRefreshIntervalMs; allow a little early so that every second one paints.
    if (sincePaint_.isValid() && sincePaint_.elapsed() < kRepaintIntervalMs - kRefreshIntervalMs / 2) {
        QueueRefresh(*this);
        return;
    }
    update();
}

void StripChart::computeAutoscale(int visibleFrom, int visibleCount, double* lo, double* hi) const {
    double mn = std::numeric_limits<double>::infinity();
    double mx = -std::numeric_limits<double>::infinity();
    for (int t = 0; t < traceCount_; ++t) {
        if (!traces_[t].visible)
            continue;
        const double* ring = data_.data() + static_cast<std::size_t>(t) * capacity_;
        int slot = slotOf(visibleFrom);
        for (int i = 0; i < visibleCount; ++i) {
            const double v = ring[slot];
            if (std::isfinite(v)) {
                mn = std::min(mn, v);
                mx = std::max(mx, v);
            }
            if (++slot == capacity_)
                slot = 0;
        }
    }
    if (!(mn <= mx)) {
        *lo = 0.0;
        *hi = 1.0;
        return;
    }
    if (mn == mx) {
        // A flat trace sits in the middle of the plot.
        const double half = std::max(1.0, std::fabs(mn) * 0.05);
        *lo = mn - half;
        *hi = mx + half;
        return;
    }
    // The range follows the data closely, with a small margin above and below, so that a variation
    // of a few counts on a large value still shows; the grid lines fall on round values inside it.
    // Integer data keep at least half a count of room so no point lies on the frame.
    const double pad = std::max((mx - mn) * 0.08, 0.5);
    *lo = mn - pad;
    *hi = mx + pad;
}

void StripChart::yRange(double* min, double* max) const {
    if (!autoscale_) {
        *min = yMin_;
        *max = yMax_;
        return;
    }
    const int visible = std::min(count_, pointsPerScreen_);
    computeAutoscale(count_ - visible, visible, min, max);
}

QSize StripChart::sizeHint() const {
    return QSize(360, 200);
}
QSize StripChart::minimumSizeHint() const {
    return QSize(kMinLeftMargin + kRightMargin + 20, 40);
}

const QStaticText& StripChart::laidOut(const QString& text, const QFont& font) {
    // A handful of texts per chart; the bound only guards against a scale that never settles.
    constexpr int kMaxTexts = 128;
    if (font != textsFont_ || texts_.size() >= kMaxTexts) {
        texts_.clear();
        textsFont_ = font;
    }
    auto it = texts_.find(text);
    if (it == texts_.end()) {
        QStaticText laid(text);
        laid.setTextFormat(Qt::PlainText);
        laid.prepare(QTransform(), font);
        it = texts_.insert(text, laid);
    }
    return *it;
}

void StripChart::paintEvent(QPaintEvent*) {
    const DisplayCpuAccount account;
    sincePaint_.start();
    ++paintCount_;
    QPainter p(this);
    p.fillRect(rect(), kBackground);

    double lo = 0.0;
    double hi = 1.0;
    yRange(&lo, &hi);
    const double span = hi - lo;

    // Axes, lightly: horizontal grid lines at round values with their labels, and the plot frame.
    // The labels keep a readable size; a low chart gets fewer of them (at least two lines of text
    // apart), and the label column is as wide as its widest label.
    QFont font = p.font();
    font.setPixelSize(kLabelPixels);
    p.setFont(font);
    const QFontMetrics metrics(font);
    const int labelHeight = metrics.height();
    // A legend gets a strip of its own above the plot, so that it never hides the largest values.
    bool hasLegend = false;
    for (int t = 0; t < traceCount_; ++t)
        hasLegend = hasLegend || (traces_[t].legendVisible && !traces_[t].legendText.isEmpty());
    const int plotTop = kTopMargin + (hasLegend ? labelHeight : 0);
    const int plotHeight = std::max(1, height() - plotTop - kBottomMargin);
    const int intervals = std::clamp(plotHeight / (2 * labelHeight), 1, kGridLines);
    const double step = niceStep(span, intervals);
    const long long firstLine = static_cast<long long>(std::ceil(lo / step - 1e-9));
    const long long lastLine = static_cast<long long>(std::floor(hi / step + 1e-9));
    int labelWidth = 0;
    for (long long k = firstLine; k <= lastLine && k <= firstLine + 4 * kGridLines; ++k)
        labelWidth = std::max(
            labelWidth,
            static_cast<int>(std::ceil(laidOut(axisLabel(double(k) * step, step), font).size().width())));
    const int leftMargin = std::max(kMinLeftMargin, labelWidth + 8);

    const QRect plot(leftMargin, plotTop, std::max(1, width() - leftMargin - kRightMargin), plotHeight);
    p.fillRect(plot, kPlotBackground);
    const double yScale = double(plot.height() - 1) / span;
    for (long long k = firstLine; k <= lastLine && k <= firstLine + 4 * kGridLines; ++k) {
        const double v = double(k) * step;
        const int y = static_cast<int>(std::lround(plot.bottom() - (v - lo) * yScale));
        if (y > plot.top() && y < plot.bottom()) {
            p.setPen(kGrid);
            p.drawLine(plot.left() + 1, y, plot.right() - 1, y);
        }
        p.setPen(kLabel);
        // keep edge labels whole
        const int labelTop = std::clamp(y - labelHeight / 2, 0, std::max(0, height() - labelHeight));
        const QStaticText& label = laidOut(axisLabel(v, step), font);
        const QSizeF size = label.size();
        p.drawStaticText(QPointF(leftMargin - 4 - size.width(), labelTop + (labelHeight - size.height()) / 2),
                         label);
    }
    p.setPen(kAxis);
    p.drawRect(plot.adjusted(0, 0, -1, -1));

    // Traces: the last pointsPerScreen points; fewer points start at the left edge, as on a chart
    // recorder that has not yet filled its paper width.
    const int visible = std::min(count_, pointsPerScreen_);
    const int from = count_ - visible;
    const double x0 = plot.left();
    const double xScale = double(plot.width() - 1) / double(pointsPerScreen_ - 1);
    const double yBottom = plot.bottom();
    // Far-off values are pinned just outside the plot so the clipped line keeps its slope sign.
    const double yLimitLow = plot.top() - 2.0 * plot.height();
    const double yLimitHigh = plot.bottom() + 2.0 * plot.height();
    auto toY = [&](double v) { return std::clamp(yBottom - (v - lo) * yScale, yLimitLow, yLimitHigh); };
    // With more points than pixel columns, each column is drawn as its minimum and maximum, in the
    // order they occurred: the same picture for a fraction of the line segments.
    const bool decimate = visible > 2 * plot.width();

    p.setClipRect(plot.adjusted(1, 1, -1, -1));
    p.setRenderHint(QPainter::Antialiasing, false);
    // Traces are drawn in their order, so a later trace lies on top: in the station the tolerance
    // line (the second trace of the delta C chart) stays visible where delta C runs along it.
    for (int t = 0; t < traceCount_; ++t) {
        const TraceStyle& style = traces_[t];
        if (!style.visible || visible == 0)
            continue;
        QPen pen(style.color);
        pen.setWidth(1);
        p.setPen(pen);
        const double* ring = data_.data() + static_cast<std::size_t>(t) * capacity_;
        auto flush = [&] {
            if (polyline_.size() == 1)
                p.drawPoint(polyline_.front());
            else if (polyline_.size() > 1)
                p.drawPolyline(polyline_);
            polyline_.clear();
        };
        polyline_.clear();
        int slot = slotOf(from);
        if (!decimate) {
            for (int i = 0; i < visible; ++i) {
                const double v = ring[slot];
                if (++slot == capacity_)
                    slot = 0;
                if (std::isnan(v)) { // a gap in the data breaks the line
                    flush();
                    continue;
                }
                polyline_.append(QPointF(x0 + i * xScale, toY(v)));
            }
        } else {
            int column = -1;
            double mn = 0, mx = 0;
            int mnAt = 0, mxAt = 0;
            auto pushColumn = [&] {
                if (column < 0)
                    return;
                const double x = x0 + column;
                if (mnAt <= mxAt) {
                    polyline_.append(QPointF(x, toY(mn)));
                    polyline_.append(QPointF(x, toY(mx)));
                } else {
                    polyline_.append(QPointF(x, toY(mx)));
                    polyline_.append(QPointF(x, toY(mn)));
                }
            };
            for (int i = 0; i < visible; ++i) {
                const double v = ring[slot];
                if (++slot == capacity_)
                    slot = 0;
                if (std::isnan(v)) {
                    pushColumn();
                    column = -1;
                    flush();
                    continue;
                }
                const int c = static_cast<int>(i * xScale);
                if (c != column) {
                    pushColumn();
                    column = c;
                    mn = mx = v;
                    mnAt = mxAt = i;
                } else if (v < mn) {
                    mn = v;
                    mnAt = i;
                } else if (v > mx) {
                    mx = v;
                    mxAt = i;
                }
            }
            pushColumn();
        }
        flush();
    }
    p.setClipping(false);

    // Legend entries in their strip above the plot: a swatch and the text of each trace that has one.
    int legendX = plot.left() + 4;
    const int legendY = plot.top() - labelHeight - 2;
    for (int t = 0; t < traceCount_; ++t) {
        const TraceStyle& style = traces_[t];
        if (!style.legendVisible || style.legendText.isEmpty())
            continue;
        const QStaticText& legend = laidOut(style.legendText, font);
        const int textWidth = static_cast<int>(std::ceil(legend.size().width()));
        p.fillRect(QRect(legendX + 2, legendY + metrics.height() / 2 - 1, 10, 4), style.color);
        p.setPen(kLabel);
        p.drawStaticText(QPointF(legendX + 15, legendY + 1), legend);
        legendX += 18 + textWidth + 4;
    }

    // A marking set since the last paint is shown now even if it was taken away again meanwhile; the
    // next paint shows the marking in force.
    const QColor shownMark = latchedMark_.isValid() ? latchedMark_ : markColor_;
    if (latchedMark_.isValid()) {
        const bool later = latchedMark_ != markColor_;
        latchedMark_ = QColor();
        if (later)
            scheduleRepaint();
    }
    if (shownMark.isValid() && shownMark.alpha() > 0) {
        QPen mark(shownMark);
        mark.setWidth(kMarkWidth);
        mark.setJoinStyle(Qt::MiterJoin);
        p.setPen(mark);
        p.setBrush(Qt::NoBrush);
        p.drawRect(plot.adjusted(1, 1, -2, -2));
    }
}

} // namespace rt
