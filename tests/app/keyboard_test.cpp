// The pop-ups and the main window by keyboard and mouse, as an operator meets them: Tab through
// every pop-up, Enter and Alt on buttons, Escape on an open list, a mistyped password, restoring
// the window, the close box during a run and the look of messages.
#include "app/statusline.h"
#include "runtime/files/files.h"
#include "runtime/kits/combobox.h"
#include "runtime/ui/scripted_popups.h"
#include "runtime/ui/uitest.h"
#include "runtime/ui/uitest_qt.h"
#include "runtime/ui/userint.h"
#include "tests/support/station_fixture.h"
#include "ui/ids.h"
#include "ui/panelset.h"

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using testsupport::StationTest;

namespace {
void settle() {
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
    }
}
// Waits a little with events running (a mnemonic presses its button after a short animation).
void pause(int ms) {
    QTest::qWait(ms);
    settle();
}
QWidget* activated(int panel) {
    QWidget* w = UiTest_Widget(panel, 0);
    w->activateWindow();
    QApplication::setActiveWindow(w);
    EXPECT_TRUE(QTest::qWaitForWindowActive(w));
    return w;
}
std::string text(int panel, int control) {
    char buf[300] = {};
    GetCtrlVal(panel, control, buf);
    return buf;
}
// The widget that takes a control's keys: a field turned into a combo box takes them in its own.
QWidget* keysOf(int panel, int control) {
    QWidget* w = UiTest_Widget(panel, control);
    if (w && w->isHidden())
        for (QComboBox* combo : w->parentWidget()->findChildren<QComboBox*>())
            if (combo->isEditable() && combo->geometry() == w->geometry())
                return combo;
    return w;
}
bool takesInput(QWidget* w) {
    if (auto* le = qobject_cast<QLineEdit*>(w))
        return !le->isReadOnly();
    return w->focusPolicy() != Qt::NoFocus;
}
} // namespace

// Every configuration pop-up: Tab stops only where something can be entered, never leaves the
// pop-up, and comes back to where it began; Shift+Tab runs the same round backwards.
TEST_F(StationTest, TabCyclesThroughEveryPopup) {
    start();
    rt::ScriptedPopups popups;
    // Row 1 enabled over TCP/IP with fixed set values: everything of a row that can show is shown,
    // next to its read-only connection fields; the other rows show only their Enable box.
    const int row = Panels.sensorConfigRows[0];
    UiTest_EnterValue(row, SENSROWP_ENABLE, 1);
    UiTest_EnterValue(row, SENSROWP_FIXED, 1);
    SetCtrlVal(row, SENSROWP_PROTOCOL, 1);
    UiTest_EnterValue(row, SENSROWP_ENABLE, 0);
    UiTest_EnterValue(row, SENSROWP_ENABLE, 1);
    UiTest_EnterValue(Panels.productParameterPanel, PRODPARAP_ENABLE_1, 1);
    UiTest_EnterValue(Panels.connectionPanel, COMCONFP_PROTOCOL, 1);
    SetMenuBarAttribute(Panels.menuBar, MENUBAR_PASSWORD_ENTER, ATTR_DIMMED, 0);

    struct Case {
        const char* name;
        int menuItem; // 0: opened from row 1's Connection... button
        int panel;
        int first;
        int panelOfFirst;
        int stops;
    };
    const Case cases[] = {
        // Row 1: Enable, Name, Fixed Setvalue, Connection..., X, Y, INT, tolerance; rows 2-8: Enable.
        {"sensors", MENUBAR_CONFIGURE_SENSORS, Panels.sensorConfigPanel, SENSROWP_ENABLE, row, 15},
        // Ten Enable boxes and the one field that is enabled.
        {"product parameters", MENUBAR_CONFIGURE_PRODPARAM, Panels.productParameterPanel, PRODPARAP_ENABLE_1,
         Panels.productParameterPanel, 11},
        {"output file", MENUBAR_CONFIGURE_OUTPUT, Panels.outputPanel, OUTPUTP_SAVE, Panels.outputPanel, -1},
        {"record mode", MENUBAR_CONFIGURE_RECMODE, Panels.recordModePanel, RECCONFP_MODE,
         Panels.recordModePanel, 3},
        // Protocol, host, port, Test connection, Accept: neither the target label nor the status.
        {"connection", 0, Panels.connectionPanel, COMCONFP_PROTOCOL, Panels.connectionPanel, 5},
        {"password", MENUBAR_PASSWORD_ENTER, Panels.passwordPanel, PASSWORDP_PASSWORD, Panels.passwordPanel,
         1},
        // Only the current password until it has been given.
        {"change password", MENUBAR_PASSWORD_CHANGE, Panels.changePasswordPanel, CHANGEPWP_OLD,
         Panels.changePasswordPanel, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.menuItem) {
            ASSERT_EQ(UiTest_ChooseMenuItem(Panels.menuBar, c.menuItem), 0);
        } else {
            UiTest_ChooseMenuItem(Panels.menuBar, MENUBAR_CONFIGURE_SENSORS);
            UiTest_PressButton(row, SENSROWP_CONNECT);
        }
        QWidget* window = activated(c.panel);
        QWidget* start = keysOf(c.panelOfFirst, c.first);
        start->setFocus(Qt::TabFocusReason);
        settle();
        for (Qt::Key key : {Qt::Key_Tab, Qt::Key_Backtab}) {
            SCOPED_TRACE(key == Qt::Key_Tab ? "Tab" : "Shift+Tab");
            std::vector<QWidget*> seen;
            QWidget* at = QApplication::focusWidget();
            ASSERT_NE(at, nullptr);
            for (int i = 0; i < 100; ++i) {
                seen.push_back(at);
                QTest::keyClick(at, key, key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
                settle();
                at = QApplication::focusWidget();
                ASSERT_NE(at, nullptr) << "the focus was lost after " << seen.size() << " stops";
                ASSERT_EQ(at->window(), window) << "the focus left the pop-up";
                EXPECT_TRUE(takesInput(at)) << at->metaObject()->className() << " takes no input";
                if (at == seen.front())
                    break;
            }
            EXPECT_EQ(at, seen.front()) << "the round ends where it began";
            EXPECT_EQ(std::set<QWidget*>(seen.begin(), seen.end()).size(), seen.size());
            if (c.stops >= 0) {
                EXPECT_EQ(static_cast<int>(seen.size()), c.stops);
            }
        }
        if (c.menuItem == 0) {
            UiTest_ClosePanel(Panels.connectionPanel);
            UiTest_ClosePanel(Panels.sensorConfigPanel);
        } else {
            UiTest_ClosePanel(c.panel);
        }
        settle();
    }
}

// The read-only connection fields of a row look as indicator fields do, not as fields to type in.
TEST_F(StationTest, ReadOnlyRowFieldsLookReadOnlyAndTakeNoFocus) {
    start();
    rt::ScriptedPopups popups;
    const int row = Panels.sensorConfigRows[0];
    UiTest_EnterValue(row, SENSROWP_ENABLE, 1);
    UiTest_ChooseMenuItem(Panels.menuBar, MENUBAR_CONFIGURE_SENSORS);
    settle();
    for (int control : {SENSROWP_LABEL, SENSROWP_PROTOCOL, SENSROWP_COMPORT, SENSROWP_BAUD}) {
        SCOPED_TRACE(control);
        QWidget* w = UiTest_Widget(row, control);
        EXPECT_EQ(w->focusPolicy(), Qt::NoFocus);
        const QImage img = w->grab().toImage();
        const QColor inside = img.pixelColor(img.width() / 2, 2);
        EXPECT_LT(qGray(inside.rgb()), 235) << "grey, not the white of a field to type in";
        EXPECT_GT(qGray(inside.rgb()), 180);
    }
    // A field to type in stays white and takes the focus.
    EXPECT_NE(UiTest_Widget(row, SENSROWP_NAME)->focusPolicy(), Qt::NoFocus);
    UiTest_ClosePanel(Panels.sensorConfigPanel);
}

TEST_F(StationTest, EnterPressesTheFocusedButtonAndAltItsMnemonic) {
    start();
    rt::ScriptedPopups popups;
    const int row = Panels.sensorConfigRows[1];
    UiTest_EnterValue(row, SENSROWP_ENABLE, 1);
    UiTest_ChooseMenuItem(Panels.menuBar, MENUBAR_CONFIGURE_SENSORS);
    activated(Panels.sensorConfigPanel);
    // Enter on the focused Connection... button opens the connection panel.
    QWidget* connect = UiTest_Widget(row, SENSROWP_CONNECT);
    connect->setFocus(Qt::TabFocusReason);
    QTest::keyClick(connect, Qt::Key_Return);
    settle();
    ASSERT_TRUE(UiTest_IsShown(Panels.connectionPanel));
    EXPECT_EQ(text(Panels.connectionPanel, COMCONFP_TARGET), "Sensor 2");

    // Enter in a field commits the field and presses no button.
    QWidget* window = activated(Panels.connectionPanel);
    UiTest_EnterValue(Panels.connectionPanel, COMCONFP_PROTOCOL, 1);
    QWidget* port = UiTest_Widget(Panels.connectionPanel, COMCONFP_PORTNUM);
    port->setFocus(Qt::TabFocusReason);
    static_cast<QLineEdit*>(port)->selectAll();
    QTest::keyClicks(port, "10005");
    QTest::keyClick(port, Qt::Key_Return);
    settle();
    EXPECT_TRUE(UiTest_IsShown(Panels.connectionPanel));
    EXPECT_EQ(text(Panels.connectionPanel, COMCONFP_PORTNUM), "10005");

    // Alt+A is Accept: the row takes the settings, the panel closes.
    QTest::keyClick(window, Qt::Key_A, Qt::AltModifier);
    pause(300);
    EXPECT_FALSE(UiTest_IsShown(Panels.connectionPanel));
    EXPECT_EQ(text(row, SENSROWP_PORTNUM), "10005");
    int protocol = -1;
    GetCtrlVal(row, SENSROWP_PROTOCOL, &protocol);
    EXPECT_EQ(protocol, 1);

    // Enter on the focused Accept button does the same.
    UiTest_PressButton(row, SENSROWP_CONNECT);
    activated(Panels.connectionPanel);
    SetCtrlVal(Panels.connectionPanel, COMCONFP_PORTNUM, "10006");
    QWidget* accept = UiTest_Widget(Panels.connectionPanel, COMCONFP_ACCEPT);
    accept->setFocus(Qt::TabFocusReason);
    QTest::keyClick(accept, Qt::Key_Enter, Qt::KeypadModifier);
    settle();
    EXPECT_FALSE(UiTest_IsShown(Panels.connectionPanel));
    EXPECT_EQ(text(row, SENSROWP_PORTNUM), "10006");
    UiTest_ClosePanel(Panels.sensorConfigPanel);
    settle();

    // Every button of every pop-up has its Alt letter, and no two buttons of one pop-up but the
    // rows' alike Connection... buttons share one.
    for (int panel :
         {Panels.sensorConfigPanel, Panels.productParameterPanel, Panels.outputPanel, Panels.recordModePanel,
          Panels.connectionPanel, Panels.passwordPanel, Panels.changePasswordPanel}) {
        std::set<QString> letters;
        for (QPushButton* b : UiTest_Widget(panel, 0)->findChildren<QPushButton*>()) {
            SCOPED_TRACE(b->text().toStdString());
            const qsizetype amp = b->text().indexOf('&');
            ASSERT_GE(amp, 0) << "no Alt letter";
            ASSERT_LT(amp + 1, b->text().size());
            if (b->text() != "&Connection...") {
                EXPECT_TRUE(letters.insert(b->text().mid(amp + 1, 1).toLower()).second);
            }
        }
    }
}

// A list that is open takes the first Escape; the second one closes the pop-up as its close box
// does.
TEST_F(StationTest, EscapeOnAnOpenListClosesOnlyTheList) {
    start();
    rt::ScriptedPopups popups;
    UiTest_EnterValue(Panels.connectionPanel, COMCONFP_PROTOCOL, 1);
    Combo_InsertComboItem(Panels.connectionPanel, COMCONFP_HOST, 0, "10.0.0.7");
    Combo_InsertComboItem(Panels.connectionPanel, COMCONFP_HOST, 0, "127.0.0.1");
    UiTest_ChooseMenuItem(Panels.menuBar, MENUBAR_CONFIGURE_SENSORS);
    UiTest_PressButton(Panels.sensorConfigRows[0], SENSROWP_CONNECT);
    activated(Panels.connectionPanel);
    for (QComboBox* list :
         {static_cast<QComboBox*>(keysOf(Panels.connectionPanel, COMCONFP_HOST)),
          qobject_cast<QComboBox*>(UiTest_Widget(Panels.connectionPanel, COMCONFP_PROTOCOL))}) {
        ASSERT_NE(list, nullptr);
        SCOPED_TRACE(list->isEditable() ? "host list" : "protocol list");
        list->setFocus(Qt::TabFocusReason);
        list->showPopup();
        settle();
        QWidget* open = QApplication::activePopupWidget();
        ASSERT_NE(open, nullptr) << "the list is open";
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : open, Qt::Key_Escape);
        settle();
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << "the list closed";
        EXPECT_TRUE(UiTest_IsShown(Panels.connectionPanel)) << "the pop-up stays";
    }
    QTest::keyClick(activated(Panels.connectionPanel), Qt::Key_Escape);
    settle();
    EXPECT_FALSE(UiTest_IsShown(Panels.connectionPanel));
    EXPECT_TRUE(UiTest_IsShown(Panels.sensorConfigPanel));
    EXPECT_TRUE(popups.messages().empty());
    UiTest_ClosePanel(Panels.sensorConfigPanel);
}

// After "Wrong password" the field's text is all selected with the focus in it: the right password
// typed next replaces it instead of being appended to it unseen.
TEST_F(StationTest, AWrongThenTheRightPasswordByKeys) {
    start();
    rt::ScriptedPopups popups;
    SetMenuBarAttribute(Panels.menuBar, MENUBAR_FILE, ATTR_DIMMED, 1);
    SetMenuBarAttribute(Panels.menuBar, MENUBAR_PASSWORD_ENTER, ATTR_DIMMED, 0);
    ASSERT_EQ(UiTest_ChooseMenuItem(Panels.menuBar, MENUBAR_PASSWORD_ENTER), 0);
    QWidget* window = activated(Panels.passwordPanel);
    QWidget* field = UiTest_Widget(Panels.passwordPanel, PASSWORDP_PASSWORD);
    field->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(field, "1357");
    QTest::keyClick(field, Qt::Key_Return);
    settle();
    ASSERT_EQ(popups.messages().size(), 1u);
    EXPECT_EQ(popups.messages()[0].text, "Wrong password. \nPlease try again.");
    EXPECT_TRUE(UiTest_IsShown(Panels.passwordPanel));
    EXPECT_EQ(QApplication::focusWidget(), field);
    QTest::keyClicks(QApplication::focusWidget(), "1357924680");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    settle();
    EXPECT_EQ(popups.messages().size(), 1u) << "the second try was right";
    EXPECT_FALSE(UiTest_IsShown(Panels.passwordPanel));
    int dimmed = 1;
    GetMenuBarAttribute(Panels.menuBar, MENUBAR_FILE, ATTR_DIMMED, &dimmed);
    EXPECT_EQ(dimmed, 0) << "unlocked";
    (void)window;

    // Change password: a wrong current password empties the fields and leaves the focus there.
    popups.clear();
    UiTest_ChooseMenuItem(Panels.menuBar, MENUBAR_PASSWORD_CHANGE);
    activated(Panels.changePasswordPanel);
    QWidget* old = UiTest_Widget(Panels.changePasswordPanel, CHANGEPWP_OLD);
    old->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(old, "99");
    QTest::keyClick(old, Qt::Key_Return);
    settle();
    ASSERT_EQ(popups.messages().size(), 1u);
    EXPECT_EQ(QApplication::focusWidget(), old);
    QTest::keyClicks(QApplication::focusWidget(), "1357924680");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    settle();
    EXPECT_EQ(popups.messages().size(), 1u);
    GetCtrlAttribute(Panels.changePasswordPanel, CHANGEPWP_NEW, ATTR_DIMMED, &dimmed);
    EXPECT_EQ(dimmed, 0) << "the right current password opens the other fields";
    UiTest_ClosePanel(Panels.changePasswordPanel);
}

// Made small, scrolled, then restored: the window is as it was at start-up, without scroll bars.
// The right double-click works on the window, a view, a sensor panel and a chart alike.
TEST_F(StationTest, RestoreFromASmallWindowGivesTheStartUpGeometry) {
    start();
    settle();
    QWidget* main = UiTest_Widget(Panels.mainPanel, 0);
    QWidget* view = UiTest_Widget(Panels.pagePanels[0], 0);
    auto bars = [main] {
        int shown = 0;
        for (QScrollBar* b : main->findChildren<QScrollBar*>())
            shown += b->isVisible() ? 1 : 0;
        return shown;
    };
    const QSize size = main->size();
    const QPoint viewAt = view->mapTo(main, QPoint(0, 0));
    const QPoint sensorAt = UiTest_Widget(Panels.sensorPanels[3], 0)->mapTo(main, QPoint(0, 0));
    ASSERT_EQ(bars(), 0);
    ASSERT_EQ(size.width(), 790);

    struct Where {
        const char* name;
        int panel;
        int control;
    };
    const Where places[] = {{"main window", Panels.mainPanel, 0},
                            {"view", Panels.pagePanels[0], 0},
                            {"sensor panel", Panels.sensorPanels[0], 0},
                            {"chart", Panels.chartPages[1][0], CHART_GRAPH}};
    for (const Where& w : places) {
        SCOPED_TRACE(w.name);
        SetPanelSize(Panels.mainPanel, 480, 640);
        settle();
        ASSERT_EQ(bars(), 2) << "a small window scrolls";
        for (QScrollBar* b : main->findChildren<QScrollBar*>())
            b->setValue(b->maximum());
        settle();
        ASSERT_NE(view->mapTo(main, QPoint(0, 0)), viewAt);
        UiTest_Mouse(w.panel, w.control, EVENT_RIGHT_DOUBLE_CLICK);
        settle();
        EXPECT_EQ(main->size(), size);
        EXPECT_EQ(bars(), 0) << "no scroll bar is left";
        EXPECT_EQ(view->mapTo(main, QPoint(0, 0)), viewAt) << "scrolled back to the origin";
        EXPECT_EQ(UiTest_Widget(Panels.sensorPanels[3], 0)->mapTo(main, QPoint(0, 0)), sensorAt)
            << "nothing cut on the right or at the bottom";
    }
}

// ERROR messages carry the error icon; the others keep the information icon.
namespace {
QMessageBox::Icon g_icon = QMessageBox::NoIcon;
void takeIconWhenShown(void*) {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible()) {
        UiTest_Schedule(20, takeIconWhenShown, nullptr);
        return;
    }
    g_icon = box->icon();
    box->close();
}
} // namespace

TEST_F(StationTest, ErrorMessagesCarryTheErrorIcon) {
    start();
    const std::pair<const char*, QMessageBox::Icon> cases[] = {{"ERROR", QMessageBox::Critical},
                                                               {"ATTENTION!", QMessageBox::Information},
                                                               {"INFO!", QMessageBox::Information}};
    for (const auto& [title, icon] : cases) {
        SCOPED_TRACE(title);
        g_icon = QMessageBox::NoIcon;
        UiTest_Schedule(20, takeIconWhenShown, nullptr);
        MessagePopup(title, "Text.");
        EXPECT_EQ(g_icon, icon);
    }
}

// The status line's folder is a whole path, cut in the middle when the room is too small.
TEST_F(StationTest, TheOutputFolderIsAWholePathCutInTheMiddle) {
    start();
    rt::ScriptedPopups popups; // the reminder to save when the pop-up closes
    SetCtrlVal(Panels.outputPanel, OUTPUTP_SAVE, 1);
    SetCtrlVal(Panels.outputPanel, OUTPUTP_DIR, "data");
    UiTest_ClosePanel(Panels.outputPanel);
    RefreshStatusLine();
    char project[MAX_PATHNAME_LEN] = {};
    GetProjectDir(project);
    EXPECT_EQ(text(Panels.mainPanel, MAINP_STATUS_DIR),
              "Output folder: " + std::string(project) + PATH_SEPARATOR + "data");

    const std::string longDir =
        "/srv/plant/line-3/colour-station/recordings/2026/december/week-51/night-shift/folder-end";
    SetPanelSize(Panels.mainPanel, 548, 1100);
    SetCtrlVal(Panels.outputPanel, OUTPUTP_DIR, longDir.c_str());
    UiTest_ClosePanel(Panels.outputPanel);
    RefreshStatusLine();
    settle();
    EXPECT_EQ(text(Panels.mainPanel, MAINP_STATUS_DIR), "Output folder: " + longDir) << "the value is whole";
    auto* label = qobject_cast<QLabel*>(UiTest_Widget(Panels.mainPanel, MAINP_STATUS_DIR));
    ASSERT_NE(label, nullptr);
    const QString shown = label->text();
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
    EXPECT_TRUE(shown.startsWith("Output folder: /srv")) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith("folder-end")) << shown.toStdString();
    EXPECT_LE(label->fontMetrics().horizontalAdvance(shown), label->contentsRect().width());
    // Room enough: the whole path.
    SetPanelSize(Panels.mainPanel, 548, 1600);
    settle();
    EXPECT_EQ(label->text().toStdString(), "Output folder: " + longDir);
}
