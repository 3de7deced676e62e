#pragma once
// Inner model of the user-interface run-time: parsed resource definitions, live panels and
// controls. Only runtime/ui includes this.
#include "runtime/ui/refresh.h"
#include "runtime/ui/userint.h"

#include <QPointer>
#include <QColor>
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

namespace rt {
class StripChart;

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
    std::vector<ListItemDef> items;                // ring
    std::vector<std::shared_ptr<PanelDef>> pages;  // tab
};
struct MenuItemDef {
    std::string name;
    int id = 0;
    std::string label;
    bool dimmed = false;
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

// Parses a resource file; on failure returns nullptr and a reason.
std::shared_ptr<ResourceFile> ParseResourceFile(const std::string& path, std::string* error);

// Registry lookups.
bool LookupResourceName(const std::string& name, int* id);
const CallbackBinding* LookupCallback(const std::string& name);

// ---- live objects ---------------------------------------------------------------------------
enum class Kind { Numeric, String, TextMsg, TextBox, Led, CheckBox, Ring, Button, Timer, Tab, StripChart, Decoration };

struct Panel;
// Display work follows the screen, not the data rate: a new number or marking is stored at once
// (GetCtrlVal returns it at once) and reaches the widget with the next display tick.
struct Control : Refreshable {
    int id = 0;
    Kind kind = Kind::Decoration;
    Panel* panel = nullptr;
    QPointer<QWidget> widget;
    QTimer* timer = nullptr;
    StripChart* chart = nullptr;
    QTabWidget* tabs = nullptr;
    std::vector<int> pageHandles;
    CtrlCallbackPtr callback = nullptr;
    void* callbackData = nullptr;
    // The value lives here, not in the widget, so a control holds any value it is given.
    bool isDouble = false;
    long long intValue = 0;
    double doubleValue = 0;
    QByteArray text;
    std::vector<ListItemDef> items;
    int maxLength = 0;
    int mode = VAL_HOT;
    int textColor = VAL_BLACK;
    int textBgColor = VAL_WHITE;
    int onColor = VAL_RED;
    int offColor = MakeColor(64, 64, 64);
    int frameColor = VAL_LT_GRAY;
    int markColor = VAL_TRANSPARENT;
    bool dimmed = false;
    bool visible = true;
    QByteArray label;
    QPointer<QComboBox> combo;  // a drop-down list attached to a string field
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
};

Panel* FindPanel(int handle, const char* operation);
Control* FindControl(int panel, int control, const char* operation);
MenuBar* FindMenuBar(int handle, const char* operation);

// Runs a control's callback (if any) with an event.
void DispatchControlEvent(Control& control, int event, int data1 = 0, int data2 = 0);
void DispatchPanelEvent(Panel& panel, int event, int data1 = 0, int data2 = 0);
// Mouse presses on widget reach the control's callback as click events.
void ForwardClicks(Control& control, QWidget* widget);

QColor toQColor(int rgb);
QString FromLatin1(const char* text);
QString FromLatin1(const QByteArray& text);
} // namespace rt
