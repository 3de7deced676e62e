#include "runtime/ui/stripchart.h"

#include "runtime/ui/chart/interaction.h"
#include "runtime/ui/chart/palette.h"
#include "runtime/ui/chart/scale.h"
#include "runtime/ui/fill_frame.h"

#include <QApplication>
#include <QBackingStore>
#include <QContextMenuEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>

namespace rt {

namespace {
constexpr int kMinLeftMargin = 30; // room for the y labels; wider when the labels need it
constexpr int kRightMargin = 6;
constexpr int kTopMargin = 6;
constexpr int kBottomMargin = 6;
constexpr int kGridLines = 4; // intervals between the horizontal grid lines, at most
constexpr int kMarkWidth = 3;
constexpr int kTickLength = 3;
// Tick labels keep this size however small the chart is; fewer of them are drawn instead.
constexpr int kLabelPixels = 11;
// Time labels are at least this far apart.
constexpr int kTimeLabelSpacing = 64;
// The live time axis is chosen anew when the points would need less than 1 / kLiveSlack of its
// width, or more than all of it; a new choice leaves a little room on the left.
constexpr double kLiveSlack = 1.3;
constexpr double kLiveRoom = 1.1;
// The shortest time span a live chart shows (seconds), so two points close together do not fill
// the whole width.
constexpr double kShortestSpan = 0.01;
// How far the point read out may lie from the mouse, in pixel columns.
constexpr int kReadoutReach = 4;

const QColor kBackground(236, 236, 236);
const QColor kPlotBackground(255, 255, 255);
const QColor kGrid(222, 222, 222);
const QColor kAxis(150, 150, 150);
const QColor kLabel(90, 90, 90);
const QColor kFrozenText(160, 80, 0);

constexpr double kNoTime = -std::numeric_limits<double>::infinity();

bool isTime(double t) {
    return std::isfinite(t);
}
} // namespace

StripChart::StripChart(QWidget* parent) : QWidget(parent) {
    for (int t = 0; t < kMaxTraces; ++t)
        traces_[t].color = defaultTraceColor(t);
    reallocate(traceCount_, capacity_, false);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    setFocusPolicy(Qt::WheelFocus);
    menuDelay_ = new QTimer(this);
    menuDelay_->setSingleShot(true);
    // The menu waits for the double-click time: a right double-click belongs to the panel under the
    // chart, and must not open the menu on its way.
    QObject::connect(menuDelay_, &QTimer::timeout, this,
                     [this] { contextMenu()->popup(mapToGlobal(menuAt_)); });
}

StripChart::~StripChart() = default;

QColor StripChart::defaultTraceColor(int trace) {
    return chart::TraceColor(trace);
}

void StripChart::reallocate(int traces, int capacity, bool keepPoints) {
    std::vector<double> fresh(static_cast<std::size_t>(traces) * static_cast<std::size_t>(capacity), 0.0);
    std::vector<double> times(static_cast<std::size_t>(capacity), kNoTime);
    std::vector<double> numbers(static_cast<std::size_t>(capacity), 0.0);
    std::vector<char> breaks(static_cast<std::size_t>(capacity), 0);
    int kept = 0;
    if (keepPoints && traces == traceCount_) {
        kept = std::min(count_, capacity);
        for (int i = 0; i < kept; ++i) {
            const int from = slotOf(count_ - kept + i);
            for (int t = 0; t < traces; ++t)
                fresh[static_cast<std::size_t>(t) * capacity + i] =
                    data_[static_cast<std::size_t>(t) * capacity_ + from];
            times[static_cast<std::size_t>(i)] = times_[static_cast<std::size_t>(from)];
            numbers[static_cast<std::size_t>(i)] = numbers_[static_cast<std::size_t>(from)];
            breaks[static_cast<std::size_t>(i)] = breaks_[static_cast<std::size_t>(from)];
        }
    } else {
        appended_ = 0;
        measuredFrom_ = 0;
        forgetIntervals();
    }
    ++dataSerial_;
    data_.swap(fresh);
    times_.swap(times);
    numbers_.swap(numbers);
    breaks_.swap(breaks);
    traceCount_ = traces;
    capacity_ = capacity;
    count_ = kept;
    head_ = kept % capacity;
    columns_.reserve(static_cast<std::size_t>(capacity));
    if (!keepPoints)
        frozen_ = false; // the frozen copy has another trace count
    pictureValid_ = false;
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
    if (n != pointsPerScreen_)
        pictureValid_ = false;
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
    scheduleRepaint();
}

bool StripChart::setYRange(double min, double max) {
    if (!(min < max) || !std::isfinite(min) || !std::isfinite(max))
        return false;
    yMin_ = min;
    yMax_ = max;
    autoscale_ = false;
    if (frozen_) {
        frozenLo_ = min;
        frozenHi_ = max;
    }
    viewChanged();
    return true;
}

void StripChart::setAutoscale(bool on) {
    autoscale_ = on;
    autoValid_ = false;
    viewChanged();
}

int StripChart::append(const double* values, int count, int first, int skip, const double* times,
                       const double* numbers) {
    if (count < 0 || first < 0 || skip < 0 || (count > 0 && values == nullptr))
        return -1;
    const int points = count / traceCount_;
    if (points == 0)
        return 0;

    // Points that would be overwritten within this same call are never copied.
    const int dropped = std::max(0, points - capacity_);

    // A point that was not measured starts the chart afresh behind it, and so does a change between
    // points with and without times: the two cannot share a time axis. A point long after the one
    // before it follows a gap, and no line joins the two.
    for (int j = 0; j < points; ++j) {
        const double t = times ? times[j] : kNoTime;
        const long long index = appended_ + j;
        bool gap = false;
        if (std::isnan(t)) {
            measuredFrom_ = index + 1;
            forgetIntervals();
        } else {
            const bool timed = isTime(t);
            const long long previous = index - 1;
            if (previous >= measuredFrom_) {
                const double before =
                    j > 0 ? (times ? times[j - 1] : kNoTime)
                          : (count_ > 0 ? times_[static_cast<std::size_t>(slotOf(count_ - 1))] : kNoTime);
                if (isTime(before) != timed) {
                    measuredFrom_ = index;
                    forgetIntervals();
                } else if (timed) {
                    gap = isGap(t - before) || (j == 0 && breakPending_);
                }
            }
        }
        if (j >= dropped) {
            const int slot = (head_ + (j - dropped)) % capacity_;
            breaks_[static_cast<std::size_t>(slot)] = gap ? 1 : 0;
        }
    }

    breakPending_ = false;
    givenTimes_ = givenTimes_ || times != nullptr;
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
    for (int i = 0; i < n; ++i) {
        const int slot = head_ + i < capacity_ ? head_ + i : head_ + i - capacity_;
        times_[static_cast<std::size_t>(slot)] = times ? times[dropped + i] : kNoTime;
        numbers_[static_cast<std::size_t>(slot)] = numbers ? numbers[dropped + i] : 0.0;
    }
    head_ = (head_ + n) % capacity_;
    count_ = std::min(count_ + n, capacity_);
    appended_ += points;
    QueueRefresh(*this); // new points: the surround is checked when the refresh comes
    return points;
}

void StripChart::forgetIntervals() {
    recentCount_ = 0;
    recentNext_ = 0;
}

bool StripChart::isGap(double interval) {
    if (!(interval >= 0.0) || !std::isfinite(interval))
        return false;
    bool gap = false;
    if (recentCount_ >= 3) {
        // The median of the last intervals: one long wait, or a few, do not move it.
        std::array<double, kRecentIntervals> sorted = recentIntervals_;
        const auto middle = sorted.begin() + recentCount_ / 2;
        std::nth_element(sorted.begin(), middle, sorted.begin() + recentCount_);
        gap = *middle > 0.0 && interval > kGapIntervals * *middle;
    }
    recentIntervals_[static_cast<std::size_t>(recentNext_)] = interval;
    recentNext_ = (recentNext_ + 1) % kRecentIntervals;
    recentCount_ = std::min(recentCount_ + 1, kRecentIntervals);
    return gap;
}

void StripChart::clear() {
    forgetIntervals();
    ++dataSerial_;
    head_ = 0;
    count_ = 0;
    appended_ = 0;
    measuredFrom_ = 0;
    pictureValid_ = false;
    scheduleRepaint();
}

void StripChart::setTraceVisible(int trace, bool visible) {
    if (!validTrace(trace))
        return;
    traces_[trace].visible = visible;
    autoValid_ = false;
    viewChanged();
}
bool StripChart::traceVisible(int trace) const {
    return validTrace(trace) ? traces_[trace].visible : true;
}

void StripChart::setTraceColor(int trace, const QColor& color) {
    if (!validTrace(trace))
        return;
    traces_[trace].color = color;
    viewChanged();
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
    QueueRefresh(*this); // the marking shown is part of the surround compared before a paint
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

bool StripChart::followsGap(int indexFromOldest) const {
    if (indexFromOldest < 0 || indexFromOldest >= count_)
        return false;
    return breaks_[static_cast<std::size_t>(slotOf(indexFromOldest))] != 0;
}

int StripChart::slotOf(int indexFromOldest) const {
    int slot = head_ - count_ + indexFromOldest;
    if (slot < 0)
        slot += capacity_;
    return slot;
}

void StripChart::scheduleRepaint() {
    // One display pass for any number of changes, shared with every other chart and field: the
    // chart is drawn once per pass at most, and never from inside the call that changed it.
    ++surroundSerial_;
    QueueRefresh(*this);
}

void StripChart::viewChanged() {
    pictureValid_ = false;
    scheduleRepaint();
}

void StripChart::refreshNow() {
    if (!isVisible())
        return; // a chart that is shown again is painted whole
    QFont font = this->font();
    font.setPixelSize(kLabelPixels);
    Source live;
    const Source& s = shownSource(live);
    const Layout l = layout(s, font);
    // New points at an unchanged scale, or another marking, change only the plot: the labels, time
    // axis and legend around it need not be drawn again, nor the window beneath.
    if (plotOnlyWillDo(surround(l)))
        update(l.plot);
    else
        update();
}

StripChart::Surround StripChart::surround(const Layout& l) const {
    Surround r;
    r.size = size();
    r.plot = l.plot;
    r.lo = l.lo;
    r.hi = l.hi;
    r.secondsPerPixel = l.secondsPerPixel;
    r.timed = l.timed;
    r.serial = surroundSerial_;
    return r;
}

bool StripChart::plotOnlyWillDo(const Surround& now) const {
    // A frozen view moves its time labels, and the readout's box reaches beyond the plot: those
    // paints draw everything.
    return surroundDrawn_ && now == drawnSurround_ && !frozen_ && !mouseInside_ && !drag_.dragging();
}

// ---- what is shown ------------------------------------------------------------------------------

StripChart::Source StripChart::liveSource() const {
    Source s;
    s.values = data_.data();
    s.times = times_.data();
    s.numbers = numbers_.data();
    s.breaks = breaks_.data();
    s.stride = capacity_;
    const long long oldest = appended_ - count_;
    const long long from = std::max({oldest, appended_ - pointsPerScreen_, measuredFrom_});
    s.count = static_cast<int>(appended_ - from);
    s.start = count_ > 0 ? slotOf(static_cast<int>(from - oldest)) : 0;
    s.firstIndex = from;
    s.timed = s.count > 0 && isTime(s.time(s.count - 1));
    return s;
}

const StripChart::Source& StripChart::shownSource(Source& live) const {
    if (frozen_)
        return frozenSource_;
    live = liveSource();
    return live;
}

unsigned StripChart::visibleTraces() const {
    unsigned mask = 0;
    for (int t = 0; t < traceCount_; ++t)
        if (traces_[t].visible)
            mask |= 1u << t;
    return mask;
}

void StripChart::widenRange(const Source& s, int from, int to, double* lo, double* hi) const {
    for (int t = 0; t < traceCount_; ++t) {
        if (!traces_[t].visible)
            continue;
        const double* ring = s.values + static_cast<std::size_t>(t) * s.stride;
        int slot = s.slot(from);
        for (int i = from; i < to; ++i) {
            const double v = ring[slot];
            if (std::isfinite(v)) {
                *lo = std::min(*lo, v);
                *hi = std::max(*hi, v);
            }
            if (++slot == s.stride)
                slot = 0;
        }
    }
}

bool StripChart::measuredRange(const Source& s, double* mn, double* mx) const {
    // The live window moves on by a few points per picture: its range is kept up to date with the
    // points that come in, and scanned anew only when a point that leaves held one of its ends (or
    // the window is another one altogether). A frozen copy is scanned whole.
    const bool live = s.values == data_.data() && s.stride == capacity_;
    const unsigned visible = visibleTraces();
    const long long from = s.firstIndex;
    const long long to = s.firstIndex + s.count;
    RangeMemo& m = range_;
    bool reuse = live && m.valid && m.serial == dataSerial_ && m.visible == visible && from >= m.from &&
                 to >= m.to && from <= m.to && m.from >= appended_ - count_;
    if (reuse && from > m.from) {
        // The points that left lie just before the window, still in the ring.
        Source gone = s;
        gone.start = slotOf(static_cast<int>(m.from - (appended_ - count_)));
        gone.count = static_cast<int>(from - m.from);
        double goneLo = std::numeric_limits<double>::infinity();
        double goneHi = -std::numeric_limits<double>::infinity();
        widenRange(gone, 0, gone.count, &goneLo, &goneHi);
        reuse = !(goneLo <= m.lo || goneHi >= m.hi);
    }
    double lo = std::numeric_limits<double>::infinity();
    double hi = -std::numeric_limits<double>::infinity();
    if (reuse) {
        lo = m.lo;
        hi = m.hi;
        widenRange(s, static_cast<int>(m.to - from), s.count, &lo, &hi);
    } else {
        widenRange(s, 0, s.count, &lo, &hi);
    }
    if (live)
        m = RangeMemo{true, dataSerial_, visible, from, to, lo, hi};
    *mn = lo;
    *mx = hi;
    return lo <= hi;
}

void StripChart::autoRange(const Source& s, double* lo, double* hi) const {
    double mn = 0, mx = 0;
    if (!measuredRange(s, &mn, &mx)) {
        *lo = autoValid_ ? autoLo_ : 0.0;
        *hi = autoValid_ ? autoHi_ : 1.0;
        return;
    }
    // The range follows the data closely, with a small margin above and below, so that a variation
    // of a few counts on a large value still shows; the grid lines fall on round values inside it.
    // Integer data keep at least half a count of room so no point lies on the frame. A flat trace
    // sits in the middle of the plot.
    const double pad = mn == mx ? std::max(1.0, std::fabs(mn) * 0.05) : std::max((mx - mn) * 0.08, 0.5);
    const double wantLo = mn - pad;
    const double wantHi = mx + pad;
    // The range in use stays while it holds every point and is not much wider than needed: a new
    // range means drawing the whole plot anew, and a steady scale is easier to read.
    if (autoValid_ && autoLo_ <= mn && autoHi_ >= mx && autoHi_ - autoLo_ <= 1.6 * (wantHi - wantLo)) {
        *lo = autoLo_;
        *hi = autoHi_;
        return;
    }
    autoLo_ = wantLo;
    autoHi_ = wantHi;
    autoValid_ = true;
    *lo = wantLo;
    *hi = wantHi;
}

void StripChart::yRange(double* min, double* max) const {
    if (frozen_) {
        *min = frozenLo_;
        *max = frozenHi_;
        return;
    }
    if (!autoscale_) {
        *min = yMin_;
        *max = yMax_;
        return;
    }
    autoRange(liveSource(), min, max);
}

double StripChart::liveSecondsPerPixel(const Source& s, int width) const {
    const double span = std::max(s.newestTime() - s.oldestTime(), kShortestSpan);
    const double fit = span / std::max(1, width - 1);
    if (liveSpp_ >= fit && liveSpp_ <= fit * kLiveSlack)
        return liveSpp_;
    liveSpp_ = fit * kLiveRoom;
    return liveSpp_;
}

long long StripChart::columnNumber(double time, double secondsPerPixel) const {
    return static_cast<long long>(std::floor(time / secondsPerPixel));
}

StripChart::Layout StripChart::layout(const Source& s, const QFont& font) const {
    Layout l;
    if (font != metricsFont_ || labelHeight_ < 0) {
        metricsFont_ = font;
        labelHeight_ = QFontMetrics(font).height();
        margin_ = Margin{};
    }
    l.labelHeight = labelHeight_;
    l.timed = s.timed;
    yRange(&l.lo, &l.hi);
    // A legend gets a strip of its own above the plot, so that it never hides the largest values;
    // the time labels get one below it.
    bool hasLegend = false;
    for (int t = 0; t < traceCount_; ++t)
        hasLegend = hasLegend || (traces_[t].legendVisible && !traces_[t].legendText.isEmpty());
    const int plotTop = kTopMargin + (hasLegend ? l.labelHeight : 0);
    // A chart that is given times keeps the room of its time axis also while it has no points, so
    // the plot does not change its height with the first point of a run.
    const int below = l.timed || givenTimes_ ? l.labelHeight + kTickLength : 0;
    const int plotHeight = std::max(3, height() - plotTop - kBottomMargin - below);
    const int intervals = std::clamp(plotHeight / (2 * l.labelHeight), 1, kGridLines);
    const double step = chart::NiceStep(l.hi - l.lo, intervals);
    const chart::GridLines lines = chart::GridLinesOf(l.lo, l.hi, step);
    const long long firstLine = lines.first, lastLine = lines.last;
    // The labels' widths change only with the scale; a refresh and its paint ask for the same.
    if (!(margin_.valid && margin_.first == firstLine && margin_.last == lastLine && margin_.step == step)) {
        const QFontMetrics metrics(font);
        int widest = 0;
        for (long long k = firstLine; k <= lastLine && k <= firstLine + 4 * kGridLines; ++k)
            widest = std::max(widest, labelWidth(chart::ValueLabel(double(k) * step, step), metrics));
        margin_ = Margin{true, firstLine, lastLine, step, std::max(kMinLeftMargin, widest + 8)};
    }
    const int leftMargin = margin_.width;
    l.plot = QRect(leftMargin, plotTop, std::max(3, width() - leftMargin - kRightMargin), plotHeight);
    l.inner = l.plot.adjusted(1, 1, -1, -1);
    if (l.timed) {
        const int w = l.inner.width();
        if (frozen_) {
            l.secondsPerPixel = frozenSpp_;
            l.rightTime = frozenRight_;
        } else {
            l.secondsPerPixel = liveSecondsPerPixel(s, w);
            l.rightTime = s.newestTime();
        }
        l.rightColumn = columnNumber(l.rightTime, l.secondsPerPixel);
    }
    return l;
}

int StripChart::columnOf(const Source& s, const Layout& l, int i) const {
    const int w = l.inner.width();
    if (!l.timed) {
        // Spread evenly over the points per screen; fewer points start at the left edge, as on a
        // chart recorder that has not yet filled its paper width.
        const double xScale = double(w - 1) / double(pointsPerScreen_ - 1);
        const int shownFrom = std::max(0, s.count - pointsPerScreen_);
        return static_cast<int>(std::lround((i - shownFrom) * xScale));
    }
    const double t = s.time(i);
    if (!isTime(t))
        return std::numeric_limits<int>::min();
    // Whole columns of a grid fixed in time, so that a column keeps its points as the axis moves on.
    const long long back = l.rightColumn - columnNumber(t, l.secondsPerPixel);
    return static_cast<int>(std::clamp<long long>(w - 1 - back, -(1LL << 24), 1LL << 24));
}

const long long* StripChart::liveColumnNumbers(const Source& s, double secondsPerPixel) {
    const long long from = s.firstIndex;
    const long long to = s.firstIndex + s.count;
    ColumnMemo& m = columnMemo_;
    if (columnNumbers_.size() != static_cast<std::size_t>(capacity_))
        columnNumbers_.assign(static_cast<std::size_t>(capacity_), kNoColumn);
    if (m.serial != dataSerial_ || m.secondsPerPixel != secondsPerPixel || from < m.from || from > m.to) {
        m.serial = dataSerial_;
        m.secondsPerPixel = secondsPerPixel;
        m.from = from;
        m.to = from;
    }
    int slot = s.slot(static_cast<int>(m.to - from));
    for (long long i = m.to; i < to; ++i) {
        const double t = times_[static_cast<std::size_t>(slot)];
        columnNumbers_[static_cast<std::size_t>(slot)] =
            isTime(t) ? columnNumber(t, secondsPerPixel) : kNoColumn;
        if (++slot == s.stride)
            slot = 0;
    }
    m.to = std::max(m.to, to);
    return columnNumbers_.data();
}

int StripChart::rowOf(const Layout& l, double v) const {
    const int h = l.inner.height();
    const double r = (l.hi - v) * double(h - 1) / (l.hi - l.lo);
    // Far-off values are pinned just outside the plot so a line towards them keeps its direction.
    return static_cast<int>(std::lround(std::clamp(r, -2.0 * h, 3.0 * h)));
}

// Draws the columns from..to (inclusive) of the kept picture: background, grid, then the traces in
// their order, each a line through its points. Every column is made from the points and line
// pieces that touch it alone, so the same points give the same column wherever it lies.
void StripChart::drawColumns(const Source& s, const Layout& l, int from, int to) {
    const int w = picture_.width();
    const int h = picture_.height();
    from = std::max(from, 0);
    to = std::min(to, w - 1);
    if (from > to)
        return;
    columnsDrawn_ += to - from + 1;

    // Background with the horizontal grid lines at round values.
    std::vector<char>& grid = gridRows_;
    grid.assign(static_cast<std::size_t>(h), 0);
    {
        const int plotHeight = l.plot.height();
        const int intervals = std::clamp(plotHeight / (2 * l.labelHeight), 1, kGridLines);
        const double step = chart::NiceStep(l.hi - l.lo, intervals);
        const chart::GridLines lines = chart::GridLinesOf(l.lo, l.hi, step);
        const long long firstLine = lines.first, lastLine = lines.last;
        for (long long k = firstLine; k <= lastLine && k <= firstLine + 4 * kGridLines; ++k) {
            const int r = rowOf(l, double(k) * step);
            if (r > 0 && r < h - 1)
                grid[static_cast<std::size_t>(r)] = 1;
        }
    }
    const QRgb plain = kPlotBackground.rgb();
    const QRgb gridColor = kGrid.rgb();
    uchar* bits = picture_.bits();
    const qsizetype line = picture_.bytesPerLine();
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<QRgb*>(bits + y * line);
        std::fill(row + from, row + to + 1, grid[static_cast<std::size_t>(y)] ? gridColor : plain);
    }

    auto span = [&](int column, int r0, int r1, QRgb color) {
        if (column < from || column > to)
            return;
        r0 = std::max(r0, 0);
        r1 = std::min(r1, h - 1);
        uchar* p = bits + r0 * line + column * static_cast<qsizetype>(sizeof(QRgb));
        for (int r = r0; r <= r1; ++r, p += line)
            *reinterpret_cast<QRgb*>(p) = color;
    };
    // A line piece covers, in each column it crosses, the rows it passes within that column's
    // width; only differences of whole columns enter, so a moved piece keeps its pixels.
    auto piece = [&](int x0, int y0, int x1, int y1, QRgb color) {
        if (x0 > x1) {
            std::swap(x0, x1);
            std::swap(y0, y1);
        }
        if (x1 < from || x0 > to)
            return;
        if (x0 == x1) {
            span(x0, std::min(y0, y1), std::max(y0, y1), color);
            return;
        }
        const double dx = x1 - x0;
        const double dy = y1 - y0;
        for (int c = std::max(x0, from); c <= std::min(x1, to); ++c) {
            const double a = std::max(c - x0 - 0.5, 0.0);
            const double b = std::min(c - x0 + 0.5, dx);
            const double ya = y0 + dy * a / dx;
            const double yb = y0 + dy * b / dx;
            span(c, static_cast<int>(std::lround(std::min(ya, yb))),
                 static_cast<int>(std::lround(std::max(ya, yb))), color);
        }
    };

    // Traces are drawn in their order, so a later trace lies on top: in the station the tolerance
    // line (the second trace of the delta C chart) stays visible where delta C runs along it.
    // Points in time order lie in columns that never decrease: only the stretch from the last point
    // left of the columns drawn to the first one right of them can touch them.
    int begin = 0;
    if (columnsSorted_) {
        const auto first = std::lower_bound(columns_.begin(), columns_.begin() + s.count, from);
        begin = std::max(0, static_cast<int>(first - columns_.begin()) - 1);
    }
    for (int t = 0; t < traceCount_; ++t) {
        if (!traces_[t].visible)
            continue;
        const QRgb color = traces_[t].color.rgb();
        bool havePrevious = false;
        int px = 0, py = 0;
        for (int i = begin; i < s.count; ++i) {
            const int x = columns_[static_cast<std::size_t>(i)];
            const double v = s.value(t, i);
            if (std::isnan(v) || x == std::numeric_limits<int>::min()) { // a gap breaks the line
                havePrevious = false;
                continue;
            }
            const int y = rowOf(l, v);
            if (havePrevious && !s.breakBefore(i))
                piece(px, py, x, y, color);
            else
                span(x, y, y, color);
            px = x;
            py = y;
            havePrevious = true;
            if (columnsSorted_ && x > to)
                break; // every later piece lies right of the columns drawn
        }
    }
}

// Brings the kept picture up to date: moved on by the columns the time axis advanced, with only
// the columns drawn anew whose points changed (new ones at the right, dropped ones at the left);
// anything else (another scale, size, style or a frozen view changing) draws every column.
void StripChart::updatePicture(const Source& s, const Layout& l) {
    const QSize size = l.inner.size();
    if (picture_.size() != size) {
        picture_ = QImage(size, QImage::Format_RGB32);
        pictureValid_ = false;
    }
    columnsDrawn_ = 0;
    columns_.resize(static_cast<std::size_t>(s.count));
    columnsSorted_ = true;
    if (l.timed && s.times == times_.data()) {
        // Live points on the time axis: each point's column number is worked out once per scale.
        const long long* numbers = liveColumnNumbers(s, l.secondsPerPixel);
        const int w = l.inner.width();
        int slot = s.start;
        for (int i = 0; i < s.count; ++i) {
            const long long number = numbers[slot];
            const int column = number == kNoColumn
                                   ? std::numeric_limits<int>::min()
                                   : static_cast<int>(std::clamp<long long>(w - 1 - (l.rightColumn - number),
                                                                            -(1LL << 24), 1LL << 24));
            columns_[static_cast<std::size_t>(i)] = column;
            columnsSorted_ =
                columnsSorted_ && (i == 0 || column >= columns_[static_cast<std::size_t>(i - 1)]);
            if (++slot == s.stride)
                slot = 0;
        }
    } else {
        for (int i = 0; i < s.count; ++i) {
            columns_[static_cast<std::size_t>(i)] = columnOf(s, l, i);
            columnsSorted_ = columnsSorted_ && (i == 0 || columns_[static_cast<std::size_t>(i)] >=
                                                              columns_[static_cast<std::size_t>(i - 1)]);
        }
    }
    const int w = size.width();
    const long long newest = s.firstIndex + s.count - 1;
    const long long shift = l.rightColumn - pictureRight_;
    const bool moveOn = pictureValid_ && l.timed && pictureTimed_ && !frozen_ && l.lo == pictureLo_ &&
                        l.hi == pictureHi_ && l.secondsPerPixel == pictureSpp_ && shift >= 0 && shift < w &&
                        s.count > 0 && s.firstIndex >= pictureFirst_ && newest >= pictureNewest_ &&
                        pictureNewest_ >= s.firstIndex;
    const bool same = pictureValid_ && frozen_ && l.timed == pictureTimed_ && l.lo == pictureLo_ &&
                      l.hi == pictureHi_ && l.secondsPerPixel == pictureSpp_ &&
                      l.rightColumn == pictureRight_;
    if (same) {
        // A frozen picture that was not moved: nothing to draw.
    } else if (moveOn) {
        if (shift > 0) {
            uchar* bits = picture_.bits();
            const qsizetype line = picture_.bytesPerLine();
            const std::size_t keep = static_cast<std::size_t>(w - shift) * sizeof(QRgb);
            for (int y = 0; y < size.height(); ++y) {
                auto* row = reinterpret_cast<QRgb*>(bits + y * line);
                std::memmove(row, row + shift, keep);
            }
        }
        if (s.firstIndex > pictureFirst_)
            drawColumns(s, l, static_cast<int>(pictureFirstColumn_ - shift), columns_.front());
        if (newest > pictureNewest_ || shift > 0) {
            const int previousNewest = columns_[static_cast<std::size_t>(pictureNewest_ - s.firstIndex)];
            drawColumns(s, l, std::min(previousNewest, static_cast<int>(w - shift)), w - 1);
        }
    } else {
        drawColumns(s, l, 0, w - 1);
    }
    pictureValid_ = true;
    pictureTimed_ = l.timed;
    pictureLo_ = l.lo;
    pictureHi_ = l.hi;
    pictureSpp_ = l.secondsPerPixel;
    pictureRight_ = l.rightColumn;
    pictureNewest_ = newest;
    pictureFirst_ = s.firstIndex;
    pictureFirstColumn_ = s.count > 0 ? columns_.front() : 0;
}

void StripChart::timeTicks(const Source& s, const Layout& l,
                           std::vector<std::pair<int, QString>>* ticks) const {
    ticks->clear();
    if (!l.timed || s.count == 0)
        return;
    const int w = l.inner.width();
    const double spp = l.secondsPerPixel;
    const double step = chart::NiceStep(w * spp, std::max(1, w / kTimeLabelSpacing));
    const double newest = s.newestTime();
    // Ticks at whole steps before the newest point, from the right edge leftwards.
    long long k = std::max(0LL, static_cast<long long>(std::ceil((newest - l.rightTime) / step - 1e-9)));
    for (int guard = 0; guard < 200; ++guard, ++k) {
        const double at = newest - double(k) * step;
        const double x = (w - 1) - (l.rightTime - at) / spp;
        if (x < -0.5)
            break;
        if (x <= w - 0.5)
            ticks->emplace_back(static_cast<int>(std::lround(x)),
                                chart::SecondsLabel(-double(k) * step, step));
    }
    std::reverse(ticks->begin(), ticks->end());
}

QStringList StripChart::timeAxisLabels() const {
    QFont font = this->font();
    font.setPixelSize(kLabelPixels);
    Source live;
    const Source& s = shownSource(live);
    const Layout l = layout(s, font);
    std::vector<std::pair<int, QString>> ticks;
    timeTicks(s, l, &ticks);
    QStringList out;
    for (const auto& tick : ticks)
        out << tick.second;
    return out;
}

double StripChart::secondsShown() const {
    QFont font = this->font();
    font.setPixelSize(kLabelPixels);
    Source live;
    const Source& s = shownSource(live);
    const Layout l = layout(s, font);
    return l.timed ? l.inner.width() * l.secondsPerPixel : 0.0;
}

// ---- looking into the chart ---------------------------------------------------------------------

void StripChart::freeze() {
    if (frozen_)
        return;
    QFont font = this->font();
    font.setPixelSize(kLabelPixels);
    const Source live = liveSource();
    const Layout l = layout(live, font);
    // A copy of the points on screen: the ring goes on taking new points and would overwrite them.
    const int n = live.count;
    const int stride = std::max(n, 1);
    frozenValues_.assign(static_cast<std::size_t>(traceCount_) * stride, 0.0);
    frozenTimes_.assign(static_cast<std::size_t>(stride), kNoTime);
    frozenNumbers_.assign(static_cast<std::size_t>(stride), 0.0);
    frozenBreaks_.assign(static_cast<std::size_t>(stride), 0);
    for (int i = 0; i < n; ++i) {
        frozenBreaks_[static_cast<std::size_t>(i)] = live.breakBefore(i) ? 1 : 0;
        for (int t = 0; t < traceCount_; ++t)
            frozenValues_[static_cast<std::size_t>(t) * stride + i] = live.value(t, i);
        frozenTimes_[static_cast<std::size_t>(i)] = live.time(i);
        frozenNumbers_[static_cast<std::size_t>(i)] = live.number(i);
    }
    frozenSource_ = live;
    frozenSource_.values = frozenValues_.data();
    frozenSource_.times = frozenTimes_.data();
    frozenSource_.numbers = frozenNumbers_.data();
    frozenSource_.breaks = frozenBreaks_.data();
    frozenSource_.stride = stride;
    frozenSource_.start = 0;
    frozenSpp_ = l.secondsPerPixel;
    frozenRight_ = l.rightTime;
    frozenLo_ = l.lo;
    frozenHi_ = l.hi;
    frozenYMoved_ = false;
    frozen_ = true;
    viewChanged();
}

void StripChart::goLive() {
    drag_.cancel();
    if (!frozen_)
        return;
    frozen_ = false;
    autoValid_ = false;
    viewChanged();
}

void StripChart::zoomAt(const QPoint& at, double factor, bool yAxis) {
    if (!(factor > 0.0) || !std::isfinite(factor))
        return;
    freeze();
    QFont font = this->font();
    font.setPixelSize(kLabelPixels);
    const Layout l = layout(frozenSource_, font);
    const int w = l.inner.width();
    const int h = l.inner.height();
    if (yAxis) {
        const int row = std::clamp(at.y() - l.inner.top(), 0, h - 1);
        const double v = frozenHi_ - row * (frozenHi_ - frozenLo_) / std::max(1, h - 1);
        const auto [lo, hi] = chart::ZoomAbout(frozenLo_, frozenHi_, v, factor);
        if (hi - lo > 1e-9 * std::max(1.0, std::fabs(v)) && std::isfinite(lo) && std::isfinite(hi)) {
            frozenLo_ = lo;
            frozenHi_ = hi;
            frozenYMoved_ = true;
        }
    } else if (frozenSource_.timed) {
        const int column = std::clamp(at.x() - l.inner.left(), 0, w - 1);
        const double atTime = frozenRight_ - (w - 1 - column) * frozenSpp_;
        const double span = std::max(frozenSource_.newestTime() - frozenSource_.oldestTime(), kShortestSpan);
        const double spp = std::clamp(frozenSpp_ * factor, 1e-6, 2.0 * span / std::max(1, w - 1));
        frozenRight_ = atTime + (w - 1 - column) * spp;
        frozenSpp_ = spp;
        panBy(0, 0); // keeps the view on the points
    }
    viewChanged();
    update();
}

void StripChart::panBy(int dx, int dy) {
    freeze();
    QFont font = this->font();
    font.setPixelSize(kLabelPixels);
    const Layout l = layout(frozenSource_, font);
    const int w = l.inner.width();
    if (frozenSource_.timed) {
        frozenRight_ -= dx * frozenSpp_;
        // Back over the points held, no further: the right edge stays between the newest point and
        // where the oldest point would be a quarter of the width from the left.
        const double newest = frozenSource_.newestTime();
        const double lowest = std::min(frozenSource_.oldestTime() + 0.25 * (w - 1) * frozenSpp_, newest);
        frozenRight_ = std::clamp(frozenRight_, lowest, newest);
    }
    if (dy != 0) {
        const double dv = dy * (frozenHi_ - frozenLo_) / std::max(1, l.inner.height() - 1);
        frozenLo_ += dv;
        frozenHi_ += dv;
        frozenYMoved_ = true;
    }
    viewChanged();
    update();
}

StripChart::Readout StripChart::readoutAt(const QPoint& at) const {
    Readout r;
    QFont font = this->font();
    font.setPixelSize(kLabelPixels);
    Source live;
    const Source& s = shownSource(live);
    if (s.count == 0)
        return r;
    const Layout l = layout(s, font);
    if (!l.plot.contains(at))
        return r;
    const int cx = at.x() - l.inner.left();
    const int cy = at.y() - l.inner.top();
    long long best = std::numeric_limits<long long>::max();
    for (int i = 0; i < s.count; ++i) {
        const int c = columnOf(s, l, i);
        if (c == std::numeric_limits<int>::min() || std::abs(c - cx) > kReadoutReach)
            continue;
        for (int t = 0; t < traceCount_; ++t) {
            const double v = s.value(t, i);
            if (!traces_[t].visible || std::isnan(v))
                continue;
            const long long dx = c - cx;
            const long long dy = rowOf(l, v) - cy;
            const long long d = dx * dx + dy * dy;
            if (d < best) {
                best = d;
                r.valid = true;
                r.trace = t;
                r.value = v;
                r.secondsBeforeNewest =
                    s.timed ? s.time(i) - s.newestTime() : std::numeric_limits<double>::quiet_NaN();
                r.number = s.number(i);
                r.where = QPoint(l.inner.left() + c, l.inner.top() + rowOf(l, v));
            }
        }
    }
    return r;
}

QString StripChart::readoutText(const Readout& r) const {
    if (!r.valid)
        return QString();
    QString name = traceLegendText(r.trace);
    if (name.isEmpty())
        name = QStringLiteral("Trace %1").arg(r.trace + 1);
    QString text = name + QStringLiteral(" = ") + QString::number(r.value, 'g', 7);
    if (std::isfinite(r.secondsBeforeNewest))
        text += QStringLiteral("\n") + QString::number(r.secondsBeforeNewest, 'f', 3) + QStringLiteral(" s");
    if (r.number > 0)
        text += QStringLiteral("\nNo. ") + QString::number(r.number, 'f', 0);
    return text;
}

QDialog* StripChart::yRangeDialog() const {
    return yDialog_.data();
}

int StripChart::labelWidth(const QString& text, const QFontMetrics& metrics) const {
    // A handful of labels per chart; the bound only guards against a scale that never settles.
    if (widths_.size() >= 128)
        widths_.clear();
    auto it = widths_.find(text);
    if (it == widths_.end())
        it = widths_.insert(text, metrics.horizontalAdvance(text));
    return *it;
}

QMenu* StripChart::contextMenu() {
    if (menu_)
        return menu_;
    menu_ = new QMenu(this);
    QAction* live = menu_->addAction(QStringLiteral("Freeze"));
    live->setObjectName(QStringLiteral("freeze"));
    menu_->addSeparator();
    QAction* automatic = menu_->addAction(QStringLiteral("Automatic y range"));
    automatic->setObjectName(QStringLiteral("autoY"));
    automatic->setCheckable(true);
    QAction* fixed = menu_->addAction(QStringLiteral("Fixed y range..."));
    fixed->setObjectName(QStringLiteral("fixedY"));
    QObject::connect(menu_, &QMenu::aboutToShow, this, [this, live, automatic] {
        live->setText(frozen_ ? QStringLiteral("Return to live") : QStringLiteral("Freeze"));
        automatic->setChecked(yRangeAutomatic());
    });
    QObject::connect(live, &QAction::triggered, this, [this] { frozen_ ? goLive() : freeze(); });
    QObject::connect(automatic, &QAction::triggered, this, [this] {
        setAutoscale(true);
        if (frozen_)
            goLive();
    });
    QObject::connect(fixed, &QAction::triggered, this, [this] { showYRangeDialog(); });
    return menu_;
}

// Asks for a fixed y range in a small window that does not hold up the caller: a run goes on while
// it is open.
void StripChart::showYRangeDialog() {
    if (yDialog_) {
        yDialog_->raise();
        return;
    }
    auto* dialog = new QDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("Fixed y range"));
    auto* form = new QFormLayout;
    double lo = 0, hi = 1;
    yRange(&lo, &hi);
    auto* minField = new QLineEdit(QString::number(lo, 'g', 7), dialog);
    minField->setObjectName(QStringLiteral("yMin"));
    auto* maxField = new QLineEdit(QString::number(hi, 'g', 7), dialog);
    maxField->setObjectName(QStringLiteral("yMax"));
    form->addRow(QStringLiteral("Minimum"), minField);
    form->addRow(QStringLiteral("Maximum"), maxField);
    auto* error = new QLabel(dialog);
    error->setObjectName(QStringLiteral("yRangeError"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    auto* box = new QVBoxLayout(dialog);
    box->addLayout(form);
    box->addWidget(error);
    box->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, [this, dialog, minField, maxField, error] {
        bool okMin = false, okMax = false;
        const double min = minField->text().trimmed().toDouble(&okMin);
        const double max = maxField->text().trimmed().toDouble(&okMax);
        if (!okMin || !okMax || !setYRange(min, max)) {
            error->setText(QStringLiteral("Minimum and Maximum must be numbers, Minimum below Maximum."));
            return;
        }
        dialog->accept();
    });
    yDialog_ = dialog;
    dialog->open();
}

void StripChart::mousePressEvent(QMouseEvent* event) {
    if (drag_.press(*event)) {
        event->accept();
        return;
    }
    if (event->button() == Qt::RightButton) {
        menuAt_ = event->position().toPoint();
        menuDelay_->start(QApplication::doubleClickInterval());
        event->accept();
        return;
    }
    event->ignore();
}

void StripChart::mouseMoveEvent(QMouseEvent* event) {
    mouse_ = event->position().toPoint();
    mouseInside_ = true;
    if (const std::optional<QPoint> d = drag_.move(*event); d && !d->isNull())
        panBy(d->x(), d->y());
    update();
}

void StripChart::mouseReleaseEvent(QMouseEvent* event) {
    drag_.release(*event);
    event->accept();
}

void StripChart::mouseDoubleClickEvent(QMouseEvent* event) {
    if (chart::IsBackGesture(*event)) {
        goLive();
        event->accept();
        return;
    }
    // A right double-click is the panel's (it restores the window); no menu on its way there.
    menuDelay_->stop();
    event->ignore();
}

void StripChart::wheelEvent(QWheelEvent* event) {
    const std::optional<chart::WheelZoom> zoom = chart::WheelZoomOf(*event);
    if (!zoom) {
        event->ignore();
        return;
    }
    zoomAt(zoom->at, zoom->factor, zoom->valueAxis);
    event->accept();
}

void StripChart::keyPressEvent(QKeyEvent* event) {
    if (chart::IsBackGesture(*event) && frozen_) {
        goLive();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool StripChart::event(QEvent* event) {
    // A window's Escape shortcut would take the key first: a frozen chart with the focus keeps it
    // for going back to live.
    if (event->type() == QEvent::ShortcutOverride && frozen_ &&
        chart::IsBackGesture(*static_cast<QKeyEvent*>(event))) {
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

void StripChart::leaveEvent(QEvent*) {
    mouseInside_ = false;
    update();
}

void StripChart::contextMenuEvent(QContextMenuEvent* event) {
    // A mouse's menu opens after the double-click time (mousePressEvent); the keyboard's at once.
    if (event->reason() != QContextMenuEvent::Mouse)
        contextMenu()->popup(event->globalPos());
    event->accept();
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

void StripChart::drawMark(QPainter& p, const Layout& l) {
    // A marking set since the last paint is shown now even if it was taken away again meanwhile; the
    // next paint shows the marking in force.
    const QColor shownMark = markToShow();
    if (latchedMark_.isValid()) {
        const bool later = latchedMark_ != markColor_;
        latchedMark_ = QColor();
        if (later)
            QueueRefresh(*this);
    }
    if (shownMark.isValid() && shownMark.alpha() > 0) {
        FillFrame(p, l.plot, kMarkWidth, shownMark);
    }
}

void StripChart::paintEvent(QPaintEvent* event) {
    const DisplayCpuAccount account;
    ++paintCount_;
    QPainter p(this);
    QFont font = this->font();
    font.setPixelSize(kLabelPixels);
    Source live;
    const Source& s = shownSource(live);
    const Layout l = layout(s, font);
    const Surround now = surround(l);
    const QRect asked = event->rect();
    // Whether this paint reaches the screen: a picture of the chart (grab, print) is drawn whole into
    // a device of its own and leaves what the screen shows as it was.
    QBackingStore* store = window() ? window()->backingStore() : nullptr;
    const bool onScreen = store && p.paintEngine() && p.paintEngine()->paintDevice() == store->paintDevice();

    if (onScreen && l.plot.contains(asked) && plotOnlyWillDo(now)) {
        // Inside the plot a whole paint draws the frame, the kept picture and the marking alone.
        ++plotOnlyPaints_;
        FillFrame(p, l.plot, 1, kAxis);
        updatePicture(s, l);
        p.drawImage(l.inner.topLeft(), picture_);
        drawMark(p, l);
        return;
    }

    p.fillRect(rect(), kBackground);
    p.setFont(font);
    const QFontMetrics metrics(font);
    const int labelHeight = l.labelHeight;

    // The y labels at the grid lines' round values; a low chart gets fewer of them (at least two
    // lines of text apart).
    const double span = l.hi - l.lo;
    const int intervals = std::clamp(l.plot.height() / (2 * labelHeight), 1, kGridLines);
    const double step = chart::NiceStep(span, intervals);
    const chart::GridLines lines = chart::GridLinesOf(l.lo, l.hi, step);
    const long long firstLine = lines.first, lastLine = lines.last;
    p.setPen(kLabel);
    for (long long k = firstLine; k <= lastLine && k <= firstLine + 4 * kGridLines; ++k) {
        const double v = double(k) * step;
        const int y = l.inner.top() + rowOf(l, v);
        // keep edge labels whole
        const int labelTop = std::clamp(y - labelHeight / 2, 0, std::max(0, height() - labelHeight));
        const QStaticText& label = laidOut(chart::ValueLabel(v, step), font);
        const QSizeF size = label.size();
        p.drawStaticText(
            QPointF(l.plot.left() - 4 - size.width(), labelTop + (labelHeight - size.height()) / 2), label);
    }
    FillFrame(p, l.plot, 1, kAxis);

    updatePicture(s, l);
    p.drawImage(l.inner.topLeft(), picture_);

    // The time axis below the plot: ticks at whole steps before the newest point.
    if (l.timed) {
        std::vector<std::pair<int, QString>> ticks;
        timeTicks(s, l, &ticks);
        int rightmostFree = width();
        for (auto it = ticks.rbegin(); it != ticks.rend(); ++it) {
            const int x = l.inner.left() + it->first;
            p.setPen(kAxis);
            p.drawLine(x, l.plot.bottom() + 1, x, l.plot.bottom() + kTickLength);
            const QStaticText& label = laidOut(it->second, font);
            const int textWidth = static_cast<int>(std::ceil(label.size().width()));
            int left = std::min(x - textWidth / 2, width() - kRightMargin - textWidth);
            left = std::max(left, 0);
            if (left + textWidth > rightmostFree)
                continue; // would overlap its right neighbour
            rightmostFree = left - 4;
            p.setPen(kLabel);
            p.drawStaticText(QPointF(left, l.plot.bottom() + kTickLength), label);
        }
    }

    // Legend entries in their strip above the plot: a swatch and the text of each trace that has one.
    int legendX = l.plot.left() + 4;
    const int legendY = l.plot.top() - labelHeight - 2;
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
    noticeBox_ = QRect();
    readoutBox_ = QRect();
    if (frozen_) {
        const QStaticText& frozenText = laidOut(QStringLiteral("Frozen (Esc: live)"), font);
        const QPointF at(l.plot.right() - 4 - frozenText.size().width(), l.plot.top() + 2);
        p.setPen(kFrozenText);
        p.drawStaticText(at, frozenText);
        noticeBox_ = QRectF(at, frozenText.size()).toAlignedRect().adjusted(-1, -1, 1, 1);
    }

    // The point under the mouse: a ring round it and its value, time and number beside it.
    if (mouseInside_ && !drag_.dragging()) {
        const Readout r = readoutAt(mouse_);
        if (r.valid) {
            const QString text = readoutText(r);
            const QRect textRect = metrics.boundingRect(QRect(0, 0, 400, 200), Qt::AlignLeft, text);
            QRect box = textRect.adjusted(-3, -2, 3, 2);
            box.moveTopLeft(mouse_ + QPoint(12, 8));
            if (box.right() > width() - 2)
                box.moveRight(mouse_.x() - 12);
            if (box.bottom() > height() - 2)
                box.moveBottom(mouse_.y() - 8);
            // The frozen notice says how to get back to the live picture: the readout keeps clear of
            // it, below it where there is room, else to its left.
            if (box.intersects(noticeBox_)) {
                const QRect under = box.translated(0, noticeBox_.bottom() + 2 - box.top());
                if (under.bottom() <= height() - 2)
                    box = under;
                else
                    box.moveRight(noticeBox_.left() - 2);
            }
            readoutBox_ = box;
            p.fillRect(box, QColor(255, 255, 225));
            p.setPen(kAxis);
            p.drawRect(box.adjusted(0, 0, -1, -1));
            p.setPen(Qt::black);
            p.drawText(box.adjusted(3, 2, -3, -2), Qt::AlignLeft, text);
            p.setPen(traces_[r.trace].color);
            p.setBrush(Qt::NoBrush);
            p.setClipRect(l.inner);
            p.drawEllipse(r.where, 3, 3);
            p.setClipping(false);
        }
    }

    drawMark(p, l);
    if (!onScreen)
        return;
    if (asked.contains(rect())) {
        drawnSurround_ = now;
        surroundDrawn_ = true;
    } else if (!(surroundDrawn_ && now == drawnSurround_)) {
        // Part of the chart was drawn, and the rest around it shows an older scale.
        surroundDrawn_ = false;
        update();
    }
}

} // namespace rt
