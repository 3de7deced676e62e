// Binds the callback names of the resource files to the station's functions.
#include "ui/callbacks.h"

const CallbackBinding StationCallbacks[] = {
    {"CBF_MAINP", CBF_MAINP, nullptr, nullptr},
};
const std::size_t StationCallbackCount = sizeof(StationCallbacks) / sizeof(StationCallbacks[0]);
