#pragma once
// The user-interface run-time: panels and controls loaded from resource files, menu bars, strip
// charts, timers, pop-ups and events, under the names the station calls. Only this library knows
// that Qt draws the windows.
#include "runtime/core/eventloop.h"

#include <cstddef>

// ---- events ---------------------------------------------------------------------------------
enum {
    EVENT_NONE = 0,
    EVENT_COMMIT = 1,
    EVENT_VAL_CHANGED = 2,
    EVENT_LEFT_CLICK = 3,
    EVENT_LEFT_DOUBLE_CLICK = 4,
    EVENT_RIGHT_CLICK = 5,
    EVENT_RIGHT_DOUBLE_CLICK = 6,
    EVENT_GOT_FOCUS = 7,
    EVENT_LOST_FOCUS = 8,
    // A key pressed on a control that takes the keyboard focus (eventData1: the key, VAL_*_KEY).
    EVENT_KEYPRESS = 9,
    EVENT_CLOSE = 11,
    EVENT_PANEL_SIZE = 12,
    EVENT_PANEL_MOVE = 13,
    EVENT_TIMER_TICK = 20,
    EVENT_DISCARD = 21,
    // Files dropped on a panel that takes them (dropfiles=1 in its definition); eventData1: how
    // many. GetDroppedFile gives their paths.
    EVENT_FILESDROPPED = 22,
};

enum { VAL_SPACE_KEY = 0x20, VAL_ENTER_KEY = 0x0D };

using PanelCallbackPtr = int (*)(int panel, int event, void* callbackData, int eventData1, int eventData2);
using CtrlCallbackPtr = int (*)(int panel, int control, int event, void* callbackData, int eventData1,
                                int eventData2);
using MenuCallbackPtr = void (*)(int menuBar, int menuItem, void* callbackData, int panel);

// ---- binding names to the station -------------------------------------------------------------
// Resource files name panels, controls, menus and callbacks; the station tells the run-time which
// number each name stands for and which function each callback name is. A resource file naming
// anything not registered fails to load.
struct ResourceName {
    const char* name;
    int id;
};
struct CallbackBinding {
    const char* name;
    PanelCallbackPtr panel;
    CtrlCallbackPtr control;
    MenuCallbackPtr menu;
};
void RegisterResourceNames(const ResourceName* names, std::size_t count);
void RegisterCallbacks(const CallbackBinding* bindings, std::size_t count);
// Forgets every registered name and callback (tests).
void ClearRegistrations();

// ---- attributes and values --------------------------------------------------------------------
enum {
    // controls
    ATTR_DIMMED = 1,
    ATTR_VISIBLE,
    ATTR_CTRL_MODE,
    ATTR_TEXT_COLOR,
    ATTR_TEXT_BGCOLOR,
    ATTR_LABEL_TEXT,
    ATTR_LABEL_BGCOLOR,
    ATTR_FRAME_COLOR,
    ATTR_ON_COLOR,
    ATTR_OFF_COLOR,
    ATTR_INTERVAL,
    ATTR_ENABLED,
    ATTR_POINTS_PER_SCREEN,
    ATTR_MAX_ENTRY_LENGTH,
    ATTR_TOP,
    ATTR_LEFT,
    ATTR_WIDTH,
    ATTR_HEIGHT,
    ATTR_CALLBACK_DATA,
    ATTR_NUM_TRACES,
    ATTR_CTRL_INDEX,
    ATTR_NUM_ITEMS,
    // A marking colour over the control's normal look: the frame round a strip chart's plot, the
    // background of a numeric or text field. VAL_TRANSPARENT removes it.
    ATTR_MARK_COLOR,
    // How much a text of a window's status line matters when the line is too short for all of
    // them: a smaller value keeps its whole text first (the resource file's priority= to begin with).
    ATTR_STATUS_PRIORITY,
    // panels
    ATTR_TITLE = 100,
    ATTR_WINDOW_ZOOM,
    ATTR_PANEL_PARENT,
    ATTR_BACKCOLOR,
    // traces
    ATTR_TRACE_VISIBLE = 200,
    ATTR_TRACE_COLOR,
    ATTR_TRACE_LG_VISIBLE,
    ATTR_TRACE_LG_TEXT,
};

enum { VAL_NO_ZOOM = 0, VAL_MINIMIZE = 1, VAL_MAXIMIZE = 2 };
enum { VAL_INDICATOR = 0, VAL_HOT = 1, VAL_NORMAL = 2, VAL_VALIDATE = 3 };
// Passed to SetPanelPos / SetPanelAttribute to centre a panel on the screen.
enum { VAL_AUTO_CENTER = -2147483647 };
enum { VAL_SHORT_INTEGER = 1, VAL_INTEGER = 2, VAL_DOUBLE = 4 };

constexpr int MakeColor(int red, int green, int blue) {
    return (red << 16) | (green << 8) | blue;
}
enum : int {
    VAL_RED = 0xFF0000,
    VAL_GREEN = 0x00FF00,
    VAL_BLUE = 0x0000FF,
    VAL_BLACK = 0x000000,
    VAL_WHITE = 0xFFFFFF,
    VAL_LT_GRAY = 0xCCCCCC,
    VAL_YELLOW = 0xFFFF00,
    VAL_TRANSPARENT = 0x1000000,
};

// Results of operations
enum {
    UIE_NO_ERROR = 0,
    UIE_BAD_PANEL = -4,
    UIE_BAD_CONTROL = -5,
    UIE_BAD_ATTRIBUTE = -6,
    UIE_BAD_VALUE = -7,
    UIE_BAD_FILE = -8,
    UIE_BAD_RESOURCE_ID = -9,
    UIE_BAD_CALLBACK = -10,
    UIE_NOT_INITIALIZED = -11,
    UIE_BAD_MENU = -12,
};

// ---- panels -----------------------------------------------------------------------------------
// Loads panel `panelId` from a resource file (a path relative to the program directory, or
// absolute). parent 0: a top-level window. Returns the new panel's handle (> 0) or a negative code.
int LoadPanel(int parent, const char* file, int panelId);
int DisplayPanel(int panel);
int HidePanel(int panel);
int DiscardPanel(int panel);
// Shows a panel application-modal and returns at once.
int InstallPopup(int panel);
// Removes the given pop-up, or the active one for 0.
int RemovePopup(int panel);

int GetPanelAttribute(int panel, int attribute, int* value);
int GetPanelAttribute(int panel, int attribute, char* value, std::size_t size);
int SetPanelAttribute(int panel, int attribute, int value);
int SetPanelAttribute(int panel, int attribute, const char* value);
int SetPanelPos(int panel, int top, int left);
int SetPanelSize(int panel, int height, int width);
int GetPanelHandleFromTabPage(int panel, int tabControl, int pageIndex, int* tabPanel);
// The screens that exist: their number, and the area of screen `index` (0 the primary one) that
// windows may use, in pixels.
int GetScreenCount();
int GetScreenArea(int index, int* top, int* left, int* height, int* width);
// The resource identifier a panel was loaded from (its panel id), or negative.
int GetPanelResourceId(int panel);

// ---- controls ---------------------------------------------------------------------------------
int SetCtrlVal(int panel, int control, int value);
int SetCtrlVal(int panel, int control, double value);
int SetCtrlVal(int panel, int control, const char* value);
// A text box's whole text replaced (SetCtrlVal appends to a text box, as to a log).
int ResetTextBox(int panel, int control, const char* text);
int GetCtrlVal(int panel, int control, int* value);
int GetCtrlVal(int panel, int control, short* value);
int GetCtrlVal(int panel, int control, unsigned short* value);
int GetCtrlVal(int panel, int control, double* value);
// Copies at most size - 1 bytes and a terminating NUL.
int GetCtrlVal(int panel, int control, char* value, std::size_t size);
template <std::size_t N> int GetCtrlVal(int panel, int control, char (&value)[N]) {
    return GetCtrlVal(panel, control, value, N);
}

int SetCtrlAttribute(int panel, int control, int attribute, int value);
int SetCtrlAttribute(int panel, int control, int attribute, double value);
int SetCtrlAttribute(int panel, int control, int attribute, const char* value);
int GetCtrlAttribute(int panel, int control, int attribute, int* value);
int GetCtrlAttribute(int panel, int control, int attribute, double* value);
int GetCtrlAttribute(int panel, int control, int attribute, char* value, std::size_t size);

// Gives a control the keyboard focus in its panel; a text field's text is all selected, so what
// is typed next replaces it.
int SetActiveCtrl(int panel, int control);

// Ring controls (drop-down lists with a value per item).
int InsertListItem(int panel, int control, int index, const char* label, int value);
int ClearListCtrl(int panel, int control);
int GetNumListItems(int panel, int control, int* count);

// ---- strip charts -----------------------------------------------------------------------------
// Appends points: `count` values, interleaved by trace, starting at `first` with step `skip`.
int PlotStripChart(int panel, int control, const void* values, int count, int first, int skip, int type);
// The same with each appended point's arrival time (seconds on the Timer clock; NaN for a point
// that was not measured, such as the zeros a history starts with) and its measurement number (0:
// none), one entry per point. The chart's time axis, its automatic y range and the readout under
// the mouse follow the measured points only.
int PlotStripChartTimed(int panel, int control, const void* values, int count, int first, int skip, int type,
                        const double* times, const double* numbers);
int ClearStripChart(int panel, int control);
// The next point plotted follows a gap: no line joins it to the one before (after a pause).
int BreakStripChartLine(int panel, int control);
int SetTraceAttribute(int panel, int control, int trace, int attribute, int value);
int GetTraceAttribute(int panel, int control, int trace, int attribute, int* value);

// ---- menus ------------------------------------------------------------------------------------
int GetPanelMenuBar(int panel);
int GetMenuBarAttribute(int menuBar, int menuOrItem, int attribute, int* value);
int SetMenuBarAttribute(int menuBar, int menuOrItem, int attribute, int value);

// ---- pop-ups ----------------------------------------------------------------------------------
int MessagePopup(const char* title, const char* message);
// Nonzero for yes. The default button is the one Enter presses; Escape always answers no. A
// question whose yes destroys something names VAL_CONFIRM_NO_DEFAULT.
enum { VAL_CONFIRM_YES_DEFAULT = 0, VAL_CONFIRM_NO_DEFAULT = 1 };
int ConfirmPopup(const char* title, const char* message);
int ConfirmPopup(const char* title, const char* message, int defaultButton);
// A question with three answers, one button each, labelled button1 to button3. Returns the number
// (1 to 3) of the button chosen; Enter chooses defaultButton, Escape and the close box escapeButton.
int GenericMessagePopup(const char* title, const char* message, const char* button1, const char* button2,
                        const char* button3, int defaultButton, int escapeButton);
// The answer is copied into buffer, at most maxChars characters. Returns 0, or negative when
// cancelled.
int PromptPopup(const char* title, const char* message, char* buffer, int maxChars);
enum { VAL_NO_FILE_SELECTED = 0, VAL_EXISTING_FILE_SELECTED = 1, VAL_NEW_FILE_SELECTED = 2 };
// VAL_LOAD_BUTTON and VAL_OK_BUTTON choose an existing file; VAL_SAVE_BUTTON names a file to be
// written (an existing one is replaced only after a question); VAL_SELECT_BUTTON names a file, new
// or existing, that the dialog asks nothing about (the caller decides what is written).
enum { VAL_OK_BUTTON = 0, VAL_SAVE_BUTTON = 1, VAL_SELECT_BUTTON = 2, VAL_LOAD_BUTTON = 3 };
// path must hold MAX_PATHNAME_LEN characters; it is left as it was when nothing is chosen. A path
// that does not fit is refused with a message, never cut. With restrictExtension on and a filter
// "*.ext", a name chosen without an extension gets ".ext".
int FileSelectPopup(const char* defaultDirectory, const char* defaultFileName, const char* filter,
                    const char* title, int buttonLabel, int restrictDirectory, int restrictExtension,
                    int allowCancel, int allowMakeDirectory, char* path);
// A file dialog in which several existing files may be chosen at once. Up to maxFiles paths go
// into paths, path i at paths + i * pathSize (pathSize: MAX_PATHNAME_LEN); returns how many, 0 when
// cancelled (ask for one more than wanted to tell too many from enough). A name with a character
// one byte cannot hold, or that does not fit, is refused with a message.
int MultiFileSelectPopup(const char* defaultDirectory, const char* filter, const char* title, int maxFiles,
                         char* paths, std::size_t pathSize);
// The files last dropped on a panel (EVENT_FILESDROPPED): path `index` of them into path
// (MAX_PATHNAME_LEN characters). Returns 0, or a negative code for an index out of range.
int GetDroppedFile(int panel, int index, char* path);
// 0 when cancelled, positive when a directory was chosen. A path that does not fit into
// MAX_PATHNAME_LEN - 1 characters is refused with a message.
int DirSelectPopup(const char* defaultDirectory, const char* title, int allowCancel, int allowMakeDirectory,
                   char* path);
// The system's print dialog. When the user confirms, printerName receives the chosen printer's
// name, or the absolute path of the PDF file chosen as the printer, and 1 is returned. When
// cancelled, printerName is left as it was and 0 is returned; so it is, with -1, when the chosen
// name does not fit into size - 1 characters (a cut path would name another file). A PDF file
// is proposed in defaultDirectory when one is given.
int PrinterSelectPopup(const char* title, char* printerName, std::size_t size,
                       const char* defaultDirectory = nullptr);

int SetWaitCursor(int on);

// ---- the pop-up responder ---------------------------------------------------------------------
// Every modal pop-up goes through one responder: Qt dialogs for a person by default, a scripted
// queue in tests (runtime/ui/scripted_popups.h).
enum class PopupKind {
    Message,
    Confirm,
    Prompt,
    FileSelect,
    DirSelect,
    PrinterSelect,
    Choice,
    MultiFileSelect
};
struct PopupRequest {
    PopupKind kind;
    const char* title;
    const char* text;
    const char* defaultDirectory; // file and directory dialogs
    const char* defaultFileName;  // file dialog
    const char* filter;           // file dialog
    int buttonLabel;              // file dialog
    int defaultButton;            // confirmation: VAL_CONFIRM_YES_DEFAULT or VAL_CONFIRM_NO_DEFAULT
    int restrictExtension;        // file dialog: a name without extension gets the filter's
    const char* const* buttons;   // choice: the three button labels
    int escapeButton;             // choice: the button Escape chooses (defaultButton: Enter's)
};
struct PopupAnswer {
    // confirm: nonzero yes; file: VAL_*_SELECTED; dir and printer: >0 chosen; prompt: 0 or <0;
    // choice: the button's number
    int result = 0;
    const char* text = ""; // prompt answer, chosen path or printer name (several paths: one a line)
};
class PopupResponder {
  public:
    virtual ~PopupResponder() = default;
    virtual PopupAnswer respond(const PopupRequest& request) = 0;
};
// nullptr restores the dialogs.
void SetPopupResponder(PopupResponder* responder);
