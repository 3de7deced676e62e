#pragma once
// Acting as a user in tests: choosing menu items, typing into controls, clicking, closing panels.
// Each goes through the same widget signals and events a person's mouse and keyboard produce.
#include "runtime/ui/userint.h"

// Chooses a menu item; returns -1 when the item or its menu is dimmed (a person could not choose it).
int UiTest_ChooseMenuItem(int menuBar, int item);
// Types a value into a field, ticks a box or picks a ring item (by its value), then commits.
int UiTest_EnterText(int panel, int control, const char* text);
int UiTest_EnterValue(int panel, int control, int value);
// Presses a command button (left click then commit).
int UiTest_PressButton(int panel, int control);
// Sends a mouse event (EVENT_LEFT_CLICK, EVENT_RIGHT_CLICK, EVENT_RIGHT_DOUBLE_CLICK) to a control,
// or to the panel itself when control is 0.
int UiTest_Mouse(int panel, int control, int event);
// Clicks the panel's close box.
int UiTest_ClosePanel(int panel);
// Whether a panel is shown on screen (itself and its parents).
bool UiTest_IsShown(int panel);
// Renders a panel into a PNG file (screenshots for the README).
int UiTest_SaveScreenshot(int panel, const char* path);
// Runs fn(data) from the event loop after delayMs (a user acting while the station waits).
int UiTest_Schedule(int delayMs, void (*fn)(void*), void* data);

// ---- keyboard and focus, as a person uses them ------------------------------------------------
enum { UITEST_KEY_ENTER = 1, UITEST_KEY_ESCAPE, UITEST_KEY_TAB, UITEST_KEY_DOWN, UITEST_KEY_SPACE };
// Gives a control the keyboard focus (activating its window first), as a click into it does.
int UiTest_Focus(int panel, int control);
// Types text key by key into a field, which gets the focus first; nothing is committed. The text
// is UTF-8, so characters beyond one byte can be typed as a person can.
int UiTest_TypeKeys(int panel, int control, const char* utf8);
// Presses a key (UITEST_KEY_*) on a control, which gets the focus first.
int UiTest_PressKey(int panel, int control, int key);
// Presses a key in the modal dialog that shows delayMs from now (the system's own dialogs, not
// the scripted responder); the dialog's title is stored in title (size bytes) when given.
int UiTest_PressKeyInNextDialog(int delayMs, int key, char* title, int size);
// Clicks the close box of the modal dialog that shows delayMs from now (the system's own dialogs);
// its title is stored as by UiTest_PressKeyInNextDialog.
int UiTest_CloseNextDialog(int delayMs, char* title, int size);
// Whether a modal window still holds the application: while one does, no other window takes
// mouse or keyboard input.
bool UiTest_ModalWindowBlocks();
// Seconds spent so far bringing value fields up to date and painting windows and strip charts, for
// benchmarks. Counted only while UiTest_CountDisplayTime(1) is in force: otherwise painting and
// refreshing read no clock.
double UiTest_DisplaySeconds();
void UiTest_CountDisplayTime(int on);
