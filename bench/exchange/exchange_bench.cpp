// Round trips of one complete request/response exchange over 127.0.0.1 against the sensor
// simulator: the latency a poll costs the station, median and 99th percentile.
#include "link/exchange.h"
#include "link/frame.h"
#include "link/slots.h"
#include "runtime/core/eventloop.h"
#include "runtime/process/process.h"
#include "tests/support/sim_process.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    int rounds = argc > 1 ? std::atoi(argv[1]) : 2000;
    // Must come before InitRunTime, which starts the runtime; a platform already set in the
    // environment is kept.
    if (!std::getenv("QT_QPA_PLATFORM"))
        proc::SetEnv("QT_QPA_PLATFORM", "offscreen");
    if (!InitRunTime(argc, argv))
        return 1;
    testsupport::SimProcess sim({"--sensor", "1:tcp=0"});
    if (!sim.waitReady()) {
        std::fprintf(stderr, "simulator did not start\n");
        return 1;
    }
    ResetLinkState();
    SensorSlot& s = Slots[1];
    s.protocol = PROTOCOL_TCP;
    // The port is known only once waitReady has succeeded, and index 1 matches the sensor number
    // given to the simulator.
    s.tcpPort = sim.tcpPorts[1];
    std::snprintf(s.hostName, sizeof s.hostName, "127.0.0.1");
    const LinkOutcome opened = OpenTcpLink(s);
    if (opened.code != 0) {
        std::fprintf(stderr, "connect failed: %s\n", opened.text);
        return 1;
    }
    std::vector<double> micros;
    micros.reserve(static_cast<std::size_t>(rounds));
    int failures = 0;
    for (int i = 0; i < rounds + 50; ++i) {
        // Built before the clock starts, so the figures hold the exchange alone.
        const SensorRequest poll = BuildSensorFrame(ORDER_GET_DATA, 0, 0, 0);
        double start = Timer();
        const bool answered = ExchangeFrame(s, poll).ok;
        double us = (Timer() - start) * 1e6;
        // The first 50 exchanges are neither timed into the figures nor counted as failures, which
        // leaves exactly `rounds` samples.
        if (i < 50)
            continue; // warm-up
        if (!answered)
            ++failures;
        // A failed exchange keeps its time in the samples too, so failures can stretch the upper
        // percentiles.
        micros.push_back(us);
    }
    std::sort(micros.begin(), micros.end());
    // Needs the sorted samples. The index is cut down, not interpolated: with 2000 samples, p =
    // 0.99 gives 1979.01 and so element 1979.
    auto pct = [&](double p) { return micros[static_cast<std::size_t>(p * (micros.size() - 1))]; };
    std::printf("ExchangeFrame GET_DATA over 127.0.0.1, %d round trips, %d failed\n", rounds, failures);
    std::printf("median %.0f us  p90 %.0f us  p99 %.0f us  max %.0f us\n", pct(0.5), pct(0.9), pct(0.99),
                micros.back());
    CloseAllLinks(0);
    CloseRunTime();
    // One failed measured exchange is enough for a non-zero exit code.
    return failures == 0 ? 0 : 1;
}
