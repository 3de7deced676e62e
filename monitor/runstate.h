#pragma once
// Run settings and run state of the acquisition: plain flags shared with the menu commands that
// run nested inside a recording (one thread, no locks).
#include <cstdint>

struct RunSettings {
    std::uint16_t recordMode = 0;      // 0 cyclic with a fixed count, 1 cyclic without end, 2 sensor-triggered
    std::uint16_t recordInterval = 0;  // seconds between cycles (modes 0 and 1)
    std::uint16_t recordCycles = 0;    // cycles after which a mode-0 run ends
};

struct RunState {
    int runFlag = 0;       // 1 while a run's loop is to go on
    int pauseFlag = 0;     // 1 while paused
    int cycleCounter = 0;  // cycles done in this run
    int cycleWait = 0;     // 1 while the cyclic loop waits for the next tick
};

extern RunSettings Run;
extern RunState RunStatus;

void ResetRunState();
