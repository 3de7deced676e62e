#pragma once
// The whole-run chart: every row of a recorded run, however many, over a time axis. A repaint
// draws one vertical stroke per pixel column, from the smallest to the largest value of the rows
// that fall into it, joined to the next column: a million rows cost what a thousand do. The rows
// themselves are not held: a RunData (runtime/ui/run_data.h) keeps the smallest and largest values
// of blocks of rows and reads back the few blocks a column's edge falls into, so a column's rows
// are summed up in a few dozen steps at any zoom and in memory that does not grow with the run.
//
// The wheel zooms the time axis round the mouse (with Ctrl held: the value axis), dragging pans,
// the mouse shows the row under it (time, row number, values); a left double-click or Escape shows
// the whole run again. These gestures are read as on the live chart (runtime/ui/chart/).
//
// Charts may share one time axis (linkTimeAxis): zooming or panning one moves all of them, going
// back on one shows the whole run on all, and the time under the mouse is marked on every one of
// them, each reading out its own row at that time.
#include "runtime/ui/chart/interaction.h"
#include "runtime/ui/run_data.h"

#include <QColor>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace rt {

class RunChart : public QWidget {
  public:
    static constexpr int kMaxTraces = 8;

    explicit RunChart(QWidget* parent = nullptr);

    // Trace count 1..kMaxTraces; a new count drops the data.
    bool setTraceCount(int n);
    int traceCount() const { return static_cast<int>(traces_.size()); }
    void setTraceColor(int trace, const QColor& color);
    void setTraceLegendText(int trace, const QString& text);

    // Takes a copy of the rows: x in seconds since midnight of the first row's day (a later day
    // goes on counting: 86400 is the next midnight), and per trace one value per row (values[t],
    // or nullptr for a trace the run does not have). An x smaller than the one before is held at
    // that one. Shows the whole run.
    void setData(std::size_t rows, const double* x, const std::int16_t* const* values);
    // The rows of a run kept elsewhere: trace t draws column columns[t] of run (-1: a trace the run
    // does not have). Charts given the same run share it. Shows the whole run.
    void setRun(std::shared_ptr<const RunData> run, const int* columns);
    // Several runs in one chart, one trace each with times of its own (an overlay): trace t draws
    // column 0 of runs[t] (null: no rows). The trace count becomes count (1..kMaxTraces).
    bool setSeries(int count, const std::shared_ptr<const RunData>* runs);
    // The rows of the first trace (of every trace, unless the chart holds series).
    std::size_t rows() const { return run_->rows(); }
    // The run the first trace draws (shared with the other charts given the same run), and the
    // column of it trace t draws (-1: none).
    const RunData& run() const { return *run_; }
    std::shared_ptr<const RunData> sharedRun() const { return run_; }
    int traceColumn(int t) const;
    // The rows of the first trace whose times lie in the range shown, its ends included.
    void viewRows(std::size_t* first, std::size_t* end) const;

    // A horizontal line across the plot (the tolerance), drawn dashed in its colour.
    void setLevel(bool visible, double value);
    void setLevelColor(const QColor& color) { levelColor_ = color; }
    void setLevelLegendText(const QString& text) { levelLegend_ = text; }

    // ---- the view ----
    // The whole run, the value axis fitted to what is visible.
    void resetView();
    // The time range shown; narrower than the run after zooming.
    double viewFrom() const { return viewFrom_; }
    double viewTo() const { return viewTo_; }
    void setView(double from, double to);
    // Zooms the time axis by factor (< 1 zooms in) round the time at pixel column px.
    void zoomTime(double factor, int px);
    // Zooms the value axis by factor round the value at pixel row py; fixes the value axis.
    void zoomValues(double factor, int py);
    // Moves the view by pixels (positive dx shows earlier times).
    void panPixels(int dx, int dy);
    bool autoscale() const { return autoscale_; }
    // The value range in use (the fitted one while autoscaling).
    void valueRange(double* lo, double* hi) const;

    // Shares the time axis and the time cursor with another chart (and the charts it shares them
    // with already). The others take this chart's view at once.
    void linkTimeAxis(RunChart& other);
    // Called after the time or value range shown changed, on the chart the person worked on only.
    void setViewChangedHandler(std::function<void()> handler) { onViewChanged_ = std::move(handler); }
    // Whether the whole run is shown (the time axis as after resetView).
    bool showsWholeRun() const;

    // ---- the cursor ----
    // The row nearest to pixel column px of the plot, or -1 without rows.
    long long rowAtPixel(int px) const;
    // The readout of that row: time, row number (from 1) and the value of each trace.
    QString readout(long long row) const;
    long long cursorRow() const { return cursorRow_; }
    // The readout the chart shows for its cursor (empty without one): on a chart of series, the
    // time and each series' value at it, by its legend.
    QString cursorReadout() const;
    // The legend text of trace t.
    QString traceLegendText(int trace) const;
    // The row nearest to a time, or -1 without rows.
    long long rowAtTime(double t) const;

    // The plot area inside the widget (axes and legend outside it).
    QRect plotRect() const;
    // The labels of the time axis and of the value axis as now drawn (for tests).
    QStringList timeLabels() const;
    QStringList valueLabels() const { return valueLabels_; }
    int paintCount() const { return paintCount_; }
    // The smallest and largest value of trace t over rows [from, to), from the summaries.
    bool rangeMinMax(int trace, std::size_t from, std::size_t to, int* lo, int* hi) const;
    // Blocks of rows the chart's runs have read back so far.
    std::size_t blocksRead() const;

    QSize sizeHint() const override { return {600, 200}; }
    QSize minimumSizeHint() const override { return {160, 80}; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void leaveEvent(QEvent* event) override;

  private:
    struct Trace {
        std::shared_ptr<const RunData> run; // never null
        std::size_t column = 0;
        QColor color;
        QString legend;
        bool present = false;
    };
    // The first and last time over every trace.
    void measureRun();
    // The readout of a time on a chart of series: each series' nearest row within its run.
    QString readoutAtTime(double t) const;
    // After a change of the view: the linked charts take it, the handler hears of it.
    void viewChanged(bool whole);
    // Takes a linked chart's time range (or the whole run), without passing it on.
    void takeView(double from, double to, bool whole);
    void setCursorRow(long long row);
    // The linked charts' cursors follow the time of this one's row (none: -1).
    void shareCursor();
    void fitValues();
    void clampView();
    double pxToTime(double px) const;
    double timeToPx(double t) const;
    double valueToPy(double v) const;
    double timeSpanOfRun() const;

    std::shared_ptr<const RunData> run_; // the first trace's, never null
    bool series_ = false;
    bool hasRows_ = false;
    double runFrom_ = 0, runTo_ = 1;
    double cursorTime_ = 0; // a chart of series: the time under the mouse (cursorRow_ >= 0)
    std::vector<Trace> traces_;
    double viewFrom_ = 0, viewTo_ = 1;
    bool autoscale_ = true;
    double yLo_ = 0, yHi_ = 1;
    bool levelVisible_ = false;
    double level_ = 0;
    QColor levelColor_{230, 130, 0};
    QString levelLegend_;
    long long cursorRow_ = -1;
    chart::DragPan drag_;
    int paintCount_ = 0;
    QStringList timeLabels_;
    QStringList valueLabels_;
    std::vector<QLineF> lines_; // reused by every paint
    using Group = std::vector<QPointer<RunChart>>;
    std::shared_ptr<Group> group_;
    std::function<void()> onViewChanged_;
};

} // namespace rt
