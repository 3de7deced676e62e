#pragma once
// The callbacks the resource files name, and the table binding each name to its function.
#include "runtime/ui/userint.h"

#include <cstddef>

int CBF_MAINP(int panel, int event, void* callbackData, int eventData1, int eventData2);

// Registers every subsystem's callbacks with the run-time under the names the resource files use
// (defined where every callback is visible: the application).
void RegisterStationCallbacks();
