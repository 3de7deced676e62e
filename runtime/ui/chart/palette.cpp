/*
 * Maps a trace number to its default colour through a fixed table that is built on the first call.
 */
#include "runtime/ui/chart/palette.h"

namespace rt::chart {

QColor TraceColor(int trace) {
    static const QColor colors[kPaletteSize] = {
        QColor(0, 70, 200),  QColor(0, 150, 0),     QColor(150, 0, 170), QColor(230, 130, 0),
        QColor(0, 150, 160), QColor(0, 0, 0),       QColor(110, 0, 170), QColor(140, 80, 20),
        QColor(90, 90, 255), QColor(128, 128, 0),   QColor(0, 0, 120),   QColor(80, 180, 80),
        QColor(0, 100, 80),  QColor(100, 100, 100), QColor(70, 40, 0),   QColor(60, 140, 255),
    };
    // Numbers are not wrapped round: 16 gives black, the colour trace 5 has too.
    return trace >= 0 && trace < kPaletteSize ? colors[trace] : QColor(0, 0, 0);
}

} // namespace rt::chart
