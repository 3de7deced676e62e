// Binds the callback names of the resource files to the station's functions. Each subsystem keeps
// its own table beside its callbacks; the application registers them all.
#include "access/access.h"
#include "app/runcontrol.h"
#include "app/statusline.h"
#include "config/configuration.h"
#include "config/file_menu.h"
#include "printing/printing.h"
#include "review/review.h"
#include "ui/callbacks.h"

#include <iterator>

namespace {
const CallbackBinding kAppCallbacks[] = {
    {"CBF_MAINP", CBF_MAINP, nullptr, nullptr},
    {"CBF_TimerStatusLine", nullptr, CBF_TimerStatusLine, nullptr},
};
} // namespace

void RegisterStationCallbacks() {
    RegisterCallbacks(kAppCallbacks, std::size(kAppCallbacks));
    RegisterPrintingCallbacks();
    RegisterConfigCallbacks();
    RegisterRunControlCallbacks();
    RegisterAccessCallbacks();
    RegisterReviewNamesAndCallbacks();
    FurtherFileMenuItem = ReviewFileMenuItem;
}
