#pragma once
// The status line below a window panel's area: a strip of texts side by side. Every text is shown
// whole or cut with "…" inside its own room, never over its neighbour; when the window is too
// narrow for all of them, the fields that matter most keep their room first. Only runtime/ui
// includes this.
#include <QString>

#include <vector>

class QLabel;
class QWidget;

namespace rt {
// What the room of one field is judged by.
struct StatusFieldNeed {
    bool shown = false;  // visible and holding a text
    int textWidth = 0;   // the room of its whole text
    int designWidth = 0; // the room the resource file gives it (room to spare goes there first)
    int priority = 0;    // smaller matters more; equal ones by their place in the line
    bool stretch = false;
};

// The width of each field (0: not shown) in a line of room pixels with spacing between shown
// fields. By priority each field gets its whole text's room while there is room, or what is left
// (cut); room to spare then widens the fields, in their order, up to their design width, and what
// remains goes to the stretching field. A field left less than minimumCut is not shown at all.
std::vector<int> ShareStatusLineRoom(const std::vector<StatusFieldNeed>& fields, int room, int spacing,
                                     int minimumCut);

// The strip itself, a child of the window; it lays its fields out whenever its size, a field's
// text or a field's visibility changes.
QWidget* NewStatusLine(QWidget* window);
void AddStatusField(QWidget* line, QLabel* label, int designWidth, int priority, bool stretch);
// The field's whole text: shown whole or cut to its room, and as its tooltip.
void ShowStatusText(QLabel* label, const QString& text);
// How much the field matters, changed while the station runs (a state that needs attention).
void SetStatusPriority(QLabel* label, int priority);
int StatusPriority(QLabel* label);
} // namespace rt
