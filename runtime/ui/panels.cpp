// Panels and menus by handle: loading from resource files, display, pop-ups, panel attributes,
// menu bars and the wait cursor. The table is in panel_table.cpp, the windows in panel_window.cpp.
#include "runtime/files/files.h"
#include "runtime/ui/panel_table.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QScreen>

#include <algorithm>
#include <cstring>
#include <string>

using namespace rt;

// Works on panels through integer handles, and turns attribute numbers into calls on Qt widgets.
// FindPanel resolves the handle first, and a failed lookup ends the call with an error code before
// any widget is touched. Positions and sizes take one of two paths: top-level windows are moved
// directly, while child panels have their designRect changed and are then laid out by
// placeChildPanel. Pop-ups share two lists in the panel table: popups, with the active one last,
// and removing, which holds the handles whose removal is still under way.
int LoadPanel(int parent, const char* file, int panelId) {
    // Qt cannot create widgets before the application object exists, so this check comes before
    // anything else.
    if (!QApplication::instance())
        return UIE_NOT_INITIALIZED;
    // Parent 0 asks for a top-level panel; another value must be the handle of a live panel, which
    // is used as an index further down.
    if (parent != 0 && !FindPanel(parent, "LoadPanel"))
        return UIE_BAD_PANEL;
    std::string path = file ? file : "";
    if (path.empty())
        return UIE_BAD_FILE;
    bool absolute = path[0] == '/' || path[0] == '\\' || (path.size() > 1 && path[1] == ':');
    if (!absolute) {
        char dir[MAX_PATHNAME_LEN] = {};
        GetResourceDir(dir);
        path = std::string(dir) + PATH_SEPARATOR + path;
    }
    std::string why;
    auto res = LoadResourceFile(path, &why);
    if (!res) {
        std::fprintf(stderr, "LoadPanel: %s\n", why.c_str());
        return UIE_BAD_FILE;
    }
    // The first definition with the wanted id is built, and the loop ends there whether or not the
    // build succeeds.
    for (const auto& def : res->panels) {
        if (def->id != panelId)
            continue;
        // A child is placed in its parent's content widget, not directly in the parent's outer
        // widget.
        QWidget* parentWidget = parent ? panelTable().panels[parent]->content : nullptr;
        Panel* p = buildPanel(*def, parent, parentWidget, false, why);
        if (!p) {
            std::fprintf(stderr, "LoadPanel: %s\n", why.c_str());
            return UIE_BAD_FILE;
        }
        return p->handle;
    }
    // The file was read but holds no panel with this id, which callers can tell apart from an
    // unreadable file.
    return UIE_BAD_RESOURCE_ID;
}

int DisplayPanel(int panel) {
    Panel* p = FindPanel(panel, "DisplayPanel");
    if (!p)
        return UIE_BAD_PANEL;
    // The size is adjusted only when a hidden window is about to appear. Calling this for a
    // visible window just raises it and leaves the place and size the user gave it.
    if (p->widget->isWindow() && !p->widget->isVisible()) {
        ScrollIfLargerThanScreen(*p);
        FitWindowToScreen(p->widget);
    }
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
    // The lookup only validates the handle, so an unknown one is reported before anything is torn
    // down.
    if (!FindPanel(panel, "DiscardPanel"))
        return UIE_BAD_PANEL;
    discardRecursive(panel);
    return 0;
}

int InstallPopup(int panel) {
    Panel* p = FindPanel(panel, "InstallPopup");
    if (!p)
        return UIE_BAD_PANEL;
    auto& pops = panelTable().popups;
    // Taking out an earlier entry first keeps each handle in the list once and moves a reinstalled
    // pop-up to the end, where RemovePopup(0) looks for the active one.
    pops.erase(std::remove(pops.begin(), pops.end(), panel), pops.end());
    pops.push_back(panel);
    ScrollIfLargerThanScreen(*p);
    // A pop-up opens centred over the main window, on the same screen.
    if (QWidget* main = mainWindow(); main && main != p->widget && p->widget->isWindow()) {
        const QRect m = main->geometry();
        const QSize s = p->widget->size();
        QRect area = main->screen() ? main->screen()->availableGeometry() : m;
        // With a main window at left 100 and 1000 wide, a pop-up 400 wide gets left = 100 + (1000
        // - 400) / 2 = 400.
        int left = m.left() + (m.width() - s.width()) / 2, top = m.top() + (m.height() - s.height()) / 2;
        // QRect::right() is the last column inside the area, hence the + 1: on an area 1920 wide
        // starting at 0, a 400 wide pop-up can start at 1520 at most. The outer max wins when the
        // pop-up is wider than the area, so its left edge stays on the screen.
        left = std::max(area.left(), std::min(left, area.right() + 1 - s.width()));
        top = std::max(area.top(), std::min(top, area.bottom() + 1 - s.height()));
        p->widget->setGeometry(left, top, s.width(), s.height());
    }
    FitWindowToScreen(p->widget);
    // Qt applies the modality when a window is shown, so it is set before show().
    p->widget->setWindowModality(Qt::ApplicationModal);
    p->widget->show();
    p->widget->raise();
    p->widget->activateWindow();
    return 0;
}

// Takes a handle, or 0 for the pop-up installed last. Having nothing to remove counts as success;
// only an unknown handle gives an error.
int RemovePopup(int panel) {
    auto& pops = panelTable().popups;
    auto& removing = panelTable().removing;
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
    // A nested call for the same handle ends here and leaves the rest to the outer call. Nested
    // removal of a different pop-up by its handle still goes ahead.
    if (std::find(removing.begin(), removing.end(), panel) != removing.end())
        return 0;
    const bool installed = std::find(pops.begin(), pops.end(), panel) != pops.end();
    // A panel that is visible without having been installed as a pop-up passes this test and is
    // hidden like one.
    if (!installed && !p->widget->isVisible())
        return 0; // removed already
    // The handle is marked before the steps that can run callbacks, and unmarked only after the
    // window is hidden and no longer modal.
    removing.push_back(panel);
    pops.erase(std::remove(pops.begin(), pops.end(), panel), pops.end());
    // This comes before hide(), because hiding moves the focus and can run callbacks.
    DiscardPendingEdits(*p);
    p->widget->hide();
    // The modality is reset so that a later DisplayPanel shows the same panel as an ordinary
    // window.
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
    // The status line is part of the widget but not of the panel's height: a widget 500 high with
    // a status line of 20 reports 480. SetPanelAttribute adds it back, so a value read here can be
    // written unchanged.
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

// Text version, for the title only. A title that does not fit is cut and still ended with a zero:
// with size 5, "Control" becomes "Cont". A size of 0 is refused, since not even the zero would
// fit.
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

// The primary screen without taskbars and docks, or a fixed 1024 by 768 area when Qt reports no
// screen.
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
    // Changing one coordinate goes through SetPanelPos with the other as it is now, so
    // VAL_AUTO_CENTER works here too.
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
        // Both zoom bits are cleared first, so maximised and minimised are never requested
        // together, and a value that is neither of them restores the normal window. Other state
        // bits are kept.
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
    // A child is positioned relative to its parent widget, so its area starts at 0, 0; a window
    // uses screen coordinates.
    QRect area = p->parentHandle ? QRect(QPoint(0, 0), w->parentWidget()->size()) : screenArea();
    // A window centred on a screen smaller than itself would lie partly off it: it takes the
    // screen's size first (and scrolls).
    const bool centred = top == VAL_AUTO_CENTER || left == VAL_AUTO_CENTER;
    if (w->isWindow() && centred) {
        ScrollIfLargerThanScreen(*p);
        // This only shrinks: a window smaller than the screen keeps its size.
        w->resize(std::min(w->width(), area.width()), std::min(w->height(), area.height()));
    }
    // On an area 768 high starting at 0, a panel 500 high gets top = (768 - 500) / 2 = 134. The
    // height is read after the possible shrinking above, so the result is never above the area for
    // a window.
    if (top == VAL_AUTO_CENTER)
        top = area.top() + (area.height() - w->height()) / 2;
    if (left == VAL_AUTO_CENTER)
        left = area.left() + (area.width() - w->width()) / 2;
    // For a window the position is that of its client area, read back the same way, so a window
    // restored from saved settings does not creep by its title bar's height.
    if (w->isWindow()) {
        w->setGeometry(left, top, w->width(), w->height());
        if (centred && w->isVisible())
            FitWindowToScreen(w);
    } else {
        // The design rectangle is the stored position of a child; the widget is then placed from
        // it, so the two must be updated in this order.
        p->designRect.moveTo(left, top);
        placeChildPanel(*p);
    }
    return 0;
}

int SetPanelSize(int panel, int height, int width) {
    Panel* p = FindPanel(panel, "SetPanelSize");
    if (!p)
        return UIE_BAD_PANEL;
    // The maximised state is dropped first, because a window that stays maximised would not keep
    // the requested size.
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

// Page indexes start at 0. A control that is not a tab, or an index outside its pages, is reported
// and leaves the output unchanged.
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
    // A panel without a menu bar answers 0, which is not an error.
    return p->menuBar ? p->menuBar->handle : 0;
}

// Menus and their items are searched in one list by id, so callers need not say which they mean.
// The result points into the menu bar's own entry; null means that the bar or the id was not
// found.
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
    // Dimmed is the reverse of Qt's enabled, so 0 enables the entry and any other value greys it
    // out.
    e->action->setEnabled(value == 0);
    return 0;
}

// Qt stacks override cursors, so switching on three times pushes three. Switching off empties the
// whole stack, and one call is enough however often it was switched on.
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
