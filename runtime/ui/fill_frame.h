#pragma once
#include <QColor>
#include <QPainter>
#include <QRect>

namespace rt {
// A frame `width` pixels wide just inside r, as four filled bands: the same pixels as a pen of
// that width drawn round it (a one-pixel pen along r less one pixel at the right and bottom), at a
// fraction of the cost: a pen is stroked along a path, a band is a plain fill.
inline void FillFrame(QPainter& p, const QRect& r, int width, const QColor& color) {
    p.fillRect(QRect(r.left(), r.top(), r.width(), width), color);
    p.fillRect(QRect(r.left(), r.bottom() - width + 1, r.width(), width), color);
    p.fillRect(QRect(r.left(), r.top() + width, width, r.height() - 2 * width), color);
    p.fillRect(QRect(r.right() - width + 1, r.top() + width, width, r.height() - 2 * width), color);
}
} // namespace rt
