#pragma once
// What a person does on a chart, read the same way on every chart: the wheel zooms about the
// mouse (the time axis, with Ctrl the value axis), dragging with the left button pans, and a left
// double-click or Escape goes back (to the live picture, or to the whole run). A chart keeps its
// own view; these pieces turn events into the steps it takes.
#include <QPoint>

#include <optional>

class QKeyEvent;
class QMouseEvent;
class QWheelEvent;

namespace rt::chart {

// One wheel turn: the factor the shown span is multiplied by (below 1 zooms in) and the axis.
struct WheelZoom {
    double factor = 1.0;
    bool valueAxis = false;
    QPoint at; // the mouse, in the chart's coordinates
};
// A notch away from the user zooms in by kWheelZoom; one towards the user zooms out.
inline constexpr double kWheelZoom = 0.8;
// Nothing for a wheel event that turns no notch (a horizontal one).
std::optional<WheelZoom> WheelZoomOf(const QWheelEvent& event);

// lo..hi zoomed by factor about the value at, which stays where it is.
struct Span {
    double lo = 0, hi = 1;
};
Span ZoomAbout(double lo, double hi, double at, double factor);

// A drag with the left button, as the steps it moved by since the last one.
class DragPan {
  public:
    // True when the press starts a drag (the left button).
    bool press(const QMouseEvent& event);
    // The movement since the last step while dragging, else nothing.
    std::optional<QPoint> move(const QMouseEvent& event);
    // True when the release ends a drag.
    bool release(const QMouseEvent& event);
    void cancel() { dragging_ = false; }
    bool dragging() const { return dragging_; }

  private:
    bool dragging_ = false;
    QPoint from_;
};

// Whether an event asks to go back to the live picture or the whole run: a left double-click, or
// Escape.
bool IsBackGesture(const QMouseEvent& event);
bool IsBackGesture(const QKeyEvent& event);

} // namespace rt::chart
