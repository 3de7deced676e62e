#pragma once
// The yardstick for the station's CPU per frame: a minimal receiver that does only the work every
// frame needs, on the same simulator streams as the station: wait for bytes (poll), read them,
// find the frames and check both CRCs, format the record row (date, time, DATA1 to DATA8) and
// append it with an open, a write and a close per row, as the station does. No user interface,
// no evaluation, no display.
#include <string>
#include <vector>

struct BaselineResult {
    long frames = 0;        // measurements written in the measured window
    long badFrames = 0;     // frames that failed a check (none are expected)
    double cpuSeconds = 0;  // CPU of this process in the window
    double wallSeconds = 0; // length of the window
    bool ok = false;        // connected and received
};

// Connects to the simulator's TCP ports on 127.0.0.1, asks every sensor to send by itself, skips
// `warmUpSeconds` and then measures for `seconds`; the rows go to one file per sensor in outDir.
BaselineResult RunBaselineReceiver(const std::vector<int>& ports, double warmUpSeconds, double seconds,
                                   const std::string& outDir);
