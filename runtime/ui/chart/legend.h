#pragma once
// The legend texts and colours a chart control's definition gives its traces, one entry per trace
// separated by "|": legend="delta C|Tolerance" colors="0x0046C8|0xE68200". A missing entry, or a
// colour that is no number, leaves that trace's default.
#include <QColor>
#include <QString>

#include <string>
#include <vector>

namespace rt::chart {

struct TraceLegend {
    bool hasText = false;
    QString text;
    QColor color; // invalid: the default colour
};

// The entries for traces 0..traces-1. Texts are bytes of ISO 8859-1, as every text of a resource
// file.
std::vector<TraceLegend> ParseTraceLegends(const std::string& legend, const std::string& colors, int traces);

} // namespace rt::chart
