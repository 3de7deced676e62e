// Panels by handle: the table of live panels and menu bars, the cache in front of it, the
// registry of resource names and callbacks, and taking panels out of the table.
#include "runtime/ui/panel_table.h"

#include "runtime/ui/control_kind.h"

#include <QWidget>

#include <algorithm>
#include <array>
#include <string>

namespace rt {
Registry& registry() {
    static Registry r;
    return r;
}

PanelTable& panelTable() {
    static PanelTable t;
    return t;
}

namespace {
// The station sets values and attributes by handle thousands of times a second; a direct-mapped
// cache in front of the ordered maps answers those lookups without walking a tree. Panels and their
// controls only come and go together, so discarding a panel empties both caches.
struct PanelLookup {
    int handle = 0;
    Panel* panel = nullptr;
};
struct ControlLookup {
    int panel = 0;
    int control = 0;
    Control* found = nullptr;
};
std::array<PanelLookup, 64> g_panelLookups;
std::array<ControlLookup, 1024> g_controlLookups;

PanelLookup& panelLookupOf(int handle) {
    return g_panelLookups[static_cast<unsigned>(handle) % g_panelLookups.size()];
}
ControlLookup& controlLookupOf(int panel, int control) {
    const unsigned key = static_cast<unsigned>(panel) * 131u + static_cast<unsigned>(control);
    return g_controlLookups[key % g_controlLookups.size()];
}
} // namespace

void forgetLookups() {
    g_panelLookups.fill({});
    g_controlLookups.fill({});
}

Panel* findPanelQuiet(int handle) {
    auto it = panelTable().panels.find(handle);
    return it == panelTable().panels.end() ? nullptr : it->second.get();
}

bool isInstalledPopup(int handle) {
    const auto& pops = panelTable().popups;
    return std::find(pops.begin(), pops.end(), handle) != pops.end();
}

// ---- registry -------------------------------------------------------------------------------
bool LookupResourceName(const std::string& name, int* id) {
    auto it = registry().names.find(name);
    if (it == registry().names.end())
        return false;
    *id = it->second;
    return true;
}
const CallbackBinding* LookupCallback(const std::string& name) {
    auto it = registry().callbacks.find(name);
    return it == registry().callbacks.end() ? nullptr : &it->second;
}

Panel* FindPanel(int handle, const char* operation) {
    PanelLookup& cached = panelLookupOf(handle);
    if (cached.panel && cached.handle == handle)
        return cached.panel;
    auto it = panelTable().panels.find(handle);
    if (it == panelTable().panels.end()) {
        std::string what = std::string(operation) + ": no panel with handle " + std::to_string(handle);
        ReportProgrammingError(what.c_str());
        return nullptr;
    }
    cached = {handle, it->second.get()};
    return it->second.get();
}

Control* FindControl(int panel, int control, const char* operation) {
    ControlLookup& cached = controlLookupOf(panel, control);
    if (cached.found && cached.panel == panel && cached.control == control)
        return cached.found;
    Panel* p = FindPanel(panel, operation);
    if (!p)
        return nullptr;
    auto it = p->controls.find(control);
    if (it == p->controls.end()) {
        std::string what = std::string(operation) + ": panel " + std::to_string(panel) + " has no control " +
                           std::to_string(control);
        ReportProgrammingError(what.c_str());
        return nullptr;
    }
    cached = {panel, control, it->second.get()};
    return it->second.get();
}

MenuBar* FindMenuBar(int handle, const char* operation) {
    auto it = panelTable().menuBars.find(handle);
    if (it == panelTable().menuBars.end()) {
        std::string what = std::string(operation) + ": no menu bar with handle " + std::to_string(handle);
        ReportProgrammingError(what.c_str());
        return nullptr;
    }
    return it->second;
}

void discardRecursive(int handle) {
    auto it = panelTable().panels.find(handle);
    if (it == panelTable().panels.end())
        return;
    std::vector<int> children = it->second->children;
    for (int child : children)
        discardRecursive(child);
    it = panelTable().panels.find(handle);
    if (it == panelTable().panels.end())
        return;
    Panel* p = it->second.get();
    if (p->menuBar)
        panelTable().menuBars.erase(p->menuBar->handle);
    auto& pops = panelTable().popups;
    pops.erase(std::remove(pops.begin(), pops.end(), handle), pops.end());
    // Children's widgets go with their parent's; delete the widget only at the top of the tree.
    QWidget* w = p->widget;
    bool ownedByParent = p->parentHandle != 0 && panelTable().panels.count(p->parentHandle);
    for (auto& [id, c] : p->controls)
        c->type->discard(*c);
    forgetLookups();
    panelTable().panels.erase(it);
    if (!ownedByParent)
        delete w;
}
} // namespace rt

using namespace rt;

void RegisterResourceNames(const ResourceName* names, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
        registry().names[names[i].name] = names[i].id;
}
void RegisterCallbacks(const CallbackBinding* bindings, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
        registry().callbacks[bindings[i].name] = bindings[i];
}
void ClearRegistrations() {
    registry().names.clear();
    registry().callbacks.clear();
}
