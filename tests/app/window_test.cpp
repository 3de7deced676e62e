// The main window as a person uses it: sizes, scrolling, keyboard, pop-ups, the status line and the
// look of dimmed fields, on the real panels.
#include "app/mainpanel.h"
#include "app/statusline.h"
#include "monitor/runstate.h"
#include "recording/recording.h"
#include "runtime/core/eventloop.h"
#include "runtime/ui/scripted_popups.h"
#include "runtime/ui/uitest.h"
#include "runtime/ui/uitest_qt.h"
#include "runtime/ui/userint.h"
#include "tests/support/station_fixture.h"
#include "ui/ids.h"
#include "ui/panelset.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QCheckBox>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

using testsupport::StationTest;

namespace {
// The order of the fields matters for brace initialisation: {22, 0, 790, 526} is top, left, width,
// height. SetPanelSize takes its sizes the other way round, height first.
struct Rect {
    int top, left, width, height;
    bool operator==(const Rect&) const = default;
};
// Starts from zeros and ignores the calls' results, so an attribute that cannot be read shows as 0
// in the comparison.
Rect panelRect(int panel) {
    Rect r{};
    GetPanelAttribute(panel, ATTR_TOP, &r.top);
    GetPanelAttribute(panel, ATTR_LEFT, &r.left);
    GetPanelAttribute(panel, ATTR_WIDTH, &r.width);
    GetPanelAttribute(panel, ATTR_HEIGHT, &r.height);
    return r;
}
Rect ctrlRect(int panel, int control) {
    Rect r{};
    GetCtrlAttribute(panel, control, ATTR_TOP, &r.top);
    GetCtrlAttribute(panel, control, ATTR_LEFT, &r.left);
    GetCtrlAttribute(panel, control, ATTR_WIDTH, &r.width);
    GetCtrlAttribute(panel, control, ATTR_HEIGHT, &r.height);
    return r;
}
// Handling one event can post further ones, such as a new layout after a resize; the repeated
// rounds deliver those too. It does not wait for timers that are not yet due.
void settle() {
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
    }
}
// Reads the control's value, which may be longer than the text the label draws when the room is
// too small.
std::string statusText(int control) {
    char text[300] = {};
    GetCtrlVal(Panels.mainPanel, control, text, sizeof text);
    return text;
}
// Key presses and focus checks need the pop-up to be the active window. A window that does not
// become active is reported, but the test goes on with it.
QWidget* activated(int panel) {
    QWidget* w = UiTest_Widget(panel, 0);
    w->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(w));
    return w;
}
} // namespace

TEST_F(StationTest, ChartsGrowWithTheMainWindowAndTheDefaultSizeRestoresTheLayout) {
    start();
    UiTest_EnterValue(Panels.sensorConfigRows[0], SENSROWP_ENABLE, 1); // a disabled sensor hides its charts
    settle();
    const int chart = Panels.chartPages[0][0];
    // Taken before the first resize; the small window and the restored one are both compared with
    // these rectangles.
    const Rect chartAtDefault = ctrlRect(chart, CHART_GRAPH);
    std::vector<Rect> sensorsAtDefault;
    for (int p : Panels.sensorPanels)
        sensorsAtDefault.push_back(panelRect(p));

    // Height first: 980 high and 1260 wide, up from 548 and 790.
    SetPanelSize(Panels.mainPanel, 980, 1260);
    settle();
    EXPECT_EQ(panelRect(Panels.mainPanel).width, 1260);
    EXPECT_EQ(panelRect(Panels.mainPanel).height, 980);
    const Rect big = ctrlRect(chart, CHART_GRAPH);
    // The window grows by about 1.6 in width and 1.8 in height. A chart more than twice as high
    // has therefore taken the extra room itself and was not merely scaled with the window.
    EXPECT_GT(big.width, chartAtDefault.width * 3 / 2) << "the chart takes the room";
    EXPECT_GT(big.height, chartAtDefault.height * 2);
    // The views fill the window below the menu bar; the four sensor panels share it.
    Rect view = panelRect(Panels.pagePanels[0]);
    EXPECT_EQ(view.top, 22);
    EXPECT_EQ(view.width, 1260);
    EXPECT_EQ(view.height, 980 - 22);
    Rect fourth = panelRect(Panels.sensorPanels[3]);
    // At the default size the fourth panel starts at left 396 and top 264. It must have moved
    // outwards from there and still end inside the view, which is 1260 by 958.
    EXPECT_GT(fourth.left, 396);
    EXPECT_GT(fourth.top, 264);
    EXPECT_LE(fourth.left + fourth.width, 1260);
    EXPECT_LE(fourth.top + fourth.height, 980 - 22);
    // The compact panels of view 3 grow too, although view 3 is hidden.
    EXPECT_GT(panelRect(Panels.compactSensorPanels[7]).width, 390);

    // Smaller than the layout: nothing moves or shrinks, the content scrolls.
    SetPanelSize(Panels.mainPanel, 300, 400);
    settle();
    // Covers all eight sensor panels, including the four on the second view, which is hidden here.
    for (std::size_t i = 0; i < 8; ++i)
        EXPECT_EQ(panelRect(Panels.sensorPanels[i]), sensorsAtDefault[i]);
    EXPECT_EQ(ctrlRect(chart, CHART_GRAPH), chartAtDefault);

    UiTest_Mouse(Panels.mainPanel, 0, EVENT_RIGHT_DOUBLE_CLICK);
    settle();
    EXPECT_EQ(panelRect(Panels.mainPanel).width, 790);
    EXPECT_EQ(panelRect(Panels.mainPanel).height, 548);
    for (std::size_t i = 0; i < 8; ++i)
        EXPECT_EQ(panelRect(Panels.sensorPanels[i]), sensorsAtDefault[i]);
    EXPECT_EQ(ctrlRect(chart, CHART_GRAPH), chartAtDefault);
    // 526 is the height of 548 less the 22 above the view. The parentheses are needed because the
    // macro would otherwise split the braces at their commas.
    EXPECT_EQ(panelRect(Panels.pagePanels[0]), (Rect{22, 0, 790, 526}));
}

TEST_F(StationTest, EscapeOnAPopupActsAsItsCloseBox) {
    start();
    rt::ScriptedPopups popups;
    const char* reminder =
        "Configuration datas have been recognised. \nDo not forget to save the configurations to file.";
    // One pop-up to close by Escape. A field of 0 puts the focus on the pop-up's window itself,
    // the others on a control inside it, because Escape has to work from both.
    struct Case {
        int menuItem;
        int panel;
        int field; // where the focus is when Escape is pressed
        bool reminds;
    };
    const Case cases[] = {
        {MENUBAR_CONFIGURE_SENSORS, Panels.sensorConfigPanel, 0, true},
        {MENUBAR_CONFIGURE_OUTPUT, Panels.outputPanel, OUTPUTP_DIR, true},
        {MENUBAR_CONFIGURE_RECMODE, Panels.recordModePanel, RECCONFP_INTERVAL, true},
        {MENUBAR_CONFIGURE_PRODPARAM, Panels.productParameterPanel, PRODPARAP_PARAM_1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.panel);
        // Messages pile up in popups, so each case starts empty and the count below belongs to
        // this pop-up alone.
        popups.clear();
        ASSERT_EQ(UiTest_ChooseMenuItem(Panels.menuBar, c.menuItem), 0);
        QWidget* window = activated(c.panel);
        QWidget* focus = c.field ? UiTest_Widget(c.panel, c.field) : window;
        focus->setFocus();
        QTest::keyClick(focus, Qt::Key_Escape);
        settle();
        EXPECT_FALSE(UiTest_IsShown(c.panel));
        // ASSERT, because the lines below read messages()[0], which must not be touched when there
        // is no message.
        ASSERT_EQ(popups.messages().size(), c.reminds ? 1u : 0u);
        if (c.reminds) {
            EXPECT_EQ(popups.messages()[0].title, "INFO!");
            EXPECT_EQ(popups.messages()[0].text, reminder);
        }
    }

    // The connection panel over the sensor configuration: Escape closes only the connection panel,
    // without a message, as its close box does.
    popups.clear();
    UiTest_ChooseMenuItem(Panels.menuBar, MENUBAR_CONFIGURE_SENSORS);
    UiTest_PressButton(Panels.sensorConfigRows[1], SENSROWP_CONNECT);
    ASSERT_TRUE(UiTest_IsShown(Panels.connectionPanel));
    // The connection panel opened on top of the sensor configuration, so it has to be made active
    // before it gets the key.
    QTest::keyClick(activated(Panels.connectionPanel), Qt::Key_Escape);
    settle();
    EXPECT_FALSE(UiTest_IsShown(Panels.connectionPanel));
    EXPECT_TRUE(UiTest_IsShown(Panels.sensorConfigPanel));
    EXPECT_TRUE(popups.messages().empty());

    // Escape on the main window closes nothing.
    UiTest_ClosePanel(Panels.sensorConfigPanel);
    QTest::keyClick(activated(Panels.mainPanel), Qt::Key_Escape);
    settle();
    EXPECT_TRUE(UiTest_IsShown(Panels.mainPanel));
}

TEST_F(StationTest, EscapeClosesThePasswordPopupAndEnterStillConfirmsIt) {
    start();
    rt::ScriptedPopups popups;
    SetMenuBarAttribute(Panels.menuBar, MENUBAR_PASSWORD_ENTER, ATTR_DIMMED, 0);
    ASSERT_EQ(UiTest_ChooseMenuItem(Panels.menuBar, MENUBAR_PASSWORD_ENTER), 0);
    // Fetched once and used again after the pop-up has been closed and reopened: the panel is
    // hidden in between, not destroyed, so the pointer stays valid.
    QWidget* field = UiTest_Widget(Panels.passwordPanel, PASSWORDP_PASSWORD);
    activated(Panels.passwordPanel);
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Escape);
    settle();
    EXPECT_FALSE(UiTest_IsShown(Panels.passwordPanel));
    EXPECT_TRUE(popups.messages().empty());

    // Enter with a wrong password: the pop-up stays and says so.
    UiTest_ChooseMenuItem(Panels.menuBar, MENUBAR_PASSWORD_ENTER);
    activated(Panels.passwordPanel);
    field->setFocus();
    QTest::keyClicks(field, "wrong");
    QTest::keyClick(field, Qt::Key_Return);
    settle();
    EXPECT_TRUE(UiTest_IsShown(Panels.passwordPanel));
    // Nothing is cleared after the Escape part, so exactly one message also shows that Escape
    // added none.
    ASSERT_EQ(popups.messages().size(), 1u);
    EXPECT_EQ(popups.messages()[0].title, "ATTENTION!");
}

TEST_F(StationTest, PopupsOpenCentredOverTheMainWindow) {
    start();
    rt::ScriptedPopups popups;
    // Top 100 and left 60, away from the start-up position, so that a pop-up with a fixed place
    // would miss the centre.
    SetPanelPos(Panels.mainPanel, 100, 60);
    settle();
    UiTest_ChooseMenuItem(Panels.menuBar, MENUBAR_CONFIGURE_RECMODE);
    const Rect main = panelRect(Panels.mainPanel), pop = panelRect(Panels.recordModePanel);
    EXPECT_NEAR(pop.left + pop.width / 2, main.left + main.width / 2, 2);
    // The panel's height of 548 leaves out the status line, which makes the window 22 higher. A
    // pop-up centred over the whole window would sit 11 lower than this sum says, which the margin
    // of 20 allows.
    EXPECT_NEAR(pop.top + pop.height / 2, main.top + main.height / 2, 20);
    UiTest_ClosePanel(Panels.recordModePanel);
}

TEST_F(StationTest, MenusOpenFromTheKeyboardAndRunShortcutsFollowTheDimming) {
    start();
    QWidget* main = activated(Panels.mainPanel);
    QTest::keyClick(main, Qt::Key_C, Qt::AltModifier);
    settle();
    // The cast gives null both when no pop-up is open and when the open one is not a menu, so the
    // ASSERT covers both.
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr) << "Alt+C opens the Configure menu";
    EXPECT_EQ(menu->title(), "&Configure");
    // An open menu takes the keyboard; F6 below would go to it and not to the main window.
    menu->close();
    settle();

    // Pause is dimmed while no run is going on: its key does nothing.
    RunStatus.pauseFlag = 0;
    QTest::keyClick(activated(Panels.mainPanel), Qt::Key_F6);
    settle();
    EXPECT_EQ(RunStatus.pauseFlag, 0);
    // As during a run: Pause is available, and its key pauses.
    SetMenuBarAttribute(Panels.menuBar, MENUBAR_RUN_START, ATTR_DIMMED, 1);
    // The test sets the dimming by hand because no run is started; the key is expected to obey it
    // just as a click on the menu would.
    SetMenuBarAttribute(Panels.menuBar, MENUBAR_RUN_PAUSE, ATTR_DIMMED, 0);
    QTest::keyClick(activated(Panels.mainPanel), Qt::Key_F6);
    settle();
    EXPECT_EQ(RunStatus.pauseFlag, 1);
    int dimmed = 0;
    GetMenuBarAttribute(Panels.menuBar, MENUBAR_RUN_CONTINUE, ATTR_DIMMED, &dimmed);
    EXPECT_EQ(dimmed, 0) << "Pause by key undims Continue as the menu does";
    // F7 can work here only because pausing has undimmed Continue; the test never undims that item
    // itself.
    QTest::keyClick(activated(Panels.mainPanel), Qt::Key_F7);
    settle();
    EXPECT_EQ(RunStatus.pauseFlag, 0);
}

TEST_F(StationTest, StatusLineTellsTheRunStateTimeRowsAndFolder) {
    start();
    rt::ScriptedPopups popups; // the reminder to save when the pop-up closes
    SetCtrlVal(Panels.outputPanel, OUTPUTP_SAVE, 1);
    SetCtrlVal(Panels.outputPanel, OUTPUTP_DIR, "/data/line 3");
    UiTest_ClosePanel(Panels.outputPanel);
    RefreshStatusLine();
    EXPECT_EQ(statusText(MAINP_STATUS_STATE), "Idle");
    EXPECT_EQ(statusText(MAINP_STATUS_TIME), "Elapsed 0:00:00");
    EXPECT_EQ(statusText(MAINP_STATUS_ROWS), "Rows written 0");
    EXPECT_EQ(statusText(MAINP_STATUS_WAITING), "");
    EXPECT_EQ(statusText(MAINP_STATUS_DIR), "Output folder: /data/line 3");

    SetRunPhase(RunPhase::Connecting);
    EXPECT_EQ(statusText(MAINP_STATUS_STATE), "Connecting");
    TakeRecordingOptions(); // as the run start does
    SetRunPhase(RunPhase::Running);
    EXPECT_EQ(statusText(MAINP_STATUS_STATE), "Running");
    RunStatus.pauseFlag = 1;
    RefreshStatusLine();
    EXPECT_EQ(statusText(MAINP_STATUS_STATE), "Paused");
    RunStatus.pauseFlag = 0;

    // Rows that reach the file, then rows that wait while the file cannot be written.
    const std::string file = dir_.file("sensor1.dat");
    std::snprintf(OutputFileNames[0], sizeof OutputFileNames[0], "%s", file.c_str());
    Measurement row;
    row.sensor = 1;
    AppendRecordRow(row);
    AppendRecordRow(row);
    const std::string unwritable = dir_.file("missing-folder/sensor1.dat");
    std::snprintf(OutputFileNames[0], sizeof OutputFileNames[0], "%s", unwritable.c_str());
    AppendRecordRow(row);

    // The status timer brings the line up to date without anyone calling.
    const double t0 = Timer();
    while (statusText(MAINP_STATUS_TIME) == "Elapsed 0:00:00" && Timer() - t0 < 10)
        ProcessSystemEvents();
    EXPECT_EQ(statusText(MAINP_STATUS_STATE), "Running");
    EXPECT_NE(statusText(MAINP_STATUS_TIME), "Elapsed 0:00:00");
    EXPECT_EQ(statusText(MAINP_STATUS_ROWS), "Rows written 2");
    EXPECT_EQ(statusText(MAINP_STATUS_WAITING), "Rows waiting 1");
    EXPECT_EQ(statusText(MAINP_STATUS_DIR), "Output folder: " + dir_.file("missing-folder"));

    SetRunPhase(RunPhase::Idle);
    EXPECT_EQ(statusText(MAINP_STATUS_STATE), "Idle");
    const std::string last = statusText(MAINP_STATUS_TIME);
    EXPECT_NE(last, "Elapsed 0:00:00") << "the last run's time stays";
    const double t1 = Timer();
    while (Timer() - t1 < 1.2)
        ProcessSystemEvents();
    EXPECT_EQ(statusText(MAINP_STATUS_TIME), last) << "and does not go on";
    // The row that waited reaches its file after the run (the end-of-run retry): it counts.
    std::snprintf(OutputFileNames[0], sizeof OutputFileNames[0], "%s", file.c_str());
    ReportUnwrittenRows();
    RefreshStatusLine();
    EXPECT_EQ(statusText(MAINP_STATUS_ROWS), "Rows written 3");
    EXPECT_EQ(statusText(MAINP_STATUS_WAITING), "");

    // A run without saving says so.
    SetCtrlVal(Panels.outputPanel, OUTPUTP_SAVE, 0);
    UiTest_ClosePanel(Panels.outputPanel);
    SetRunPhase(RunPhase::Connecting);
    TakeRecordingOptions();
    RefreshStatusLine();
    EXPECT_EQ(statusText(MAINP_STATUS_DIR), "Data saving is disabled");
    EXPECT_EQ(statusText(MAINP_STATUS_ROWS), "") << "no rows of a run that has not begun";
    SetRunPhase(RunPhase::Running);
    EXPECT_EQ(statusText(MAINP_STATUS_ROWS), "Rows written 0") << "counted per run";
    SetRunPhase(RunPhase::Idle);
}

TEST_F(StationTest, StatusLineLiesBelowTheViews) {
    start();
    settle();
    QWidget* state = UiTest_Widget(Panels.mainPanel, MAINP_STATUS_STATE);
    QWidget* main = UiTest_Widget(Panels.mainPanel, 0);
    // Converted to the main window's coordinates, so the result does not depend on which widget
    // the label is a child of.
    const QPoint at = state->mapTo(main, QPoint(0, 0));
    EXPECT_GE(at.y(), 548) << "below the panels' area";
    EXPECT_TRUE(state->isVisible());
    // The status line is added below the panel's own height: the window widget is 570 high while
    // ATTR_HEIGHT reads 548.
    EXPECT_EQ(main->height() - 548, 22);
}

namespace {
// The status line of a busy run, each field with a long text of its kind.
struct StatusField {
    int control;
    const char* text;
    bool mattersMost; // keeps its whole text in any window the station can be given
};
const StatusField kBusyStatusLine[] = {
    {MAINP_STATUS_STATE, "Running", true},
    {MAINP_STATUS_SENSORS, "6 of 6 sensors connected", true},
    {MAINP_STATUS_TIME, "Elapsed 12:34:56", false},
    {MAINP_STATUS_ROWS, "Rows written 1024000", false},
    {MAINP_STATUS_WAITING, "Rows waiting 4096", false},
    {MAINP_STATUS_FEED, "Feed: refused (not authorised)", true}, // with a refused feed's priority
    {MAINP_STATUS_DIR, "Output folder: /srv/plant/line-3/colour-station/recordings/2026/december/week-51",
     false},
    {MAINP_STATUS_ALARM, "Out of tolerance: 51 on 3 sensors", true},
};

// Every field of the status line lies in its own room inside the line and shows its whole text
// or a cut one that fits; the fields that matter most are whole.
void expectStatusFieldsInTheirOwnRoom(int windowWidth) {
    SCOPED_TRACE("window width " + std::to_string(windowWidth));
    SetPanelSize(Panels.mainPanel, 548, windowWidth);
    settle();
    const QWidget* line = UiTest_Widget(Panels.mainPanel, MAINP_STATUS_STATE)->parentWidget();
    std::vector<std::pair<QRect, std::string>> taken;
    for (const StatusField& f : kBusyStatusLine) {
        SCOPED_TRACE(f.text);
        auto* label = qobject_cast<QLabel*>(UiTest_Widget(Panels.mainPanel, f.control));
        ASSERT_NE(label, nullptr);
        const QString whole = QString::fromLatin1(f.text), shown = label->text();
        EXPECT_EQ(label->toolTip(), whole);
        // Below the default width even these may be cut, but no field runs into another.
        const bool wholeExpected = f.mattersMost && windowWidth >= 790;
        if (wholeExpected) {
            EXPECT_EQ(shown, whole);
        }
        if (label->width() == 0 || shown.isEmpty()) {
            EXPECT_FALSE(wholeExpected) << "left out";
            continue;
        }
        EXPECT_LE(label->fontMetrics().horizontalAdvance(shown), label->contentsRect().width());
        EXPECT_TRUE(line->contentsRect().contains(label->geometry())) << "inside the line";
        if (shown != whole) {
            // A cut path keeps its beginning and its end, any other text its beginning.
            const qsizetype cut = shown.indexOf(QChar(0x2026));
            ASSERT_GE(cut, 1) << shown.toStdString();
            EXPECT_TRUE(whole.startsWith(shown.left(cut))) << shown.toStdString();
            EXPECT_TRUE(whole.endsWith(shown.mid(cut + 1))) << shown.toStdString();
            if (f.control != MAINP_STATUS_DIR) {
                EXPECT_EQ(cut, shown.size() - 1) << shown.toStdString();
            }
        }
        for (const auto& [rect, other] : taken)
            EXPECT_FALSE(rect.intersects(label->geometry())) << "runs into \"" << other << "\"";
        taken.emplace_back(label->geometry(), f.text);
    }
}
} // namespace

// A busy run's status line at the default size and larger (and smaller): no field paints over
// another, and from the default size on the run state, the sensors connected, the alarms and a
// refused feed are read whole. Runs also at twice the scale on a small screen (see CMakeLists).
TEST_F(StationTest, StatusLineFieldsStayInTheirOwnRoom) {
    start();
    // The texts are set here, not by the run: the status timer would put the idle ones back.
    SetCtrlAttribute(Panels.mainPanel, MAINP_STATUS_TIMER, ATTR_ENABLED, 0);
    for (const StatusField& f : kBusyStatusLine) {
        SetCtrlAttribute(Panels.mainPanel, f.control, ATTR_VISIBLE, 1);
        SetCtrlVal(Panels.mainPanel, f.control, f.text);
    }
    // The feed field matters as the feed's state says: a working feed makes way for the rows, a
    // refused one keeps its room.
    auto* feed = qobject_cast<QLabel*>(UiTest_Widget(Panels.mainPanel, MAINP_STATUS_FEED));
    SetCtrlVal(Panels.mainPanel, MAINP_STATUS_FEED, "Feed: offline, 123456 queued, 7890 dropped");
    SetCtrlAttribute(Panels.mainPanel, MAINP_STATUS_FEED, ATTR_STATUS_PRIORITY, 8);
    settle();
    EXPECT_EQ(qobject_cast<QLabel*>(UiTest_Widget(Panels.mainPanel, MAINP_STATUS_ROWS))->text(),
              "Rows written 1024000");
    EXPECT_NE(feed->text(), feed->toolTip()) << "cut or left out for the rows";
    SetCtrlVal(Panels.mainPanel, MAINP_STATUS_FEED, "Feed: refused (not authorised)");
    SetCtrlAttribute(Panels.mainPanel, MAINP_STATUS_FEED, ATTR_STATUS_PRIORITY, 4);
    for (int width : {600, 790, 900, 1100, 1400})
        expectStatusFieldsInTheirOwnRoom(width);
    // Room for everything: every text whole.
    SetPanelSize(Panels.mainPanel, 548, 1800);
    settle();
    for (const StatusField& f : kBusyStatusLine)
        EXPECT_EQ(qobject_cast<QLabel*>(UiTest_Widget(Panels.mainPanel, f.control))->text().toStdString(),
                  f.text);
    // A field that goes away gives its room to the others.
    SetPanelSize(Panels.mainPanel, 548, 790);
    SetCtrlVal(Panels.mainPanel, MAINP_STATUS_FEED, "");
    SetCtrlVal(Panels.mainPanel, MAINP_STATUS_ALARM, "");
    SetCtrlAttribute(Panels.mainPanel, MAINP_STATUS_ALARM, ATTR_VISIBLE, 0);
    settle();
    for (int control : {MAINP_STATUS_TIME, MAINP_STATUS_ROWS}) {
        auto* label = qobject_cast<QLabel*>(UiTest_Widget(Panels.mainPanel, control));
        EXPECT_FALSE(label->text().contains(QChar(0x2026))) << label->text().toStdString();
        EXPECT_FALSE(label->text().isEmpty());
    }
}

// A window never lies off the screen: one larger than the screen takes the screen's size and
// scrolls, so every row of the Sensors pop-up can still be reached. On the test's usual screen
// everything fits; at twice the scale on a screen of 1600 x 1000 (see CMakeLists) nothing does.
TEST_F(StationTest, WindowsLargerThanTheScreenScrollAndLieOnIt) {
    start();
    rt::ScriptedPopups popups; // the reminder to save when the pop-up closes
    settle();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget* main = UiTest_Widget(Panels.mainPanel, 0);
    EXPECT_TRUE(screen.contains(main->frameGeometry()))
        << main->frameGeometry().width() << " x " << main->frameGeometry().height();
    RestoreMainWindow(); // a right double-click on the views
    settle();
    EXPECT_TRUE(screen.contains(main->frameGeometry()));

    ASSERT_EQ(UiTest_ChooseMenuItem(Panels.menuBar, MENUBAR_CONFIGURE_SENSORS), 0);
    settle();
    QWidget* pop = UiTest_Widget(Panels.sensorConfigPanel, 0);
    EXPECT_TRUE(screen.contains(pop->frameGeometry()))
        << pop->frameGeometry().width() << " x " << pop->frameGeometry().height();
    // A pop-up that fits has no scroll bars; one that does not scrolls, and scrolled to its end
    // (the vertical bar takes room, so there is a horizontal one as well) it shows sensor 8's row
    // whole.
    auto* scroller = pop->findChild<QAbstractScrollArea*>();
    QRect view = pop->rect();
    if (548 > screen.height()) {
        ASSERT_NE(scroller, nullptr);
        EXPECT_TRUE(scroller->verticalScrollBar()->isVisible());
        scroller->verticalScrollBar()->setValue(scroller->verticalScrollBar()->maximum());
        scroller->horizontalScrollBar()->setValue(scroller->horizontalScrollBar()->maximum());
        settle();
        view = scroller->viewport()->geometry();
    } else {
        EXPECT_TRUE(!scroller || !scroller->verticalScrollBar()->isVisible());
    }
    QWidget* lastRow = UiTest_Widget(Panels.sensorConfigRows[7], 0);
    const QRect rowInPopup(lastRow->mapTo(pop, QPoint(0, 0)), lastRow->size());
    EXPECT_TRUE(view.contains(rowInPopup)) << rowInPopup.top() << " to " << rowInPopup.bottom() << " in "
                                           << view.top() << " to " << view.bottom();
    UiTest_ClosePanel(Panels.sensorConfigPanel);
}

TEST_F(StationTest, DimmedFieldsReportAndLookDimmed) {
    start();
    const int row = Panels.sensorConfigRows[0];
    // Draws the control into an image and returns its background and its darkest grey, from 0 for
    // black to 255 for white. The darkest grey stands for the digits; three columns at each side
    // are left out. The background is sampled at x = 5 halfway down, so no digit may be drawn
    // there.
    auto look = [](int panel, int control) {
        QImage img = UiTest_Widget(panel, control)->grab().toImage();
        int darkest = 255;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 3; x < img.width() - 3; ++x)
                darkest = std::min(darkest, qGray(img.pixel(x, y)));
        return std::pair<QColor, int>(img.pixelColor(5, img.height() / 2), darkest);
    };
    for (int control : {SENSROWP_SET_X, SENSROWP_SET_INT}) {
        SCOPED_TRACE(control);
        // Gives the field digits to draw; in an empty one the darkest pixel would say nothing
        // about the ink.
        SetCtrlVal(row, control, 1234);
        SetCtrlAttribute(row, control, ATTR_DIMMED, 0);
        auto [enabledBg, enabledInk] = look(row, control);
        SetCtrlAttribute(row, control, ATTR_DIMMED, 1);
        int dimmed = 0;
        GetCtrlAttribute(row, control, ATTR_DIMMED, &dimmed);
        EXPECT_EQ(dimmed, 1);
        // The refusal is reported as -1. The text must not get in, or the second picture would
        // show other digits than the first.
        EXPECT_EQ(UiTest_EnterText(row, control, "5"), -1) << "a dimmed field takes no input";
        auto [dimmedBg, dimmedInk] = look(row, control);
        EXPECT_EQ(enabledBg, QColor(Qt::white));
        EXPECT_LT(qGray(dimmedBg.rgb()), 235) << "grey background";
        EXPECT_LT(enabledInk, 60) << "black digits";
        EXPECT_GT(dimmedInk, 90) << "grey digits";
    }
    // Check boxes and buttons grey their texts too.
    auto* box = qobject_cast<QAbstractButton*>(UiTest_Widget(row, SENSROWP_FIXED));
    SetCtrlAttribute(row, SENSROWP_FIXED, ATTR_DIMMED, 1);
    EXPECT_FALSE(box->isEnabled());
    // Compares the colours in the palette and not pixels: a disabled box draws its text with the
    // Disabled group, which therefore has to differ from the Active one.
    EXPECT_NE(box->palette().color(QPalette::Disabled, QPalette::WindowText),
              box->palette().color(QPalette::Active, QPalette::WindowText));
}

// Every text on every panel: labels, check box and button texts, as the font draws them, must not
// run into each other or into another control. Runs also at 1.5x scale (see CMakeLists).
TEST_F(StationTest, LabelsNeverOverlap) {
    start();
    const int row = Panels.sensorConfigRows[0];
    // Show what can be shown: an enabled sensor with fixed set values, saving with automatic names.
    UiTest_EnterValue(row, SENSROWP_ENABLE, 1);
    UiTest_EnterValue(row, SENSROWP_FIXED, 1);
    UiTest_EnterValue(Panels.outputPanel, OUTPUTP_SAVE, 1);
    UiTest_EnterValue(Panels.outputPanel, OUTPUTP_AUTO, 1);
    const std::vector<int> panels = {row,
                                     Panels.productParameterPanel,
                                     Panels.outputPanel,
                                     Panels.recordModePanel,
                                     Panels.connectionPanel,
                                     Panels.passwordPanel,
                                     Panels.changePasswordPanel,
                                     Panels.sensorPanels[0],
                                     Panels.compactSensorPanels[0]};
    auto check = [&panels] {
        for (int panel : panels) {
            struct Ink {
                QRect rect;
                std::string what;
            };
            std::vector<Ink> inks, boxes;
            for (QWidget* w :
                 UiTest_PanelContent(panel)->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
                if (w->isHidden() || w->geometry().isEmpty())
                    continue;
                const QFontMetrics fm(w->font());
                if (auto* l = qobject_cast<QLabel*>(w); l && l->objectName() == "label") {
                    inks.push_back({QRect(l->x(), l->y(), fm.horizontalAdvance(l->text()), l->height()),
                                    l->text().toStdString()});
                } else if (auto* b = qobject_cast<QCheckBox*>(w)) {
                    // Indicator and gap, then the text.
                    inks.push_back({QRect(b->x(), b->y(), 22 + fm.horizontalAdvance(b->text()), b->height()),
                                    b->text().toStdString()});
                } else if (std::string(w->metaObject()->className()) != "QFrame") { // not a group frame
                    boxes.push_back({w->geometry(), w->metaObject()->className()});
                }
            }
            for (std::size_t i = 0; i < inks.size(); ++i) {
                for (std::size_t j = i + 1; j < inks.size(); ++j)
                    EXPECT_FALSE(inks[i].rect.intersects(inks[j].rect))
                        << "panel " << panel << ": \"" << inks[i].what << "\" runs into \"" << inks[j].what
                        << "\"";
                for (const Ink& b : boxes)
                    EXPECT_FALSE(inks[i].rect.intersects(b.rect))
                        << "panel " << panel << ": \"" << inks[i].what << "\" runs into a " << b.what
                        << " at " << b.rect.x() << "," << b.rect.y();
            }
        }
    };
    {
        SCOPED_TRACE("serial link elements");
        check();
    }
    // The TCP/IP elements sit where the serial ones were.
    SetCtrlVal(row, SENSROWP_PROTOCOL, 1);
    UiTest_EnterValue(row, SENSROWP_ENABLE, 0);
    UiTest_EnterValue(row, SENSROWP_ENABLE, 1);
    UiTest_EnterValue(Panels.connectionPanel, COMCONFP_PROTOCOL, 1);
    {
        SCOPED_TRACE("TCP/IP link elements");
        check();
    }
}

namespace {
// Copied out of the message box while it is open, because the box is gone once MessagePopup has
// returned. seen tells a real result from the reset state.
struct SeenDialog {
    QRect geometry;
    QString title;
    bool seen = false;
};
SeenDialog g_dialog;
// Looks again every 20 until a modal window is visible, then notes its data and closes it.
// MessagePopup blocks until the box is closed, so this has to be scheduled before that call.
void closeDialogWhenShown(void*) {
    QWidget* box = QApplication::activeModalWidget();
    if (!box || !box->isVisible()) {
        UiTest_Schedule(20, closeDialogWhenShown, nullptr);
        return;
    }
    // Read before close(), while the box still has its place on the screen.
    g_dialog = {box->frameGeometry(), box->windowTitle(), true};
    box->close();
}
} // namespace

// The person's own message boxes, not the scripted ones: whole title, over the main window.
TEST_F(StationTest, MessageBoxesShowTheirWholeTitleOverTheMainWindow) {
    start();
    SetPanelPos(Panels.mainPanel, 40, 30);
    settle();
    g_dialog = {};
    UiTest_Schedule(20, closeDialogWhenShown, nullptr);
    // The message is very short, so a box sized by its text alone would be too narrow for the
    // title.
    MessagePopup("ATTENTION!", "Ok.");
    ASSERT_TRUE(g_dialog.seen);
    EXPECT_EQ(g_dialog.title, "ATTENTION!");
    QFont titleFont = QApplication::font();
    titleFont.setBold(true);
    // Measured in bold as the wider case, with 100 pixels more than the title's own width.
    EXPECT_GE(g_dialog.geometry.width(), QFontMetrics(titleFont).horizontalAdvance("ATTENTION!") + 100);
    const QRect main = UiTest_Widget(Panels.mainPanel, 0)->frameGeometry();
    // Both rectangles include the window frame and are in screen coordinates, so their centres can
    // be compared directly. The margins leave some play in the placement, more of it vertically.
    EXPECT_NEAR(g_dialog.geometry.center().x(), main.center().x(), 30);
    EXPECT_NEAR(g_dialog.geometry.center().y(), main.center().y(), 60);
}
