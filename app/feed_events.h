#pragma once
// The station's side of the plant feed: its settings at start-up, the run events of run control
// and the feed's state in the status line.

// Start-up: reads the [Plant feed] section of Station.ini in the program directory.
void StartFeedFromSettings();
// Run control's events, with what the run holds at that moment.
void PublishRunStarted();
void PublishRunPaused();
void PublishRunContinued();
void PublishRunStopped();
// Writes the feed's state into its field of the status line when it changed; the field stays
// hidden while the feed is off.
void RefreshFeedStatus();
void ResetFeedStatus();
