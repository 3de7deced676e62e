#pragma once
// A recorded run opened again: File, Open recorded run... asks for a record file and shows it in a
// window of its own (header, the three charts over every row, statistics, tolerance, exports).
// Any number of such windows may be open; the station records meanwhile as before.

// The File menu's items of the review (Open recorded run...); other items do nothing.
void ReviewFileMenuItem(int menuItem);
// The File menu's command: the file dialog, then the window (or a message for a file that is not a
// record file; nothing for a cancelled dialog or a cancelled load).
void OpenRecordedRun();
// Opens the record file at path in a window of its own. Returns the window's panel handle, 0 when
// the load was cancelled, or -1 when the file was refused (the message has been shown).
int OpenRecordWindow(const char* path);
// How long a load runs before it shows its progress dialog (seconds; 0.3 unless set). A test sets
// 0 so the dialog comes up however fast the machine reads the file.
void SetProgressDelay(double seconds);
// The figures of a span shown whose rows take more bytes of the file than this are worked out in
// the background, so a zoom or pan step stays quick whatever the file's size (64 MB unless set);
// the statistics box says so meanwhile. A test sets 0 to see it with a small file.
void SetBackgroundSpanBytes(long long bytes);
// Closes every review window (shutdown).
void CloseRecordWindows();
// The review windows now open, and the panel of the one opened last (0 when none is open).
int RecordWindowCount();
int NewestRecordWindow();
// Registers the names and callbacks of the review window with the run-time.
void RegisterReviewNamesAndCallbacks();
