#include "recording/recording.h"
#include "recording/recording_internal.h"

void ResetRecordingState() {
    RunProductParameters.fill(ProductParameter{});
    recording_detail::ResetFileNameState();
    recording_detail::ResetRowState();
}
