#pragma once
// Start-up and shutdown of the station.

// The whole program: start-up, the event loop, shutdown. Returns the exit code (0, or -1 when the
// start-up fails).
int StationMain(int argc, char* argv[]);

// The steps, for tests that drive the station in-process (the run-time is already initialised).
// Loads, lays out and initialises every panel and shows the main window; 0 or -1.
int StartStation();
// Discards the panels; the state is put back to the start-up values.
void ShutdownStation();

// Puts every station-wide table back to its start-up value.
void ResetStationState();
