#pragma once
// Run settings and run state of the acquisition: plain flags shared with the menu commands that
// run nested inside a recording (one thread, no locks).
#include <cstdint>

struct RunSettings {
    std::uint16_t recordMode = 0;     // 0 cyclic with a fixed count, 1 cyclic without end, 2 sensor-triggered
    std::uint16_t recordInterval = 0; // seconds between cycles (modes 0 and 1)
    std::uint16_t recordCycles = 0;   // cycles after which a mode-0 run ends
};

constexpr std::uint16_t RECORD_MODE_FIXED_COUNT = 0;
constexpr std::uint16_t RECORD_MODE_ENDLESS = 1;
constexpr std::uint16_t RECORD_MODE_TRIGGERED = 2;

struct RunState {
    // 1 while a run's loop is to go on: from the start of the loop (the sensors connected, the
    // files set up, the displays cleared) until Stop, the last cycle or the close of the main
    // window. 0 while a run is being set up and after it.
    std::uint16_t runFlag = 0;
    std::uint16_t pauseFlag = 0;    // 1 while paused
    std::uint16_t cycleCounter = 0; // cycles done in this run; wraps from 65535 to 0
    std::int32_t cycleWait = 0;     // 1 while the cyclic loop waits for the next tick
    // 1 from the moment the sensor-triggered loop has told every sensor to send until the loop
    // ends. Before that a pause order would land in the middle of an identification or auto-send
    // exchange, so Pause and Continue only change the pause flag.
    std::int32_t sensorsSending = 0;
};

extern RunSettings Run;
extern RunState RunStatus;

// Puts the run settings, the run state, the measurement counters and the chart histories back to
// their start-up values, and registers the end-of-run step of the sensor-triggered mode with the
// link.
void ResetRunState();
