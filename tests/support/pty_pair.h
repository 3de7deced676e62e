#pragma once
// A pseudo-terminal pair for serial-port tests (the run-time's process library holds it), and the
// port table that points the station at its slave device.
#include "runtime/process/pty.h"

#include <string>
#include <utility>
#include <vector>

namespace testsupport {
using proc::PtyPair;

// Writes "SerialPorts.cfg" in dir naming a device for each COM<port>.
void WriteSerialPortTable(const std::string& dir, const std::vector<std::pair<int, std::string>>& ports);
} // namespace testsupport
