#pragma once
// A progress dialog with a Cancel button, for work that runs inside a callback: the caller
// updates it now and then, which also lets the user interface handle its events. The dialog is
// application-modal: nothing else can be chosen meanwhile.

// Shows the dialog at 0 %; returns its handle (> 0), or a negative code.
int CreateProgressDialog(const char* title, const char* label);
// Sets the percentage (0..100) and handles pending events. Returns 1 when the user has chosen
// Cancel (or pressed Escape, or closed the dialog), 0 otherwise, negative for a bad handle.
int UpdateProgressDialog(int handle, int percent);
int DiscardProgressDialog(int handle);
