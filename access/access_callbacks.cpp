// The callback names the password menu and the password pop-ups give in the resource files.
#include "access/access.h"

#include "runtime/ui/userint.h"

#include <iterator>

namespace {
// Ties each callback name to its handler, placed in the panel, control or menu column by its
// signature with the other two null; a misspelt name must stay as the resource files spell it.
const CallbackBinding kAccessCallbacks[] = {
    {"CBF_PASSWORDP", CBF_PASSWORDP, nullptr, nullptr},
    {"CBF_CHANGEPWP", CBF_CHANGEPWP, nullptr, nullptr},
    {"CBF_StringEnterPW", nullptr, CBF_StringEnterPW, nullptr},
    {"CBF_StringEnterChgPW", nullptr, CBF_StringEnterChgPW, nullptr},
    {"CBF_CheckBoxEnaPwProtecion", nullptr, CBF_CheckBoxEnaPwProtecion, nullptr},
    {"CBF_SringNewPW", nullptr, CBF_SringNewPW, nullptr},
    {"CBF_SringConfirmPW", nullptr, CBF_SringConfirmPW, nullptr},
    {"CBF_ButtonSavePwChange", nullptr, CBF_ButtonSavePwChange, nullptr},
    {"CBF_MenuBarPassword", nullptr, nullptr, CBF_MenuBarPassword},
};
} // namespace

void RegisterAccessCallbacks() {
    // The count is taken from the array itself, so a row added to the table is passed on too.
    RegisterCallbacks(kAccessCallbacks, std::size(kAccessCallbacks));
}
