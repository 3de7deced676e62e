// What a run takes from the configuration: the run settings and link settings at its start, and
// the tolerance and fixed-set-value flag of each sensor from the configuration's working copies.
#include "config/configuration.h"
#include "link/slots.h"
#include "monitor/evaluation.h"
#include "monitor/runstate.h"

#include <cstdio>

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

void ReadRunSettings() {
    const RecordModeSettings mode = ReadRecordMode();
    // The run keeps 16-bit settings: the low 16 bits of what the record mode panel holds.
    Run.recordMode = static_cast<std::uint16_t>(mode.mode);
    Run.recordInterval = static_cast<std::uint16_t>(mode.interval);
    Run.recordCycles = static_cast<std::uint16_t>(mode.cycles);
    for (int n = 1; n <= SENSOR_COUNT; ++n) {
        const SensorRowSettings row = ReadSensorRow(n);
        SensorSlot& slot = Slots[static_cast<std::size_t>(n)];
        slot.enabled = row.enable != 0 ? 1 : 0;
        slot.protocol = row.protocol;
        slot.comPort = row.comPort;
        slot.baudIndex = row.baudIndex;
        std::snprintf(slot.hostName, sizeof slot.hostName, "%s", row.host);
        // A port outside 1..65535 (a text without digits gives 0) then fails the connect with the
        // TCP library's parameter error.
        slot.tcpPort = PortNumberFromText(row.portNumber);
    }
}
