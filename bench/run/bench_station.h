#pragma once
// What the run benchmarks set up alike: the station's configuration of eight TCP sensors on the
// simulator's ports, recording every word, and a project folder of the station's own.
#include "tests/support/config_builder.h"

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace benchsupport {
// Eight enabled TCP sensors on 127.0.0.1 at ports[0] to ports[7], named namePrefix plus their
// number, fixed set values 1000/1000/2000 with tolerance 6; every word is saved, automatically
// named, into outDir; the run in record mode `mode`.
inline std::string EightTcpSensorsConfig(const std::vector<int>& ports, int mode, const std::string& outDir,
                                         const std::string& namePrefix, int baudIndex) {
    testsupport::ConfigBuilder c;
    for (int n = 1; n <= 8; ++n) {
        testsupport::CfgSensor& s = c.sensor(n);
        s.name = namePrefix + std::to_string(n);
        s.enable = 1;
        s.protocol = 1;
        s.baudIndex = baudIndex;
        s.host = "127.0.0.1";
        s.port = std::to_string(ports[static_cast<std::size_t>(n - 1)]);
        s.fixedSetvalue = 1;
        s.setX = 1000;
        s.setY = 1000;
        s.setInt = 2000;
        s.tolerance = 6;
    }
    c.output.saveData = 1;
    c.output.directory = outDir;
    c.output.manualName = 0;
    c.output.automaticName = 1;
    for (int k = 1; k <= 8; ++k)
        c.output.saveWord[static_cast<std::size_t>(k - 1)] = 1;
    c.record.mode = mode;
    return c.text();
}
} // namespace benchsupport
