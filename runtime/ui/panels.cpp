// Panels: loading from resource files, the handle table, display, pop-ups, panel attributes and
// menu bars.
#include "runtime/files/files.h"
#include "runtime/ui/internal.h"
#include "runtime/ui/refresh.h"
#include "runtime/ui/stripchart.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QTabWidget>
#include <QTimer>

#include <algorithm>
#include <array>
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
    std::vector<int> popups;   // stack of installed pop-ups, innermost last
    std::vector<int> removing; // pop-ups being removed right now (hiding runs events)
    int nextHandle = 1;
};
PanelTable& table() {
    static PanelTable t;
    return t;
}

constexpr int MENU_BAR_HEIGHT = 22;
constexpr int STATUS_LINE_HEIGHT = 22;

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
void forgetLookups() {
    g_panelLookups.fill({});
    g_controlLookups.fill({});
}

Panel* findPanelQuiet(int handle) {
    auto it = table().panels.find(handle);
    return it == table().panels.end() ? nullptr : it->second.get();
}

// The area in which a window's child panels and controls live, in the panel's own coordinates.
class Canvas : public QWidget {
  public:
    Canvas(int handle, QWidget* parent) : QWidget(parent), handle_(handle) {}

  protected:
    void resizeEvent(QResizeEvent* e) override {
        QWidget::resizeEvent(e);
        if (Panel* p = findPanelQuiet(handle_))
            LayOutChildren(*p);
    }

  private:
    int handle_;
};

// Shows a window's canvas below its menu bar. The canvas is never smaller than the layout's size:
// a smaller window scrolls, a larger one gives the anchored children the room. The canvas keeps
// the panel's coordinates, so its top menu-bar band lies above the visible area.
class PanelScroller : public QAbstractScrollArea {
  public:
    PanelScroller(int handle, QSize design, int offset, QWidget* parent)
        : QAbstractScrollArea(parent), design_(design), offset_(offset) {
        setFrameShape(QFrame::NoFrame);
        viewport()->setAutoFillBackground(false);
        canvas_ = new Canvas(handle, viewport());
        canvas_->resize(design);
    }
    QWidget* canvas() const { return canvas_; }

  protected:
    // Also called for every size change of the viewport, e.g. when a scroll bar comes or goes.
    void resizeEvent(QResizeEvent*) override {
        QSize vp = viewport()->size();
        // Room enough without scroll bars: none, and the origin in view. Judged by the viewport
        // alone, the bars that a smaller window needed would keep themselves (the room they take
        // is just what is missing) and cut the layout's right and bottom edge.
        const QSize whole = maximumViewportSize();
        const bool fits = whole.width() >= design_.width() && whole.height() >= design_.height() - offset_;
        if (fits)
            vp = whole;
        horizontalScrollBar()->setRange(0, fits ? 0 : std::max(0, design_.width() - vp.width()));
        horizontalScrollBar()->setPageStep(vp.width());
        verticalScrollBar()->setRange(0, fits ? 0 : std::max(0, design_.height() - offset_ - vp.height()));
        verticalScrollBar()->setPageStep(vp.height());
        place();
    }
    void scrollContentsBy(int, int) override { place(); }

  private:
    void place() {
        QSize vp = viewport()->size();
        canvas_->setGeometry(-horizontalScrollBar()->value(), -offset_ - verticalScrollBar()->value(),
                             std::max(design_.width(), vp.width()),
                             std::max(design_.height(), vp.height() + offset_));
    }
    QSize design_;
    int offset_;
    Canvas* canvas_ = nullptr;
};

// Top-level panels never close or hide by themselves: the close box reaches the panel callback.
class PanelWidget : public QWidget {
  public:
    PanelWidget(int handle, QWidget* parent) : QWidget(parent), handle_(handle) {}
    PanelScroller* scroller = nullptr;

    // Menu bar on top, the status line at the bottom, the scrolling canvas between them.
    void layOutWindowParts() {
        Panel* p = FindPanelQuiet();
        if (!p)
            return;
        const int statusHeight = p->statusLine ? STATUS_LINE_HEIGHT : 0;
        const int top = p->menuBar ? MENU_BAR_HEIGHT : 0;
        if (p->menuBar)
            p->menuBar->bar->setGeometry(0, 0, width(), MENU_BAR_HEIGHT);
        if (scroller)
            scroller->setGeometry(0, top, width(), std::max(0, height() - top - statusHeight));
        if (p->statusLine)
            p->statusLine->setGeometry(0, height() - statusHeight, width(), statusHeight);
    }

  protected:
    bool event(QEvent* e) override {
        if (e->type() == QEvent::UpdateRequest) {
            // Painting the window's fields and charts is display work as much as the refreshes
            // that asked for it: the benchmarks' split counts both.
            const DisplayCpuAccount account;
            return QWidget::event(e);
        }
        return QWidget::event(e);
    }
    void closeEvent(QCloseEvent* e) override {
        e->ignore();
        Panel* p = FindPanelQuiet();
        if (!p)
            return;
        // The close box is no commit: text typed but not taken must not reach a field's callback
        // when the focus leaves it as the panel goes (or a message shows on top of it).
        DiscardPendingEdits(*p);
        DispatchPanelEvent(*p, EVENT_CLOSE);
    }
    void resizeEvent(QResizeEvent* e) override {
        QWidget::resizeEvent(e);
        Panel* p = FindPanelQuiet();
        if (!p)
            return;
        if (isWindow())
            layOutWindowParts();
        if (p->content == this)
            LayOutChildren(*p);
        if (isWindow())
            DispatchPanelEvent(*p, EVENT_PANEL_SIZE);
    }
    void mousePressEvent(QMouseEvent* e) override {
        Panel* p = FindPanelQuiet();
        if (!p)
            return;
        // A panel that does not listen (a chart's tab page) leaves the click to the panel it lies
        // on, so a right double-click on a chart reaches the sensor panel.
        if (!p->callback) {
            e->ignore();
            return;
        }
        DispatchPanelEvent(*p, e->button() == Qt::RightButton ? EVENT_RIGHT_CLICK : EVENT_LEFT_CLICK,
                           e->position().toPoint().y(), e->position().toPoint().x());
    }
    void mouseDoubleClickEvent(QMouseEvent* e) override {
        Panel* p = FindPanelQuiet();
        if (!p)
            return;
        if (!p->callback) {
            e->ignore();
            return;
        }
        DispatchPanelEvent(
            *p, e->button() == Qt::RightButton ? EVENT_RIGHT_DOUBLE_CLICK : EVENT_LEFT_DOUBLE_CLICK,
            e->position().toPoint().y(), e->position().toPoint().x());
    }

  private:
    Panel* FindPanelQuiet() { return findPanelQuiet(handle_); }
    int handle_;
};

int statusHeightOf(const Panel& p) {
    return p.statusLine ? STATUS_LINE_HEIGHT : 0;
}

bool isInstalledPopup(int handle) {
    const auto& pops = table().popups;
    return std::find(pops.begin(), pops.end(), handle) != pops.end();
}

// The station's main window: the first shown top-level panel with a menu bar, else the first shown
// top-level panel that is not a pop-up.
QWidget* mainWindow() {
    QWidget* fallback = nullptr;
    for (auto& [handle, p] : table().panels) {
        if (p->parentHandle != 0 || !p->widget->isVisible() || isInstalledPopup(handle))
            continue;
        if (p->menuBar)
            return p->widget;
        if (!fallback)
            fallback = p->widget;
    }
    return fallback;
}

// Child panels with an anchor follow their parent's size; the others keep the place they were given.
void placeChildPanel(Panel& child) {
    Panel* parent = findPanelQuiet(child.parentHandle);
    if (!parent || child.isTabPage)
        return;
    if (!child.anchor.any() || !parent->designSize.isValid()) {
        child.widget->setGeometry(child.designRect);
    } else {
        child.widget->setGeometry(
            AnchoredRect(child.anchor, child.designRect, parent->designSize, parent->content->size()));
    }
    // Hidden panels get their resize event only when shown; lay them out now all the same.
    LayOutChildren(child);
}

void setBackground(QWidget* w, int rgb) {
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, toQColor(rgb));
    w->setAutoFillBackground(true);
    w->setPalette(pal);
}

// Whether a drop-down list was open when the Escape key now being handled arrived: the list may
// close itself on that key before a pop-up's Escape shortcut runs, and the key is then the list's.
class EscapeWatch : public QObject {
  public:
    bool listWasOpen = false;
    bool eventFilter(QObject*, QEvent* e) override {
        const QEvent::Type type = e->type();
        if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress && type != QEvent::KeyRelease)
            return false;
        if (static_cast<QKeyEvent*>(e)->key() != Qt::Key_Escape)
            return false;
        if (type == QEvent::KeyRelease)
            listWasOpen = false;
        else if (QApplication::activePopupWidget())
            listWasOpen = true;
        return false;
    }
};
QPointer<EscapeWatch> g_escapeWatch;

void watchEscape() {
    if (g_escapeWatch || !QApplication::instance())
        return;
    g_escapeWatch = new EscapeWatch;
    g_escapeWatch->setParent(QApplication::instance());
    QApplication::instance()->installEventFilter(g_escapeWatch);
}

Panel* buildPanel(const PanelDef& def, int parentHandle, QWidget* parentWidget, bool isTabPage,
                  std::string& why);
std::unique_ptr<Control> buildControl(const ControlDef& def, Panel& panel, std::string& why);

} // namespace

Anchor ParseAnchor(const std::string& text) {
    Anchor a;
    if (text == "scale") {
        a.scale = true;
        return a;
    }
    a.growW = text.find('w') != std::string::npos;
    a.growH = text.find('h') != std::string::npos;
    a.moveX = text.find('x') != std::string::npos;
    a.moveY = text.find('y') != std::string::npos;
    return a;
}

QRect AnchoredRect(const Anchor& a, const QRect& design, QSize designSize, QSize now) {
    if (a.scale && designSize.width() > 0 && designSize.height() > 0) {
        const double sx = double(now.width()) / designSize.width(),
                     sy = double(now.height()) / designSize.height();
        const int left = int(std::lround(design.left() * sx)), top = int(std::lround(design.top() * sy));
        const int right = int(std::lround((design.left() + design.width()) * sx));
        const int bottom = int(std::lround((design.top() + design.height()) * sy));
        return QRect(left, top, right - left, bottom - top);
    }
    const int dw = now.width() - designSize.width(), dh = now.height() - designSize.height();
    QRect r = design;
    if (a.moveX)
        r.translate(dw, 0);
    if (a.moveY)
        r.translate(0, dh);
    if (a.growW)
        r.setWidth(std::max(1, design.width() + dw));
    if (a.growH)
        r.setHeight(std::max(1, design.height() + dh));
    return r;
}

void LayOutChildren(Panel& panel) {
    if (!panel.content || !panel.designSize.isValid())
        return;
    const QSize now = panel.content->size();
    for (auto& [id, c] : panel.controls) {
        QWidget* w = c->widget.data();
        if (!w || !c->anchor.any())
            continue;
        const QRect r = AnchoredRect(c->anchor, c->designRect, panel.designSize, now);
        w->setGeometry(r);
        if (auto* l = qobject_cast<QWidget*>(w->property("labelWidget").value<QObject*>()))
            l->move(r.left(), r.top() - l->height());
    }
    for (int child : panel.children)
        if (Panel* cp = findPanelQuiet(child); cp && !cp->isTabPage && cp->anchor.any())
            placeChildPanel(*cp);
}

void AddToStatusLine(Panel& panel, QWidget* label, int minimumWidth, bool stretch) {
    auto* window = static_cast<PanelWidget*>(panel.widget);
    if (!panel.statusLine) {
        auto* line = new QFrame(window);
        line->setFrameShape(QFrame::StyledPanel);
        auto* layout = new QHBoxLayout(line);
        layout->setContentsMargins(6, 1, 6, 1);
        layout->setSpacing(14);
        panel.statusLine = line;
        // The status line lies below the panel's area, so the window grows by its height.
        window->resize(window->width(), window->height() + STATUS_LINE_HEIGHT);
        window->layOutWindowParts();
    }
    label->setParent(panel.statusLine);
    label->setMinimumWidth(minimumWidth);
    static_cast<QHBoxLayout*>(panel.statusLine->layout())->addWidget(label, stretch ? 1 : 0);
}

QWidget* DialogParent() {
    const auto& pops = table().popups;
    for (auto it = pops.rbegin(); it != pops.rend(); ++it)
        if (Panel* p = findPanelQuiet(*it); p && p->widget->isVisible())
            return p->widget;
    return mainWindow();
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
    auto it = table().panels.find(handle);
    if (it == table().panels.end()) {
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
    auto it = table().menuBars.find(handle);
    if (it == table().menuBars.end()) {
        std::string what = std::string(operation) + ": no menu bar with handle " + std::to_string(handle);
        ReportProgrammingError(what.c_str());
        return nullptr;
    }
    return it->second;
}

void DispatchPanelEvent(Panel& panel, int event, int data1, int data2) {
    if (panel.callback)
        panel.callback(panel.handle, event, panel.callbackData, data1, data2);
}

QString FromLatin1(const char* text) {
    return QString::fromLatin1(text ? text : "");
}
QString FromLatin1(const QByteArray& text) {
    return QString::fromLatin1(text);
}

namespace {
Panel* buildPanel(const PanelDef& def, int parentHandle, QWidget* parentWidget, bool isTabPage,
                  std::string& why) {
    auto panel = std::make_unique<Panel>();
    Panel* p = panel.get();
    p->handle = table().nextHandle++;
    p->resourceId = def.id;
    p->parentHandle = parentHandle;
    p->isTabPage = isTabPage;
    auto* w = new PanelWidget(p->handle, parentWidget);
    p->widget = w;
    p->content = w;
    if (!parentWidget)
        w->setAttribute(Qt::WA_QuitOnClose, false);
    w->setWindowTitle(FromLatin1(propStr(def.props, "title").c_str()));
    int width = propInt(def.props, "width", 400), height = propInt(def.props, "height", 300);
    p->designSize = QSize(width, height);
    p->anchor = ParseAnchor(propStr(def.props, "anchor"));
    p->designRect = QRect(propInt(def.props, "left", 0), propInt(def.props, "top", 0), width, height);
    if (!isTabPage) {
        w->resize(width, height);
        if (parentWidget)
            w->move(p->designRect.topLeft());
    }
    if (!parentWidget && propInt(def.props, "scroll", 0)) {
        w->scroller = new PanelScroller(p->handle, p->designSize, def.menuBar ? MENU_BAR_HEIGHT : 0, w);
        p->content = w->scroller->canvas();
    }
    if (!parentWidget) {
        // Escape on a pop-up does what its close box does.
        auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), w);
        escape->setContext(Qt::WindowShortcut);
        const int handle = p->handle;
        watchEscape();
        QObject::connect(escape, &QShortcut::activated, w, [handle, w] {
            // An open drop-down list takes the first Escape for itself: only the list closes.
            const bool listWasOpen = g_escapeWatch && g_escapeWatch->listWasOpen;
            if (g_escapeWatch)
                g_escapeWatch->listWasOpen = false;
            if (QWidget* list = QApplication::activePopupWidget()) {
                list->close();
                return;
            }
            if (listWasOpen)
                return;
            if (isInstalledPopup(handle))
                w->close();
        });
    }
    if (def.props.count("color"))
        setBackground(w, propInt(def.props, "color", VAL_LT_GRAY));
    if (def.props.count("callback"))
        p->callback = LookupCallback(def.props.at("callback"))->panel;
    if (!isTabPage)
        w->hide();
    forgetLookups();
    table().panels[p->handle] = std::move(panel);
    if (parentHandle)
        table().panels[parentHandle]->children.push_back(p->handle);

    if (def.menuBar) {
        auto mb = std::make_unique<MenuBar>();
        mb->handle = table().nextHandle++;
        mb->panel = p;
        mb->bar = new QMenuBar(w);
        mb->bar->setNativeMenuBar(false);
        mb->bar->setGeometry(0, 0, width, MENU_BAR_HEIGHT);
        for (const MenuDef& m : def.menuBar->menus) {
            QMenu* menu = mb->bar->addMenu(FromLatin1(m.label.c_str()));
            MenuCallbackPtr cb = m.callback.empty() ? nullptr : LookupCallback(m.callback)->menu;
            mb->entries.push_back({m.id, true, menu, menu->menuAction(), cb});
            for (const MenuItemDef& item : m.items) {
                QAction* a = menu->addAction(FromLatin1(item.label.c_str()));
                a->setEnabled(!item.dimmed);
                // A dimmed item's shortcut does nothing, as the item cannot be chosen.
                if (!item.shortcut.empty())
                    a->setShortcut(QKeySequence(FromLatin1(item.shortcut.c_str())));
                int barHandle = mb->handle, itemId = item.id, panelHandle = p->handle;
                QObject::connect(a, &QAction::triggered, a, [barHandle, itemId, panelHandle, cb] {
                    if (cb)
                        cb(barHandle, itemId, nullptr, panelHandle);
                });
                mb->entries.push_back({item.id, false, nullptr, a, cb});
            }
        }
        table().menuBars[mb->handle] = mb.get();
        p->menuBar = std::move(mb);
    }
    if (!parentWidget)
        w->layOutWindowParts();

    for (const ControlDef& cd : def.controls) {
        auto c = buildControl(cd, *p, why);
        if (!c)
            return nullptr;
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
    if (!c || def.kind != "tab")
        return c;
    for (std::size_t i = 0; i < def.pages.size(); ++i) {
        const PanelDef& pageDef = *def.pages[i];
        Panel* page = buildPanel(pageDef, panel.handle, nullptr, true, why);
        if (!page)
            return nullptr;
        c->tabs->addTab(page->widget, FromLatin1(propStr(pageDef.props, "label", pageDef.name).c_str()));
        c->pageHandles.push_back(page->handle);
    }
    return c;
}

void discardEditsRecursive(int handle) {
    auto it = table().panels.find(handle);
    if (it == table().panels.end())
        return;
    Panel& p = *it->second;
    for (auto& [id, c] : p.controls) {
        if (c->combo) {
            if (c->combo->currentText() != FromLatin1(c->text))
                c->combo->setEditText(FromLatin1(c->text));
        } else if (c->widget && c->widget->property("edited").toBool()) {
            c->widget->setProperty("edited", false);
            c->refreshWidget();
        }
    }
    for (int child : p.children)
        discardEditsRecursive(child);
}

void discardRecursive(int handle) {
    auto it = table().panels.find(handle);
    if (it == table().panels.end())
        return;
    std::vector<int> children = it->second->children;
    for (int child : children)
        discardRecursive(child);
    it = table().panels.find(handle);
    if (it == table().panels.end())
        return;
    Panel* p = it->second.get();
    if (p->menuBar)
        table().menuBars.erase(p->menuBar->handle);
    auto& pops = table().popups;
    pops.erase(std::remove(pops.begin(), pops.end(), handle), pops.end());
    // Children's widgets go with their parent's; delete the widget only at the top of the tree.
    QWidget* w = p->widget;
    bool ownedByParent = p->parentHandle != 0 && table().panels.count(p->parentHandle);
    for (auto& [id, c] : p->controls) {
        if (c->timer)
            c->timer->stop();
    }
    forgetLookups();
    table().panels.erase(it);
    if (!ownedByParent)
        delete w;
}
} // namespace

void DiscardPendingEdits(Panel& panel) {
    discardEditsRecursive(panel.handle);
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

int LoadPanel(int parent, const char* file, int panelId) {
    if (!QApplication::instance())
        return UIE_NOT_INITIALIZED;
    if (parent != 0 && !FindPanel(parent, "LoadPanel"))
        return UIE_BAD_PANEL;
    std::string path = file ? file : "";
    if (path.empty())
        return UIE_BAD_FILE;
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
        if (def->id != panelId)
            continue;
        QWidget* parentWidget = parent ? table().panels[parent]->content : nullptr;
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
    if (!p)
        return UIE_BAD_PANEL;
    p->widget->show();
    p->widget->raise();
    return 0;
}

int HidePanel(int panel) {
    Panel* p = FindPanel(panel, "HidePanel");
    if (!p)
        return UIE_BAD_PANEL;
    p->widget->hide();
    return 0;
}

int DiscardPanel(int panel) {
    if (!FindPanel(panel, "DiscardPanel"))
        return UIE_BAD_PANEL;
    discardRecursive(panel);
    return 0;
}

int InstallPopup(int panel) {
    Panel* p = FindPanel(panel, "InstallPopup");
    if (!p)
        return UIE_BAD_PANEL;
    auto& pops = table().popups;
    pops.erase(std::remove(pops.begin(), pops.end(), panel), pops.end());
    pops.push_back(panel);
    // A pop-up opens centred over the main window, on the same screen.
    if (QWidget* main = mainWindow(); main && main != p->widget && p->widget->isWindow()) {
        const QRect m = main->geometry();
        const QSize s = p->widget->size();
        QRect area = main->screen() ? main->screen()->availableGeometry() : m;
        int left = m.left() + (m.width() - s.width()) / 2, top = m.top() + (m.height() - s.height()) / 2;
        left = std::max(area.left(), std::min(left, area.right() + 1 - s.width()));
        top = std::max(area.top(), std::min(top, area.bottom() + 1 - s.height()));
        p->widget->setGeometry(left, top, s.width(), s.height());
    }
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
        if (!removing.empty() || pops.empty())
            return 0;
        panel = pops.back();
    }
    Panel* p = FindPanel(panel, "RemovePopup");
    if (!p)
        return UIE_BAD_PANEL;
    if (std::find(removing.begin(), removing.end(), panel) != removing.end())
        return 0;
    const bool installed = std::find(pops.begin(), pops.end(), panel) != pops.end();
    if (!installed && !p->widget->isVisible())
        return 0; // removed already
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
    if (!p)
        return UIE_BAD_PANEL;
    QWidget* w = p->widget;
    QRect g = w->geometry();
    switch (attribute) {
    case ATTR_TOP:
        *value = g.top();
        return 0;
    case ATTR_LEFT:
        *value = g.left();
        return 0;
    case ATTR_WIDTH:
        *value = g.width();
        return 0;
    case ATTR_HEIGHT:
        *value = g.height() - statusHeightOf(*p);
        return 0;
    case ATTR_VISIBLE:
        *value = w->isVisible() ? 1 : 0;
        return 0;
    case ATTR_PANEL_PARENT:
        *value = p->parentHandle;
        return 0;
    case ATTR_WINDOW_ZOOM: {
        Qt::WindowStates s = w->windowState();
        *value = (s & Qt::WindowMaximized)   ? VAL_MAXIMIZE
                 : (s & Qt::WindowMinimized) ? VAL_MINIMIZE
                                             : VAL_NO_ZOOM;
        return 0;
    }
    case ATTR_BACKCOLOR: {
        QColor c = w->palette().color(QPalette::Window);
        *value = MakeColor(c.red(), c.green(), c.blue());
        return 0;
    }
    default:
        ReportProgrammingError("GetPanelAttribute: attribute not supported");
        return UIE_BAD_ATTRIBUTE;
    }
}

int GetPanelAttribute(int panel, int attribute, char* value, std::size_t size) {
    Panel* p = FindPanel(panel, "GetPanelAttribute");
    if (!p)
        return UIE_BAD_PANEL;
    if (attribute != ATTR_TITLE || size == 0)
        return UIE_BAD_ATTRIBUTE;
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
    if (!p)
        return UIE_BAD_PANEL;
    QWidget* w = p->widget;
    QRect g = w->geometry();
    switch (attribute) {
    case ATTR_TOP:
        return SetPanelPos(panel, value, g.left());
    case ATTR_LEFT:
        return SetPanelPos(panel, g.top(), value);
    case ATTR_WIDTH:
        w->resize(value, g.height());
        return 0;
    case ATTR_HEIGHT:
        w->resize(g.width(), value + statusHeightOf(*p));
        return 0;
    case ATTR_VISIBLE:
        w->setVisible(value != 0);
        return 0;
    case ATTR_WINDOW_ZOOM: {
        Qt::WindowStates s = w->windowState() & ~(Qt::WindowMaximized | Qt::WindowMinimized);
        if (value == VAL_MAXIMIZE)
            s |= Qt::WindowMaximized;
        if (value == VAL_MINIMIZE)
            s |= Qt::WindowMinimized;
        w->setWindowState(s);
        return 0;
    }
    case ATTR_BACKCOLOR:
        setBackground(w, value);
        return 0;
    default:
        ReportProgrammingError("SetPanelAttribute: attribute not supported");
        return UIE_BAD_ATTRIBUTE;
    }
}

int SetPanelAttribute(int panel, int attribute, const char* value) {
    Panel* p = FindPanel(panel, "SetPanelAttribute");
    if (!p)
        return UIE_BAD_PANEL;
    if (attribute != ATTR_TITLE)
        return UIE_BAD_ATTRIBUTE;
    p->widget->setWindowTitle(FromLatin1(value));
    return 0;
}

int SetPanelPos(int panel, int top, int left) {
    Panel* p = FindPanel(panel, "SetPanelPos");
    if (!p)
        return UIE_BAD_PANEL;
    QWidget* w = p->widget;
    QRect area = p->parentHandle ? QRect(QPoint(0, 0), w->parentWidget()->size()) : screenArea();
    if (top == VAL_AUTO_CENTER)
        top = area.top() + (area.height() - w->height()) / 2;
    if (left == VAL_AUTO_CENTER)
        left = area.left() + (area.width() - w->width()) / 2;
    // For a window the position is that of its client area, read back the same way, so a window
    // restored from saved settings does not creep by its title bar's height.
    if (w->isWindow()) {
        w->setGeometry(left, top, w->width(), w->height());
    } else {
        p->designRect.moveTo(left, top);
        placeChildPanel(*p);
    }
    return 0;
}

int SetPanelSize(int panel, int height, int width) {
    Panel* p = FindPanel(panel, "SetPanelSize");
    if (!p)
        return UIE_BAD_PANEL;
    if (p->widget->isWindow() && (p->widget->windowState() & Qt::WindowMaximized))
        p->widget->setWindowState(p->widget->windowState() & ~Qt::WindowMaximized);
    if (p->widget->isWindow() || p->isTabPage) {
        // The status line lies below the panel's area.
        p->widget->resize(width, height + statusHeightOf(*p));
    } else {
        p->designRect.setSize(QSize(width, height));
        placeChildPanel(*p);
    }
    return 0;
}

int GetPanelHandleFromTabPage(int panel, int tabControl, int pageIndex, int* tabPanel) {
    Control* c = FindControl(panel, tabControl, "GetPanelHandleFromTabPage");
    if (!c)
        return UIE_BAD_CONTROL;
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
    if (!p)
        return UIE_BAD_PANEL;
    return p->menuBar ? p->menuBar->handle : 0;
}

static MenuBar::Entry* findEntry(int menuBar, int id, const char* op) {
    MenuBar* mb = FindMenuBar(menuBar, op);
    if (!mb)
        return nullptr;
    for (auto& e : mb->entries)
        if (e.id == id)
            return &e;
    ReportProgrammingError((std::string(op) + ": no menu or item " + std::to_string(id)).c_str());
    return nullptr;
}

int GetMenuBarAttribute(int menuBar, int menuOrItem, int attribute, int* value) {
    MenuBar::Entry* e = findEntry(menuBar, menuOrItem, "GetMenuBarAttribute");
    if (!e)
        return UIE_BAD_MENU;
    if (attribute != ATTR_DIMMED)
        return UIE_BAD_ATTRIBUTE;
    *value = e->action->isEnabled() ? 0 : 1;
    return 0;
}

int SetMenuBarAttribute(int menuBar, int menuOrItem, int attribute, int value) {
    MenuBar::Entry* e = findEntry(menuBar, menuOrItem, "SetMenuBarAttribute");
    if (!e)
        return UIE_BAD_MENU;
    if (attribute != ATTR_DIMMED)
        return UIE_BAD_ATTRIBUTE;
    e->action->setEnabled(value == 0);
    return 0;
}

int SetWaitCursor(int on) {
    if (!QApplication::instance())
        return 0;
    if (on)
        QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    else
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
    return 0;
}
