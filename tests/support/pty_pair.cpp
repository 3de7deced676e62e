/*
 * Writes the port table as one INI section with CR LF line ends, a quoted device per port in the
 * order given.
 */
#include "tests/support/pty_pair.h"

#include <fstream>

namespace testsupport {
void WriteSerialPortTable(const std::string& dir, const std::vector<std::pair<int, std::string>>& ports) {
    std::ofstream f(dir + "/SerialPorts.cfg", std::ios::binary);
    f << "[Serial Ports]\r\n";
    for (const auto& [port, device] : ports)
        f << "COM" << port << " = \"" << device << "\"\r\n";
    f << "\r\n";
}
} // namespace testsupport
