// The station as a program of its own whose recording run starts by itself once the main window is
// up: the test of a killed station starts it in a program directory of its own (named by the
// launcher's variable) and kills it in the middle of the run.
#include "app/startup.h"
#include "runtime/core/eventloop.h"
#include "runtime/ui/scripted_popups.h"
#include "runtime/ui/uitest.h"
#include "ui/ids.h"
#include "ui/panelset.h"

#include <cstdio>

namespace {
// Nothing is to be asked in this run; whatever comes is told on standard error, so that the test
// can say why the run did not go as planned, and answered as Escape would answer it.
class Told : public rt::ScriptedPopups {
  public:
    PopupAnswer respond(const PopupRequest& r) override {
        std::fprintf(stderr, "pop-up: %s: %s\n", r.title ? r.title : "", r.text ? r.text : "");
        return ScriptedPopups::respond(r);
    }
};
} // namespace

int main(int argc, char* argv[]) {
    if (!InitRunTime(argc, argv))
        return 1;
    Told popups;
    if (StartStation() < 0)
        return 2;
    UiTest_Schedule(
        100, [](void*) { UiTest_ChooseMenuItem(Panels.menuBar, MENUBAR_RUN_START); }, nullptr);
    RunUserInterface();
    ShutdownStation();
    return 0;
}
