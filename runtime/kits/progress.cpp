/*
 * Keeps application-modal Qt progress dialogs in a map keyed by integer handle. Creating or
 * updating one also runs pending events, so that work blocking the event loop still repaints and
 * notices a cancel. A handle works from creation until it is discarded; discarding removes it from
 * the map and leaves the deletion to Qt.
 */
#include "runtime/kits/progress.h"

#include "runtime/core/eventloop.h"
#include "runtime/ui/internal.h"

#include <QApplication>
#include <QProgressDialog>

#include <map>

namespace {
std::map<int, QProgressDialog*>& dialogs() {
    static std::map<int, QProgressDialog*> d;
    return d;
}
// Counts up and is not reused, so the handle of a discarded dialog is refused instead of reaching
// a newer one.
int g_next = 1;
} // namespace

int CreateProgressDialog(const char* title, const char* label) {
    if (!QApplication::instance())
        return UIE_NOT_INITIALIZED;
    auto* dialog = new QProgressDialog(rt::FromLatin1(label ? label : ""), QStringLiteral("Cancel"), 0, 100,
                                       rt::DialogParent());
    dialog->setWindowTitle(rt::FromLatin1(title ? title : ""));
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->setMinimumDuration(0);
    // Reaching 100 must neither hide the dialog nor clear its cancelled state.
    dialog->setAutoClose(false);
    dialog->setAutoReset(false);
    dialog->setValue(0);
    // Escape rejects a dialog, which for a progress dialog only hides it; it is to cancel, as the
    // button and the close box do.
    QObject::connect(dialog, &QDialog::rejected, dialog, &QProgressDialog::cancel);
    dialog->show();
    const int handle = g_next++;
    dialogs()[handle] = dialog;
    ProcessSystemEvents();
    return handle;
}

int UpdateProgressDialog(int handle, int percent) {
    auto it = dialogs().find(handle);
    if (it == dialogs().end())
        return UIE_BAD_VALUE;
    it->second->setValue(percent < 0 ? 0 : percent > 100 ? 100 : percent);
    ProcessSystemEvents();
    return it->second->wasCanceled() ? 1 : 0;
}

int DiscardProgressDialog(int handle) {
    auto it = dialogs().find(handle);
    if (it == dialogs().end())
        return UIE_BAD_VALUE;
    it->second->hide();
    // Deletion waits for the event loop, so events still being delivered to the dialog do not meet
    // a destroyed object.
    it->second->deleteLater();
    dialogs().erase(it);
    return 0;
}
