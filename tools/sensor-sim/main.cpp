// sensor-sim: plays up to eight colour sensors, from the sensor's side of the frame protocol, on TCP
// ports of 127.0.0.1 and on pseudo-terminals. See README.md for the command line.
#include "runtime/sim_io/sim_io.h"
#include "tools/sensor-sim/config.h"
#include "tools/sensor-sim/simulator.h"

#include <csignal>
#include <cstdio>

namespace {
volatile std::sig_atomic_t g_stop = 0;
} // namespace

int main(int argc, char** argv) {
    sim::Options options;
    std::string error;
    if (!sim::ParseCommandLine(argc, argv, options, error)) {
        std::fprintf(stderr, "sensor-sim: %s\n\n%s", error.c_str(), sim::UsageText());
        return 2;
    }
    if (options.help) {
        std::fputs(sim::UsageText(), stdout);
        return 0;
    }

    sim::io::InstallStop(&g_stop);

    sim::Simulator simulator(options);
    if (!simulator.Start(error)) {
        std::fprintf(stderr, "sensor-sim: %s\n", error.c_str());
        return 1;
    }
    simulator.Run(g_stop);
    simulator.PrintCounts();
    return 0;
}
