// What a run takes from the configuration: the run settings and link settings at its start, and
// the tolerance and fixed-set-value flag of each sensor from the configuration's working copies.
#include "config/configuration.h"
#include "monitor/evaluation.h"
#include "monitor/runstate.h"

namespace {
std::size_t index(int sensor) {
    return static_cast<std::size_t>(sensor - 1);
}
} // namespace

std::int32_t ConfiguredTolerance(int sensor) {
    return SetValueTable[index(sensor)].deltaCTolerance;
}

bool ConfiguredSetValuesFixed(int sensor) {
    return SetValueTable[index(sensor)].fixedSetvalue != 0;
}

void TakeRunSettings() {
    const PanelConfiguration& config = WorkingConfiguration();
    const RecordModeSettings& mode = config.recordMode;
    // The run keeps 16-bit settings: the low 16 bits of the configured record mode.
    Run.recordMode = static_cast<std::uint16_t>(mode.mode);
    Run.recordInterval = static_cast<std::uint16_t>(mode.interval);
    Run.recordCycles = static_cast<std::uint16_t>(mode.cycles);
    for (int n = 1; n <= SENSOR_COUNT; ++n)
        TakeSlotLinkSettings(n, config.sensors[static_cast<std::size_t>(n - 1)]);
}
