#pragma once
// The callbacks the resource files name, and the table binding each name to its function.
#include "runtime/ui/userint.h"

#include <cstddef>

int CBF_MAINP(int panel, int event, void* callbackData, int eventData1, int eventData2);

// The binding table (defined where every callback is visible: the application).
extern const CallbackBinding StationCallbacks[];
extern const std::size_t StationCallbackCount;
