#pragma once
// Hands every recorded measurement to the plant feed, with the values its record row has.
#include "link/measurement.h"

// Call right after the record row of the evaluated measurement m was written.
void PublishRecordedMeasurement(const Measurement& m);
