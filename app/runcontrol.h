#pragma once
// The command layer for recording runs and the monitoring panels: the Run data recording and View
// data menus, the dimming of the menu bar around a run, and the callbacks of the views, sensor
// panels, compact panels, chart pages and the cycle timer.

// The four commands of the Run data recording menu. Start returns only when the run has ended.
void StartRecording();
void PauseRecording();
void ContinueRecording();
void StopRecording();

// Teaching the present values of sensor n's panel as its set values (asks first; nothing when its
// set values are fixed).
void TeachSetValues(int sensor);

// Panel callbacks: a right double-click restores the main window.
int CBF_PAGEP(int panel, int event, void* callbackData, int eventData1, int eventData2);
int CBF_PAGEPC4(int panel, int event, void* callbackData, int eventData1, int eventData2);
int CBF_PAGEPC8(int panel, int event, void* callbackData, int eventData1, int eventData2);
// Control callbacks.
int CBF_TimerSlowDown(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int CBF_DispStatus(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int CBF_DispSetValues(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int CBF_ButtonResetGraph(int panel, int control, int event, void* callbackData, int eventData1,
                         int eventData2);
// Menu callbacks.
void CBF_MenuBarRunDataRec(int menuBar, int menuItem, void* callbackData, int panel);
void CBF_MenuBarViewData(int menuBar, int menuItem, void* callbackData, int panel);

// Registers every callback above under its name.
void RegisterRunControlCallbacks();
