// The configuration's callbacks under the names the resource files use.
#include "config/configuration.h"

#include <iterator>

namespace {
// Binds callback names to the configuration's functions through a constant table, which is handed
// over in a single call. Each row fills one of its three pointer slots and leaves the other two
// null: the second column takes panel handlers, the third control handlers and the fourth menu
// handlers. The slot decides the signature a function must have.
const CallbackBinding kConfigCallbacks[] = {
    {"CBF_CbEnableSensor", nullptr, CBF_CbEnableSensor, nullptr},
    {"CBF_StringInsNameSensors", nullptr, CBF_StringInsNameSensors, nullptr},
    {"CBF_EditConfVal", nullptr, CBF_EditConfVal, nullptr},
    {"CBF_ButtonSelComSens", nullptr, CBF_ButtonSelComSens, nullptr},
    {"CBF_CbEnaProParas", nullptr, CBF_CbEnaProParas, nullptr},
    {"CBF_StringProdPara", nullptr, CBF_StringProdPara, nullptr},
    {"CBF_CbEnaSaveData", nullptr, CBF_CbEnaSaveData, nullptr},
    {"CBF_CbEnaOutPathAuto", nullptr, CBF_CbEnaOutPathAuto, nullptr},
    {"CBF_CbEnaOutPathMan", nullptr, CBF_CbEnaOutPathMan, nullptr},
    {"CBF_ButtonSelOutDir", nullptr, CBF_ButtonSelOutDir, nullptr},
    {"CBF_EditSelectDataRec", nullptr, CBF_EditSelectDataRec, nullptr},
    {"CBF_EditConfComProtocol", nullptr, CBF_EditConfComProtocol, nullptr},
    {"CBF_EditSelectConfComPort", nullptr, CBF_EditSelectConfComPort, nullptr},
    {"CBF_EditSelectConfBaudrate", nullptr, CBF_EditSelectConfBaudrate, nullptr},
    {"CBF_StringConfIpAdress", nullptr, CBF_StringConfIpAdress, nullptr},
    {"CBF_StringConfPortNumber", nullptr, CBF_StringConfPortNumber, nullptr},
    {"CBF_ButtonConfTryToConnect", nullptr, CBF_ButtonConfTryToConnect, nullptr},
    {"CBF_ButtonAssignConSetToSensor", nullptr, CBF_ButtonAssignConSetToSensor, nullptr},
    {"CBF_SENSCONFP", CBF_SENSCONFP, nullptr, nullptr},
    {"CBF_PRODPARAP", CBF_PRODPARAP, nullptr, nullptr},
    {"CBF_OUTPUTP", CBF_OUTPUTP, nullptr, nullptr},
    {"CBF_RECCONFP", CBF_RECCONFP, nullptr, nullptr},
    {"CBF_COMCONFP", CBF_COMCONFP, nullptr, nullptr},
    {"CBF_MenuBarFile", nullptr, nullptr, CBF_MenuBarFile},
    {"CBF_MenuBarConfigure", nullptr, nullptr, CBF_MenuBarConfigure},
};
} // namespace

void RegisterConfigCallbacks() {
    // std::size takes the row count from the array itself, so an added row is registered without a
    // second edit. The table has static storage and stays valid after this call returns. Name
    // strings are not checked by the compiler, so a renamed function needs its string considered
    // separately.
    RegisterCallbacks(kConfigCallbacks, std::size(kConfigCallbacks));
}
