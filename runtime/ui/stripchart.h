#pragma once
// The strip chart control: a small widget of our own that keeps the points it is given in a ring
// buffer and draws one line per trace over the last "points per screen" points, newest at the
// right. Appending only copies values and marks the chart dirty; the run-time's paced display pass
// turns that into at most one repaint per kRepaintIntervalMs, so a caller appends each new point as
// it comes and the drawing follows the screen, not the data rate. Such a repaint draws only the plot
// when the scale, legend and size are as last drawn.
//
// Points may carry their arrival time (seconds on the run-time's Timer clock) and a measurement
// number. A chart whose newest point has a time draws over a time axis (seconds before the newest
// point); points appended without times are spread evenly over the points per screen, as a chart
// recorder does. A point with a NaN time was not measured (the zeros a history starts with): it
// takes its place in the buffer but is neither drawn nor counted in the y range, and the points
// before it belong to an earlier run.
//
// The traces are drawn into a picture of the plot area that is kept between paints: a new paint
// moves that picture by the whole pixel columns the time axis moved on and draws only the columns
// whose points changed. Every column is drawn from its points alone, so the moved picture is the
// same, pixel for pixel, as one drawn anew.
//
// A user can look into the chart: the wheel zooms the time axis (with Ctrl the y axis), dragging
// pans, and either freezes the picture (new points are still taken, but not shown) over the points
// it held; the point under the mouse is read out (value, time, measurement number). A left
// double-click, Escape or the context menu returns to the live picture. The context menu also
// switches the y range between automatic and a fixed minimum and maximum. The gestures are read as
// on the review's chart, and the scales, labels and colours come from the same toolkit
// (runtime/ui/chart/).
//
// Traces are numbered from 0 here; the run-time's trace attributes count from 1 and subtract one.
#include <QColor>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QPointer>
#include <QStaticText>
#include <QString>
#include <QStringList>

#include "runtime/ui/chart/interaction.h"
#include "runtime/ui/refresh.h"
#include <QWidget>

#include <array>
#include <limits>
#include <vector>

class QDialog;
class QFontMetrics;
class QMenu;
class QPainter;
class QTimer;

namespace rt {

class StripChart : public QWidget, public Refreshable {
  public:
    static constexpr int kMaxTraces = 16;
    // Every chart keeps at least this many points per trace, whatever it shows.
    static constexpr int kMinCapacity = 2048;
    static constexpr int kDefaultPointsPerScreen = 100;
    // Repaints are at least this far apart: charts are brought to the screen with the value fields,
    // in the same pass (20 pictures a second). A chart scrolls by a pixel or two per picture at the
    // station's data rates, and a marking still shows within this time.
    static constexpr int kRepaintIntervalMs = kFieldRefreshIntervalMs;

    explicit StripChart(QWidget* parent = nullptr);
    ~StripChart() override;

    // 1..16 traces. Changing the count re-allocates the buffer and drops all points; the same count
    // again is a no-op. Trace attributes are kept per trace number across changes. Returns false for
    // a count out of range (nothing changes).
    bool setTraceCount(int n);
    int traceCount() const { return traceCount_; }

    // Width of the visible window in points (>= 2). A value beyond the buffer's capacity grows the
    // buffer (keeping the newest points); the buffer never shrinks, so repeated settings allocate
    // nothing. Returns false for a value below 2.
    bool setPointsPerScreen(int n);
    int pointsPerScreen() const { return pointsPerScreen_; }

    // Points kept per trace. At least kMinCapacity and at least the points per screen; setting it
    // keeps the newest points that fit.
    void setCapacity(int pointsPerTrace);
    int capacity() const { return capacity_; }

    // A fixed y range turns autoscaling off; min must be below max (returns false otherwise).
    bool setYRange(double min, double max);
    // Autoscale (the default) fits the y axis to the measured points on screen of the visible
    // traces, with a small margin above and below; it keeps its range while the points stay well
    // inside it, so the picture does not jump with every new extreme.
    void setAutoscale(bool on);
    bool autoscale() const { return autoscale_; }
    // Whether the y range in force is the automatic one: autoscaling, and not zoomed or moved on
    // the value axis since the picture was frozen. The context menu ticks "Automatic y range" so.
    bool yRangeAutomatic() const { return autoscale_ && !(frozen_ && frozenYMoved_); }
    // A line is not drawn across a gap in time: from a point to the next one more than this many
    // times the usual interval of the points before it (the median of the last few) later, as
    // after a pause or while a sensor was away.
    static constexpr double kGapIntervals = 10.0;
    // The y range the next paint uses: a frozen view's, the fixed one, or the automatic one.
    void yRange(double* min, double* max) const;

    // Appends points from `values`, interleaved by trace, in the way the station's PlotStripChart
    // passes them: `count` is the number of values over all traces, `first` the index of the first
    // value, `skip` the number of elements left out between two consecutive values (0: contiguous).
    // Value j (0 <= j < count) is read from values[first + j * (skip + 1)] and becomes point
    // j / traceCount of trace j % traceCount, so one point of every trace is added per traceCount
    // values. Trailing values that do not make a whole point are ignored. When more points arrive
    // than the buffer holds, only the newest `capacity` are kept (the older ones are never copied).
    // `times` and `numbers`, when given, hold one entry per point (not per value): its arrival time
    // (NaN: not measured) and its measurement number (0 or less: none).
    // Returns the number of points appended to each trace, or -1 for a negative count, first or skip,
    // or a null array with count > 0 (nothing changes then). Never allocates; never repaints at once.
    int append(const double* values, int count, int first = 0, int skip = 0, const double* times = nullptr,
               const double* numbers = nullptr);

    // Drops all points (the chart shows empty axes).
    void clear();
    // The next point appended follows a gap: no line joins it to the point before (a run was
    // paused in between).
    void breakLine() { breakPending_ = true; }
    // Whether point `indexFromOldest` follows a gap (no line to it from the one before).
    bool followsGap(int indexFromOldest) const;

    // ---- per-trace attributes (trace 0..kMaxTraces-1; out of range: setters ignore, getters give
    // the default) ----
    void setTraceVisible(int trace, bool visible);
    bool traceVisible(int trace) const;
    void setTraceColor(int trace, const QColor& color);
    QColor traceColor(int trace) const;
    // The per-trace display setting that a resize of the main window switches on again: whether the
    // trace has an entry in the chart's legend (a colour swatch and its legend text, drawn in the top
    // left corner of the plot when the text is not empty). On by default.
    void setTraceLegendVisible(int trace, bool visible);
    bool traceLegendVisible(int trace) const;
    void setTraceLegendText(int trace, const QString& text);
    QString traceLegendText(int trace) const;
    // Default colour of a trace: sixteen distinct colours, readable on the chart's white plot area,
    // none of them red.
    static QColor defaultTraceColor(int trace);

    // Marking colour drawn as a thick frame round the plot area (the tolerance verdict uses red). An
    // invalid or fully transparent colour removes the marking, so the chart looks unmarked again.
    // A marking set and taken away again between two paints is still drawn by the next paint, when
    // the chart is on the screen: one that nobody sees (another view, a tab page behind) keeps no
    // such marking, so when it is shown or pictured it shows the marking in force.
    void setMarkColor(const QColor& color);
    QColor markColor() const { return markColor_; }
    // Forgets a marking kept for the next paint: a picture of the chart shows the marking in force.
    void dropLatchedMark() { latchedMark_ = QColor(); }

    // ---- looking into the chart ----
    // Freezes the picture over the points on screen now; appends go on but are not shown.
    void freeze();
    // Back to the live picture, with the y range setting in force.
    void goLive();
    bool frozen() const { return frozen_; }
    // Zoom about a point of the widget: factor < 1 zooms in. The time axis, or with `yAxis` the
    // y axis. Freezes the picture.
    void zoomAt(const QPoint& at, double factor, bool yAxis);
    // Moves the picture by a number of pixels, as dragging does (right and down positive).
    // Freezes the picture.
    void panBy(int dx, int dy);

    // The point under a position of the widget: the nearest drawn point in its column (a few
    // pixels either side), of any visible trace.
    struct Readout {
        bool valid = false;
        int trace = -1;
        double value = 0;
        double secondsBeforeNewest = 0; // NaN for points without a time
        double number = 0;              // 0: none
        QPoint where;                   // the point's pixel in the widget
    };
    Readout readoutAt(const QPoint& at) const;
    // The text the chart shows for it (empty when nothing is under the mouse).
    QString readoutText(const Readout& r) const;

    // Where the last paint drew the readout's box and the frozen notice (empty when it drew none).
    QRect readoutBoxDrawn() const { return readoutBox_; }
    QRect frozenNoticeDrawn() const { return noticeBox_; }

    // The labels of the time axis as the next paint draws them, left to right (empty on a chart
    // whose points have no times).
    QStringList timeAxisLabels() const;
    // The time span shown, in seconds (0 on a chart without times).
    double secondsShown() const;

    // ---- for tests: contents without pixels ----
    int pointCount(int trace) const;
    // Point `index` of `trace` counted from the oldest one kept; NaN when out of range.
    double point(int trace, int indexFromOldest) const;
    // Paint events handled so far, and whether a repaint is waiting for its timer.
    int paintCount() const { return paintCount_; }
    bool repaintPending() const { return refreshQueued(); }
    // Columns of the plot drawn anew by the last paint (all of them after a change of scale).
    int columnsDrawnLastPaint() const { return columnsDrawn_; }
    // Forgets the kept picture of the plot and what was worked out for it (the measured range, the
    // points' columns), so the next paint works everything out and draws every column anew.
    void dropKeptPicture() {
        pictureValid_ = false;
        range_ = RangeMemo{};
        columnMemo_ = ColumnMemo{};
    }
    // The context menu (built on first use) and the fixed y range dialog, while it is open.
    QMenu* contextMenu();
    QDialog* yRangeDialog() const;
    // The display pass: asks Qt to repaint the chart; only the plot (its frame, marking and inside)
    // when nothing around it (labels, time axis, legend) changed since it was last drawn.
    void refreshNow() override;
    bool paced() const override { return true; }
    // Paints that drew only the plot, the rest being as last drawn.
    int plotOnlyPaintCount() const { return plotOnlyPaints_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    struct TraceStyle {
        bool visible = true;
        bool legendVisible = true;
        QColor color;
        QString legendText;
    };
    // The points a picture is drawn from: the live ones in the ring, or a frozen copy.
    struct Source {
        const double* values = nullptr; // trace-major, `stride` per trace
        const double* times = nullptr;
        const double* numbers = nullptr;
        const char* breaks = nullptr; // 1: no line from the point before
        int stride = 0;
        int start = 0; // slot of the first point
        int count = 0;
        long long firstIndex = 0; // running number of the first point since the last clear
        bool timed = false;
        int slot(int i) const {
            const int s = start + i;
            return s >= stride ? s - stride : s;
        }
        double value(int trace, int i) const { return values[trace * stride + slot(i)]; }
        double time(int i) const { return times[slot(i)]; }
        double number(int i) const { return numbers[slot(i)]; }
        bool breakBefore(int i) const { return breaks && breaks[slot(i)] != 0; }
        double newestTime() const { return count > 0 ? time(count - 1) : 0.0; }
        double oldestTime() const { return count > 0 ? time(0) : 0.0; }
    };
    // Where the plot is and how values and times map onto its pixels, for one paint.
    struct Layout {
        QRect plot;  // the frame; the traces are drawn inside it
        QRect inner; // the kept picture's area
        int labelHeight = 0;
        double lo = 0, hi = 1;
        bool timed = false;
        double secondsPerPixel = 0;
        long long rightColumn = 0; // time axis: column number of the right edge
        double rightTime = 0;      // time at the right edge
    };

    // What a paint draws around the plot, so that a repaint after new points can leave it.
    struct Surround {
        QSize size;
        QRect plot;
        double lo = 0, hi = 0, secondsPerPixel = 0;
        bool timed = false;
        unsigned serial = 0;
        bool operator==(const Surround& o) const {
            return size == o.size && plot == o.plot && lo == o.lo && hi == o.hi &&
                   secondsPerPixel == o.secondsPerPixel && timed == o.timed && serial == o.serial;
        }
    };
    Surround surround(const Layout& l) const;
    // The marking the next paint shows: one set since the last paint, else the one in force.
    QColor markToShow() const { return latchedMark_.isValid() ? latchedMark_ : markColor_; }
    // Whether a paint now may draw the plot alone (the rest of the chart is as last drawn).
    bool plotOnlyWillDo(const Surround& now) const;

    void reallocate(int traces, int capacity, bool keepPoints);
    // A change of what is drawn around the plot, or of how it is drawn: the next paint draws it all.
    void scheduleRepaint();
    void viewChanged();
    // Index into data_ of point `indexFromOldest` of trace 0 (add trace * capacity_ for others).
    int slotOf(int indexFromOldest) const;
    Source liveSource() const;
    const Source& shownSource(Source& live) const;
    bool measuredRange(const Source& s, double* mn, double* mx) const;
    // Widens lo..hi by the finite values of the visible traces among points from..to-1 of s.
    void widenRange(const Source& s, int from, int to, double* lo, double* hi) const;
    unsigned visibleTraces() const; // bit t: trace t is visible
    void autoRange(const Source& s, double* lo, double* hi) const;
    Layout layout(const Source& s, const QFont& font) const;
    double liveSecondsPerPixel(const Source& s, int width) const;
    long long columnNumber(double time, double secondsPerPixel) const;
    // Pixel column of point i in the kept picture (may lie outside it).
    int columnOf(const Source& s, const Layout& l, int i) const;
    int rowOf(const Layout& l, double v) const;
    // The column numbers (columnNumber) of the live points, by ring slot, for the slots of s: kept
    // while the scale stays, so a picture works out only those of the points new since the last.
    static constexpr long long kNoColumn = std::numeric_limits<long long>::min(); // a point without time
    const long long* liveColumnNumbers(const Source& s, double secondsPerPixel);
    struct ColumnMemo {
        unsigned serial = 0;
        double secondsPerPixel = -1;
        long long from = 0, to = 0; // the running numbers whose slots hold their column number
    };
    ColumnMemo columnMemo_;
    std::vector<long long> columnNumbers_;
    void drawColumns(const Source& s, const Layout& l, int from, int to);
    void drawMark(QPainter& p, const Layout& l);
    void updatePicture(const Source& s, const Layout& l);
    void timeTicks(const Source& s, const Layout& l, std::vector<std::pair<int, QString>>* ticks) const;
    void showYRangeDialog();
    static bool validTrace(int trace) { return trace >= 0 && trace < kMaxTraces; }

    int traceCount_ = 1;
    int capacity_ = kMinCapacity;
    int pointsPerScreen_ = kDefaultPointsPerScreen;
    // Trace-major ring storage: trace t occupies data_[t * capacity_, (t + 1) * capacity_). All traces
    // share one fill level, since points are always appended to every trace at once; times_ and
    // numbers_ hold one entry per point.
    std::vector<double> data_;
    std::vector<double> times_;
    std::vector<double> numbers_;
    std::vector<char> breaks_; // per point: 1 when it follows a gap in time (no line to it)
    // The last intervals between points, for telling a gap from the run's own pace.
    static constexpr int kRecentIntervals = 15;
    std::array<double, kRecentIntervals> recentIntervals_{};
    int recentCount_ = 0;
    bool breakPending_ = false;
    int recentNext_ = 0;
    // Whether the time since the point before makes a gap: more than kGapIntervals times the usual
    // interval of the points before it.
    bool isGap(double interval);
    // The usual interval is learnt again from the next points (a new run, or points measured anew).
    void forgetIntervals();
    unsigned dataSerial_ = 0;    // counts clears and re-allocations: points of the same running
                                 // number before and after one are not the same points
    int head_ = 0;               // slot the next point goes to
    int count_ = 0;              // points held per trace
    long long appended_ = 0;     // points appended since the last clear
    long long measuredFrom_ = 0; // the first point after the newest one that was not measured
    bool givenTimes_ = false;    // points came with times: the time axis keeps its room
    bool autoscale_ = true;
    double yMin_ = 0.0;
    double yMax_ = 1.0;
    // The automatic range in use; kept while the points stay well inside it.
    mutable bool autoValid_ = false;
    mutable double autoLo_ = 0.0;
    mutable double autoHi_ = 1.0;
    // The live time scale in use, kept while the points fill most of the width.
    mutable double liveSpp_ = 0.0;

    // A frozen picture: its own copy of the points, time scale, right edge and y range.
    bool frozen_ = false;
    std::vector<double> frozenValues_, frozenTimes_, frozenNumbers_;
    std::vector<char> frozenBreaks_;
    // The y range of a frozen view was zoomed or moved: it is no longer the automatic one.
    bool frozenYMoved_ = false;
    Source frozenSource_;
    double frozenSpp_ = 0.0;
    double frozenRight_ = 0.0; // time (or point number) at the right edge
    double frozenLo_ = 0.0, frozenHi_ = 1.0;

    std::array<TraceStyle, kMaxTraces> traces_;
    QColor markColor_;
    QColor latchedMark_; // a marking set since the last paint (see paintEvent)

    // The kept picture of the plot's inside and what it was drawn for.
    QImage picture_;
    bool pictureValid_ = false;
    bool pictureTimed_ = false;
    double pictureLo_ = 0, pictureHi_ = 0, pictureSpp_ = 0;
    long long pictureRight_ = 0;
    long long pictureNewest_ = -1; // running number of the newest point drawn
    long long pictureFirst_ = 0;   // running number of the oldest point drawn
    int pictureFirstColumn_ = 0;
    int columnsDrawn_ = 0;
    std::vector<int> columns_;   // per point of the source, its column (reused)
    bool columnsSorted_ = true;  // the columns never decrease (points in time order)
    std::vector<char> gridRows_; // rows of the kept picture on a grid line (reused)

    // Mouse: the position read out, a drag in progress, the delayed context menu.
    QPoint mouse_{-1, -1};
    QRect readoutBox_, noticeBox_;
    bool mouseInside_ = false;
    chart::DragPan drag_;
    QTimer* menuDelay_ = nullptr;
    QPoint menuAt_;
    QMenu* menu_ = nullptr;
    QPointer<QDialog> yDialog_;

    // Axis labels and legend texts laid out once: the same few texts come back at every paint, and
    // laying text out again each time cost more than drawing the traces.
    const QStaticText& laidOut(const QString& text, const QFont& font);
    QHash<QString, QStaticText> texts_;
    // Widths of the y labels, for the layout (which every paint and every readout works out).
    int labelWidth(const QString& text, const QFontMetrics& metrics) const;
    mutable QHash<QString, int> widths_;
    // The label height of the font in use, and the left margin the y labels of a scale need.
    mutable QFont metricsFont_;
    mutable int labelHeight_ = -1;
    struct Margin {
        bool valid = false;
        long long first = 0, last = 0; // the grid lines labelled
        double step = 0;
        int width = 0;
    };
    mutable Margin margin_;
    // The measured range of the live window as last worked out, and the points it covered.
    struct RangeMemo {
        bool valid = false;
        unsigned serial = 0;
        unsigned visible = 0;
        long long from = 0, to = 0; // running numbers: from..to-1
        double lo = 0, hi = 0;
    };
    mutable RangeMemo range_;
    QFont textsFont_;
    int paintCount_ = 0;
    int plotOnlyPaints_ = 0;
    unsigned surroundSerial_ = 0; // counts changes of style, legend and view
    Surround drawnSurround_;      // as drawn by the last whole paint
    bool surroundDrawn_ = false;
};

} // namespace rt
