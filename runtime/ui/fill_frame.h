#pragma once
#include <QColor>
#include <QPainter>
#include <QRect>

#include <algorithm>

namespace rt {
// A frame `width` pixels wide just inside r, as four filled bands: the same pixels as a pen of
// that width drawn round it (a one-pixel pen along r less one pixel at the right and bottom), at a
// fraction of the cost: a pen is stroked along a path, a band is a plain fill.
inline void FillFrame(QPainter& p, const QRect& r, int width, const QColor& color) {
    if (r.isEmpty() || width <= 0)
        return;
    // A rectangle too small for two bands is filled whole.
    const int across = std::min(width, r.height());
    p.fillRect(QRect(r.left(), r.top(), r.width(), across), color);
    p.fillRect(QRect(r.left(), r.bottom() - across + 1, r.width(), across), color);
    const int side = r.height() - 2 * width;
    if (side <= 0)
        return;
    const int deep = std::min(width, r.width());
    p.fillRect(QRect(r.left(), r.top() + width, deep, side), color);
    p.fillRect(QRect(r.right() - deep + 1, r.top() + width, deep, side), color);
}
} // namespace rt
