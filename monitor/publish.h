#pragma once
// Hands every recorded measurement to the plant feed, with the values its record row has.

// Call right after sensor n's record row was written for the measurement in CurrentMeasurement.
void PublishRecordedMeasurement(int sensor);
