// The user-interface run-time on its own: resource files, controls, events, menus and pop-ups.
#include "runtime/core/eventloop.h"
#include "runtime/files/files.h"
#include "runtime/ui/internal.h"
#include "runtime/ui/scripted_popups.h"
#include "runtime/ui/uitest.h"
#include "runtime/ui/uitest_qt.h"
#include "runtime/ui/userint.h"
#include "tests/support/station_fixture.h"

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QStyle>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using testsupport::TempDir;
using testsupport::WriteFileBytes;

namespace {
// The ids that SetUp binds to the names used in kResource. Numbering goes on from the last given
// value, so C_STR is 11, C_MSG is 16, M_FILE is 51 and M_FILE_OPEN is 52. An id names an entry in
// the resource file; the handle that LoadPanel returns is a separate number, and the calls on a
// loaded panel take the handle.
enum {
    P_MAIN = 1,
    P_POP = 2,
    C_NUM = 10,
    C_STR,
    C_RING,
    C_BOX,
    C_BTN,
    C_TIMER,
    C_MSG,
    MB = 50,
    M_FILE,
    M_FILE_OPEN
};

// One recorded callback call. Panel callbacks are stored with control 0, which is no id in the
// enum above, so panel and control events can share one list and still be told apart.
struct Seen {
    int panel, control, event;
};
// Holds the calls in the order they came, which the user-action test compares exactly. It is a
// global because the callbacks are plain functions and ignore their data pointer; SetUp empties
// it, and tests empty it again after preparing a panel.
std::vector<Seen> g_events;
int CtrlCb(int panel, int control, int event, void*, int, int) {
    g_events.push_back({panel, control, event});
    return 0;
}
int PanelCb(int panel, int event, void*, int, int) {
    g_events.push_back({panel, 0, event});
    return 0;
}
// Menu callbacks go to a list of their own, holding the chosen item's id, so they do not disturb
// the sequences compared in g_events.
std::vector<int> g_menu;
void MenuCb(int, int item, void*, int) {
    g_menu.push_back(item);
}

// SetUp leaves this counter alone: a test that installs countError sets it to 0 itself before the
// calls it wants counted.
int g_errors = 0;
// Stands in for the run-time's programming error handler while a test makes bad calls on purpose.
// It counts and returns, so the test can go on to check the return value of the call that raised
// the error.
void countError(const char*) {
    ++g_errors;
}

// In a raw string the title's \xe9 stays four characters, so the file holds an escape that the
// loader has to decode; a later test expects the single byte back. The timer starts with enabled=0
// so that its ticks do not mix with the events of other tests, and maxlength=5 is the limit that
// the text test runs into.
const char* kResource = R"(# test panels
panel P_MAIN title="Caf\xe9" width=300 height=200 callback=PanelCb
  menubar MB
    menu M_FILE label="File" callback=MenuCb
      item M_FILE_OPEN label="Open"
    end
  end
  control C_NUM kind=numeric top=30 left=10 callback=CtrlCb
  control C_STR kind=string top=60 left=10 maxlength=5 callback=CtrlCb
  control C_RING kind=ring top=90 left=10 callback=CtrlCb
    option label="a" value=0
    option label="b" value=1
  end
  control C_BOX kind=checkbox top=120 left=10 label="box" callback=CtrlCb
  control C_BTN kind=button top=150 left=10 label="go" callback=CtrlCb
  control C_TIMER kind=timer interval=0.02 enabled=0 callback=CtrlCb
  control C_MSG kind=textmsg top=170 left=10
end
panel P_POP title="pop" width=100 height=50
end
)";

// Gives each test a temporary folder with a valid resource file, the names and callbacks
// registered and the event lists empty. Panels are not tracked here: a test that loads one
// discards it itself.
class RuntimeUi : public ::testing::Test {
  protected:
    void SetUp() override {
        // This table must cover the names that kResource uses, because a name that is not
        // registered makes the load fail, as the test of broken files shows.
        const ResourceName names[] = {{"P_MAIN", P_MAIN}, {"P_POP", P_POP},     {"C_NUM", C_NUM},
                                      {"C_STR", C_STR},   {"C_RING", C_RING},   {"C_BOX", C_BOX},
                                      {"C_BTN", C_BTN},   {"C_TIMER", C_TIMER}, {"C_MSG", C_MSG},
                                      {"MB", MB},         {"M_FILE", M_FILE},   {"M_FILE_OPEN", M_FILE_OPEN}};
        // The column that is filled says what kind of callback a name stands for: panel, control
        // or menu. The loader relies on this to refuse a control callback named on a panel.
        const CallbackBinding cbs[] = {{"CtrlCb", nullptr, CtrlCb, nullptr},
                                       {"PanelCb", PanelCb, nullptr, nullptr},
                                       {"MenuCb", nullptr, nullptr, MenuCb}};
        // Names and callbacks are registered for the whole process, so the fixture starts by
        // dropping whatever is there and drops its own again in TearDown.
        ClearRegistrations();
        RegisterResourceNames(names, std::size(names));
        RegisterCallbacks(cbs, std::size(cbs));
        file_ = dir_.file("t.uir");
        WriteFileBytes(file_, kResource);
        g_events.clear();
        g_menu.clear();
    }
    void TearDown() override { ClearRegistrations(); }
    // Loads a top-level panel (parent 0) and returns its handle, which is positive on success.
    // Calling it twice with the same id gives two independent panels. A failure is recorded
    // without ending the test, so the caller still gets the negative code back.
    int load(int id = P_MAIN) {
        int h = LoadPanel(0, file_.c_str(), id);
        EXPECT_GT(h, 0);
        return h;
    }
    // GoogleTest builds a new fixture object for each test, so the folder and the file in it are
    // not shared between tests.
    TempDir dir_;
    std::string file_;
};
} // namespace

TEST_F(RuntimeUi, RejectsBrokenResourceFiles) {
    struct Case {
        const char* what;
        std::string text;
    };
    // Apart from the fault under test, the entries keep to registered names and known kinds, so a
    // refusal can be put down to that one fault. CtrlCb, for example, is registered, but as a
    // control callback, and so may not serve a panel.
    const Case cases[] = {
        {"unknown name", "panel NOPE\nend\n"},
        {"unknown callback", "panel P_MAIN callback=Nope\nend\n"},
        {"callback of the wrong kind", "panel P_MAIN callback=CtrlCb\nend\n"},
        {"missing end", "panel P_MAIN\n  control C_NUM kind=numeric\n"},
        {"unknown kind", "panel P_MAIN\n  control C_NUM kind=slider\nend\n"},
        {"unterminated text", "panel P_MAIN title=\"abc\nend\n"},
        {"control twice", "panel P_MAIN\n control C_NUM kind=numeric\n control C_NUM kind=string\nend\n"},
        {"garbage", std::string("\x01\x02panel\0P_MAIN", 13)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The same path is overwritten for each case, so the loader has to read the file anew at
        // every call.
        WriteFileBytes(file_, c.text);
        EXPECT_LT(LoadPanel(0, file_.c_str(), P_MAIN), 0);
    }
    EXPECT_LT(LoadPanel(0, dir_.file("missing.uir").c_str(), P_MAIN), 0);
    // The good file is put back first, so that the refusal below can come from the id alone and
    // not from the last broken text.
    WriteFileBytes(file_, kResource);
    EXPECT_EQ(LoadPanel(0, file_.c_str(), C_NUM), UIE_BAD_RESOURCE_ID) << "a control id is not a panel";
}

TEST_F(RuntimeUi, ControlsHoldAnyValueTheyAreGiven) {
    int p = load();
    int v = 0;
    SetCtrlVal(p, C_RING, 7); // not one of the ring's items
    GetCtrlVal(p, C_RING, &v);
    EXPECT_EQ(v, 7);
    // Written as a subtraction because 2147483648 does not fit a 32-bit int: the literal
    // -2147483648 would have a wider type than the int meant here.
    SetCtrlVal(p, C_NUM, -2147483647 - 1);
    GetCtrlVal(p, C_NUM, &v);
    EXPECT_EQ(v, -2147483647 - 1);
    short s = 0;
    SetCtrlVal(p, C_NUM, 40000);
    // The type of the variable decides how the value is read. 40000 does not fit a 16-bit short,
    // and keeping the low 16 bits gives 40000 - 65536 = -25536; the call does not clamp to 32767.
    GetCtrlVal(p, C_NUM, &s);
    EXPECT_EQ(s, static_cast<short>(40000 - 65536)) << "read as a 16-bit value, low bits kept";
    // Texts are bytes: Latin-1 in, the same bytes out; a field keeps at most its length.
    char text[32];
    SetCtrlVal(p, C_MSG, "gr\xfc\xdf");
    GetCtrlVal(p, C_MSG, text);
    EXPECT_STREQ(text, "gr\xfc\xdf");
    // Eight characters meet the field's maxlength of 5: the text set by the program is cut to
    // "abcde", not refused.
    SetCtrlVal(p, C_STR, "abcdefgh");
    GetCtrlVal(p, C_STR, text);
    EXPECT_STREQ(text, "abcde");
    char title[16];
    // The title comes back with the file's escape decoded: four bytes, the last of them 0xE9.
    GetPanelAttribute(p, ATTR_TITLE, title, sizeof title);
    EXPECT_STREQ(title, "Caf\xe9");
    DiscardPanel(p);
}

TEST_F(RuntimeUi, UserActionsReachTheCallbacks) {
    int p = load();
    ASSERT_EQ(UiTest_EnterText(p, C_STR, "xy"), 0);
    ASSERT_EQ(UiTest_EnterValue(p, C_RING, 1), 0);
    ASSERT_EQ(UiTest_EnterValue(p, C_BOX, 1), 0);
    ASSERT_EQ(UiTest_PressButton(p, C_BTN), 0);
    ASSERT_EQ(UiTest_Mouse(p, C_NUM, EVENT_RIGHT_CLICK), 0);
    // Closing through the user's route reports the event to PanelCb but does not discard the
    // panel: the values below are still read from it.
    ASSERT_EQ(UiTest_ClosePanel(p), 0);
    int ring = 0, box = 0;
    GetCtrlVal(p, C_RING, &ring);
    GetCtrlVal(p, C_BOX, &box);
    EXPECT_EQ(ring, 1);
    EXPECT_EQ(box, 1);
    // The panel handle is left out of the comparison, as it is given out at run time and cannot be
    // written into the expected list.
    std::vector<std::pair<int, int>> got;
    for (const Seen& s : g_events)
        got.push_back({s.control, s.event});
    // Six actions give seven events, because pressing the button raises a left click and then a
    // commit. The order is part of the check, and the entry with control 0 is the close event from
    // PanelCb.
    std::vector<std::pair<int, int>> want = {
        {C_STR, EVENT_COMMIT}, {C_RING, EVENT_COMMIT},     {C_BOX, EVENT_COMMIT}, {C_BTN, EVENT_LEFT_CLICK},
        {C_BTN, EVENT_COMMIT}, {C_NUM, EVENT_RIGHT_CLICK}, {0, EVENT_CLOSE}};
    EXPECT_EQ(got, want);
    // Dimmed controls take no user input.
    SetCtrlAttribute(p, C_STR, ATTR_DIMMED, 1);
    // The test driver refuses as a user would be refused: it returns a negative code when the
    // control is dimmed.
    EXPECT_LT(UiTest_EnterText(p, C_STR, "zz"), 0);
    DiscardPanel(p);
}

// A control in indicator mode shows a value and takes none from the user, whatever its kind:
// clicks, keys and the wheel leave it as it is, and no commit reaches its callback. A right click
// still does (help texts).
TEST_F(RuntimeUi, IndicatorsOfEveryKindIgnoreClicksAndKeys) {
    int p = load();
    DisplayPanel(p);
    SetCtrlVal(p, C_STR, "abc");
    // Covers the five kinds a user could otherwise change by mouse or keyboard.
    for (int control : {C_RING, C_BOX, C_BTN, C_STR, C_NUM})
        ASSERT_EQ(SetCtrlAttribute(p, control, ATTR_CTRL_MODE, VAL_INDICATOR), 0);
    // Drops anything recorded while the panel was being prepared, so the counts below belong to
    // the user actions alone.
    g_events.clear();
    // The results of these actions are not checked, since an action may be refused outright or
    // have no effect; what matters is the values and events afterwards.
    for (int control : {C_RING, C_BOX, C_BTN, C_STR, C_NUM}) {
        SCOPED_TRACE(control);
        UiTest_Mouse(p, control, EVENT_LEFT_CLICK);
        UiTest_PressKey(p, control, UITEST_KEY_DOWN);
        UiTest_PressKey(p, control, UITEST_KEY_SPACE);
        UiTest_TypeKeys(p, control, "9");
        UiTest_PressKey(p, control, UITEST_KEY_ENTER);
        UiTest_Mouse(p, control, EVENT_RIGHT_CLICK);
    }
    // Gives events that are still queued the chance to arrive, so that a late commit would be seen
    // by the checks below.
    ProcessSystemEvents();
    // Starting at -1 keeps a failed read from passing for the expected 0.
    int ring = -1, box = -1, num = -1;
    char text[16] = "";
    GetCtrlVal(p, C_RING, &ring);
    GetCtrlVal(p, C_BOX, &box);
    GetCtrlVal(p, C_NUM, &num);
    GetCtrlVal(p, C_STR, text);
    EXPECT_EQ(ring, 0);
    EXPECT_EQ(box, 0);
    EXPECT_EQ(num, 0);
    EXPECT_STREQ(text, "abc");
    for (const Seen& seen : g_events)
        EXPECT_NE(seen.event, EVENT_COMMIT) << "control " << seen.control;
    int rightClicks = 0;
    for (const Seen& seen : g_events)
        rightClicks += seen.event == EVENT_RIGHT_CLICK;
    // One right click on each of five controls; this also proves that the callbacks were reachable
    // while no commit came.
    EXPECT_EQ(rightClicks, 5);

    // The same keys change the ring and the box once they are hot again.
    SetCtrlAttribute(p, C_RING, ATTR_CTRL_MODE, VAL_HOT);
    SetCtrlAttribute(p, C_BOX, ATTR_CTRL_MODE, VAL_HOT);
    // The counter-check: the same keys do work on hot controls. Down moves the ring from "a" with
    // value 0 to "b" with value 1, and Space ticks the box, so the unchanged values above were due
    // to indicator mode.
    UiTest_PressKey(p, C_RING, UITEST_KEY_DOWN);
    UiTest_PressKey(p, C_BOX, UITEST_KEY_SPACE);
    GetCtrlVal(p, C_RING, &ring);
    GetCtrlVal(p, C_BOX, &box);
    EXPECT_EQ(ring, 1);
    EXPECT_EQ(box, 1);
    DiscardPanel(p);
}

// An indicator field draws its own plain frame; the background, the marking and the text stay
// inside it, and a hot field gets the style's frame back.
TEST_F(RuntimeUi, IndicatorFieldsShowAFrameAroundTheirValue) {
    int p = load();
    DisplayPanel(p);
    ASSERT_EQ(SetCtrlAttribute(p, C_NUM, ATTR_CTRL_MODE, VAL_INDICATOR), 0);
    SetCtrlVal(p, C_NUM, 7);
    ProcessSystemEvents();
    QWidget* field = UiTest_Widget(p, C_NUM);
    ASSERT_NE(field, nullptr);
    // Grabs the field as it looks now. Event processing has to run first: a grab right after
    // setting an attribute could still show the old state.
    auto picture = [&] {
        // Values and markings reach the widget with the next display tick.
        const double start = Timer();
        while (Timer() - start < 0.1)
            ProcessSystemEvents();
        return field->grab().toImage();
    };
    // Masks out the alpha byte, so colours compare as plain 0xRRGGBB numbers.
    auto rgb = [](const QImage& image, int x, int y) { return image.pixel(x, y) & 0xFFFFFF; };
    QImage image = picture();
    // Taken once and used for the later pictures too, which assumes that the field keeps its size
    // through the changes of marking and mode.
    const int w = image.width(), h = image.height();
    // Sampled halfway down the left edge. The other three sides are sampled at their middles as
    // well, away from the corners, and must show this same colour.
    const unsigned frame = rgb(image, 0, h / 2);
    EXPECT_NE(frame, 0xFFFFFFu) << "no frame on the left";
    EXPECT_EQ(rgb(image, w - 1, h / 2), frame);
    EXPECT_EQ(rgb(image, w / 2, 0), frame);
    EXPECT_EQ(rgb(image, w / 2, h - 1), frame);
    EXPECT_EQ(rgb(image, 2, 2), 0xFFFFFFu) << "the background inside";
    // Counts dark pixels in the right half only, where a right-aligned 7 must lie. The loops leave
    // out the outermost rows and the last column, so a dark frame cannot be mistaken for the
    // digit.
    int dark = 0;
    for (int x = w / 2; x < w - 1; ++x)
        for (int y = 1; y < h - 1; ++y)
            dark += qGray(image.pixel(x, y)) < 128;
    EXPECT_GT(dark, 0) << "the right-aligned value";

    // A marking recolours the background at (2, 2), while the edge must keep the colour measured
    // before.
    SetCtrlAttribute(p, C_NUM, ATTR_MARK_COLOR, VAL_RED);
    image = picture();
    EXPECT_EQ(rgb(image, 2, 2), 0xFF0000u) << "the marking inside";
    EXPECT_EQ(rgb(image, 0, h / 2), frame) << "the frame around it";

    // The marking is taken off before the mode changes, so a coloured edge in the last picture
    // cannot be the red background reaching the border.
    SetCtrlAttribute(p, C_NUM, ATTR_MARK_COLOR, VAL_TRANSPARENT);
    SetCtrlAttribute(p, C_NUM, ATTR_CTRL_MODE, VAL_HOT);
    image = picture();
    // Only "not white" is asked here, because the frame's colour is up to the style in use.
    EXPECT_NE(rgb(image, 0, h / 2), 0xFFFFFFu) << "the style's frame";
    DiscardPanel(p);
}

// A numeric indicator paints its value itself, without handing every new value to its line edit:
// pixel for pixel what a frameless line edit with the field's font, colours, margins and alignment
// paints under the same frame. A plain value, a marked one, a dimmed field, and a value too long for
// the field (which the line edit paints, scrolled as it scrolls it). Whatever reads or selects the
// field's line edit finds the value on screen.
TEST_F(RuntimeUi, IndicatorFieldsPaintWhatTheirLineEditWouldPaint) {
    int p = load();
    DisplayPanel(p);
    ASSERT_EQ(SetCtrlAttribute(p, C_NUM, ATTR_CTRL_MODE, VAL_INDICATOR), 0);
    // The cast yields null if the widget is not a line edit, and the test stops there; everything
    // below reads the field through this pointer.
    auto* field = qobject_cast<QLineEdit*>(UiTest_Widget(p, C_NUM));
    ASSERT_NE(field, nullptr);
    // The control behind the widget, needed for the text it means to show, which may differ from
    // what the line edit holds. The pointer belongs to the panel and must not be used after
    // DiscardPanel.
    rt::Control* control = rt::FindControl(p, C_NUM, "test");
    auto settle = [] {
        const double start = Timer();
        while (Timer() - start < 0.1)
            ProcessSystemEvents();
    };
    // The line edit as the field was before it painted itself.
    auto reference = [&](const QString& text) {
        // A separate line edit is built for each comparison from the field's current font,
        // palette, size and enabled state, so it follows the marking and dimming that the case has
        // set.
        QLineEdit edit;
        edit.setFrame(false);
        // Without its frame the edit would start its text closer to the border; text margins as
        // wide as the style's frame make up for that on the left and right.
        const int m = field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, field);
        edit.setTextMargins(m, 0, m, 0);
        edit.setAlignment(Qt::AlignRight);
        edit.setFont(field->font());
        edit.setPalette(field->palette());
        edit.setReadOnly(true);
        edit.setEnabled(field->isEnabled());
        edit.resize(field->size());
        edit.setText(text);
        QImage image(field->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        edit.render(&image);
        // The frame colour must come from the palette group the field itself is in. The reference
        // edit is never shown, so its own window state could not tell active from inactive;
        // disabled is asked first because it outranks both.
        const QPalette::ColorGroup group = !field->isEnabled()       ? QPalette::Disabled
                                           : field->isActiveWindow() ? QPalette::Active
                                                                     : QPalette::Inactive;
        QPainter painter(&image);
        painter.setPen(field->palette().color(group, QPalette::Mid));
        // With a one-pixel pen drawRect covers one pixel more than the rectangle's width and
        // height. Shrinking by one puts the right and bottom lines on the last column and row of
        // the image instead of outside it.
        painter.drawRect(image.rect().adjusted(0, 0, -1, -1));
        return image;
    };
    auto picture = [&] {
        // Same size, format and transparent start as the reference picture, so any difference in
        // pixels comes from the painting and not from the way the image was made.
        QImage image(field->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        field->render(&image);
        return image;
    };
    // shown is the text expected on screen; ownPaint tells whether the field paints it itself or
    // leaves it to the line edit.
    struct Case {
        const char* what;
        double value;
        int mark;
        int dimmed;
        const char* shown;
        bool ownPaint;
    };
    // The order matters: short values follow long ones to show that the field goes back to
    // painting itself and leaves no scroll position or old text behind. The values all differ, so
    // a text left in the line edit from an earlier case cannot equal the current one. The longest,
    // 123456789012345, is below 2^53 and so exact in a double.
    const Case cases[] = {
        {"a value", 12345, VAL_TRANSPARENT, 0, "12345", true},
        {"a negative value", -42, VAL_TRANSPARENT, 0, "-42", true},
        {"a marked value", 678, VAL_RED, 0, "678", true},
        {"a dimmed field", 9, VAL_TRANSPARENT, 1, "9", true},
        {"a value too long for the field", 123456789012345.0, VAL_RED, 0, "123456789012345", false},
        {"a short value again", 5, VAL_TRANSPARENT, 0, "5", true},
        {"a shorter long value", 1234567890123.0, VAL_TRANSPARENT, 0, "1234567890123", false},
        {"a short value after it", 6, VAL_TRANSPARENT, 0, "6", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Marking and dimming are set in every case, also to their neutral values, so nothing
        // carries over from the case before.
        SetCtrlAttribute(p, C_NUM, ATTR_MARK_COLOR, c.mark);
        SetCtrlAttribute(p, C_NUM, ATTR_DIMMED, c.dimmed);
        SetCtrlVal(p, C_NUM, c.value);
        settle();
        // Checked before the pictures: if the control meant to show another text, the pixel
        // comparison would be against the wrong reference.
        ASSERT_EQ(rt::ShownText(*control), c.shown);
        const QImage got = picture();
        const QImage want = reference(c.shown);
        ASSERT_EQ(got.size(), want.size());
        int differ = 0;
        for (int y = 0; y < got.height(); ++y)
            for (int x = 0; x < got.width(); ++x)
                differ += got.pixel(x, y) != want.pixel(x, y);
        EXPECT_EQ(differ, 0) << "pixels unlike the line edit's";
        // Two blank pictures would also be equal. This counts pixels in the right half, inside the
        // frame, that differ from the background at (1, 1), so the value must really be drawn.
        int ink = 0;
        for (int y = 1; y < got.height() - 1; ++y)
            for (int x = got.width() / 2; x < got.width() - 1; ++x)
                ink += got.pixel(x, y) != got.pixel(1, 1);
        EXPECT_GT(ink, 0) << "the value shows";
        // The line edit's own text reveals who painted: while the field paints itself, the new
        // value has not been handed over, and the pictures alone could not show that.
        if (c.ownPaint)
            EXPECT_NE(field->text(), c.shown) << "painted by the field, not its line edit";
        else
            EXPECT_EQ(field->text(), c.shown) << "painted by the line edit";
    }
    // The line edit holds the value on screen for whatever selects it.
    SetCtrlVal(p, C_NUM, 31);
    settle();
    // Makes sure that the line edit does not hold 31 yet, so that the selection below proves it
    // was brought up to date by SetActiveCtrl.
    ASSERT_NE(field->text(), "31");
    SetActiveCtrl(p, C_NUM);
    EXPECT_EQ(field->selectedText(), "31");
    DiscardPanel(p);
}

// Typing into a field is taken only as the field can hold it: a number outside its range and a
// character that one byte cannot hold are refused with a message, the field keeping its value.
TEST_F(RuntimeUi, TypedValuesOutsideWhatAFieldHoldsAreRefused) {
    // Has to exist before the refusal happens: it collects the message instead of leaving a box on
    // screen that waits for a user.
    rt::ScriptedPopups popups;
    int p = load();
    DisplayPanel(p);
    SetCtrlVal(p, C_STR, "ok");
    g_events.clear();
    // Keys are given as UTF-8. E2 80 93 is U+2013, above the 0xFF that one byte can hold. The x
    // typed with it would fit, but the whole entry is refused and the field goes back to "ok".
    ASSERT_EQ(UiTest_TypeKeys(p, C_STR, "\xe2\x80\x93x"), 0); // an en dash: not in ISO 8859-1
    ASSERT_EQ(UiTest_PressKey(p, C_STR, UITEST_KEY_ENTER), 0);
    char text[16] = "";
    GetCtrlVal(p, C_STR, text);
    EXPECT_STREQ(text, "ok");
    ASSERT_EQ(popups.messages().size(), 1u);
    EXPECT_EQ(popups.messages()[0].title, "ATTENTION!");
    EXPECT_NE(popups.messages()[0].text.find("ISO 8859-1"), std::string::npos);
    EXPECT_TRUE(g_events.empty()) << "no commit";

    // Latin-1 letters are fine.
    ASSERT_EQ(UiTest_TypeKeys(p, C_STR, "\xc3\xbc"), 0); // u umlaut, typed
    ASSERT_EQ(UiTest_PressKey(p, C_STR, UITEST_KEY_ENTER), 0);
    GetCtrlVal(p, C_STR, text);
    // Two bytes of UTF-8 typed, one byte 0xFC stored, added behind the "ok" that the refusal had
    // left. The message count stays at 1, so this entry raised no second message.
    EXPECT_STREQ(text, "ok\xfc");
    EXPECT_EQ(popups.messages().size(), 1u);
    DiscardPanel(p);
}

TEST_F(RuntimeUi, TimerTicksOnlyWhileEnabled) {
    int p = load();
    // At an interval of 0.02 s an enabled timer would be due about five times in this wait, so an
    // empty list shows that enabled=0 from the file is honoured.
    double start = Timer();
    while (Timer() - start < 0.1)
        ProcessSystemEvents();
    EXPECT_TRUE(g_events.empty());
    SetCtrlAttribute(p, C_TIMER, ATTR_ENABLED, 1);
    start = Timer();
    while (Timer() - start < 0.3)
        ProcessSystemEvents();
    SetCtrlAttribute(p, C_TIMER, ATTR_ENABLED, 0);
    int ticks = 0;
    for (const Seen& s : g_events)
        ticks += s.event == EVENT_TIMER_TICK;
    // 0.3 s at 0.02 s makes about 15 ticks. The lower bound leaves room for a busy machine that
    // delivers late; the upper one catches a timer that ticks much faster than its interval.
    EXPECT_GE(ticks, 3);
    EXPECT_LE(ticks, 20);
    DiscardPanel(p);
}

TEST_F(RuntimeUi, MenuItemsCallTheirMenuCallbackUnlessDimmed) {
    int p = load();
    int bar = GetPanelMenuBar(p);
    ASSERT_GT(bar, 0);
    EXPECT_EQ(UiTest_ChooseMenuItem(bar, M_FILE_OPEN), 0);
    // It is the menu that is dimmed, not the item chosen below: an item cannot be reached through
    // a dimmed menu.
    SetMenuBarAttribute(bar, M_FILE, ATTR_DIMMED, 1);
    EXPECT_LT(UiTest_ChooseMenuItem(bar, M_FILE_OPEN), 0);
    int dimmed = 0;
    GetMenuBarAttribute(bar, M_FILE, ATTR_DIMMED, &dimmed);
    EXPECT_EQ(dimmed, 1);
    // One entry for two attempts: the refused choice did not reach the callback.
    EXPECT_EQ(g_menu, std::vector<int>{M_FILE_OPEN});
    DiscardPanel(p);
}

TEST_F(RuntimeUi, PopupsGoThroughTheResponder) {
    rt::ScriptedPopups popups;
    // The answers are laid down before the pop-ups are called, since each of those calls returns
    // only with its answer. The empty file name stands for a cancelled dialog.
    popups.answerConfirm(true);
    popups.answerPrompt("typed");
    popups.answerFile("");
    MessagePopup("INFO!", "hello");
    EXPECT_EQ(ConfirmPopup("Q", "sure?"), 1);
    char buf[100] = "";
    // The limit of 3 counts characters, not the size of the buffer: "typed" comes back as "typ"
    // although buf has room for 100 bytes.
    EXPECT_EQ(PromptPopup("P", "name?", buf, 3), 0);
    EXPECT_STREQ(buf, "typ");
    char path[MAX_PATHNAME_LEN] = "unchanged";
    EXPECT_EQ(FileSelectPopup("", "*.cfg", "*.cfg", "Load", VAL_LOAD_BUTTON, 0, 0, 1, 0, path),
              VAL_NO_FILE_SELECTED);
    EXPECT_STREQ(path, "unchanged") << "a cancelled dialog leaves the path as it was";
    ASSERT_EQ(popups.messages().size(), 1u);
    EXPECT_EQ(popups.messages()[0].title, "INFO!");
    EXPECT_EQ(popups.messages()[0].text, "hello");
    EXPECT_EQ(popups.unanswered(), 0);
}

// The system's own question box, answered with the keyboard: Enter presses the default button the
// caller named, Escape always answers no.
TEST_F(RuntimeUi, ConfirmationKeysFollowTheNamedDefaultButton) {
    struct Case {
        const char* what;
        int defaultButton;
        int key;
        int expected;
    };
    const Case cases[] = {
        {"Enter, default yes", VAL_CONFIRM_YES_DEFAULT, UITEST_KEY_ENTER, 1},
        {"Enter, default no", VAL_CONFIRM_NO_DEFAULT, UITEST_KEY_ENTER, 0},
        {"Escape, default yes", VAL_CONFIRM_YES_DEFAULT, UITEST_KEY_ESCAPE, 0},
        {"Escape, default no", VAL_CONFIRM_NO_DEFAULT, UITEST_KEY_ESCAPE, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        char title[32] = "";
        // The key has to be arranged before the box opens, because ConfirmPopup does not return
        // until it is answered. The title buffer is filled during that call; left empty, it would
        // show that the key met no dialog.
        UiTest_PressKeyInNextDialog(100, c.key, title, sizeof title);
        EXPECT_EQ(ConfirmPopup("Question", "Delete it?", c.defaultButton), c.expected);
        EXPECT_STREQ(title, "Question") << "the key reached the question box";
    }
}

// The system's own box of three named buttons: Enter presses the default button, Escape and the
// close box answer the button the caller named for them (the station's questions name the safe one).
TEST_F(RuntimeUi, AChoiceClosedOrEscapedAnswersItsEscapeButton) {
    enum { ENTER, ESCAPE, CLOSE_BOX };
    // The default and the escape button differ in every case, so the answer tells which of the two
    // was taken. The last case uses other numbers, which rules out a fixed answer of 3. Buttons
    // count from 1 in the order of their labels.
    const struct {
        const char* what; // also the box's title
        int how, defaultButton, escapeButton, expected;
    } cases[] = {
        {"Enter", ENTER, 1, 3, 1},
        {"Escape", ESCAPE, 1, 3, 3},
        {"close box", CLOSE_BOX, 1, 3, 3},
        {"close box, other buttons", CLOSE_BOX, 3, 2, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        char title[32] = "";
        if (c.how == CLOSE_BOX)
            UiTest_CloseNextDialog(100, title, sizeof title);
        else
            UiTest_PressKeyInNextDialog(100, c.how == ENTER ? UITEST_KEY_ENTER : UITEST_KEY_ESCAPE, title,
                                        sizeof title);
        // A box that the key or the close box left open gets Enter a while later: the case then
        // fails on its answer rather than waits for ever.
        const std::string what = c.what;
        // This timer is still pending when the box has been answered in time, and may fire while a
        // later case has its box open. Comparing the title, which is different in each case, keeps
        // it from answering that one; the title is captured by value because the timer can outlast
        // this round of the loop.
        QTimer::singleShot(3000, QApplication::instance(), [what] {
            const QWidget* box = QApplication::activeModalWidget();
            if (box && box->windowTitle().toStdString() == what)
                UiTest_PressKeyInNextDialog(0, UITEST_KEY_ENTER, nullptr, 0);
        });
        EXPECT_EQ(GenericMessagePopup(c.what, "Write them?", "Write now", "Other folder", "Keep",
                                      c.defaultButton, c.escapeButton),
                  c.expected);
        EXPECT_STREQ(title, c.what) << "the key or the close box reached the question box";
    }
}

TEST_F(RuntimeUi, InstallAndRemovePopupsInnermostFirst) {
    // Two panels from the same resource, told apart by their handles only.
    int a = load(P_POP), b = load(P_POP);
    InstallPopup(a);
    InstallPopup(b);
    EXPECT_TRUE(UiTest_IsShown(b));
    // With 0 the call takes down the pop-up installed last, so b goes while a stays shown; the
    // second call then reaches a.
    RemovePopup(0);
    EXPECT_FALSE(UiTest_IsShown(b));
    EXPECT_TRUE(UiTest_IsShown(a));
    RemovePopup(0);
    EXPECT_FALSE(UiTest_IsShown(a));
    DiscardPanel(a);
    DiscardPanel(b);
}

TEST_F(RuntimeUi, UnknownPanelsAndControlsAreProgrammingErrors) {
    // The handler is global to the process, so the earlier one is kept and put back at the end.
    auto previous = rt::SetProgrammingErrorHandler(countError);
    g_errors = 0;
    int p = load();
    // Three kinds of bad lookup: an unknown control on a valid panel, a panel handle that was not
    // given out, and a negative handle.
    EXPECT_LT(SetCtrlVal(p, 9999, 1), 0);
    EXPECT_LT(SetCtrlVal(p + 1000, C_NUM, 1), 0);
    EXPECT_LT(DisplayPanel(-3), 0);
    int handle = p;
    DiscardPanel(p);
    EXPECT_LT(SetCtrlVal(handle, C_NUM, 1), 0) << "a discarded handle is gone";
    // The three bad lookups and the call on the discarded handle make four: one report for each
    // bad call, and none for the valid ones in between.
    EXPECT_EQ(g_errors, 4);
    int q = load();
    EXPECT_NE(q, handle) << "handles are not reused";
    DiscardPanel(q);
    rt::SetProgrammingErrorHandler(previous);
}

// Lookups by handle are answered from a cache in front of the panel table. A discarded panel takes
// its controls, and its child panels' controls, out of that cache: a stale handle is reported, it
// never reaches a control that is gone, and the next panel's controls answer with their own values.
TEST_F(RuntimeUi, ACachedControlIsForgottenWhenItsPanelIsDiscarded) {
    auto previous = rt::SetProgrammingErrorHandler(countError);
    g_errors = 0;
    int p = load();
    // With p as its parent this panel belongs to p and is discarded with it. All three panels come
    // from one resource, so they share the control id C_NUM, and the panel handle alone keeps
    // their cached entries apart.
    int child = LoadPanel(p, file_.c_str(), P_MAIN);
    ASSERT_GT(child, 0);
    int other = load();
    // Each looked up, and so cached, before the discard.
    int value = 0;
    // Different values for the three panels, so an answer from the wrong panel's control would
    // show in the number.
    ASSERT_EQ(SetCtrlVal(p, C_NUM, 7), 0);
    ASSERT_EQ(SetCtrlVal(child, C_NUM, 8), 0);
    ASSERT_EQ(SetCtrlVal(other, C_NUM, 9), 0);
    ASSERT_EQ(GetCtrlVal(p, C_NUM, &value), 0);
    EXPECT_EQ(value, 7);
    // Looks up the panel itself as well, since its handle must be forgotten along with its
    // controls.
    ASSERT_EQ(GetPanelAttribute(p, ATTR_VISIBLE, &value), 0);

    DiscardPanel(p);
    EXPECT_LT(GetCtrlVal(p, C_NUM, &value), 0);
    EXPECT_LT(SetCtrlVal(child, C_NUM, 1), 0) << "the child panel went with its parent";
    EXPECT_LT(GetPanelAttribute(p, ATTR_VISIBLE, &value), 0);
    // One report each for the control, the child's control and the panel.
    EXPECT_EQ(g_errors, 3);
    ASSERT_EQ(GetCtrlVal(other, C_NUM, &value), 0) << "another panel's controls stay";
    EXPECT_EQ(value, 9);

    // A new panel may be given the memory that the discarded one used, which is where a stale
    // entry could go unnoticed. Its field must read 0 and not the old 7.
    int next = load();
    ASSERT_EQ(GetCtrlVal(next, C_NUM, &value), 0);
    EXPECT_EQ(value, 0) << "a new panel's control, not the discarded one";
    EXPECT_EQ(g_errors, 3);
    DiscardPanel(next);
    DiscardPanel(other);
    rt::SetProgrammingErrorHandler(previous);
}

// What each kind of control takes and gives: numbers, texts and a marking colour where its kind
// has them, a programming error where it has not, and the attributes only one kind has answered
// by that kind alone.
TEST(ControlKinds, EachKindTakesWhatItsKindHolds) {
    enum {
        P = 1,
        K_NUMERIC = 10,
        K_STRING,
        K_TEXTMSG,
        K_TEXTBOX,
        K_LED,
        K_CHECKBOX,
        K_RING,
        K_BUTTON,
        K_TIMER,
        K_STRIPCHART,
        K_RUNCHART,
        K_DECORATION
    };
    const ResourceName names[] = {{"P", P},
                                  {"K_NUMERIC", K_NUMERIC},
                                  {"K_STRING", K_STRING},
                                  {"K_TEXTMSG", K_TEXTMSG},
                                  {"K_TEXTBOX", K_TEXTBOX},
                                  {"K_LED", K_LED},
                                  {"K_CHECKBOX", K_CHECKBOX},
                                  {"K_RING", K_RING},
                                  {"K_BUTTON", K_BUTTON},
                                  {"K_TIMER", K_TIMER},
                                  {"K_STRIPCHART", K_STRIPCHART},
                                  {"K_RUNCHART", K_RUNCHART},
                                  {"K_DECORATION", K_DECORATION}};
    // This test does not use the RuntimeUi fixture, so it clears, registers and clears again by
    // itself.
    ClearRegistrations();
    RegisterResourceNames(names, std::size(names));
    TempDir dir;
    const std::string file = dir.file("kinds.uir");
    WriteFileBytes(file, "panel P width=400 height=400\n"
                         "  control K_NUMERIC kind=numeric\n"
                         "  control K_STRING kind=string\n"
                         "  control K_TEXTMSG kind=textmsg\n"
                         "  control K_TEXTBOX kind=textbox\n"
                         "  control K_LED kind=led\n"
                         "  control K_CHECKBOX kind=checkbox\n"
                         "  control K_RING kind=ring\n"
                         "    option label=\"a\" value=0\n"
                         "  end\n"
                         "  control K_BUTTON kind=button\n"
                         "  control K_TIMER kind=timer interval=5 enabled=1\n"
                         "  control K_STRIPCHART kind=stripchart traces=2\n"
                         "  control K_RUNCHART kind=runchart\n"
                         "  control K_DECORATION kind=decoration\n"
                         "end\n");
    const int p = LoadPanel(0, file.c_str(), P);
    ASSERT_GT(p, 0);

    // Taking a number and giving one back are separate columns because of the strip chart, which
    // accepts a value but cannot be asked for it.
    struct Case {
        int control;
        bool setsNumber, givesNumber, holdsText, takesMark;
    } cases[] = {
        {K_NUMERIC, true, true, false, true},     {K_STRING, false, false, true, true},
        {K_TEXTMSG, false, false, true, true},    {K_TEXTBOX, false, false, true, false},
        {K_LED, true, true, false, false},        {K_CHECKBOX, true, true, false, false},
        {K_RING, true, true, false, false},       {K_BUTTON, false, false, false, false},
        {K_TIMER, true, true, false, false},      {K_STRIPCHART, true, false, false, true},
        {K_RUNCHART, false, false, false, false}, {K_DECORATION, false, false, false, false},
    };
    auto previous = rt::SetProgrammingErrorHandler(countError);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control);
        g_errors = 0;
        int number = 0;
        char text[16] = {};
        // These checks compare success with what the table expects, so a call that succeeds where
        // it should be refused fails the test too.
        EXPECT_EQ(SetCtrlVal(p, c.control, 3) == 0, c.setsNumber);
        EXPECT_EQ(GetCtrlVal(p, c.control, &number) == 0, c.givesNumber);
        EXPECT_EQ(SetCtrlVal(p, c.control, "abc") == 0, c.holdsText);
        EXPECT_EQ(GetCtrlVal(p, c.control, text, sizeof text) == 0, c.holdsText);
        EXPECT_EQ(SetCtrlAttribute(p, c.control, ATTR_MARK_COLOR, VAL_RED) == 0, c.takesMark);
        // A missing text ability counts twice, as both setting and reading a text are refused. A
        // string control makes 2, for the two number calls; a button refuses everything and makes
        // 1 + 1 + 2 + 1 = 5.
        const int refused = !c.setsNumber + !c.givesNumber + 2 * !c.holdsText + !c.takesMark;
        EXPECT_EQ(g_errors, refused) << "every refusal is a programming error, and only those";
        if (c.givesNumber) {
            EXPECT_EQ(number, 3);
        }
        if (c.holdsText) {
            EXPECT_STREQ(text, "abc");
        }

        // A strip chart's own attributes: refused elsewhere without a programming error.
        g_errors = 0;
        // Here a refusal shows in the return value alone: the error count must stay at 0 even for
        // the kinds that lack these attributes.
        EXPECT_EQ(GetCtrlAttribute(p, c.control, ATTR_NUM_TRACES, &number) == 0, c.control == K_STRIPCHART);
        EXPECT_EQ(SetCtrlAttribute(p, c.control, ATTR_POINTS_PER_SCREEN, 50) == 0, c.control == K_STRIPCHART);
        EXPECT_EQ(g_errors, 0);
    }
    int traces = 0;
    ASSERT_EQ(GetCtrlAttribute(p, K_STRIPCHART, ATTR_NUM_TRACES, &traces), 0);
    // The number comes from traces=2 in the resource text; the value and attributes set in the
    // loop have not changed it.
    EXPECT_EQ(traces, 2);
    // A timer's own: enabled and its interval; any other control answers whether it is dimmed.
    int enabled = 0;
    double interval = 0;
    ASSERT_EQ(SetCtrlAttribute(p, K_TIMER, ATTR_ENABLED, 0), 0);
    ASSERT_EQ(GetCtrlAttribute(p, K_TIMER, ATTR_ENABLED, &enabled), 0);
    EXPECT_EQ(enabled, 0);
    ASSERT_EQ(SetCtrlAttribute(p, K_TIMER, ATTR_INTERVAL, 0.25), 0);
    ASSERT_EQ(GetCtrlAttribute(p, K_TIMER, ATTR_INTERVAL, &interval), 0);
    // An exact comparison is fine, since 0.25 has an exact binary form.
    EXPECT_EQ(interval, 0.25);
    // For a control that is not a timer, ATTR_ENABLED is read as the opposite of dimmed, so
    // dimming the LED gives 0. The interval has no such counterpart and is refused with its own
    // error code.
    SetCtrlAttribute(p, K_LED, ATTR_DIMMED, 1);
    ASSERT_EQ(GetCtrlAttribute(p, K_LED, ATTR_ENABLED, &enabled), 0);
    EXPECT_EQ(enabled, 0);
    EXPECT_EQ(GetCtrlAttribute(p, K_LED, ATTR_INTERVAL, &interval), UIE_BAD_ATTRIBUTE);
    rt::SetProgrammingErrorHandler(previous);
    DiscardPanel(p);
    ClearRegistrations();
}
