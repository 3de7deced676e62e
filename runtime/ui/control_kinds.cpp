// The kinds of controls, one class each: creation from a resource definition, values, the
// attributes only the kind has, and its display (see control_kind.h). The table at the end binds
// the names the resource files use.
#include "runtime/ui/chart/legend.h"
#include "runtime/ui/control_kind.h"
#include "runtime/ui/control_widgets.h"
#include "runtime/ui/runchart.h"
#include "runtime/ui/status_line.h"
#include "runtime/ui/stripchart.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <string>

namespace rt {
namespace {

// llround takes halves away from zero, so 2.5 becomes 3 and -2.5 becomes -3. A whole number passes
// through untouched, without a detour through double that could lose digits of large values.
long long roundedNumber(long long iv, double dv, bool isDouble) {
    return isDouble ? std::llround(dv) : iv;
}

// A kind whose value is one whole number: a lamp, a check box, a ring.
class WholeNumberKind : public ControlKind {
  public:
    int setNumber(Control& c, long long iv, double dv, bool isDouble) const override {
        // The value is stored before the refresh, because the refresh reads it back through
        // showValue.
        c.intValue = roundedNumber(iv, dv, isDouble);
        c.refreshWidget();
        return 0;
    }
    bool number(const Control& c, long long* iv, double* dv) const override {
        *iv = c.intValue;
        *dv = static_cast<double>(c.intValue);
        return true;
    }
};

// A kind that holds a text: a field, a message, a text box.
class TextKind : public ControlKind {
  public:
    bool showsTextColours() const override { return true; }
    bool holdsText() const override { return true; }
    void setText(Control& c, const QByteArray& text) const override {
        QByteArray t = text;
        // A limit of zero or less means no limit. The texts are shown as Latin-1, one byte to a
        // character, so cutting bytes cannot split a character.
        if (c.maxLength > 0 && t.size() > c.maxLength)
            t.truncate(c.maxLength);
        c.text = t;
        c.refreshWidget();
    }
};

// A number field that holds either a double or a whole number, fixed when it is created. A typed
// value is parsed, checked and committed when editing ends; a value set by the program is stored
// at once and shown by a later refresh.
class NumericKind : public ControlKind {
  public:
    Kind kind() const override { return Kind::Numeric; }
    bool takesInput() const override { return true; }
    bool showsTextColours() const override { return true; }
    bool takesMark() const override { return true; }
    QWidget* create(const ControlDef& def, Control& c, Panel& panel, std::string&) const override {
        // The connections below keep this plain pointer, so the Control must stay at its address
        // for as long as the widget can send signals.
        Control* cp = &c;
        // From here on isDouble decides which of doubleValue and intValue is the one in use; the
        // other is left alone.
        c.isDouble = propStr(def.props, "type", "int") == "double";
        if (c.isDouble)
            c.doubleValue = propDouble(def.props, "value", 0);
        else
            c.intValue = propInt(def.props, "value", 0);
        // Without limits in the definition the range is that of an int, although intValue is
        // wider. The limits are compared with typed whole numbers in the handler below; setNumber
        // does not consult them.
        c.minValue = propInt(def.props, "min", std::numeric_limits<int>::min());
        c.maxValue = propInt(def.props, "max", std::numeric_limits<int>::max());
        auto* le = new ValueField(panel.content);
        le->setAlignment(Qt::AlignRight);
        c.precision = static_cast<int>(propInt(def.props, "precision", 2));
        le->installEventFilter(new ShowRefresher(cp, le));
        // textEdited comes only from the user's typing, not from setText, so a refresh by the
        // program does not mark the field as edited.
        QObject::connect(le, &QLineEdit::textEdited, le, [le] { le->setProperty("edited", true); });
        QObject::connect(le, &QLineEdit::editingFinished, le, [cp, le] {
            // editingFinished can come without any typing, as when Return is pressed in an
            // untouched field. Such a case must not parse the text or send a commit.
            if (!le->property("edited").toBool())
                return;
            // Cleared before anything else happens, so that a second editingFinished, for instance
            // when a popup takes the focus, ends at the check above.
            le->setProperty("edited", false);
            bool ok = false;
            if (cp->isDouble) {
                double v = le->text().trimmed().toDouble(&ok);
                if (ok)
                    cp->doubleValue = v;
            } else {
                qlonglong v = le->text().trimmed().toLongLong(&ok);
                // With limits 0 and 100, a typed 250 leaves intValue alone, the refresh puts the
                // old number back, and the return skips the commit event.
                if (ok && (v < cp->minValue || v > cp->maxValue)) {
                    // Out of the field's range: refused, never cut or wrapped to another value.
                    cp->refreshWidget();
                    const std::string message = "The value must lie between " + std::to_string(cp->minValue) +
                                                " and " + std::to_string(cp->maxValue) +
                                                ". \nThe field keeps its previous value.";
                    MessagePopup("ATTENTION!", message.c_str());
                    return;
                }
                if (ok)
                    cp->intValue = v;
            }
            // This runs for text that is no number too, and replaces it with the stored value. For
            // a number it shows the value in the field's own format.
            cp->refreshWidget();
            // The value is already stored, so a callback that reads the control gets the new one.
            // Text that could not be parsed raises no event.
            if (ok)
                DispatchControlEvent(*cp, EVENT_COMMIT);
        });
        return le;
    }
    // Converts to the type the field holds, whichever type the caller passed: 2.6 set into a whole
    // number field is stored as 3, and 3 set into a double field as 3.0.
    int setNumber(Control& c, long long iv, double dv, bool isDouble) const override {
        if (c.isDouble)
            c.doubleValue = isDouble ? dv : static_cast<double>(iv);
        else
            c.intValue = roundedNumber(iv, dv, isDouble);
        QueueRefresh(c); // the value is stored; the field shows it with the next display tick
        return 0;
    }
    bool number(const Control& c, long long* iv, double* dv) const override {
        // Both forms are filled in, so the caller can pick either: a double field holding 2.6
        // gives 2.6 and 3.
        if (c.isDouble) {
            *dv = c.doubleValue;
            *iv = std::llround(c.doubleValue);
        } else {
            *iv = c.intValue;
            *dv = static_cast<double>(c.intValue);
        }
        return true;
    }
    void showValue(Control& c, QWidget* w) const override {
        // The cast relies on create having built a ValueField for this kind.
        static_cast<ValueField*>(w)->showValue(numericText(c, c.precision));
    }
    // Takes one of three ways: a hidden field is only marked as stale, a field whose colours are
    // unchanged gets its new text, and the others go through the full refresh.
    void refreshNow(Control& c) const override {
        QWidget* w = c.widget.data();
        // isVisible is also false when a parent is hidden, so fields on a hidden panel skip the
        // work as well.
        if (w && !w->isVisible()) {
            c.staleWhileHidden = true;
            c.latchedMark = VAL_TRANSPARENT; // nobody saw it; when shown, the field shows what is in force
            return;
        }
        // Most refreshes bring only a new value: with its colours as shown and no marking to keep,
        // the text alone is set (a changed text repaints the field by itself).
        const int background = c.markColor != VAL_TRANSPARENT ? c.markColor : c.textBgColor;
        // The short way needs all of these: no latched mark still to be shown, and both background
        // and text colour equal to what the field shows now. Comparing with markColor alone would
        // miss a mark that was set and withdrawn between two passes.
        if (w && c.latchedMark == VAL_TRANSPARENT && background == c.shownBackground &&
            c.textColor == c.shownText) {
            showValue(c, w);
            return;
        }
        c.refreshWidget();
    }
};

// A text field that may have a combo box with it. Typed text is taken over when editing ends,
// while setText comes from TextKind and applies the length limit.
class StringKind : public TextKind {
  public:
    Kind kind() const override { return Kind::String; }
    bool takesInput() const override { return true; }
    bool takesMark() const override { return true; }
    QWidget* create(const ControlDef& def, Control& c, Panel& panel, std::string&) const override {
        Control* cp = &c;
        c.text = QByteArray::fromStdString(propStr(def.props, "value"));
        auto* le = new ValueField(panel.content);
        // maxLength is read and not set here, so it has to be filled in before create is called.
        if (c.maxLength > 0)
            le->setMaxLength(c.maxLength);
        QObject::connect(le, &QLineEdit::textEdited, le, [le] { le->setProperty("edited", true); });
        QObject::connect(le, &QLineEdit::editingFinished, le, [cp, le] {
            // As in the numeric field, the flag separates real typing from a mere end of editing.
            if (!le->property("edited").toBool())
                return;
            le->setProperty("edited", false);
            // A refused text ends here: it is not read into the control and no commit is sent.
            if (!AcceptTypedText(*cp, le->text()))
                return;
            // Must come before the event, so that the callback finds the new text in the control.
            readUserText(*cp);
            DispatchControlEvent(*cp, EVENT_COMMIT);
        });
        return le;
    }
    void showValue(Control& c, QWidget* w) const override {
        static_cast<QLineEdit*>(w)->setText(FromLatin1(c.text));
        // The combo box has an edit text of its own, which has to be kept the same as the field.
        if (c.combo)
            c.combo->setEditText(FromLatin1(c.text));
    }
};

class TextMsgKind : public TextKind {
  public:
    Kind kind() const override { return Kind::TextMsg; }
    bool showsOwnLabel() const override { return true; }
    bool takesMark() const override { return true; }
    QWidget* create(const ControlDef& def, Control& c, Panel& panel, std::string&) const override {
        c.text = QByteArray::fromStdString(propStr(def.props, "value"));
        // -1 stands for no background; showStyle below fills the label only for other values.
        c.textBgColor = propInt(def.props, "bgcolor", -1);
        auto* l =
            propInt(def.props, "focus", 0) ? new FocusLabel(&c, panel.content) : new QLabel(panel.content);
        l->setWordWrap(propInt(def.props, "wrap", 0) != 0);
        if (propInt(def.props, "center", 0))
            l->setAlignment(Qt::AlignCenter);
        // The font is replaced only when the definition asks for a size or for bold. With bold
        // alone, the point size stays as the label had it.
        if (def.props.count("fontsize") || propInt(def.props, "bold", 0)) {
            QFont font = l->font();
            if (def.props.count("fontsize"))
                font.setPointSize(propInt(def.props, "fontsize", font.pointSize()));
            font.setBold(propInt(def.props, "bold", 0) != 0);
            l->setFont(font);
        }
        return l;
    }
    void showValue(Control& c, QWidget* w) const override {
        auto* l = static_cast<QLabel*>(w);
        const QString shown = FromLatin1(c.text);
        // StatusKind::create sets this property, which lets both kinds share this method. An
        // ordinary label is written only when its text differs, which spares a needless update.
        if (l->property("statusField").toBool())
            ShowStatusText(l, shown); // whole or cut to its room in the status line
        else if (l->text() != shown)
            l->setText(shown);
    }
    void showStyle(Control&, QWidget* w, int background) const override {
        // Without the fill, what lies behind the label shows through.
        w->setAutoFillBackground(background != -1);
    }
};

// A text in the window's status line, below the panel's area; the last one takes the room left.
class StatusKind : public TextMsgKind {
  public:
    bool placedByDefinition() const override { return false; }
    QWidget* create(const ControlDef& def, Control& c, Panel& panel, std::string& why) const override {
        // The line belongs to a window, so a panel that has a parent is refused. The reason in why
        // tells this null result from that of a kind that has no widget.
        if (panel.parentHandle != 0) {
            why = "a status text belongs to a window panel";
            return nullptr;
        }
        c.text = QByteArray::fromStdString(propStr(def.props, "value"));
        // Set outright, so a bgcolor in the definition has no effect on a status text.
        c.textBgColor = -1;
        auto* l = new QLabel(panel.content);
        // Sends the inherited showValue to ShowStatusText, which fits the text to the room it has.
        l->setProperty("statusField", true);
        AddToStatusLine(panel, l, propInt(def.props, "width", 80), propInt(def.props, "priority", 100),
                        propInt(def.props, "stretch", 0) != 0);
        return l;
    }
    // Which text keeps its room first when the line is too short for all of them.
    int setAttribute(Control& c, int attribute, int value) const override {
        if (attribute != ATTR_STATUS_PRIORITY)
            return kCommon;
        // Handled here, ahead of the common switch, which refuses a priority for the other kinds.
        // The cast relies on the widget being the QLabel made in create.
        SetStatusPriority(static_cast<QLabel*>(c.widget.data()), value);
        return 0;
    }
    int attribute(const Control& c, int attribute, int* value) const override {
        if (attribute != ATTR_STATUS_PRIORITY)
            return kCommon;
        *value = StatusPriority(static_cast<QLabel*>(c.widget.data()));
        return 0;
    }
};

class TextBoxKind : public TextKind {
  public:
    Kind kind() const override { return Kind::TextBox; }
    bool takesInput() const override { return true; }
    QWidget* create(const ControlDef& def, Control& c, Panel& panel, std::string&) const override {
        c.text = QByteArray::fromStdString(propStr(def.props, "value"));
        return new QPlainTextEdit(panel.content);
    }
    // A text box appends, as a log does.
    void setText(Control& c, const QByteArray& text) const override {
        // Replaces the storing in TextKind, so maxLength is not applied and c.text keeps growing
        // with each call.
        c.text += text;
        c.refreshWidget();
    }
    void showValue(Control& c, QWidget* w) const override {
        // The box is rewritten with the whole stored text, not just the new part, so each refresh
        // costs more as the text gets longer.
        static_cast<QPlainTextEdit*>(w)->setPlainText(FromLatin1(c.text));
    }
};

// The lamp keeps its number in intValue through WholeNumberKind. LedWidget is given the Control
// itself, so the Control has to outlive it.
class LedKind : public WholeNumberKind {
  public:
    Kind kind() const override { return Kind::Led; }
    QWidget* create(const ControlDef& def, Control& c, Panel& panel, std::string&) const override {
        c.onColor = propInt(def.props, "oncolor", VAL_RED);
        c.offColor = propInt(def.props, "offcolor", MakeColor(64, 64, 64));
        return new LedWidget(&c, panel.content);
    }
};

class CheckBoxKind : public WholeNumberKind {
  public:
    Kind kind() const override { return Kind::CheckBox; }
    bool takesInput() const override { return true; }
    bool showsOwnLabel() const override { return true; }
    QWidget* create(const ControlDef& def, Control& c, Panel& panel, std::string&) const override {
        Control* cp = &c;
        c.intValue = propInt(def.props, "value", 0);
        auto* cb = new QCheckBox(panel.content);
        // clicked is not emitted by setChecked, so showing a value set by the program raises no
        // commit event.
        QObject::connect(cb, &QCheckBox::clicked, cb, [cp](bool checked) {
            cp->intValue = checked ? 1 : 0;
            DispatchControlEvent(*cp, EVENT_COMMIT);
        });
        cb->installEventFilter(new IndicatorGuard(cp, cb));
        return cb;
    }
    void showValue(Control& c, QWidget* w) const override {
        // Any number but 0 shows as checked. A value of 5 stays 5 when read back, until a click
        // replaces it with 0 or 1.
        static_cast<QCheckBox*>(w)->setChecked(c.intValue != 0);
    }
    void showStyle(Control& c, QWidget* w, int) const override {
        static_cast<QCheckBox*>(w)->setText(FromLatin1(c.label));
    }
};

// A choice from a list in which the control's value is the chosen item's value, not its position.
// With items worth 10, 20 and 30, choosing the second stores 20.
class RingKind : public WholeNumberKind {
  public:
    Kind kind() const override { return Kind::Ring; }
    bool takesInput() const override { return true; }
    QWidget* create(const ControlDef& def, Control& c, Panel& panel, std::string&) const override {
        Control* cp = &c;
        c.items = def.items;
        // Without a value in the definition the first item is chosen; an empty list gives 0.
        c.intValue = propInt(def.props, "value", def.items.empty() ? 0 : def.items[0].value);
        auto* cb = new QComboBox(panel.content);
        for (const auto& item : def.items)
            cb->addItem(FromLatin1(item.label.c_str()));
        // activated comes from the user's choice and not from setCurrentIndex, so showValue causes
        // no event.
        QObject::connect(cb, &QComboBox::activated, cb, [cp](int index) {
            // The index comes from the widget while the values come from c.items, so it is checked
            // against that list before use.
            if (index < 0 || index >= static_cast<int>(cp->items.size()))
                return;
            cp->intValue = cp->items[static_cast<std::size_t>(index)].value;
            DispatchControlEvent(*cp, EVENT_COMMIT);
        });
        cb->installEventFilter(new IndicatorGuard(cp, cb));
        return cb;
    }
    void showValue(Control& c, QWidget* w) const override {
        auto* cb = static_cast<QComboBox*>(w);
        // Stays -1 when no item has the value, which leaves the combo box with nothing selected.
        // If several items share the value, the first is shown.
        int index = -1;
        for (std::size_t i = 0; i < c.items.size(); ++i)
            if (c.items[i].value == c.intValue) {
                index = static_cast<int>(i);
                break;
            }
        cb->setCurrentIndex(index);
    }
    void showStyle(Control& c, QWidget* w, int) const override {
        const QString style = c.mode == VAL_INDICATOR ? QString::fromLatin1(INDICATOR_RING_STYLE) : QString();
        // Setting a style sheet makes Qt work out the widget's style again, so it is done only
        // when the mode has really changed it.
        if (w->styleSheet() != style)
            w->setStyleSheet(style);
    }
};

// A button holds no value: a click goes straight to the callback as a commit, and setNumber and
// number keep the refusing defaults of ControlKind.
class ButtonKind : public ControlKind {
  public:
    Kind kind() const override { return Kind::Button; }
    bool takesInput() const override { return true; }
    bool showsOwnLabel() const override { return true; }
    QWidget* create(const ControlDef&, Control& c, Panel& panel, std::string&) const override {
        Control* cp = &c;
        auto* b = new QPushButton(panel.content);
        QObject::connect(b, &QPushButton::clicked, b, [cp] { DispatchControlEvent(*cp, EVENT_COMMIT); });
        b->installEventFilter(new IndicatorGuard(cp, b));
        // Qt calls the filter installed last first, so ButtonKeys sees an event before
        // IndicatorGuard does. Swapping the two lines would swap that order.
        b->installEventFilter(new ButtonKeys(cp, b));
        return b;
    }
    void showValue(Control& c, QWidget* w) const override {
        static_cast<QPushButton*>(w)->setText(FromLatin1(c.label));
    }
};

// A control without a widget. It uses common fields for its own ends: doubleValue is the interval
// in seconds and intValue tells whether it is enabled, while the QTimer itself lives in the kind's
// state.
class TimerKind : public ControlKind {
  public:
    Kind kind() const override { return Kind::Timer; }
    QWidget* create(const ControlDef& def, Control& c, Panel& panel, std::string&) const override {
        Control* cp = &c;
        c.doubleValue = propDouble(def.props, "interval", 1.0);
        c.intValue = propInt(def.props, "enabled", 0);
        auto state = std::make_unique<State>();
        state->timer = new QTimer(panel.content);
        // The plain pointer is taken before the state is moved into the control, because the local
        // state is empty afterwards.
        QTimer* timer = state->timer;
        c.state = std::move(state);
        timer->setTimerType(Qt::PreciseTimer);
        // Seconds become milliseconds, rounded: 0.25 gives 250.
        timer->setInterval(static_cast<int>(std::lround(c.doubleValue * 1000)));
        QObject::connect(timer, &QTimer::timeout, timer, [cp] {
            // The callback is looked up at each tick, so one that is installed or removed while
            // the timer runs counts from the next tick. Until there is one, ticks do nothing.
            if (cp->callback)
                cp->callback(cp->panel->handle, cp->id, EVENT_TIMER_TICK, cp->callbackData, 0, 0);
        });
        if (c.intValue)
            timer->start();
        return nullptr;
    }
    int setNumber(Control& c, long long iv, double dv, bool isDouble) const override {
        c.doubleValue = isDouble ? dv : static_cast<double>(iv);
        c.refreshWidget();
        return 0;
    }
    bool number(const Control& c, long long* iv, double* dv) const override {
        *dv = c.doubleValue;
        *iv = std::llround(c.doubleValue);
        return true;
    }
    int setAttribute(Control& c, int attribute, int value) const override {
        if (attribute != ATTR_ENABLED)
            return kCommon;
        c.intValue = value != 0;
        // start on a running timer begins its interval anew, so enabling it again puts off the
        // next tick.
        if (value)
            timerOf(c)->start();
        else
            timerOf(c)->stop();
        return 0;
    }
    int setAttribute(Control& c, int attribute, double value) const override {
        if (attribute != ATTR_INTERVAL)
            return kCommon;
        c.doubleValue = value;
        // A stopped timer only notes the new interval and stays stopped; a running one carries on
        // with it.
        timerOf(c)->setInterval(static_cast<int>(std::lround(value * 1000)));
        return 0;
    }
    int attribute(const Control& c, int attribute, int* value) const override {
        if (attribute != ATTR_ENABLED)
            return kCommon;
        *value = static_cast<int>(c.intValue);
        return 0;
    }
    int attribute(const Control& c, int attribute, double* value) const override {
        if (attribute != ATTR_INTERVAL)
            return kCommon;
        *value = c.doubleValue;
        return 0;
    }
    void discard(Control& c) const override {
        // The pointer is null when the panel's widget has already taken the timer with it.
        if (QTimer* timer = timerOf(c))
            timer->stop();
    }

  private:
    // The timer belongs to the panel's widget and goes with it.
    struct State : KindState {
        // QPointer turns null by itself when the timer is deleted, so the state never holds a
        // dangling pointer.
        QPointer<QTimer> timer;
    };
    static QTimer* timerOf(const Control& c) {
        // Needs the state that create stored: the cast is unchecked, and a control without a state
        // must not be passed in.
        return static_cast<const State*>(c.state.get())->timer.data();
    }
};

class TabKind : public ControlKind {
  public:
    Kind kind() const override { return Kind::Tab; }
    QWidget* create(const ControlDef&, Control& c, Panel& panel, std::string&) const override {
        // Kept with its own type as well as being returned, so that code working on the pages
        // needs no cast.
        c.tabs = new QTabWidget(panel.content);
        return c.tabs;
    }
};

class StripChartKind : public ControlKind {
  public:
    Kind kind() const override { return Kind::StripChart; }
    QWidget* create(const ControlDef& def, Control& c, Panel& panel, std::string&) const override {
        c.chart = new StripChart(panel.content);
        // The count comes first, because both the legend list and the loop below are sized by what
        // the chart then reports, which keeps every index t within legends.
        c.chart->setTraceCount(propInt(def.props, "traces", 1));
        c.chart->setPointsPerScreen(propInt(def.props, "points", 100));
        // The range is set only when both ends are given; with just one of them the chart keeps
        // its own.
        if (def.props.count("ymin") && def.props.count("ymax"))
            c.chart->setYRange(propDouble(def.props, "ymin", 0), propDouble(def.props, "ymax", 1));
        const auto legends = chart::ParseTraceLegends(propStr(def.props, "legend"),
                                                      propStr(def.props, "colors"), c.chart->traceCount());
        for (int t = 0; t < c.chart->traceCount(); ++t) {
            const chart::TraceLegend& entry = legends[static_cast<std::size_t>(t)];
            // Text and colour are applied separately, so a trace can have one from the definition
            // and the other from the chart's defaults.
            if (entry.hasText)
                c.chart->setTraceLegendText(t, entry.text);
            if (entry.color.isValid())
                c.chart->setTraceColor(t, entry.color);
        }
        return c.chart;
    }
    // A number set into a strip chart is plotted as one point.
    int setNumber(Control& c, long long iv, double dv, bool isDouble) const override {
        double v = isDouble ? dv : static_cast<double>(iv);
        // Goes through the same function a program calls to plot, and hands its result back. The
        // point is not kept as a value of the control, so number still reports none.
        return PlotStripChart(c.panel->handle, c.id, &v, 1, 0, 0, VAL_DOUBLE);
    }
    int setAttribute(Control& c, int attribute, int value) const override {
        switch (attribute) {
        case ATTR_POINTS_PER_SCREEN:
            c.chart->setPointsPerScreen(value);
            return 0;
        case ATTR_NUM_TRACES:
            c.chart->setTraceCount(value);
            return 0;
        // Taken here because the chart draws the mark itself. The common branch, with its latch
        // and its queued refresh, is not used for this kind.
        case ATTR_MARK_COLOR:
            if (value != c.markColor) { // unchanged: no repaint
                c.markColor = value;
                // An invalid QColor tells the chart that there is no mark.
                c.chart->setMarkColor(value == VAL_TRANSPARENT ? QColor() : toQColor(value));
            }
            return 0;
        default:
            return kCommon;
        }
    }
    int attribute(const Control& c, int attribute, int* value) const override {
        switch (attribute) {
        case ATTR_POINTS_PER_SCREEN:
            *value = c.chart->pointsPerScreen();
            return 0;
        case ATTR_NUM_TRACES:
            *value = c.chart->traceCount();
            return 0;
        // The marking colour is not listed, since the common code can read it from c.markColor,
        // where setAttribute stores it.
        default:
            return kCommon;
        }
    }
};

// Built like the strip chart, but it reads neither a points count nor a value range from the
// definition, and it takes no number.
class RunChartKind : public ControlKind {
  public:
    Kind kind() const override { return Kind::RunChart; }
    QWidget* create(const ControlDef& def, Control& c, Panel& panel, std::string&) const override {
        c.runChart = new RunChart(panel.content);
        c.runChart->setTraceCount(propInt(def.props, "traces", 1));
        const auto legends = chart::ParseTraceLegends(propStr(def.props, "legend"),
                                                      propStr(def.props, "colors"), c.runChart->traceCount());
        for (int t = 0; t < c.runChart->traceCount(); ++t) {
            const chart::TraceLegend& entry = legends[static_cast<std::size_t>(t)];
            if (entry.hasText)
                c.runChart->setTraceLegendText(t, entry.text);
            if (entry.color.isValid())
                c.runChart->setTraceColor(t, entry.color);
        }
        // A person's zoom, pan or way back reaches the control's callback as a value change.
        Control* cp = &c;
        // Sent as EVENT_VAL_CHANGED and not as a commit, so a callback can tell a change of view
        // from an entry.
        c.runChart->setViewChangedHandler([cp] { DispatchControlEvent(*cp, EVENT_VAL_CHANGED); });
        return c.runChart;
    }
};

// A plain sunken frame with no value, no events and no use for its Control.
class DecorationKind : public ControlKind {
  public:
    Kind kind() const override { return Kind::Decoration; }
    QWidget* create(const ControlDef&, Control&, Panel& panel, std::string&) const override {
        auto* f = new QFrame(panel.content);
        f->setFrameShape(QFrame::Box);
        f->setFrameShadow(QFrame::Sunken);
        return f;
    }
};

} // namespace

// The kind objects have no fields, so one of each serves all controls of that kind, and the
// pointers handed out stay valid while the program runs. They are built on the first call. The
// name must match exactly, upper and lower case included.
const ControlKind* FindControlKind(const std::string& name) {
    static const NumericKind numeric;
    static const StringKind string;
    static const TextMsgKind textmsg;
    static const StatusKind status;
    static const TextBoxKind textbox;
    static const LedKind led;
    static const CheckBoxKind checkbox;
    static const RingKind ring;
    static const ButtonKind button;
    static const TimerKind timer;
    static const TabKind tab;
    static const StripChartKind stripchart;
    static const RunChartKind runchart;
    static const DecorationKind decoration;
    static const std::map<std::string, const ControlKind*> kinds = {
        {"numeric", &numeric},   {"string", &string},
        {"textmsg", &textmsg},   {"status", &status},
        {"textbox", &textbox},   {"led", &led},
        {"checkbox", &checkbox}, {"ring", &ring},
        {"button", &button},     {"timer", &timer},
        {"tab", &tab},           {"stripchart", &stripchart},
        {"runchart", &runchart}, {"decoration", &decoration},
    };
    const auto it = kinds.find(name);
    // An unknown name gives nullptr, which the caller has to check before using the kind.
    return it == kinds.end() ? nullptr : it->second;
}

} // namespace rt
