// Panels: loading from resource files, the handle table, display, pop-ups, panel attributes and
// menu bars.
#include "runtime/files/files.h"
#include "runtime/ui/internal.h"
#include "runtime/ui/stripchart.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <string>

namespace rt {
namespace {
struct Registry {
    std::map<std::string, int> names;
    std::map<std::string, CallbackBinding> callbacks;
};
Registry& registry() {
    static Registry r;
    return r;
}

struct PanelTable {
    std::map<int, std::unique_ptr<Panel>> panels;
    std::map<int, MenuBar*> menuBars;
    std::vector<int> popups;  // stack of installed pop-ups, innermost last
    std::vector<int> removing;  // pop-ups being removed right now (hiding runs events)
    int nextHandle = 1;
};
PanelTable& table() {
    static PanelTable t;
    return t;
}

// Top-level panels never close or hide by themselves: the close box reaches the panel callback.
class PanelWidget : public QWidget {
public:
    PanelWidget(int handle, QWidget* parent) : QWidget(parent), handle_(handle) {}

protected:
    void closeEvent(QCloseEvent* e) override {
        e->ignore();
        Panel* p = FindPanelQuiet();
        if (!p) return;
        // The close box is no commit: text typed but not taken must not reach a field's callback
        // when the focus leaves it as the panel goes (or a message shows on top of it).
        DiscardPendingEdits(*p);
        DispatchPanelEvent(*p, EVENT_CLOSE);
    }
    void resizeEvent(QResizeEvent* e) override {
        QWidget::resizeEvent(e);
        if (!isWindow()) return;
        if (Panel* p = FindPanelQuiet()) DispatchPanelEvent(*p, EVENT_PANEL_SIZE);
    }
    void mousePressEvent(QMouseEvent* e) override {
        Panel* p = FindPanelQuiet();
        if (!p) return;
        DispatchPanelEvent(*p, e->button() == Qt::RightButton ? EVENT_RIGHT_CLICK : EVENT_LEFT_CLICK,
                           e->position().toPoint().y(), e->position().toPoint().x());
    }
    void mouseDoubleClickEvent(QMouseEvent* e) override {
        Panel* p = FindPanelQuiet();
        if (!p) return;
        DispatchPanelEvent(*p, e->button() == Qt::RightButton ? EVENT_RIGHT_DOUBLE_CLICK : EVENT_LEFT_DOUBLE_CLICK,
                           e->position().toPoint().y(), e->position().toPoint().x());
    }

private:
    Panel* FindPanelQuiet() {
        auto it = table().panels.find(handle_);
        return it == table().panels.end() ? nullptr : it->second.get();
    }
    int handle_;
};

void setBackground(QWidget* w, int rgb) {
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, toQColor(rgb));
    w->setAutoFillBackground(true);
    w->setPalette(pal);
}

Panel* buildPanel(const PanelDef& def, int parentHandle, QWidget* parentWidget, bool isTabPage, std::string& why);
std::unique_ptr<Control> buildControl(const ControlDef& def, Panel& panel, std::string& why);

} // namespace

// ---- registry -------------------------------------------------------------------------------
bool LookupResourceName(const std::string& name, int* id) {
    auto it = registry().names.find(name);
    if (it == registry().names.end()) return false;
    *id = it->second;
    return true;
}
const CallbackBinding* LookupCallback(const std::string& name) {
    auto it = registry().callbacks.find(name);
    return it == registry().callbacks.end() ? nullptr : &it->second;
}

Panel* FindPanel(int handle, const char* operation) {
    auto it = table().panels.find(handle);
    if (it == table().panels.end()) {
        std::string what = std::string(operation) + ": no panel with handle " + std::to_string(handle);
        ReportProgrammingError(what.c_str());
        return nullptr;
    }
    return it->second.get();
}

Control* FindControl(int panel, int control, const char* operation) {
    Panel* p = FindPanel(panel, operation);
    if (!p) return nullptr;
    auto it = p->controls.find(control);
    if (it == p->controls.end()) {
        std::string what = std::string(operation) + ": panel " + std::to_string(panel) + " has no control " +
                           std::to_string(control);
        ReportProgrammingError(what.c_str());
        return nullptr;
    }
    return it->second.get();
}

MenuBar* FindMenuBar(int handle, const char* operation) {
    auto it = table().menuBars.find(handle);
    if (it == table().menuBars.end()) {
        std::string what = std::string(operation) + ": no menu bar with handle " + std::to_string(handle);
        ReportProgrammingError(what.c_str());
        return nullptr;
    }
    return it->second;
}

void DispatchPanelEvent(Panel& panel, int event, int data1, int data2) {
    if (panel.callback) panel.callback(panel.handle, event, panel.callbackData, data1, data2);
}

QString FromLatin1(const char* text) { return QString::fromLatin1(text ? text : ""); }
QString FromLatin1(const QByteArray& text) { return QString::fromLatin1(text); }

namespace {
Panel* buildPanel(const PanelDef& def, int parentHandle, QWidget* parentWidget, bool isTabPage, std::string& why) {
    auto panel = std::make_unique<Panel>();
    Panel* p = panel.get();
    p->handle = table().nextHandle++;
    p->resourceId = def.id;
    p->parentHandle = parentHandle;
    p->isTabPage = isTabPage;
    auto* w = new PanelWidget(p->handle, parentWidget);
    p->widget = w;
    if (!parentWidget) w->setAttribute(Qt::WA_QuitOnClose, false);
    w->setWindowTitle(FromLatin1(propStr(def.props, "title").c_str()));
    int width = propInt(def.props, "width", 400), height = propInt(def.props, "height", 300);
    if (!isTabPage) {
        w->resize(width, height);
        if (parentWidget) w->move(propInt(def.props, "left", 0), propInt(def.props, "top", 0));
    }
    if (def.props.count("color")) setBackground(w, propInt(def.props, "color", VAL_LT_GRAY));
    if (def.props.count("callback")) p->callback = LookupCallback(def.props.at("callback"))->panel;
    if (!isTabPage) w->hide();
    table().panels[p->handle] = std::move(panel);
    if (parentHandle) table().panels[parentHandle]->children.push_back(p->handle);

    if (def.menuBar) {
        auto mb = std::make_unique<MenuBar>();
        mb->handle = table().nextHandle++;
        mb->panel = p;
        mb->bar = new QMenuBar(w);
        mb->bar->setNativeMenuBar(false);
        mb->bar->setGeometry(0, 0, width, 22);
        for (const MenuDef& m : def.menuBar->menus) {
            QMenu* menu = mb->bar->addMenu(FromLatin1(m.label.c_str()));
            MenuCallbackPtr cb = m.callback.empty() ? nullptr : LookupCallback(m.callback)->menu;
            mb->entries.push_back({m.id, true, menu, menu->menuAction(), cb});
            for (const MenuItemDef& item : m.items) {
                QAction* a = menu->addAction(FromLatin1(item.label.c_str()));
                a->setEnabled(!item.dimmed);
                int barHandle = mb->handle, itemId = item.id, panelHandle = p->handle;
                QObject::connect(a, &QAction::triggered, a, [barHandle, itemId, panelHandle, cb] {
                    if (cb) cb(barHandle, itemId, nullptr, panelHandle);
                });
                mb->entries.push_back({item.id, false, nullptr, a, cb});
            }
        }
        table().menuBars[mb->handle] = mb.get();
        p->menuBar = std::move(mb);
    }

    for (const ControlDef& cd : def.controls) {
        auto c = buildControl(cd, *p, why);
        if (!c) return nullptr;
        p->controls[cd.id] = std::move(c);
    }
    return p;
}

std::unique_ptr<Control> buildControl(const ControlDef& def, Panel& panel, std::string& why);
} // namespace

// Implemented in controls.cpp.
std::unique_ptr<Control> CreateControl(const ControlDef& def, Panel& panel, std::string& why);
namespace {
std::unique_ptr<Control> buildControl(const ControlDef& def, Panel& panel, std::string& why) {
    auto c = CreateControl(def, panel, why);
    if (!c || def.kind != "tab") return c;
    for (std::size_t i = 0; i < def.pages.size(); ++i) {
        const PanelDef& pageDef = *def.pages[i];
        Panel* page = buildPanel(pageDef, panel.handle, nullptr, true, why);
        if (!page) return nullptr;
        c->tabs->addTab(page->widget, FromLatin1(propStr(pageDef.props, "label", pageDef.name).c_str()));
        c->pageHandles.push_back(page->handle);
    }
    return c;
}

void discardEditsRecursive(int handle) {
    auto it = table().panels.find(handle);
    if (it == table().panels.end()) return;
    Panel& p = *it->second;
    for (auto& [id, c] : p.controls) {
        if (c->combo) {
            if (c->combo->currentText() != FromLatin1(c->text)) c->combo->setEditText(FromLatin1(c->text));
        } else if (c->widget && c->widget->property("edited").toBool()) {
            c->widget->setProperty("edited", false);
            c->refreshWidget();
        }
    }
    for (int child : p.children) discardEditsRecursive(child);
}

void discardRecursive(int handle) {
    auto it = table().panels.find(handle);
    if (it == table().panels.end()) return;
    std::vector<int> children = it->second->children;
    for (int child : children) discardRecursive(child);
    it = table().panels.find(handle);
    if (it == table().panels.end()) return;
    Panel* p = it->second.get();
    if (p->menuBar) table().menuBars.erase(p->menuBar->handle);
    auto& pops = table().popups;
    pops.erase(std::remove(pops.begin(), pops.end(), handle), pops.end());
    // Children's widgets go with their parent's; delete the widget only at the top of the tree.
    QWidget* w = p->widget;
    bool ownedByParent = p->parentHandle != 0 && table().panels.count(p->parentHandle);
    for (auto& [id, c] : p->controls) {
        if (c->timer) c->timer->stop();
    }
    table().panels.erase(it);
    if (!ownedByParent) delete w;
}
} // namespace

void DiscardPendingEdits(Panel& panel) { discardEditsRecursive(panel.handle); }
} // namespace rt

using namespace rt;

void RegisterResourceNames(const ResourceName* names, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) registry().names[names[i].name] = names[i].id;
}
void RegisterCallbacks(const CallbackBinding* bindings, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) registry().callbacks[bindings[i].name] = bindings[i];
}
void ClearRegistrations() {
    registry().names.clear();
    registry().callbacks.clear();
}

int LoadPanel(int parent, const char* file, int panelId) {
    if (!QApplication::instance()) return UIE_NOT_INITIALIZED;
    if (parent != 0 && !FindPanel(parent, "LoadPanel")) return UIE_BAD_PANEL;
    std::string path = file ? file : "";
    if (path.empty()) return UIE_BAD_FILE;
    bool absolute = path[0] == '/' || path[0] == '\\' || (path.size() > 1 && path[1] == ':');
    if (!absolute) {
        char dir[MAX_PATHNAME_LEN] = {};
        GetProjectDir(dir);
        path = std::string(dir) + PATH_SEPARATOR + path;
    }
    std::string why;
    auto res = ParseResourceFile(path, &why);
    if (!res) {
        std::fprintf(stderr, "LoadPanel: %s\n", why.c_str());
        return UIE_BAD_FILE;
    }
    for (const auto& def : res->panels) {
        if (def->id != panelId) continue;
        QWidget* parentWidget = parent ? table().panels[parent]->widget : nullptr;
        Panel* p = buildPanel(*def, parent, parentWidget, false, why);
        if (!p) {
            std::fprintf(stderr, "LoadPanel: %s\n", why.c_str());
            return UIE_BAD_FILE;
        }
        return p->handle;
    }
    return UIE_BAD_RESOURCE_ID;
}

int DisplayPanel(int panel) {
    Panel* p = FindPanel(panel, "DisplayPanel");
    if (!p) return UIE_BAD_PANEL;
    p->widget->show();
    p->widget->raise();
    return 0;
}

int HidePanel(int panel) {
    Panel* p = FindPanel(panel, "HidePanel");
    if (!p) return UIE_BAD_PANEL;
    p->widget->hide();
    return 0;
}

int DiscardPanel(int panel) {
    if (!FindPanel(panel, "DiscardPanel")) return UIE_BAD_PANEL;
    discardRecursive(panel);
    return 0;
}

int InstallPopup(int panel) {
    Panel* p = FindPanel(panel, "InstallPopup");
    if (!p) return UIE_BAD_PANEL;
    auto& pops = table().popups;
    pops.erase(std::remove(pops.begin(), pops.end(), panel), pops.end());
    pops.push_back(panel);
    p->widget->setWindowModality(Qt::ApplicationModal);
    p->widget->show();
    p->widget->raise();
    p->widget->activateWindow();
    return 0;
}

int RemovePopup(int panel) {
    auto& pops = table().popups;
    auto& removing = table().removing;
    // Hiding a window moves the focus and so runs callbacks; one of them removing the pop-up
    // again (or "the active one", which is still this one) must change nothing: a second removal
    // in the middle of the first would leave the application modal with no window to show it.
    if (panel == 0) {
        if (!removing.empty() || pops.empty()) return 0;
        panel = pops.back();
    }
    Panel* p = FindPanel(panel, "RemovePopup");
    if (!p) return UIE_BAD_PANEL;
    if (std::find(removing.begin(), removing.end(), panel) != removing.end()) return 0;
    const bool installed = std::find(pops.begin(), pops.end(), panel) != pops.end();
    if (!installed && !p->widget->isVisible()) return 0;  // removed already
    removing.push_back(panel);
    pops.erase(std::remove(pops.begin(), pops.end(), panel), pops.end());
    DiscardPendingEdits(*p);
    p->widget->hide();
    p->widget->setWindowModality(Qt::NonModal);
    removing.erase(std::remove(removing.begin(), removing.end(), panel), removing.end());
    return 0;
}

int GetPanelAttribute(int panel, int attribute, int* value) {
    Panel* p = FindPanel(panel, "GetPanelAttribute");
    if (!p) return UIE_BAD_PANEL;
    QWidget* w = p->widget;
    QRect g = w->geometry();
    switch (attribute) {
    case ATTR_TOP: *value = g.top(); return 0;
    case ATTR_LEFT: *value = g.left(); return 0;
    case ATTR_WIDTH: *value = g.width(); return 0;
    case ATTR_HEIGHT: *value = g.height(); return 0;
    case ATTR_VISIBLE: *value = w->isVisible() ? 1 : 0; return 0;
    case ATTR_PANEL_PARENT: *value = p->parentHandle; return 0;
    case ATTR_WINDOW_ZOOM: {
        Qt::WindowStates s = w->windowState();
        *value = (s & Qt::WindowMaximized) ? VAL_MAXIMIZE : (s & Qt::WindowMinimized) ? VAL_MINIMIZE : VAL_NO_ZOOM;
        return 0;
    }
    case ATTR_BACKCOLOR: {
        QColor c = w->palette().color(QPalette::Window);
        *value = MakeColor(c.red(), c.green(), c.blue());
        return 0;
    }
    default: ReportProgrammingError("GetPanelAttribute: attribute not supported"); return UIE_BAD_ATTRIBUTE;
    }
}

int GetPanelAttribute(int panel, int attribute, char* value, std::size_t size) {
    Panel* p = FindPanel(panel, "GetPanelAttribute");
    if (!p) return UIE_BAD_PANEL;
    if (attribute != ATTR_TITLE || size == 0) return UIE_BAD_ATTRIBUTE;
    QByteArray t = p->widget->windowTitle().toLatin1();
    std::size_t n = std::min(size - 1, static_cast<std::size_t>(t.size()));
    std::memcpy(value, t.constData(), n);
    value[n] = '\0';
    return 0;
}

static QRect screenArea() {
    QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->availableGeometry() : QRect(0, 0, 1024, 768);
}

int SetPanelAttribute(int panel, int attribute, int value) {
    Panel* p = FindPanel(panel, "SetPanelAttribute");
    if (!p) return UIE_BAD_PANEL;
    QWidget* w = p->widget;
    QRect g = w->geometry();
    switch (attribute) {
    case ATTR_TOP:
        return SetPanelPos(panel, value, g.left());
    case ATTR_LEFT:
        return SetPanelPos(panel, g.top(), value);
    case ATTR_WIDTH: w->resize(value, g.height()); return 0;
    case ATTR_HEIGHT: w->resize(g.width(), value); return 0;
    case ATTR_VISIBLE: w->setVisible(value != 0); return 0;
    case ATTR_WINDOW_ZOOM: {
        Qt::WindowStates s = w->windowState() & ~(Qt::WindowMaximized | Qt::WindowMinimized);
        if (value == VAL_MAXIMIZE) s |= Qt::WindowMaximized;
        if (value == VAL_MINIMIZE) s |= Qt::WindowMinimized;
        w->setWindowState(s);
        return 0;
    }
    case ATTR_BACKCOLOR: setBackground(w, value); return 0;
    default: ReportProgrammingError("SetPanelAttribute: attribute not supported"); return UIE_BAD_ATTRIBUTE;
    }
}

int SetPanelAttribute(int panel, int attribute, const char* value) {
    Panel* p = FindPanel(panel, "SetPanelAttribute");
    if (!p) return UIE_BAD_PANEL;
    if (attribute != ATTR_TITLE) return UIE_BAD_ATTRIBUTE;
    p->widget->setWindowTitle(FromLatin1(value));
    return 0;
}

int SetPanelPos(int panel, int top, int left) {
    Panel* p = FindPanel(panel, "SetPanelPos");
    if (!p) return UIE_BAD_PANEL;
    QWidget* w = p->widget;
    QRect area = p->parentHandle ? QRect(QPoint(0, 0), w->parentWidget()->size()) : screenArea();
    if (top == VAL_AUTO_CENTER) top = area.top() + (area.height() - w->height()) / 2;
    if (left == VAL_AUTO_CENTER) left = area.left() + (area.width() - w->width()) / 2;
    // For a window the position is that of its client area, read back the same way, so a window
    // restored from saved settings does not creep by its title bar's height.
    if (w->isWindow())
        w->setGeometry(left, top, w->width(), w->height());
    else
        w->move(left, top);
    return 0;
}

int SetPanelSize(int panel, int height, int width) {
    Panel* p = FindPanel(panel, "SetPanelSize");
    if (!p) return UIE_BAD_PANEL;
    if (p->widget->isWindow() && (p->widget->windowState() & Qt::WindowMaximized))
        p->widget->setWindowState(p->widget->windowState() & ~Qt::WindowMaximized);
    p->widget->resize(width, height);
    return 0;
}

int GetPanelHandleFromTabPage(int panel, int tabControl, int pageIndex, int* tabPanel) {
    Control* c = FindControl(panel, tabControl, "GetPanelHandleFromTabPage");
    if (!c) return UIE_BAD_CONTROL;
    if (c->kind != Kind::Tab || pageIndex < 0 || pageIndex >= static_cast<int>(c->pageHandles.size())) {
        ReportProgrammingError("GetPanelHandleFromTabPage: no such tab page");
        return UIE_BAD_VALUE;
    }
    *tabPanel = c->pageHandles[static_cast<std::size_t>(pageIndex)];
    return 0;
}

int GetPanelResourceId(int panel) {
    Panel* p = FindPanel(panel, "GetPanelResourceId");
    return p ? p->resourceId : UIE_BAD_PANEL;
}

// ---- menus ------------------------------------------------------------------------------------
int GetPanelMenuBar(int panel) {
    Panel* p = FindPanel(panel, "GetPanelMenuBar");
    if (!p) return UIE_BAD_PANEL;
    return p->menuBar ? p->menuBar->handle : 0;
}

static MenuBar::Entry* findEntry(int menuBar, int id, const char* op) {
    MenuBar* mb = FindMenuBar(menuBar, op);
    if (!mb) return nullptr;
    for (auto& e : mb->entries)
        if (e.id == id) return &e;
    ReportProgrammingError((std::string(op) + ": no menu or item " + std::to_string(id)).c_str());
    return nullptr;
}

int GetMenuBarAttribute(int menuBar, int menuOrItem, int attribute, int* value) {
    MenuBar::Entry* e = findEntry(menuBar, menuOrItem, "GetMenuBarAttribute");
    if (!e) return UIE_BAD_MENU;
    if (attribute != ATTR_DIMMED) return UIE_BAD_ATTRIBUTE;
    *value = e->action->isEnabled() ? 0 : 1;
    return 0;
}

int SetMenuBarAttribute(int menuBar, int menuOrItem, int attribute, int value) {
    MenuBar::Entry* e = findEntry(menuBar, menuOrItem, "SetMenuBarAttribute");
    if (!e) return UIE_BAD_MENU;
    if (attribute != ATTR_DIMMED) return UIE_BAD_ATTRIBUTE;
    e->action->setEnabled(value == 0);
    return 0;
}

int SetWaitCursor(int on) {
    if (!QApplication::instance()) return 0;
    if (on)
        QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    else
        while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
    return 0;
}
