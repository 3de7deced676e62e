/*
 * Splits the two lists of a chart definition and pairs their entries by position, so that a
 * trace's text and colour are found under the same index.
 */
#include "runtime/ui/chart/legend.h"

#include <QByteArray>
#include <QList>

#include <algorithm>

namespace rt::chart {

std::vector<TraceLegend> ParseTraceLegends(const std::string& legend, const std::string& colors, int traces) {
    const QList<QByteArray> texts = QByteArray::fromStdString(legend).split('|');
    const QList<QByteArray> rgbs = QByteArray::fromStdString(colors).split('|');
    std::vector<TraceLegend> out(static_cast<std::size_t>(std::max(traces, 0)));
    for (int t = 0; t < traces; ++t) {
        TraceLegend& entry = out[static_cast<std::size_t>(t)];
        if (t < texts.size()) {
            entry.hasText = true;
            entry.text = QString::fromLatin1(texts[t]);
        }
        bool ok = false;
        // Base 0 takes 0x hexadecimal as well as decimal, so 0x0046C8 gives red 0, green 70, blue
        // 200.
        const int rgb = t < rgbs.size() ? rgbs[t].trimmed().toInt(&ok, 0) : 0;
        if (ok)
            entry.color = QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
    }
    return out;
}

} // namespace rt::chart
