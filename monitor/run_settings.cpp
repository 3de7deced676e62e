// What a run takes from the configuration: the run settings and link settings at its start, and
// the tolerance and fixed-set-value flag of each sensor from the configuration's working copies.
#include "config/configuration.h"
#include "link/slots.h"
#include "monitor/evaluation.h"
#include "monitor/runstate.h"
#include "runtime/ui/userint.h"
#include "ui/ids.h"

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
    GetCtrlVal(Panels.recordModePanel, RECCONFP_MODE, &Run.recordMode);
    GetCtrlVal(Panels.recordModePanel, RECCONFP_INTERVAL, &Run.recordInterval);
    GetCtrlVal(Panels.recordModePanel, RECCONFP_CYCLES, &Run.recordCycles);
    for (int n = 1; n <= SENSOR_COUNT; ++n) {
        const int row = Panels.sensorConfigRows[index(n)];
        SensorSlot& slot = Slots[static_cast<std::size_t>(n)];
        int enabled = 0;
        GetCtrlVal(row, SENSROWP_ENABLE, &enabled);
        slot.enabled = enabled != 0 ? 1 : 0;
        GetCtrlVal(row, SENSROWP_PROTOCOL, &slot.protocol);
        GetCtrlVal(row, SENSROWP_COMPORT, &slot.comPort);
        GetCtrlVal(row, SENSROWP_BAUD, &slot.baudIndex);
        GetCtrlVal(row, SENSROWP_HOST, slot.hostName);
        char portText[PORT_NUMBER_LEN + 1] = {};
        GetCtrlVal(row, SENSROWP_PORTNUM, portText);
        // A port outside 1..65535 (a text without digits gives 0) then fails the connect with the
        // TCP library's parameter error.
        slot.tcpPort = PortNumberFromText(portText);
    }
}
