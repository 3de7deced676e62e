/*
 * Turns Qt wheel, mouse and key events into the zoom factors, pan steps and back requests that a
 * chart applies to its own view. DragPan carries the one piece of state: a left press arms it,
 * moves report steps, and a release or cancel disarms it.
 */
#include "runtime/ui/chart/interaction.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

#include <cmath>

namespace rt::chart {

std::optional<WheelZoom> WheelZoomOf(const QWheelEvent& event) {
    const double notches = event.angleDelta().y() / 120.0;
    if (notches == 0.0)
        return std::nullopt;
    WheelZoom z;
    // Notches compound: two away from the user give 0.8 * 0.8 = 0.64, and one back gives 1 / 0.8 =
    // 1.25, which undoes one notch.
    z.factor = std::pow(kWheelZoom, notches);
    z.valueAxis = (event.modifiers() & Qt::ControlModifier) != 0;
    z.at = event.position().toPoint();
    return z;
}

Span ZoomAbout(double lo, double hi, double at, double factor) {
    // For example, 0..10 about 4 with factor 0.5 becomes 2..7.
    return Span{at - (at - lo) * factor, at + (hi - at) * factor};
}

bool DragPan::press(const QMouseEvent& event) {
    if (event.button() != Qt::LeftButton)
        return false;
    dragging_ = true;
    from_ = event.position().toPoint();
    return true;
}

std::optional<QPoint> DragPan::move(const QMouseEvent& event) {
    if (!dragging_ || !(event.buttons() & Qt::LeftButton))
        return std::nullopt;
    const QPoint at = event.position().toPoint();
    const QPoint d = at - from_;
    // Moving the anchor makes the steps add up to the whole drag.
    from_ = at;
    return d;
}

bool DragPan::release(const QMouseEvent& event) {
    if (event.button() != Qt::LeftButton || !dragging_)
        return false;
    dragging_ = false;
    return true;
}

bool IsBackGesture(const QMouseEvent& event) {
    return event.type() == QEvent::MouseButtonDblClick && event.button() == Qt::LeftButton;
}

bool IsBackGesture(const QKeyEvent& event) {
    return event.key() == Qt::Key_Escape;
}

} // namespace rt::chart
