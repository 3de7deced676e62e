// Control values: numbers and texts set and read by handle, ring items, and the strip charts'
// plotted values.
#include "runtime/ui/control_kind.h"
#include "runtime/ui/internal.h"
#include "runtime/ui/stripchart.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace rt;

// ---- values -----------------------------------------------------------------------------------
static int setNumber(int panel, int control, long long iv, double dv, bool isDouble, const char* op) {
    // Looks the control up by panel and control handle; op is the name of the public function,
    // passed along so a message names the call the station made.
    Control* c = FindControl(panel, control, op);
    if (!c)
        return UIE_BAD_CONTROL;
    // The control's type object does the storing, so this function needs no switch over kinds.
    // isDouble says which of iv and dv carries the value; the other is just 0.
    const int rc = c->type->setNumber(*c, iv, dv, isDouble);
    // Only UIE_BAD_VALUE is reported here; any other code goes back to the caller without a
    // message from this function.
    if (rc == UIE_BAD_VALUE)
        ReportProgrammingError((std::string(op) + ": control does not take a number").c_str());
    return rc;
}

int SetCtrlVal(int panel, int control, int value) {
    return setNumber(panel, control, value, 0, false, "SetCtrlVal");
}
int SetCtrlVal(int panel, int control, double value) {
    return setNumber(panel, control, 0, value, true, "SetCtrlVal");
}

// The text overload goes through the type's setText, so each kind that holds text decides how to
// take it. A null value counts as the empty text.
int SetCtrlVal(int panel, int control, const char* value) {
    Control* c = FindControl(panel, control, "SetCtrlVal");
    if (!c)
        return UIE_BAD_CONTROL;
    if (!c->type->holdsText()) {
        ReportProgrammingError("SetCtrlVal: control does not take a text");
        return UIE_BAD_VALUE;
    }
    c->type->setText(*c, QByteArray(value ? value : ""));
    return 0;
}

int ResetTextBox(int panel, int control, const char* text) {
    Control* c = FindControl(panel, control, "ResetTextBox");
    if (!c)
        return UIE_BAD_CONTROL;
    // Stricter than the text form of SetCtrlVal: holding text is not enough, the kind must be
    // TextBox.
    if (c->kind != Kind::TextBox) {
        ReportProgrammingError("ResetTextBox: the control is no text box");
        return UIE_BAD_VALUE;
    }
    // Replaces the whole stored text directly, without the type's setText, so the widget has to be
    // refreshed afterwards to show it.
    c->text = QByteArray(text ? text : "");
    c->refreshWidget();
    return 0;
}

// Shared by the numeric GetCtrlVal overloads: each passes both an integer and a double, then keeps
// the one its result type needs.
static int getNumber(int panel, int control, long long* iv, double* dv, const char* op) {
    Control* c = FindControl(panel, control, op);
    if (!c)
        return UIE_BAD_CONTROL;
    if (!c->type->number(*c, iv, dv)) {
        ReportProgrammingError((std::string(op) + ": control holds no number").c_str());
        return UIE_BAD_VALUE;
    }
    return 0;
}

// The caller's variable is written only on success; after an error code it still holds what it
// held before. The other numeric overloads do the same.
int GetCtrlVal(int panel, int control, int* value) {
    long long iv = 0;
    double dv = 0;
    int rc = getNumber(panel, control, &iv, &dv, "GetCtrlVal");
    if (rc == 0)
        *value = static_cast<int>(iv);
    return rc;
}
int GetCtrlVal(int panel, int control, short* value) {
    long long iv = 0;
    double dv = 0;
    int rc = getNumber(panel, control, &iv, &dv, "GetCtrlVal");
    // Goes through 16 unsigned bits, so the low bits are kept and read as signed: 65535 arrives as
    // -1, 40000 as -25536.
    if (rc == 0)
        *value = static_cast<short>(static_cast<std::uint16_t>(iv));
    return rc;
}
int GetCtrlVal(int panel, int control, unsigned short* value) {
    long long iv = 0;
    double dv = 0;
    int rc = getNumber(panel, control, &iv, &dv, "GetCtrlVal");
    // Keeps the low 16 bits as an unsigned number, so a stored -1 arrives as 65535.
    if (rc == 0)
        *value = static_cast<unsigned short>(iv);
    return rc;
}
int GetCtrlVal(int panel, int control, double* value) {
    long long iv = 0;
    double dv = 0;
    int rc = getNumber(panel, control, &iv, &dv, "GetCtrlVal");
    if (rc == 0)
        *value = dv;
    return rc;
}
// size is the whole buffer, terminator included. A longer text is cut without an error: "Hello"
// with size 4 gives n = min(3, 5) = 3, so "Hel" and the terminator, and the result is 0.
int GetCtrlVal(int panel, int control, char* value, std::size_t size) {
    Control* c = FindControl(panel, control, "GetCtrlVal");
    if (!c)
        return UIE_BAD_CONTROL;
    if (!c->type->holdsText()) {
        ReportProgrammingError("GetCtrlVal: control holds no text");
        return UIE_BAD_VALUE;
    }
    // Must come before size - 1: size is unsigned, so 0 would wrap to a huge length, and there
    // would be no room for the terminator.
    if (size == 0)
        return UIE_BAD_VALUE;
    std::size_t n = std::min(size - 1, static_cast<std::size_t>(c->text.size()));
    std::memcpy(value, c->text.constData(), n);
    value[n] = '\0';
    return 0;
}

// ---- rings ------------------------------------------------------------------------------------
int InsertListItem(int panel, int control, int index, const char* label, int value) {
    Control* c = FindControl(panel, control, "InsertListItem");
    if (!c || c->kind != Kind::Ring)
        return UIE_BAD_CONTROL;
    int n = static_cast<int>(c->items.size());
    // An index outside 0 to n appends: with three items, both -1 and 7 become 3. This also keeps
    // the iterator arithmetic below in range.
    if (index < 0 || index > n)
        index = n;
    // items and the combo box are parallel lists: both take the entry at the same index, or labels
    // and values would no longer match.
    c->items.insert(c->items.begin() + index, ListItemDef{label ? label : "", value});
    // The unchecked cast relies on the Ring test above.
    static_cast<QComboBox*>(c->widget.data())->insertItem(index, FromLatin1(label));
    c->refreshWidget();
    return 0;
}
int ClearListCtrl(int panel, int control) {
    Control* c = FindControl(panel, control, "ClearListCtrl");
    if (!c || c->kind != Kind::Ring)
        return UIE_BAD_CONTROL;
    // Both lists are emptied together, for the same reason they are filled together.
    c->items.clear();
    static_cast<QComboBox*>(c->widget.data())->clear();
    return 0;
}
int GetNumListItems(int panel, int control, int* count) {
    Control* c = FindControl(panel, control, "GetNumListItems");
    if (!c || c->kind != Kind::Ring)
        return UIE_BAD_CONTROL;
    *count = static_cast<int>(c->items.size());
    return 0;
}

// ---- strip charts -----------------------------------------------------------------------------
namespace {
// Checks the control, then brings the samples into the form the chart's append takes: doubles go
// on in place, other types are first converted and packed.
int plotStripChart(int panel, int control, const void* values, int count, int first, int skip, int type,
                   const double* times, const double* numbers, const char* op) {
    Control* c = FindControl(panel, control, op);
    if (!c)
        return UIE_BAD_CONTROL;
    if (!c->chart) {
        ReportProgrammingError((std::string(op) + ": not a strip chart").c_str());
        return UIE_BAD_CONTROL;
    }
    // Nothing to plot counts as success, but only once the control has proved to be a strip chart.
    if (count <= 0)
        return 0;
    if (type == VAL_DOUBLE) {
        c->chart->append(static_cast<const double*>(values), count, first, skip, times, numbers);
        return 0;
    }
    // skip is the number of values left out between two plotted ones: first 3 and skip 1 give step
    // 2 and read elements 3, 5, 7. Zero or a negative skip reads every value.
    int step = skip > 0 ? skip + 1 : 1;
    // The run-time converts into one reused buffer so a plot never allocates.
    static std::vector<double> buffer;
    // Grows only when a plot is larger than any before. The buffer serves all charts, and values
    // left beyond count are never passed on.
    if (buffer.size() < static_cast<std::size_t>(count))
        buffer.resize(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        // Counts elements, not bytes; the cast chosen by type below does the scaling.
        std::size_t at = static_cast<std::size_t>(first + i * step);
        switch (type) {
        case VAL_DOUBLE:
            buffer[i] = static_cast<const double*>(values)[at];
            break;
        case VAL_SHORT_INTEGER:
            buffer[i] = static_cast<const short*>(values)[at];
            break;
        // Any type code not named above is read as int, so the caller's array must hold ints.
        default:
            buffer[i] = static_cast<const int*>(values)[at];
            break;
        }
    }
    // first and skip were used up while converting, so the packed buffer is passed with 0 and 0;
    // passing them again would skip twice.
    c->chart->append(buffer.data(), count, 0, 0, times, numbers);
    return 0;
}
} // namespace

int PlotStripChart(int panel, int control, const void* values, int count, int first, int skip, int type) {
    return plotStripChart(panel, control, values, count, first, skip, type, nullptr, nullptr,
                          "PlotStripChart");
}

int PlotStripChartTimed(int panel, int control, const void* values, int count, int first, int skip, int type,
                        const double* times, const double* numbers) {
    return plotStripChart(panel, control, values, count, first, skip, type, times, numbers,
                          "PlotStripChartTimed");
}

int BreakStripChartLine(int panel, int control) {
    Control* c = FindControl(panel, control, "BreakStripChartLine");
    if (!c || !c->chart)
        return UIE_BAD_CONTROL;
    c->chart->breakLine();
    return 0;
}

int ClearStripChart(int panel, int control) {
    Control* c = FindControl(panel, control, "ClearStripChart");
    if (!c || !c->chart)
        return UIE_BAD_CONTROL;
    c->chart->clear();
    return 0;
}
