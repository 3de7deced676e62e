#include "monitor/runstate.h"

RunSettings Run;
RunState RunStatus;

void ResetRunState() {
    Run = RunSettings{};
    RunStatus = RunState{};
}
