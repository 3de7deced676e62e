/*
 * Drives the panels, controls and menus of a running Qt application the way a person would, by
 * synthesising events or emitting the signals that user input causes. Handles are first resolved
 * to internal records; a failed lookup ends in a negative UIE code, false or nullptr, while -1
 * mostly means the target exists but could not take the action. Events and signals are delivered
 * synchronously, so handlers connected directly have run before a call returns. The delayed calls
 * instead need a turning event loop, and must be made before the code that blocks in a modal
 * dialog.
 */
#include "runtime/ui/uitest.h"
#include "runtime/ui/uitest_qt.h"

#include "runtime/ui/internal.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QTimer>

using namespace rt;

int UiTest_ChooseMenuItem(int menuBar, int item) {
    MenuBar* mb = FindMenuBar(menuBar, "UiTest_ChooseMenuItem");
    if (!mb)
        return UIE_BAD_MENU;
    // The entries form one flat list in which a menu comes before its items, so the last menu
    // passed is the one that owns the item found. An item ahead of any menu has no owner and is
    // judged by its own state alone.
    QMenu* owner = nullptr;
    for (auto& e : mb->entries) {
        if (e.isMenu)
            owner = e.menu;
        if (!e.isMenu && e.id == item) {
            if (!e.action->isEnabled() || (owner && !owner->menuAction()->isEnabled()))
                return -1;
            e.action->trigger();
            return 0;
        }
    }
    ReportProgrammingError("UiTest_ChooseMenuItem: no such item");
    return UIE_BAD_MENU;
}

int UiTest_EnterText(int panel, int control, const char* text) {
    Control* c = FindControl(panel, control, "UiTest_EnterText");
    if (!c)
        return UIE_BAD_CONTROL;
    if (c->dimmed || c->mode == VAL_INDICATOR)
        return -1;
    if (c->combo) {
        // A field turned into a combo box is typed into through the combo's own edit line.
        QLineEdit* edit = c->combo->lineEdit();
        edit->setText(FromLatin1(text));
        // setText does not emit editingFinished, so the commit has to be signalled by hand.
        emit edit->editingFinished();
        return 0;
    }
    auto* le = qobject_cast<QLineEdit*>(c->widget.data());
    if (!le)
        return UIE_BAD_CONTROL;
    le->setText(FromLatin1(text)); // setText honours the field's maximum length, as typing does
    le->setProperty("edited", true);
    emit le->editingFinished();
    return 0;
}

int UiTest_EnterValue(int panel, int control, int value) {
    Control* c = FindControl(panel, control, "UiTest_EnterValue");
    if (!c)
        return UIE_BAD_CONTROL;
    if (c->dimmed || c->mode == VAL_INDICATOR)
        return -1;
    if (auto* cb = qobject_cast<QCheckBox*>(c->widget.data())) {
        // Any nonzero value means ticked: 5 on an unticked box gives true != false, so it is
        // clicked and toggles. When the box already has the wanted state, clicking would undo it,
        // so only the signal is emitted and the handlers still run.
        if ((value != 0) != cb->isChecked())
            cb->click();
        else
            emit cb->clicked(cb->isChecked());
        return 0;
    }
    if (auto* combo = qobject_cast<QComboBox*>(c->widget.data())) {
        // Row i of the combo box matches items[i]: with values 10, 20, 30, entering 20 selects row
        // 1. If two items share a value, the first is chosen.
        for (std::size_t i = 0; i < c->items.size(); ++i) {
            if (c->items[i].value == value) {
                combo->setCurrentIndex(static_cast<int>(i));
                // Qt emits activated only for a user's choice, not for setCurrentIndex, so it is
                // emitted here, even when the row was already current.
                emit combo->activated(static_cast<int>(i));
                return 0;
            }
        }
        return UIE_BAD_VALUE;
    }
    if (c->kind == Kind::Numeric)
        return UiTest_EnterText(panel, control, QByteArray::number(value).constData());
    return UIE_BAD_CONTROL;
}

// Clicks the middle of the widget, e.g. (50, 15) in one of 100 by 30. An event code that is
// neither of the left ones uses the right button.
static int sendMouse(QWidget* w, int event) {
    if (!w)
        return UIE_BAD_CONTROL;
    QPointF pos(w->width() / 2.0, w->height() / 2.0);
    QPointF global = w->mapToGlobal(pos);
    Qt::MouseButton button =
        (event == EVENT_LEFT_CLICK || event == EVENT_LEFT_DOUBLE_CLICK) ? Qt::LeftButton : Qt::RightButton;
    bool dbl = event == EVENT_RIGHT_DOUBLE_CLICK || event == EVENT_LEFT_DOUBLE_CLICK;
    QMouseEvent press(QEvent::MouseButtonPress, pos, global, button, button, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    // The held-buttons argument is empty because the button has just come up; in the press it
    // still names the button.
    QMouseEvent release(QEvent::MouseButtonRelease, pos, global, button, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
    // Qt's sequence for a double click is press, release, double click, release, so the single
    // click's handlers run first here too.
    if (dbl) {
        QMouseEvent d(QEvent::MouseButtonDblClick, pos, global, button, button, Qt::NoModifier);
        QApplication::sendEvent(w, &d);
        QApplication::sendEvent(w, &release);
    }
    return 0;
}

int UiTest_PressButton(int panel, int control) {
    Control* c = FindControl(panel, control, "UiTest_PressButton");
    if (!c)
        return UIE_BAD_CONTROL;
    auto* b = qobject_cast<QAbstractButton*>(c->widget.data());
    if (!b || c->dimmed)
        return -1;
    sendMouse(b, EVENT_LEFT_CLICK); // a real press and release: the button commits on release
    return 0;
}

int UiTest_Mouse(int panel, int control, int event) {
    if (control == 0) {
        Panel* p = FindPanel(panel, "UiTest_Mouse");
        return p ? sendMouse(p->widget, event) : UIE_BAD_PANEL;
    }
    Control* c = FindControl(panel, control, "UiTest_Mouse");
    if (!c)
        return UIE_BAD_CONTROL;
    // A field turned into a combo box is clicked where a person sees it: on the combo's edit line.
    return sendMouse(c->combo ? static_cast<QWidget*>(c->combo->lineEdit()) : c->widget.data(), event);
}

// A result of 0 says the close was requested, not that the panel went: its close handler may
// refuse.
int UiTest_ClosePanel(int panel) {
    Panel* p = FindPanel(panel, "UiTest_ClosePanel");
    if (!p)
        return UIE_BAD_PANEL;
    p->widget->close();
    return 0;
}

bool UiTest_IsShown(int panel) {
    Panel* p = FindPanel(panel, "UiTest_IsShown");
    return p && p->widget->isVisible();
}

double UiTest_DisplaySeconds() {
    return static_cast<double>(DisplayCpuNanoseconds()) / 1e9;
}

void UiTest_CountDisplayTime(int on) {
    CountDisplayCpu(on != 0);
}

int UiTest_SaveScreenshot(int panel, const char* path) {
    Panel* p = FindPanel(panel, "UiTest_SaveScreenshot");
    if (!p)
        return UIE_BAD_PANEL;
    // Must come before the grab, so that what the refreshes change is in the picture.
    RunRefreshes();
    // No format is given, so Qt picks it from the path's extension.
    return p->widget->grab().save(QString::fromLocal8Bit(path)) ? 0 : -1;
}

int UiTest_Schedule(int delayMs, void (*fn)(void*), void* data) {
    // Only the two pointers are copied, so what data points to must outlive the delay. With the
    // application object as context, the call is dropped if that object is destroyed first.
    QTimer::singleShot(delayMs, QApplication::instance(), [fn, data] { fn(data); });
    return 0;
}

// ---- keyboard and focus -----------------------------------------------------------------------
static QWidget* inputWidget(Control* c) {
    if (!c)
        return nullptr;
    return c->combo ? static_cast<QWidget*>(c->combo->lineEdit()) : c->widget.data();
}

static void focusWidget(QWidget* w) {
    QWidget* window = w->window();
    window->activateWindow();
    QApplication::setActiveWindow(window);
    w->setFocus(Qt::OtherFocusReason);
    // Lets the pending activation and focus events arrive before the caller tests hasFocus or
    // sends keys.
    QCoreApplication::processEvents();
}

static Qt::Key qtKey(int key) {
    switch (key) {
    case UITEST_KEY_ENTER:
        return Qt::Key_Return;
    case UITEST_KEY_ESCAPE:
        return Qt::Key_Escape;
    case UITEST_KEY_TAB:
        return Qt::Key_Tab;
    case UITEST_KEY_DOWN:
        return Qt::Key_Down;
    case UITEST_KEY_SPACE:
        return Qt::Key_Space;
    default:
        return Qt::Key_unknown;
    }
}

static void sendKey(QWidget* w, Qt::Key key, const QString& text = QString()) {
    // The press may delete the widget, for instance when Enter closes its dialog; the guarded
    // pointer then turns null and the release is not sent to freed memory.
    QPointer<QWidget> target(w);
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &press);
    if (!target)
        return;
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &release);
}

int UiTest_Focus(int panel, int control) {
    QWidget* w = inputWidget(FindControl(panel, control, "UiTest_Focus"));
    if (!w)
        return UIE_BAD_CONTROL;
    focusWidget(w);
    return w->hasFocus() ? 0 : -1;
}

int UiTest_TypeKeys(int panel, int control, const char* utf8) {
    QWidget* w = inputWidget(FindControl(panel, control, "UiTest_TypeKeys"));
    if (!w)
        return UIE_BAD_CONTROL;
    focusWidget(w);
    // The key code can stay unknown because a line edit inserts the event's text. An é, two bytes
    // in UTF-8, is one QChar and so one press; a null pointer types nothing.
    for (QChar ch : QString::fromUtf8(utf8 ? utf8 : ""))
        sendKey(w, Qt::Key_unknown, QString(ch));
    return 0;
}

int UiTest_PressKey(int panel, int control, int key) {
    QWidget* w = inputWidget(FindControl(panel, control, "UiTest_PressKey"));
    if (!w)
        return UIE_BAD_CONTROL;
    focusWidget(w);
    // Enter and space carry the text a real keyboard sends with them; without it a space would not
    // be inserted into a field.
    QString text = key == UITEST_KEY_ENTER   ? QStringLiteral("\r")
                   : key == UITEST_KEY_SPACE ? QStringLiteral(" ")
                                             : QString();
    sendKey(w, qtKey(key), text);
    return 0;
}

namespace {
// Does `act` to the modal dialog that shows delayMs from now, its title stored first.
template <class Act> void InNextDialog(int delayMs, char* title, int size, Act act) {
    // The title buffer must stay valid until the timer fires, which happens inside the dialog's
    // own event loop. The dialog taken is the one active at that moment; if there is none, nothing
    // is done and the title is left untouched.
    QTimer::singleShot(delayMs, QApplication::instance(), [title, size, act] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (!dialog)
            return;
        // Stored before acting, since the action may destroy the dialog. qstrncpy always
        // terminates: with size 6, "Confirm" becomes "Confi".
        if (title && size > 0)
            qstrncpy(title, dialog->windowTitle().toLatin1().constData(), static_cast<size_t>(size));
        act(dialog);
    });
}
} // namespace

int UiTest_PressKeyInNextDialog(int delayMs, int key, char* title, int size) {
    InNextDialog(delayMs, title, size, [key](QWidget* dialog) {
        // A key goes to the child that has the focus, as from a keyboard; if that child ignores
        // it, Qt passes it up to the dialog.
        QWidget* target = dialog->focusWidget() ? dialog->focusWidget() : dialog;
        sendKey(target, qtKey(key), key == UITEST_KEY_ENTER ? QStringLiteral("\r") : QString());
    });
    return 0;
}

int UiTest_CloseNextDialog(int delayMs, char* title, int size) {
    // As the window system's close box does: the dialog is asked, and goes when it agrees.
    InNextDialog(delayMs, title, size, [](QWidget* dialog) { dialog->close(); });
    return 0;
}

bool UiTest_ModalWindowBlocks() {
    return QGuiApplication::modalWindow() != nullptr;
}

QWidget* UiTest_PanelContent(int panel) {
    Panel* p = FindPanel(panel, "UiTest_PanelContent");
    return p ? p->content : nullptr;
}

// For a field turned into a combo box this gives the control's own widget, not the combo's edit
// line that the typing and clicking calls use.
QWidget* UiTest_Widget(int panel, int control) {
    if (control == 0) {
        Panel* p = FindPanel(panel, "UiTest_Widget");
        return p ? p->widget : nullptr;
    }
    Control* c = FindControl(panel, control, "UiTest_Widget");
    return c ? c->widget.data() : nullptr;
}
