#pragma once
// The main window's own behaviour, shared by the panel callbacks of the views and sensor panels.

// Height 548, width 790, centred on the screen.
void RestoreMainWindow();
// Switches the per-trace legend on again for every trace of every sensor's three charts.
void ReapplyTraceSettings();
