#pragma once
// The strip chart control: a small widget of our own that keeps the points it is given in a ring
// buffer and draws one polyline per trace over the last "points per screen" points, newest at the
// right. Appending only copies values and marks the chart dirty; the run-time's display tick turns
// that into at most one repaint per frame interval, so a caller appends each new point as it comes and the
// drawing follows the screen, not the data rate.
//
// Traces are numbered from 0 here; the run-time's trace attributes count from 1 and subtract one.
#include <QColor>
#include <QElapsedTimer>
#include <QFont>
#include <QHash>
#include <QPolygonF>
#include <QStaticText>
#include <QString>

#include "runtime/ui/refresh.h"
#include <QWidget>

#include <array>
#include <vector>

namespace rt {

class StripChart : public QWidget, public Refreshable {
  public:
    static constexpr int kMaxTraces = 16;
    // Every chart keeps at least this many points per trace, whatever it shows.
    static constexpr int kMinCapacity = 2048;
    static constexpr int kDefaultPointsPerScreen = 100;
    // Repaints are at least this far apart: every second display tick (30 pictures a second). A
    // chart scrolls by about a pixel per picture at the station's data rates, so this looks as
    // smooth as 60 and costs half the painting, the largest part of the display work.
    static constexpr int kRepaintIntervalMs = 2 * kRefreshIntervalMs;

    explicit StripChart(QWidget* parent = nullptr);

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
    // Autoscale (the default) fits the y axis to the visible points of the visible traces, with a
    // small margin above and below.
    void setAutoscale(bool on);
    bool autoscale() const { return autoscale_; }
    // The y range in use now: the fixed one, or with autoscaling the one the next paint will use.
    void yRange(double* min, double* max) const;

    // Appends points from `values`, interleaved by trace, in the way the station's PlotStripChart
    // passes them: `count` is the number of values over all traces, `first` the index of the first
    // value, `skip` the number of elements left out between two consecutive values (0: contiguous).
    // Value j (0 <= j < count) is read from values[first + j * (skip + 1)] and becomes point
    // j / traceCount of trace j % traceCount, so one point of every trace is added per traceCount
    // values. Trailing values that do not make a whole point are ignored. When more points arrive
    // than the buffer holds, only the newest `capacity` are kept (the older ones are never copied).
    // Returns the number of points appended to each trace, or -1 for a negative count, first or skip,
    // or a null array with count > 0 (nothing changes then). Never allocates; never repaints at once.
    int append(const double* values, int count, int first = 0, int skip = 0);

    // Drops all points (the chart shows empty axes).
    void clear();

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

    // ---- for tests: contents without pixels ----
    int pointCount(int trace) const;
    // Point `index` of `trace` counted from the oldest one kept; NaN when out of range.
    double point(int trace, int indexFromOldest) const;
    // Paint events handled so far, and whether a repaint is waiting for its timer.
    int paintCount() const { return paintCount_; }
    bool repaintPending() const { return refreshQueued(); }
    // The display tick: asks Qt to repaint the chart, or waits for a later tick when the last
    // picture is younger than kRepaintIntervalMs.
    void refreshNow() override;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    struct TraceStyle {
        bool visible = true;
        bool legendVisible = true;
        QColor color;
        QString legendText;
    };

    void reallocate(int traces, int capacity, bool keepPoints);
    void scheduleRepaint();
    // Index into data_ of point `indexFromOldest` of trace 0 (add trace * capacity_ for others).
    int slotOf(int indexFromOldest) const;
    void computeAutoscale(int visibleFrom, int visibleCount, double* lo, double* hi) const;
    static bool validTrace(int trace) { return trace >= 0 && trace < kMaxTraces; }

    int traceCount_ = 1;
    int capacity_ = kMinCapacity;
    int pointsPerScreen_ = kDefaultPointsPerScreen;
    // Trace-major ring storage: trace t occupies data_[t * capacity_, (t + 1) * capacity_). All traces
    // share one fill level, since points are always appended to every trace at once.
    std::vector<double> data_;
    int head_ = 0;  // slot the next point goes to
    int count_ = 0; // points held per trace
    bool autoscale_ = true;
    double yMin_ = 0.0;
    double yMax_ = 1.0;
    std::array<TraceStyle, kMaxTraces> traces_;
    QColor markColor_;
    QColor latchedMark_; // a marking set since the last paint (see paintEvent)
    QPolygonF polyline_; // reused by every paint, so drawing does not allocate in steady state
    // Axis labels and legend texts laid out once: the same few texts come back at every paint, and
    // laying text out again each time cost more than drawing the traces.
    const QStaticText& laidOut(const QString& text, const QFont& font);
    QHash<QString, QStaticText> texts_;
    QFont textsFont_;
    int paintCount_ = 0;
    QElapsedTimer sincePaint_;
};

} // namespace rt
