#pragma once
// What makes one kind of control what it is, in one place: how it is built from its definition in
// a resource file, which values it takes and gives, the attributes only it has, and how its widget
// shows its value. Each kind is a small class in control_kinds.cpp, found by the name the resource
// files give it (kind=numeric, kind=stripchart, ...). A new kind is a new class there and one line
// in the table at the end of that file; what it keeps beyond the fields every control has goes
// into a KindState of its own (Control::state). What every control has (place, label, colours,
// dimming, callback, focus) stays with CreateControl and Control::refreshWidget.
//
// Only runtime/ui includes this.
#include "runtime/ui/internal.h"

#include <QByteArray>

#include <string>

class QWidget;

namespace rt {

class ControlKind {
  public:
    virtual ~ControlKind() = default;

    // What a resource file's control of this kind asks for: sets the kind's own fields of c (its
    // value, range, items, ...) and returns its widget, or nullptr with a reason in why. A kind
    // without a widget (the timer) returns nullptr with why empty.
    virtual QWidget* create(const ControlDef& def, Control& c, Panel& panel, std::string& why) const = 0;
    // The kind's name for the few operations that belong to one kind (list items of a ring, the
    // pages of a tab, ...); a kind that has none of them need not say.
    virtual Kind kind() const { return Kind::Other; }

    // Where its widget goes: false when create placed it itself (a text of the status line).
    virtual bool placedByDefinition() const { return true; }
    // Whether it takes input a user types or chooses: Tab passes over it while it is an indicator.
    virtual bool takesInput() const { return false; }
    // Whether it shows its label itself (a check box, a button, a text); otherwise a label goes
    // above it.
    virtual bool showsOwnLabel() const { return false; }
    // Whether its text and background follow the text colours.
    virtual bool showsTextColours() const { return false; }
    // Whether a marking colour (ATTR_MARK_COLOR) shows on its background.
    virtual bool takesMark() const { return false; }

    // ---- values (SetCtrlVal, GetCtrlVal) ----
    // Stores a number; UIE_BAD_VALUE when the kind takes none (the caller reports it).
    virtual int setNumber(Control& c, long long iv, double dv, bool isDouble) const { return UIE_BAD_VALUE; }
    // The number it holds; false when it holds none.
    virtual bool number(const Control& c, long long* iv, double* dv) const { return false; }
    // Whether it holds a text, and storing one.
    virtual bool holdsText() const { return false; }
    virtual void setText(Control& c, const QByteArray& text) const {}

    // ---- attributes only this kind has (SetCtrlAttribute, GetCtrlAttribute) ----
    // kCommon: not one of the kind's own, the common handling decides.
    static constexpr int kCommon = 1;
    virtual int setAttribute(Control& c, int attribute, int value) const { return kCommon; }
    virtual int setAttribute(Control& c, int attribute, double value) const { return kCommon; }
    virtual int attribute(const Control& c, int attribute, int* value) const { return kCommon; }
    virtual int attribute(const Control& c, int attribute, double* value) const { return kCommon; }

    // ---- display ----
    // Brings the widget to the value (before the colours, dimming and mode every control has).
    virtual void showValue(Control& c, QWidget* w) const {}
    // After the colours: what the kind does with them (background, style).
    virtual void showStyle(Control& c, QWidget* w, int background) const {}
    // The display pass's refresh: by default the whole refreshWidget.
    virtual void refreshNow(Control& c) const { c.refreshWidget(); }

    // Its panel goes away: what must stop before the widgets are deleted (a timer's ticks).
    virtual void discard(Control& c) const {}
};

// The kind a resource file names, or nullptr.
const ControlKind* FindControlKind(const std::string& name);

} // namespace rt
