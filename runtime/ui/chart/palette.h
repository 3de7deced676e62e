#pragma once
// The colours of chart traces that are given none: sixteen distinct colours, readable on a white
// plot area, none of them red (red on a chart is the out-of-tolerance marking). Both charts take
// trace n's default colour from here.
#include <QColor>

namespace rt::chart {

inline constexpr int kPaletteSize = 16;
// Trace 0..15; black for any other number.
QColor TraceColor(int trace);

} // namespace rt::chart
