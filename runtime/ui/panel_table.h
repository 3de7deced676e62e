#pragma once
// The run-time's table of live panels and menu bars, the registry of resource names and callbacks,
// and the pieces of panel windows that the panel files share. Only runtime/ui includes this.
#include "runtime/ui/internal.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace rt {
// ---- the handle table and the registry (panel_table.cpp) -------------------------------------
struct Registry {
    std::map<std::string, int> names;
    std::map<std::string, CallbackBinding> callbacks;
};
Registry& registry();

struct PanelTable {
    std::map<int, std::unique_ptr<Panel>> panels;
    std::map<int, MenuBar*> menuBars;
    std::vector<int> popups;   // stack of installed pop-ups, innermost last
    std::vector<int> removing; // pop-ups being removed right now (hiding runs events)
    int nextHandle = 1;
};
PanelTable& panelTable();

// Empties the lookup cache in front of the table; called whenever a panel comes or goes.
void forgetLookups();
// The panel of a handle, or nullptr without reporting anything.
Panel* findPanelQuiet(int handle);
bool isInstalledPopup(int handle);
// Removes a panel, its child panels and their menu bars from the table; deletes the widgets.
void discardRecursive(int handle);

// ---- windows and layout (panel_window.cpp) ----------------------------------------------------
constexpr int MENU_BAR_HEIGHT = 22;
constexpr int STATUS_LINE_HEIGHT = 22;

int statusHeightOf(const Panel& p);
// A window whose layout is larger than the free area of its screen gets a scroll area for its
// panel (once; a window that fits keeps its panel as it is).
void ScrollIfLargerThanScreen(Panel& p);
// A window larger than the free area of its screen is made as large as that area (its panel then
// scrolls), and a window that lies partly off the area is moved onto it (screens.cpp).
void FitWindowToScreen(QWidget* w);
// The station's main window: the first shown top-level panel with a menu bar, else the first shown
// top-level panel that is not a pop-up.
QWidget* mainWindow();
// Child panels with an anchor follow their parent's size; the others keep the place they were given.
void placeChildPanel(Panel& child);
void setBackground(QWidget* w, int rgb);
// Builds a panel, its menu bar, controls and tab pages from a resource definition and enters them
// in the table; nullptr and a reason on failure.
Panel* buildPanel(const PanelDef& def, int parentHandle, QWidget* parentWidget, bool isTabPage,
                  std::string& why);
} // namespace rt
