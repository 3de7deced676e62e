// The screens windows can be placed on.
#include "runtime/ui/userint.h"

#include "runtime/ui/panel_table.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <algorithm>

namespace {
// Puts the primary screen at index 0, the order GetScreenArea counts in; the other screens keep
// theirs.
QList<QScreen*> screensPrimaryFirst() {
    QList<QScreen*> screens = QGuiApplication::screens();
    QScreen* primary = QGuiApplication::primaryScreen();
    if (primary && screens.removeOne(primary))
        screens.prepend(primary);
    return screens;
}

void fitNow(QWidget* w) {
    QScreen* screen = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const QRect inner = w->geometry(), frame = w->frameGeometry();
    // The title bar and borders around the client area, known once the window has been shown.
    const int frameLeft = inner.left() - frame.left(), frameTop = inner.top() - frame.top();
    const int frameWidth = frame.width() - inner.width(), frameHeight = frame.height() - inner.height();
    // Example: an area of 1920x1040 at 0,0 and borders taking 16 in width and 38 in height. A
    // client area of 2000x1000 becomes 1904x1000, and its frame may then lie no further than left
    // 0 and top 2.
    const int width = std::max(1, std::min(inner.width(), area.width() - frameWidth));
    const int height = std::max(1, std::min(inner.height(), area.height() - frameHeight));
    // QRect::right() is left + width - 1, hence the + 1. std::max comes last, so a frame too large
    // for the area still starts at the area's left and top edges.
    const int outerLeft =
        std::max(area.left(), std::min(frame.left(), area.right() + 1 - width - frameWidth));
    const int outerTop =
        std::max(area.top(), std::min(frame.top(), area.bottom() + 1 - height - frameHeight));
    // setGeometry places the client area, so the border offsets are added back to the outer
    // position.
    const QRect fitted(outerLeft + frameLeft, outerTop + frameTop, width, height);
    if (fitted != inner)
        w->setGeometry(fitted);
}
} // namespace

namespace rt {
void FitWindowToScreen(QWidget* w) {
    if (!w || !w->isWindow())
        return;
    fitNow(w);
    // The window system adds the title bar when the window is first shown; fit again with it.
    QPointer<QWidget> later(w);
    // With w as context the call is dropped if the window is destroyed first; a window not visible
    // by then is left alone.
    QTimer::singleShot(0, w, [later] {
        if (later && later->isVisible())
            fitNow(later);
    });
}
} // namespace rt

int GetScreenCount() {
    if (!QGuiApplication::instance())
        return 0;
    return static_cast<int>(QGuiApplication::screens().size());
}

int GetScreenArea(int index, int* top, int* left, int* height, int* width) {
    if (!QGuiApplication::instance())
        return UIE_NOT_INITIALIZED;
    const QList<QScreen*> screens = screensPrimaryFirst();
    if (index < 0 || index >= screens.size())
        return UIE_BAD_VALUE;
    const QRect area = screens[index]->availableGeometry();
    if (top)
        *top = area.top();
    if (left)
        *left = area.left();
    if (height)
        *height = area.height();
    if (width)
        *width = area.width();
    return 0;
}
