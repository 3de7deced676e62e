/*
 * Resets the recording state and looks up its texts by 1-based number, so 1 reads index 0.
 */
#include "recording/recording.h"
#include "recording/recording_internal.h"
#include "ui/panelset.h"

void ResetRecordingState() {
    RunProductParameters.fill(RunParameter{});
    recording_detail::ResetFileNameState();
    // Rows still waiting are dropped unwritten, and saving stays off until TakeRecordingOptions
    // runs.
    recording_detail::ResetRowState();
}

const char* ProductParameterValue(int n) {
    return n >= 1 && n <= PRODUCT_PARAMETER_COUNT
               ? RunProductParameters[static_cast<std::size_t>(n - 1)].value
               : "";
}

const char* OutputFileName(int sensor) {
    return sensor >= 1 && sensor <= SENSOR_COUNT ? OutputFileNames[static_cast<std::size_t>(sensor - 1)] : "";
}
