#pragma once
// Inner model of the user-interface run-time: parsed resource definitions, live panels and
// controls. Only runtime/ui includes this.
#include "runtime/ui/refresh.h"
#include "runtime/ui/userint.h"

#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <map>
#include <memory>
#include <string>
#include <vector>

class QMenuBar;
class QMenu;
class QAction;
class QTimer;
class QTabWidget;
class QComboBox;
class QLabel;

namespace rt {
class StripChart;
class RunChart;
class ControlKind;

// ---- resource definitions -------------------------------------------------------------------
using Props = std::map<std::string, std::string>;

struct ListItemDef {
    std::string label;
    int value = 0;
};
struct PanelDef;
struct ControlDef {
    std::string name;
    int id = 0;
    std::string kind;
    Props props;
    std::vector<ListItemDef> items;               // ring
    std::vector<std::shared_ptr<PanelDef>> pages; // tab
};
struct MenuItemDef {
    std::string name;
    int id = 0;
    std::string label;
    bool dimmed = false;
    std::string shortcut; // a key sequence such as "F5"; empty: none
};
struct MenuDef {
    std::string name;
    int id = 0;
    std::string label;
    std::string callback;
    std::vector<MenuItemDef> items;
};
struct MenuBarDef {
    std::string name;
    int id = 0;
    std::vector<MenuDef> menus;
};
struct PanelDef {
    std::string name;
    int id = 0;
    Props props;
    std::vector<ControlDef> controls;
    std::unique_ptr<MenuBarDef> menuBar;
};
struct ResourceFile {
    std::vector<std::shared_ptr<PanelDef>> panels;
};

// A property of a resource definition as a number or text, or the default when it is missing or
// not a number.
int propInt(const Props& p, const char* key, int def);
double propDouble(const Props& p, const char* key, double def);
std::string propStr(const Props& p, const char* key, const std::string& def = "");

// Loads and parses a resource file; on failure returns nullptr and a reason.
std::shared_ptr<ResourceFile> LoadResourceFile(const std::string& path, std::string* error);

// Registry lookups.
bool LookupResourceName(const std::string& name, int* id);
const CallbackBinding* LookupCallback(const std::string& name);

// ---- live objects ---------------------------------------------------------------------------
// How a child panel or control follows its parent when the parent is larger or smaller than the
// size its layout was made for: keep its place (nothing set), scale place and size in proportion,
// or grow by the parent's extra width (w) or height (h), or move by it (x, y).
struct Anchor {
    bool scale = false;
    bool growW = false, growH = false, moveX = false, moveY = false;
    bool any() const { return scale || growW || growH || moveX || moveY; }
};
Anchor ParseAnchor(const std::string& text);
// Where a rectangle made for a parent of designSize goes in a parent of size now.
QRect AnchoredRect(const Anchor& a, const QRect& design, QSize designSize, QSize now);

enum class Kind {
    Numeric,
    String,
    TextMsg,
    TextBox,
    Led,
    CheckBox,
    Ring,
    Button,
    Timer,
    Tab,
    StripChart,
    RunChart,
    Decoration,
    Other // a kind no code outside its own class tells apart
};

struct Panel;
// What one kind of control keeps beyond the fields every control has; made and read by its kind
// alone (control_kinds.cpp).
struct KindState {
    virtual ~KindState() = default;
};
// Display work follows the screen, not the data rate: a new number or marking is stored at once
// (GetCtrlVal returns it at once) and reaches the widget with the next display tick.
struct Control : Refreshable {
    int id = 0;
    // What its kind does (control_kind.h); kind names it for code that treats a few kinds specially.
    const ControlKind* type = nullptr;
    Kind kind = Kind::Decoration;
    Panel* panel = nullptr;
    QPointer<QWidget> widget;
    std::unique_ptr<KindState> state;
    StripChart* chart = nullptr;
    RunChart* runChart = nullptr;
    QTabWidget* tabs = nullptr;
    std::vector<int> pageHandles;
    CtrlCallbackPtr callback = nullptr;
    void* callbackData = nullptr;
    // The value lives here, not in the widget, so a control holds any value it is given.
    bool isDouble = false;
    long long intValue = 0;
    long long minValue = 0; // the range a user may type into a numeric field
    long long maxValue = 0;
    double doubleValue = 0;
    QByteArray text;
    std::vector<ListItemDef> items;
    int maxLength = 0;
    int precision = 2; // digits after the point of a numeric field
    int mode = VAL_HOT;
    int textColor = VAL_BLACK;
    int textBgColor = VAL_WHITE;
    int onColor = VAL_RED;
    int offColor = MakeColor(64, 64, 64);
    int frameColor = VAL_LT_GRAY;
    int markColor = VAL_TRANSPARENT;
    bool dimmed = false;
    bool visible = true;
    Anchor anchor;
    QRect designRect; // place and size in a parent of its design size
    QByteArray label;
    QPointer<QComboBox> combo; // a drop-down list attached to a string field
    // A marking set since the last refresh stays on screen for at least that refresh, even when a
    // later value within the same interval took it away again.
    int latchedMark = VAL_TRANSPARENT;
    // Colours the widget's palette holds now, so an unchanged palette is not set again.
    int shownBackground = -2;
    int shownText = -2;
    // A display refresh skipped because the field was not on screen; done when it is shown.
    bool staleWhileHidden = false;
    void refreshWidget();
    void refreshNow() override;
    // Fields follow their values at most kFieldRefreshIntervalMs apart.
    bool paced() const override { return true; }
};

struct MenuBar {
    int handle = 0;
    Panel* panel = nullptr;
    QMenuBar* bar = nullptr;
    struct Entry {
        int id;
        bool isMenu;
        QMenu* menu;
        QAction* action;
        MenuCallbackPtr callback;
    };
    std::vector<Entry> entries;
};

struct Panel {
    int handle = 0;
    int resourceId = 0;
    int parentHandle = 0;
    QWidget* widget = nullptr;
    PanelCallbackPtr callback = nullptr;
    void* callbackData = nullptr;
    std::map<int, std::unique_ptr<Control>> controls;
    std::unique_ptr<MenuBar> menuBar;
    std::vector<int> children;
    bool isTabPage = false;
    // Child panels and controls live in content: the panel widget itself, or for a window whose
    // content scrolls, a canvas inside the scroll area in the panel's own coordinates.
    QWidget* content = nullptr;
    QWidget* statusLine = nullptr;         // strip of status texts below the panel's area, if any
    QSize designSize;                      // the content size its layout was made for
    Anchor anchor;                         // how it follows its parent panel
    QRect designRect;                      // its place and size in a parent of design size
    std::vector<std::string> droppedFiles; // the files of the last drop (EVENT_FILESDROPPED)
};

// Places a panel's anchored children and controls for its present size (recursively).
void LayOutChildren(Panel& panel);
// Adds a label to the status line below a window panel's area, creating the line on first use.
// When the line is too short for every text, a smaller priority keeps its room first.
void AddToStatusLine(Panel& panel, QLabel* label, int designWidth, int priority, bool stretch);
// The window a dialog opens over: the innermost shown pop-up, else the main window (or nullptr).
QWidget* DialogParent();

Panel* FindPanel(int handle, const char* operation);
Control* FindControl(int panel, int control, const char* operation);
MenuBar* FindMenuBar(int handle, const char* operation);

// Runs a control's callback (if any) with an event.
void DispatchControlEvent(Control& control, int event, int data1 = 0, int data2 = 0);
void DispatchPanelEvent(Panel& panel, int event, int data1 = 0, int data2 = 0);
// Mouse presses on widget reach the control's callback as click events.
void ForwardClicks(Control& control, QWidget* widget);

// The text a numeric or text field shows on screen. A numeric indicator may show a value its line
// edit has not taken yet (see CommitShownText).
QString ShownText(const Control& control);
// Makes a field's line edit hold the text on screen, before code that reads or selects it directly.
void CommitShownText(Control& control);

// Texts are one byte per character (ISO 8859-1): whether a text typed or chosen can be held so,
// and what the user is told when it cannot.
bool IsLatin1(const QString& text);
// For a text typed into a control: true when it can be taken; otherwise the control shows its
// value again, the user has been told, and false.
bool AcceptTypedText(Control& control, const QString& typed);
inline constexpr const char* UNUSABLE_TEXT =
    "The text holds a character that can not be stored (a long dash, a typographic quotation \n"
    "mark or the euro sign, for example). \nOnly the characters of ISO 8859-1 (Western European) "
    "can be used.";
inline constexpr const char* UNUSABLE_PATH_TEXT =
    "This path holds a character that can not be stored. \nOnly the characters of ISO 8859-1 "
    "(Western European) can be used. \nChoose another folder or name.";
// Markings kept on fields and charts of a panel (and its child panels) so that a person sees a short
// one on the screen are forgotten: a picture of the panel shows the verdicts in force.
void DropLatchedMarks(Panel& panel);
// A pop-up that goes away never commits what was typed into it but not yet taken: its fields
// show their values again.
void DiscardPendingEdits(Panel& panel);

QColor toQColor(int rgb);
QString FromLatin1(const char* text);
QString FromLatin1(const QByteArray& text);
} // namespace rt
