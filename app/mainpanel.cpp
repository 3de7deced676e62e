#include "app/mainpanel.h"

#include "config/configuration.h"
#include "monitor/runstate.h"
#include "runtime/ui/userint.h"
#include "ui/callbacks.h"
#include "ui/ids.h"
#include "ui/panelset.h"

namespace {
// A stray click on the close box must not end a line's recording without a trace: while a run
// records (its loop goes on), closing asks first, and No (the default) keeps the run going.
bool closeConfirmedDuringRun() {
    if (RunStatus.runFlag != 1)
        return true;
    return ConfirmPopup("ATTENTION!", "A recording is running. Stop it and close the station?",
                        VAL_CONFIRM_NO_DEFAULT) != 0;
}
} // namespace

void RestoreMainWindow() {
    SetPanelSize(Panels.mainPanel, 548, 790);
    SetPanelPos(Panels.mainPanel, VAL_AUTO_CENTER, VAL_AUTO_CENTER);
}

void ReapplyTraceSettings() {
    static constexpr int tracesPerChart[3] = {2, 3, 3};
    for (const auto& pages : Panels.chartPages)
        for (int chart = 0; chart < 3; ++chart)
            for (int trace = 1; trace <= tracesPerChart[chart]; ++trace)
                SetTraceAttribute(pages[static_cast<std::size_t>(chart)], CHART_GRAPH, trace,
                                  ATTR_TRACE_LG_VISIBLE, 1);
}

int CBF_MAINP(int panel, int event, void*, int, int) {
    switch (event) {
    case EVENT_RIGHT_DOUBLE_CLICK:
        RestoreMainWindow();
        break;
    case EVENT_CLOSE:
        if (!closeConfirmedDuringRun())
            break;
        // A recording running nested inside this event ends at its next check of the flag.
        RunStatus.runFlag = 0;
        WritePanelSettings();
        QuitUserInterface(0);
        break;
    case EVENT_PANEL_SIZE:
        ReapplyTraceSettings();
        break;
    default:
        break;
    }
    return 0;
}
