#pragma once
// For tests that act on the widgets themselves (keys, pixels): the widget behind a panel or control.
class QWidget;

// The panel's widget when control is 0, else the control's widget; nullptr when there is none.
QWidget* UiTest_Widget(int panel, int control);
// The widget a panel's controls and child panels lie on: the panel itself, or the canvas inside
// its scroll area.
QWidget* UiTest_PanelContent(int panel);
