// Controls: what every control has, whatever its kind: its creation from a resource definition,
// its refresh, its clicks and events. Each kind's own part is in control_kinds.cpp, the widgets in
// control_widgets.h; values are in control_values.cpp, attributes in control_attributes.cpp.
#include "runtime/ui/control_kind.h"
#include "runtime/ui/control_widgets.h"
#include "runtime/ui/stripchart.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <algorithm>
#include <memory>
#include <string>

namespace rt {

bool IsLatin1(const QString& text) {
    for (QChar ch : text)
        if (ch.unicode() > 0xFF)
            return false;
    return true;
}

QString ShownText(const Control& control) {
    if (auto* field = dynamic_cast<ValueField*>(control.widget.data()))
        return field->shownText();
    if (auto* le = qobject_cast<QLineEdit*>(control.widget.data()))
        return le->text();
    return QString();
}

void CommitShownText(Control& control) {
    if (auto* field = dynamic_cast<ValueField*>(control.widget.data()))
        field->commitText();
}

// A typed text that one byte per character cannot hold is refused: the field shows its previous
// text again and the user is told why, instead of the character silently becoming "?".
bool AcceptTypedText(Control& c, const QString& typed) {
    if (IsLatin1(typed))
        return true;
    c.refreshWidget();
    if (c.combo)
        c.combo->setEditText(FromLatin1(c.text));
    std::string message = std::string(UNUSABLE_TEXT) + " \nThe field keeps its previous text.";
    MessagePopup("ATTENTION!", message.c_str());
    return false;
}

void ForwardClicks(Control& control, QWidget* widget) {
    widget->installEventFilter(new ClickFilter(&control, widget));
}

void DropLatchedMarks(Panel& panel) {
    for (auto& [id, c] : panel.controls) {
        if (c->chart)
            c->chart->dropLatchedMark();
        if (c->latchedMark != VAL_TRANSPARENT) {
            c->latchedMark = VAL_TRANSPARENT;
            QueueRefresh(*c);
        }
    }
    for (int child : panel.children)
        if (Panel* p = FindPanel(child, "DropLatchedMarks"))
            DropLatchedMarks(*p);
}

void DispatchControlEvent(Control& control, int event, int data1, int data2) {
    if (control.callback && !control.dimmed)
        control.callback(control.panel->handle, control.id, event, control.callbackData, data1, data2);
}

void Control::refreshNow() {
    type->refreshNow(*this);
}

void Control::refreshWidget() {
    QWidget* w = widget.data();
    if (!w)
        return;
    staleWhileHidden = false;
    type->showValue(*this, w);
    int background = textBgColor;
    if (type->showsTextColours()) {
        const int mark = latchedMark != VAL_TRANSPARENT ? latchedMark : markColor;
        background = mark != VAL_TRANSPARENT ? mark : textBgColor;
        // Setting a palette is costly (style and children are updated); most refreshes change only
        // the value.
        if (background != shownBackground || textColor != shownText) {
            QPalette pal = w->palette();
            // The colours hold for the enabled states only: a dimmed field shows grey on grey.
            for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) {
                pal.setColor(g, QPalette::Base, toQColor(background));
                pal.setColor(g, QPalette::Window, toQColor(background));
                pal.setColor(g, QPalette::Text, toQColor(textColor));
                pal.setColor(g, QPalette::WindowText, toQColor(textColor));
            }
            pal.setColor(QPalette::Disabled, QPalette::Base, toQColor(DIMMED_BACKGROUND));
            pal.setColor(QPalette::Disabled, QPalette::Window,
                         toQColor(background == -1 ? background : DIMMED_BACKGROUND));
            pal.setColor(QPalette::Disabled, QPalette::Text, toQColor(DIMMED_TEXT));
            pal.setColor(QPalette::Disabled, QPalette::WindowText, toQColor(DIMMED_TEXT));
            w->setPalette(pal);
            shownBackground = background;
            shownText = textColor;
        }
    }
    type->showStyle(*this, w, background);
    if (latchedMark != VAL_TRANSPARENT) {
        // The marking was shown for this refresh; the next one shows the marking in force now.
        const bool later = latchedMark != markColor;
        latchedMark = VAL_TRANSPARENT;
        if (later)
            QueueRefresh(*this);
    }
    if (auto* le = qobject_cast<QLineEdit*>(w))
        le->setReadOnly(mode == VAL_INDICATOR);
    if (auto* field = dynamic_cast<ValueField*>(w))
        field->setPlainFrame(mode == VAL_INDICATOR);
    if (auto* te = qobject_cast<QPlainTextEdit*>(w))
        te->setReadOnly(mode == VAL_INDICATOR);
    // Tab passes over what takes no input.
    if (const QVariant policy = w->property("inputFocusPolicy"); policy.isValid())
        w->setFocusPolicy(mode == VAL_INDICATOR ? Qt::NoFocus : static_cast<Qt::FocusPolicy>(policy.toInt()));
    w->setEnabled(!dimmed);
    if (auto* l = qobject_cast<QWidget*>(w->property("labelWidget").value<QObject*>()))
        l->setEnabled(!dimmed);
    w->update();
}

// What every control has comes from its definition here; what its kind has, from its kind.
std::unique_ptr<Control> CreateControl(const ControlDef& def, Panel& panel, std::string& why) {
    const ControlKind* type = FindControlKind(def.kind);
    if (!type) {
        why = "unknown control kind " + def.kind;
        return nullptr;
    }
    auto c = std::make_unique<Control>();
    c->id = def.id;
    c->panel = &panel;
    c->type = type;
    c->kind = type->kind();
    const QRect place(propInt(def.props, "left", 0), propInt(def.props, "top", 0),
                      propInt(def.props, "width", 80), propInt(def.props, "height", 20));
    c->label = QByteArray::fromStdString(propStr(def.props, "label"));
    const std::string mode = propStr(def.props, "mode", "hot");
    c->mode = mode == "indicator" ? VAL_INDICATOR : mode == "normal" ? VAL_NORMAL : VAL_HOT;
    c->textBgColor = propInt(def.props, "bgcolor", VAL_WHITE);
    c->textColor = propInt(def.props, "textcolor", VAL_BLACK);
    c->dimmed = propInt(def.props, "dimmed", 0) != 0;
    c->visible = propInt(def.props, "visible", 1) != 0;
    c->maxLength = propInt(def.props, "maxlength", 0);
    c->anchor = ParseAnchor(propStr(def.props, "anchor"));
    c->designRect = place;
    if (def.props.count("callback"))
        c->callback = LookupCallback(def.props.at("callback"))->control;

    QWidget* w = type->create(def, *c, panel, why);
    if (!w)
        return why.empty() ? std::move(c) : nullptr;
    if (type->placedByDefinition())
        w->setGeometry(place);
    c->widget = w;
    if (type->takesInput())
        w->setProperty("inputFocusPolicy", static_cast<int>(w->focusPolicy()));
    if (c->callback) {
        w->setContextMenuPolicy(Qt::NoContextMenu);
        ForwardClicks(*c, w);
    }
    if (!c->label.isEmpty() && !type->showsOwnLabel() && propInt(def.props, "showlabel", 1)) {
        auto* l = new QLabel(FromLatin1(c->label), panel.content);
        l->setGeometry(place.left(), place.top() - 16, std::max(place.width(), 120), 16);
        l->setObjectName("label");
        w->setProperty("labelWidget", QVariant::fromValue(static_cast<QObject*>(l)));
    }
    c->refreshWidget();
    w->setVisible(c->visible);
    return c;
}
} // namespace rt
