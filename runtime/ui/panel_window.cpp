// Panel windows: the widget of a panel with its menu bar, scrolling canvas and status line, the
// layout of anchored children, Escape on pop-ups and on whole-run charts, and building a panel from its
// resource definition.
#include "runtime/files/files.h"
#include "runtime/ui/panel_table.h"
#include "runtime/ui/refresh.h"
#include "runtime/ui/runchart.h"
#include "runtime/ui/status_line.h"
#include "runtime/ui/stripchart.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QTabWidget>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace rt {
namespace {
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
        // Tab goes round the panel's fields, never to the scroll area around them.
        setFocusPolicy(Qt::NoFocus);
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
    // Files dragged from a file manager: local files only, as station texts (a name one byte per
    // character cannot hold cannot be opened by the station and is left out).
    static std::vector<std::string> localFiles(const QMimeData* data) {
        std::vector<std::string> files;
        if (!data || !data->hasUrls())
            return files;
        for (const QUrl& url : data->urls()) {
            const QString name = QDir::toNativeSeparators(url.toLocalFile());
            if (url.isLocalFile() && !name.isEmpty() && IsLatin1(name))
                files.push_back(name.toLatin1().toStdString());
        }
        return files;
    }
    void dragEnterEvent(QDragEnterEvent* e) override {
        if (!localFiles(e->mimeData()).empty())
            e->acceptProposedAction();
    }
    void dropEvent(QDropEvent* e) override {
        Panel* p = FindPanelQuiet();
        std::vector<std::string> files = localFiles(e->mimeData());
        if (!p || files.empty())
            return;
        e->acceptProposedAction();
        p->droppedFiles = std::move(files);
        DispatchPanelEvent(*p, EVENT_FILESDROPPED, static_cast<int>(p->droppedFiles.size()));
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
} // namespace

int statusHeightOf(const Panel& p) {
    return p.statusLine ? STATUS_LINE_HEIGHT : 0;
}

// The station's main window: the first shown top-level panel with a menu bar, else the first shown
// top-level panel that is not a pop-up.
QWidget* mainWindow() {
    QWidget* fallback = nullptr;
    for (auto& [handle, p] : panelTable().panels) {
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

namespace {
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

void AddToStatusLine(Panel& panel, QLabel* label, int designWidth, int priority, bool stretch) {
    auto* window = static_cast<PanelWidget*>(panel.widget);
    if (!panel.statusLine) {
        panel.statusLine = NewStatusLine(window);
        // The status line lies below the panel's area, so the window grows by its height.
        window->resize(window->width(), window->height() + STATUS_LINE_HEIGHT);
        window->layOutWindowParts();
    }
    AddStatusField(panel.statusLine, label, designWidth, priority, stretch);
}

void ScrollIfLargerThanScreen(Panel& p) {
    auto* w = dynamic_cast<PanelWidget*>(p.widget);
    if (!w || w->scroller || !w->isWindow() || !p.designSize.isValid())
        return;
    QScreen* screen = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QSize area = screen->availableGeometry().size();
    const int bars = statusHeightOf(p) + (p.menuBar ? MENU_BAR_HEIGHT : 0);
    if (p.designSize.width() <= area.width() && p.designSize.height() + bars <= area.height())
        return;
    // The panel's controls and child panels move onto a canvas in a scroll area, where they keep
    // their places (and their order, which is the order Tab goes round them).
    w->scroller = new PanelScroller(p.handle, p.designSize, p.menuBar ? MENU_BAR_HEIGHT : 0, w);
    QWidget* canvas = w->scroller->canvas();
    const QObjectList children = w->children();
    for (QObject* o : children) {
        auto* child = qobject_cast<QWidget*>(o);
        if (!child || child == w->scroller || child == p.statusLine || (p.menuBar && child == p.menuBar->bar))
            continue;
        const QRect place = child->geometry();
        const bool hidden = child->isHidden();
        child->setParent(canvas);
        child->setGeometry(place);
        if (!hidden)
            child->show();
    }
    p.content = canvas;
    w->scroller->show();
    w->layOutWindowParts();
    LayOutChildren(p);
}

QWidget* DialogParent() {
    const auto& pops = panelTable().popups;
    for (auto it = pops.rbegin(); it != pops.rend(); ++it)
        if (Panel* p = findPanelQuiet(*it); p && p->widget->isVisible())
            return p->widget;
    return mainWindow();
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

Panel* buildPanel(const PanelDef& def, int parentHandle, QWidget* parentWidget, bool isTabPage,
                  std::string& why) {
    auto panel = std::make_unique<Panel>();
    Panel* p = panel.get();
    p->handle = panelTable().nextHandle++;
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
            if (isInstalledPopup(handle)) {
                w->close();
                return;
            }
            // In a window of its own Escape is the charts' way back: every whole-run chart of the
            // window shows its whole run again, wherever the focus is.
            // (The charts are no QObject subclasses of their own: found by their C++ type.)
            for (QWidget* child : w->findChildren<QWidget*>())
                if (auto* chart = dynamic_cast<RunChart*>(child))
                    chart->resetView();
        });
    }
    if (def.props.count("color"))
        setBackground(w, propInt(def.props, "color", VAL_LT_GRAY));
    if (!parentWidget && propInt(def.props, "dropfiles", 0))
        w->setAcceptDrops(true);
    if (def.props.count("callback"))
        p->callback = LookupCallback(def.props.at("callback"))->panel;
    if (!isTabPage)
        w->hide();
    forgetLookups();
    panelTable().panels[p->handle] = std::move(panel);
    if (parentHandle)
        panelTable().panels[parentHandle]->children.push_back(p->handle);

    if (def.menuBar) {
        auto mb = std::make_unique<MenuBar>();
        mb->handle = panelTable().nextHandle++;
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
        panelTable().menuBars[mb->handle] = mb.get();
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
    auto it = panelTable().panels.find(handle);
    if (it == panelTable().panels.end())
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
} // namespace

void DiscardPendingEdits(Panel& panel) {
    discardEditsRecursive(panel.handle);
}
} // namespace rt

int GetDroppedFile(int panel, int index, char* path) {
    rt::Panel* p = rt::FindPanel(panel, "GetDroppedFile");
    if (!p)
        return UIE_BAD_PANEL;
    if (index < 0 || static_cast<std::size_t>(index) >= p->droppedFiles.size() || !path)
        return UIE_BAD_VALUE;
    const std::string& file = p->droppedFiles[static_cast<std::size_t>(index)];
    if (file.size() >= static_cast<std::size_t>(MAX_PATHNAME_LEN))
        return UIE_BAD_VALUE;
    std::memcpy(path, file.c_str(), file.size() + 1);
    return 0;
}
