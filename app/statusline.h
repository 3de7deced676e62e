#pragma once
// The status line below the main window's views: what the run is doing, how long it has run, how
// many rows reached the output files, how many wait for an unwritable file, and where they go.

enum class RunPhase { Idle, Connecting, Running };

// Run control tells the status line where the run stands; the clock starts with Running.
void SetRunPhase(RunPhase phase);
// Writes the status texts that changed since the last call (the status timer calls it a few times
// a second, never per measurement).
void RefreshStatusLine();
int CBF_TimerStatusLine(int panel, int control, int event, void* callbackData, int eventData1,
                        int eventData2);
// Back to the start-up state: idle, no elapsed time.
void ResetStatusLine();
