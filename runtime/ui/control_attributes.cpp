// Control attributes: colours, modes, visibility, ranges and texts of controls, the active
// control, and the attributes of strip chart traces.
#include "runtime/ui/control_kind.h"
#include "runtime/ui/internal.h"
#include "runtime/ui/stripchart.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

#include <cmath>
#include <cstring>
#include <string>

using namespace rt;

// ---- attributes -------------------------------------------------------------------------------
int SetCtrlAttribute(int panel, int control, int attribute, int value) {
    Control* c = FindControl(panel, control, "SetCtrlAttribute");
    if (!c)
        return UIE_BAD_CONTROL;
    // The kind is asked first, and whatever it returns other than kCommon is final, success and
    // error alike. A kind can therefore take over an attribute that the switch below also handles,
    // as the strip chart does with the marking colour.
    if (const int rc = c->type->setAttribute(*c, attribute, value); rc != ControlKind::kCommon)
        return rc;
    QWidget* w = c->widget.data();
    switch (attribute) {
    case ATTR_DIMMED:
        c->dimmed = value != 0;
        break;
    case ATTR_STATUS_PRIORITY: // a status text's own
        ReportProgrammingError("SetCtrlAttribute: a priority belongs to a status text");
        return UIE_BAD_ATTRIBUTE;
    case ATTR_VISIBLE:
        c->visible = value != 0;
        if (w) {
            w->setVisible(c->visible);
            // The label beside a control is a widget of its own, reached through a property, so it
            // has to be hidden and shown along with the control.
            if (auto* l = qobject_cast<QWidget*>(w->property("labelWidget").value<QObject*>()))
                l->setVisible(c->visible);
        }
        // Visibility is applied to the widgets right here, so the refresh at the end is not
        // needed.
        return 0;
    case ATTR_CTRL_MODE:
        c->mode = value;
        break;
    case ATTR_TEXT_COLOR:
        c->textColor = value;
        break;
    case ATTR_TEXT_BGCOLOR:
        c->textBgColor = value;
        break;
    case ATTR_ON_COLOR:
        c->onColor = value;
        break;
    case ATTR_OFF_COLOR:
        c->offColor = value;
        break;
    case ATTR_FRAME_COLOR:
        c->frameColor = value;
        break;
    case ATTR_MAX_ENTRY_LENGTH:
        // TextKind::setText reads this limit too, so it cuts texts set by the program as well as
        // limiting what is typed.
        c->maxLength = value;
        if (auto* le = qobject_cast<QLineEdit*>(w))
            le->setMaxLength(value > 0 ? value : 32767);
        break;
    // These cases are reached only by a control whose kind did not take the attribute itself.
    case ATTR_ENABLED:           // a timer's own
    case ATTR_POINTS_PER_SCREEN: // a strip chart's own
    case ATTR_NUM_TRACES:
        return UIE_BAD_ATTRIBUTE;
    case ATTR_INTERVAL:
        // A whole number of seconds goes through the double overload, where the timer kind takes
        // it. On a control of another kind that overload reports the error.
        return SetCtrlAttribute(panel, control, attribute, static_cast<double>(value));
    case ATTR_MARK_COLOR:
        // The strip chart never gets here, because its setAttribute has already dealt with the
        // marking colour.
        if (!c->type->takesMark()) {
            ReportProgrammingError("SetCtrlAttribute: control takes no marking colour");
            return UIE_BAD_ATTRIBUTE;
        }
        if (value == c->markColor)
            return 0; // unchanged: no repaint
        c->markColor = value;
        // Only a real colour is latched. If the mark is set and taken away again before the next
        // display pass, latchedMark still holds the colour, and NumericKind::refreshNow then
        // chooses the full refresh instead of setting only the text.
        if (value != VAL_TRANSPARENT)
            c->latchedMark = value;
        QueueRefresh(*c);
        return 0;
    case ATTR_TOP:
    case ATTR_LEFT:
    case ATTR_WIDTH:
    case ATTR_HEIGHT: {
        // A control without a widget, such as a timer, has no place to change.
        if (!w)
            return UIE_BAD_ATTRIBUTE;
        // Starting from the current geometry changes one value and keeps the others: moveTop and
        // moveLeft keep the size, setWidth and setHeight keep the top left corner.
        QRect g = w->geometry();
        if (attribute == ATTR_TOP)
            g.moveTop(value);
        if (attribute == ATTR_LEFT)
            g.moveLeft(value);
        if (attribute == ATTR_WIDTH)
            g.setWidth(value);
        if (attribute == ATTR_HEIGHT)
            g.setHeight(value);
        w->setGeometry(g);
        // The design rectangle follows, so that it describes the place the program asked for last.
        c->designRect = g;
        return 0;
    }
    default:
        ReportProgrammingError("SetCtrlAttribute: attribute not supported");
        return UIE_BAD_ATTRIBUTE;
    }
    // The cases that break out have only stored a value, or set the length limit; this one refresh
    // brings the widget up to date for all of them.
    c->refreshWidget();
    return 0;
}

int SetCtrlAttribute(int panel, int control, int attribute, double value) {
    Control* c = FindControl(panel, control, "SetCtrlAttribute");
    if (!c)
        return UIE_BAD_CONTROL;
    // The integer overload forwards intervals to this function, so the timer kind answers for both
    // number types here.
    if (const int rc = c->type->setAttribute(*c, attribute, value); rc != ControlKind::kCommon)
        return rc;
    ReportProgrammingError("SetCtrlAttribute: attribute takes no double");
    return UIE_BAD_ATTRIBUTE;
}

int SetCtrlAttribute(int panel, int control, int attribute, const char* value) {
    Control* c = FindControl(panel, control, "SetCtrlAttribute");
    if (!c)
        return UIE_BAD_CONTROL;
    if (attribute != ATTR_LABEL_TEXT) {
        ReportProgrammingError("SetCtrlAttribute: attribute takes no text");
        return UIE_BAD_ATTRIBUTE;
    }
    // A null pointer counts as an empty text.
    c->label = QByteArray(value ? value : "");
    if (c->widget) {
        // A control with a separate label gets the text here; one that shows its own label takes
        // it from c->label in the refresh below.
        if (auto* l = qobject_cast<QLabel*>(c->widget->property("labelWidget").value<QObject*>()))
            l->setText(FromLatin1(c->label));
    }
    c->refreshWidget();
    return 0;
}

int GetCtrlAttribute(int panel, int control, int attribute, int* value) {
    Control* c = FindControl(panel, control, "GetCtrlAttribute");
    if (!c)
        return UIE_BAD_CONTROL;
    // As in the setter, the kind answers first. When it returns kCommon, value is still to be
    // filled in below.
    if (const int rc = c->type->attribute(*c, attribute, value); rc != ControlKind::kCommon)
        return rc;
    QWidget* w = c->widget.data();
    switch (attribute) {
    case ATTR_DIMMED:
        *value = c->dimmed;
        return 0;
    case ATTR_VISIBLE:
        *value = c->visible;
        return 0;
    case ATTR_STATUS_PRIORITY: // a status text's own
        ReportProgrammingError("GetCtrlAttribute: a priority belongs to a status text");
        return UIE_BAD_ATTRIBUTE;
    case ATTR_CTRL_MODE:
        *value = c->mode;
        return 0;
    case ATTR_TEXT_COLOR:
        *value = c->textColor;
        return 0;
    case ATTR_TEXT_BGCOLOR:
        *value = c->textBgColor;
        return 0;
    case ATTR_ON_COLOR:
        *value = c->onColor;
        return 0;
    case ATTR_OFF_COLOR:
        *value = c->offColor;
        return 0;
    case ATTR_FRAME_COLOR:
        *value = c->frameColor;
        return 0;
    case ATTR_MAX_ENTRY_LENGTH:
        *value = c->maxLength;
        return 0;
    // A timer has answered for itself by now; for the other kinds, enabled is read as the opposite
    // of dimmed.
    case ATTR_ENABLED:
        *value = !c->dimmed;
        return 0;
    case ATTR_POINTS_PER_SCREEN: // a strip chart's own
    case ATTR_NUM_TRACES:
        return UIE_BAD_ATTRIBUTE;
    case ATTR_NUM_ITEMS:
        *value = static_cast<int>(c->items.size());
        return 0;
    case ATTR_MARK_COLOR:
        *value = c->markColor;
        return 0;
    // Place and size are read from the live widget, not from designRect, and a control without a
    // widget reads as 0 with no error.
    case ATTR_TOP:
        *value = w ? w->geometry().top() : 0;
        return 0;
    case ATTR_LEFT:
        *value = w ? w->geometry().left() : 0;
        return 0;
    case ATTR_WIDTH:
        *value = w ? w->width() : 0;
        return 0;
    case ATTR_HEIGHT:
        *value = w ? w->height() : 0;
        return 0;
    default:
        ReportProgrammingError("GetCtrlAttribute: attribute not supported");
        return UIE_BAD_ATTRIBUTE;
    }
}

int GetCtrlAttribute(int panel, int control, int attribute, double* value) {
    Control* c = FindControl(panel, control, "GetCtrlAttribute");
    if (!c)
        return UIE_BAD_CONTROL;
    if (const int rc = c->type->attribute(*c, attribute, value); rc != ControlKind::kCommon)
        return rc;
    return UIE_BAD_ATTRIBUTE;
}

int GetCtrlAttribute(int panel, int control, int attribute, char* value, std::size_t size) {
    Control* c = FindControl(panel, control, "GetCtrlAttribute");
    if (!c)
        return UIE_BAD_CONTROL;
    // With a size of 0 there is no room even for the terminator, and size - 1 below would wrap
    // round to a huge number.
    if (attribute != ATTR_LABEL_TEXT || size == 0)
        return UIE_BAD_ATTRIBUTE;
    // A longer label is cut to fit: "Voltage" into 5 bytes gives "Volt" and the terminator. The
    // call still returns 0, so the caller is not told of the cut.
    std::size_t n = std::min(size - 1, static_cast<std::size_t>(c->label.size()));
    std::memcpy(value, c->label.constData(), n);
    value[n] = '\0';
    return 0;
}

int SetActiveCtrl(int panel, int control) {
    Control* c = FindControl(panel, control, "SetActiveCtrl");
    if (!c)
        return UIE_BAD_CONTROL;
    // A control with a combo box is focused through that box, not through its plain widget.
    QWidget* w = c->combo ? static_cast<QWidget*>(c->combo.data()) : c->widget.data();
    if (!w)
        return UIE_BAD_CONTROL;
    CommitShownText(*c);
    w->setFocus(Qt::OtherFocusReason);
    // A combo box that cannot be edited has no line edit, and a widget that is no QLineEdit casts
    // to null; both get the focus without a selection.
    QLineEdit* le = c->combo ? c->combo->lineEdit() : qobject_cast<QLineEdit*>(w);
    if (le)
        le->selectAll();
    return 0;
}

int SetTraceAttribute(int panel, int control, int trace, int attribute, int value) {
    Control* c = FindControl(panel, control, "SetTraceAttribute");
    // StripChartKind::create sets c->chart. A run chart is kept in c->runChart, so its traces are
    // not reached from here.
    if (!c || !c->chart)
        return UIE_BAD_CONTROL;
    // Callers count traces from 1 and the chart counts from 0, hence trace - 1 below: trace 1 is
    // index 0.
    if (trace < 1 || trace > c->chart->traceCount()) {
        ReportProgrammingError("SetTraceAttribute: no such trace");
        return UIE_BAD_VALUE;
    }
    switch (attribute) {
    case ATTR_TRACE_VISIBLE:
        c->chart->setTraceVisible(trace - 1, value != 0);
        return 0;
    case ATTR_TRACE_COLOR:
        c->chart->setTraceColor(trace - 1, toQColor(value));
        return 0;
    case ATTR_TRACE_LG_VISIBLE:
        c->chart->setTraceLegendVisible(trace - 1, value != 0);
        return 0;
    default:
        ReportProgrammingError("SetTraceAttribute: attribute not supported");
        return UIE_BAD_ATTRIBUTE;
    }
}

int GetTraceAttribute(int panel, int control, int trace, int attribute, int* value) {
    Control* c = FindControl(panel, control, "GetTraceAttribute");
    if (!c || !c->chart)
        return UIE_BAD_CONTROL;
    // The same range as in SetTraceAttribute, but refused without a report.
    if (trace < 1 || trace > c->chart->traceCount())
        return UIE_BAD_VALUE;
    switch (attribute) {
    case ATTR_TRACE_VISIBLE:
        *value = c->chart->traceVisible(trace - 1);
        return 0;
    case ATTR_TRACE_COLOR: {
        // The chart keeps a QColor, so its three parts are packed back into the integer form that
        // callers pass in.
        QColor q = c->chart->traceColor(trace - 1);
        *value = MakeColor(q.red(), q.green(), q.blue());
        return 0;
    }
    case ATTR_TRACE_LG_VISIBLE:
        *value = c->chart->traceLegendVisible(trace - 1);
        return 0;
    default:
        return UIE_BAD_ATTRIBUTE;
    }
}
