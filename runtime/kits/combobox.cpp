/*
 * Lays an editable QComboBox over a string field of a panel and keeps the two in step.
 * Combo_NewComboBox builds the widget, hides the field and connects two commit paths, a chosen
 * list entry and finished typing; both store Latin-1 text in the control and then dispatch
 * EVENT_COMMIT. The remaining functions reach the combo through comboControl, so they need a combo
 * that has been created and not yet discarded. List entries live in the QComboBox and go with it,
 * while text, colour, dimmed and visible state are kept in the control.
 */
#include "runtime/kits/combobox.h"

#include "runtime/ui/internal.h"

#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QMouseEvent>

#include <cstring>

using namespace rt;

// Refuses a control that is not a string field and, unless mustBeCombo is false, one without a
// combo. Creation passes false because the field has no combo yet at that point.
static Control* comboControl(int panel, int control, const char* op, bool mustBeCombo = true) {
    Control* c = FindControl(panel, control, op);
    if (!c)
        return nullptr;
    if (c->kind != Kind::String || (mustBeCombo && !c->combo)) {
        ReportProgrammingError((std::string(op) + ": not a combo box").c_str());
        return nullptr;
    }
    return c;
}

int Combo_NewComboBox(int panel, int control) {
    Control* c = comboControl(panel, control, "Combo_NewComboBox", false);
    if (!c)
        return COMBO_ERR_BAD_CONTROL;
    // A repeated call succeeds and keeps the existing combo with its items.
    if (c->combo)
        return 0;
    QWidget* field = c->widget.data();
    // The combo becomes a sibling of the field: the copied geometry then means the same place, and
    // hiding the field does not hide the combo.
    auto* combo = new QComboBox(field->parentWidget());
    combo->setEditable(true);
    // Without NoInsert, pressing Return would add the typed text to the list.
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->setGeometry(field->geometry());
    combo->setEditText(FromLatin1(c->text));
    if (c->maxLength > 0)
        combo->lineEdit()->setMaxLength(c->maxLength);
    // The combo's own edit line takes the place of the field on screen; the field stays the
    // store of the value, so the station reads and writes it as before.
    field->hide();
    // In the Tab order the combo takes the field's place, not the end of the panel's chain.
    QWidget::setTabOrder(field, combo);
    combo->setVisible(c->visible);
    combo->setEnabled(!c->dimmed);
    c->combo = combo;
    if (c->callback) {
        combo->setContextMenuPolicy(Qt::NoContextMenu);
        combo->lineEdit()->setContextMenuPolicy(Qt::NoContextMenu);
        // The field is hidden behind the combo, so clicks on the combo stand for clicks on it.
        ForwardClicks(*c, combo);
        // The edit line is a widget of its own and receives its own mouse events, so forwarding
        // from the combo alone would miss clicks on the text.
        ForwardClicks(*c, combo->lineEdit());
    }
    // textActivated follows a user's choice, not changes made by the program, so filling the list
    // commits nothing. The combo is the context object, so deleting it ends the connection; c is a
    // raw pointer and has to outlive the combo.
    QObject::connect(combo, &QComboBox::textActivated, combo, [c](const QString& text) {
        c->text = text.toLatin1();
        DispatchControlEvent(*c, EVENT_COMMIT);
    });
    // Qt emits editingFinished on Return and again when focus leaves. After Return has committed
    // "12", the second signal finds the same text in c->text and dispatches nothing.
    QObject::connect(combo->lineEdit(), &QLineEdit::editingFinished, combo, [c, combo] {
        if (!AcceptTypedText(*c, combo->currentText()))
            return;
        QByteArray t = combo->currentText().toLatin1();
        if (t == c->text)
            return;
        // Stored before the dispatch, so a handler that reads the value gets the new text.
        c->text = t;
        DispatchControlEvent(*c, EVENT_COMMIT);
    });
    return 0;
}

int Combo_DiscardComboBox(int panel, int control) {
    Control* c = comboControl(panel, control, "Combo_DiscardComboBox");
    if (!c)
        return COMBO_ERR_NOT_A_COMBO;
    delete c->combo.data();
    // Cleared before refreshWidget runs, which therefore sees a control without a combo.
    c->combo = nullptr;
    if (c->widget)
        c->widget->setVisible(c->visible);
    c->refreshWidget();
    return 0;
}

int Combo_SetComboAttribute(int panel, int control, int attribute, int value) {
    Control* c = comboControl(panel, control, "Combo_SetComboAttribute");
    if (!c)
        return COMBO_ERR_NOT_A_COMBO;
    switch (attribute) {
    case COMBO_ATTR_TEXT_BGCOLOR: {
        c->textBgColor = value;
        QPalette pal = c->combo->palette();
        // The value is read as 0xRRGGBB: 0xFFC000 gives red 255, green 192, blue 0. Higher bits do
        // not reach the colour but stay in textBgColor.
        QColor col((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF);
        pal.setColor(QPalette::Base, col);
        pal.setColor(QPalette::Button, col);
        c->combo->setPalette(pal);
        c->combo->lineEdit()->setPalette(pal);
        return 0;
    }
    case COMBO_ATTR_DIMMED:
        c->dimmed = value != 0;
        c->combo->setEnabled(!c->dimmed);
        return 0;
    case COMBO_ATTR_VISIBLE: {
        c->visible = value != 0;
        c->combo->setVisible(c->visible);
        // The field itself stays hidden behind the combo; its label goes with the combo.
        if (auto* l = qobject_cast<QWidget*>(c->widget->property("labelWidget").value<QObject*>()))
            l->setVisible(c->visible);
        return 0;
    }
    // COMBO_ATTR_NUM_ITEMS can only be read, so setting it ends here as well.
    default:
        return COMBO_ERR_BAD_INDEX;
    }
}

int Combo_GetComboAttribute(int panel, int control, int attribute, int* value) {
    Control* c = comboControl(panel, control, "Combo_GetComboAttribute");
    if (!c)
        return COMBO_ERR_NOT_A_COMBO;
    switch (attribute) {
    case COMBO_ATTR_TEXT_BGCOLOR:
        *value = c->textBgColor;
        return 0;
    case COMBO_ATTR_NUM_ITEMS:
        *value = c->combo->count();
        return 0;
    case COMBO_ATTR_DIMMED:
        *value = c->dimmed;
        return 0;
    case COMBO_ATTR_VISIBLE:
        *value = c->visible;
        return 0;
    default:
        return COMBO_ERR_BAD_INDEX;
    }
}

int Combo_InsertComboItem(int panel, int control, int index, const char* text) {
    Control* c = comboControl(panel, control, "Combo_InsertComboItem");
    if (!c)
        return COMBO_ERR_NOT_A_COMBO;
    int n = c->combo->count();
    // With 3 items, both -1 and 7 become 3, which appends.
    if (index < 0 || index > n)
        index = n;
    // Inserting must not change what the field shows.
    QString shown = c->combo->currentText();
    // Qt makes the first item of an empty combo current, which would overwrite the edit text.
    c->combo->insertItem(index, FromLatin1(text));
    c->combo->setEditText(shown);
    return 0;
}

int Combo_DeleteComboItem(int panel, int control, int index, int count) {
    Control* c = comboControl(panel, control, "Combo_DeleteComboItem");
    if (!c)
        return COMBO_ERR_NOT_A_COMBO;
    int n = c->combo->count();
    if (index < 0 || index >= n)
        return COMBO_ERR_BAD_INDEX;
    // With 5 items, index 3 and count 4 are cut to 2 deletions.
    if (count < 0 || index + count > n)
        count = n - index;
    QString shown = c->combo->currentText();
    // The later items move up after each removal, so the same index is removed again and again.
    for (int i = 0; i < count; ++i)
        c->combo->removeItem(index);
    c->combo->setEditText(shown);
    return 0;
}

// A missing text is not an error: the call still returns 0, and the caller has to test *index for
// -1.
int Combo_GetIndexFromValue(int panel, int control, int* index, const char* value) {
    Control* c = comboControl(panel, control, "Combo_GetIndexFromValue");
    if (!c)
        return COMBO_ERR_NOT_A_COMBO;
    *index = c->combo->findText(FromLatin1(value), Qt::MatchExactly | Qt::MatchCaseSensitive);
    return 0;
}

int Combo_GetValueFromIndex(int panel, int control, int index, char* value, std::size_t size) {
    Control* c = comboControl(panel, control, "Combo_GetValueFromIndex");
    if (!c)
        return COMBO_ERR_NOT_A_COMBO;
    // Size 0 is refused here because size - 1 below would wrap around to a huge number.
    if (index < 0 || index >= c->combo->count() || size == 0)
        return COMBO_ERR_BAD_INDEX;
    QByteArray t = c->combo->itemText(index).toLatin1();
    // With size 4, "Motor" is cut to "Mot" and the NUL.
    std::size_t n = std::min(size - 1, static_cast<std::size_t>(t.size()));
    std::memcpy(value, t.constData(), n);
    value[n] = '\0';
    return 0;
}
