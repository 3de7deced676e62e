/*
 * Looks up a configured tolerance by comparing sensor names row by row, case-sensitively.
 */
#include "review/tolerance_lookup.h"

#include <cstring>

// sensorName must not be null, because strcmp reads it.
std::optional<int> ConfiguredTolerance(const PanelConfiguration& config, const char* sensorName) {
    for (const SensorRowSettings& row : config.sensors)
        if (std::strcmp(row.name, sensorName) == 0)
            return row.setValues.deltaCTolerance;
    return std::nullopt;
}
