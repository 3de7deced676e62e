// sensor-sim: plays up to eight colour sensors, from the sensor's side of the frame protocol, on TCP
// ports of 127.0.0.1 and on pseudo-terminals. See README.md for the command line.
#include "tools/sensor-sim/config.h"
#include "tools/sensor-sim/simulator.h"

#include <csignal>
#include <cstdio>

namespace {
volatile std::sig_atomic_t g_stop = 0;
void onStopSignal(int) {
    g_stop = 1;
}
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

    // SIGINT and SIGTERM stay blocked except while the loop waits, so a stop is never lost
    // between its check and the wait.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigprocmask(SIG_BLOCK, &stopSignals, nullptr);
    struct sigaction sa {};
    sa.sa_handler = onStopSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    sim::Simulator simulator(options);
    if (!simulator.Start(error)) {
        std::fprintf(stderr, "sensor-sim: %s\n", error.c_str());
        return 1;
    }
    simulator.Run(g_stop);
    simulator.PrintCounts();
    return 0;
}
