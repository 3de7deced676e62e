/*
 * Maps a panel handle back to its 1-based sensor number by searching the shared Panels lists.
 */
#include "ui/panelset.h"

PanelSet Panels;

namespace {
template <typename List> int indexIn(const List& list, int panel) {
    // Unfilled entries are 0, so without this check handle 0 would match one and pass for a
    // sensor.
    if (panel <= 0)
        return 0;
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i] == panel)
            return static_cast<int>(i) + 1;
    return 0;
}
} // namespace

int SensorOfSensorPanel(int panel) {
    return indexIn(Panels.sensorPanels, panel);
}
int SensorOfCompactPanel(int panel) {
    return indexIn(Panels.compactSensorPanels, panel);
}
int SensorOfConfigRow(int panel) {
    return indexIn(Panels.sensorConfigRows, panel);
}
int SensorOfChartPage(int panel) {
    for (std::size_t n = 0; n < Panels.chartPages.size(); ++n)
        if (indexIn(Panels.chartPages[n], panel))
            return static_cast<int>(n) + 1;
    return 0;
}
