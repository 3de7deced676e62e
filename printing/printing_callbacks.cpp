// The Print data menu and the callback name the resource file gives it.
#include "printing/printing.h"
#include "printing/printing_internal.h"
#include "runtime/ui/userint.h"
#include "ui/ids.h"

#include <iterator>

// Only menuItem is read. The chosen report runs to its end in here, dialogs included, so the
// callback returns only once it was printed, cancelled or given up.
void CBF_MenuBarPrintData(int menuBar, int menuItem, void* callbackData, int panel) {
    switch (menuItem) {
    case MENUBAR_PRINT_CONFIG:
        PrintConfigurationReport();
        break;
    case MENUBAR_PRINT_MONITOR:
        PrintMonitoringReport();
        break;
    default:
        break;
    }
}

namespace {
// The string is the name the resource file uses, so renaming the function must leave it as it is.
const CallbackBinding kPrintingCallbacks[] = {
    {"CBF_MenuBarPrintData", nullptr, nullptr, CBF_MenuBarPrintData},
};
} // namespace

void RegisterPrintingCallbacks() {
    RegisterCallbacks(kPrintingCallbacks, std::size(kPrintingCallbacks));
}

void ResetPrintingState() {
    PrinterName[0] = '\0';
    // This clears the picture names and their count but deletes no file; during a monitoring
    // report it would leave RemoveTemporaryPictures nothing to delete.
    printing_detail::ResetTemporaryPictures();
}
