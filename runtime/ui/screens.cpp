// The screens windows can be placed on.
#include "runtime/ui/userint.h"

#include <QGuiApplication>
#include <QScreen>

namespace {
QList<QScreen*> screensPrimaryFirst() {
    QList<QScreen*> screens = QGuiApplication::screens();
    QScreen* primary = QGuiApplication::primaryScreen();
    // Prepending only after a successful removal keeps the list free of duplicates; index 0 is
    // then the primary screen.
    if (primary && screens.removeOne(primary))
        screens.prepend(primary);
    return screens;
}
} // namespace

int GetScreenCount() {
    // Without an application object the count is 0, not an error code.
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
    // Excludes areas such as taskbars. Coordinates are those of the whole desktop, so left or top
    // can be negative.
    const QRect area = screens[index]->availableGeometry();
    // Callers may pass null for values they don't need.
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
