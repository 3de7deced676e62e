#pragma once
// What the review's windows share: reading a record file for a window, the rows' chart times, the
// names of files, and the overlay of several runs in one chart (review/overlay_window.cpp).
#include "review/record_file.h"
#include "review/record_rows.h"

#include <string>
#include <vector>

// At most this many record files are overlaid in one chart.
inline constexpr int kMaxOverlaidFiles = 8;

// Reads a record file for a window, with its progress shown when it takes a while. 1 when read,
// 0 when the person cancelled, -1 when the file was refused (the message has been shown).
// The charts keep the columns of the given data words. Row times for the charts are in seconds since
// midnight of the first row's day: rows written within the same second are spread evenly over it,
// so five rows a second stand a fifth of a second apart and not on one spot.
int LoadForWindow(const std::string& path, const std::vector<int>& words, RecordRows& rows);
std::string FileNameOf(const std::string& path);
std::string WithoutExtension(const std::string& name);
// The next file dialog starts in the folder of path.
void RememberFolderOf(const std::string& path);

// Opens the runs of the files at paths (2 to kMaxOverlaidFiles; the first kMaxOverlaidFiles of
// more) overlaid in one chart. Returns the window's panel, 0 when a load was cancelled, -1 when a
// file was refused (nothing is opened then).
int OpenOverlayWindow(const std::vector<std::string>& paths);
// Appends the paths of the files dropped on panel (count of them) to paths.
void AddDroppedFiles(int panel, int count, std::vector<std::string>& paths);
// The message for more files than can be overlaid.
std::string TooManyFilesText();
// How many files paths names, each counted once.
int CountDistinct(const std::vector<std::string>& paths);
void CloseOverlayWindows();
int OverlayWindowCount();
int NewestOverlayWindow();
void RegisterOverlayNamesAndCallbacks();
