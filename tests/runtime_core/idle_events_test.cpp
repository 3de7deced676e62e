// Event processing with nothing to do: the waits of the station call it in a tight loop, so it
// must neither spin (a silent line would burn a processor) nor block (time-outs would stretch).
#include "runtime/core/eventloop.h"

#include <gtest/gtest.h>

#include <time.h>

#include <algorithm>

namespace {
double processCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

TEST(IdleEventProcessing, NeitherSpinsNorBlocks) {
    const double cpuStart = processCpuSeconds();
    const double start = Timer();
    double longest = 0;
    int calls = 0;
    while (Timer() - start < 1.0) {
        const double t = Timer();
        ProcessSystemEvents();
        longest = std::max(longest, Timer() - t);
        ++calls;
    }
    const double cpu = processCpuSeconds() - cpuStart;
    // Margins are wide for a shared machine: spinning costs about the whole second of processor
    // time, blocking makes one call last as long as the loop (nothing ever arrives here).
    EXPECT_LT(cpu, 0.3);
    EXPECT_LT(longest, 0.5);
    EXPECT_GE(calls, 50);
}
} // namespace
