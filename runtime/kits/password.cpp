#include "runtime/kits/password.h"

#include "runtime/ui/internal.h"

#include <QComboBox>
#include <QLineEdit>

#include <cstring>
#include <string>

using namespace rt;

namespace {
constexpr const char* kPasswordField = "passwordField";
constexpr const char* kMaskCharacter = "passwordMask";

QLineEdit* passwordEdit(Control* c) {
    return c ? qobject_cast<QLineEdit*>(c->widget.data()) : nullptr;
}

// Finds a converted field; reports a typo'd or unconverted control as a programming error.
Control* passwordControl(int panel, int control, const char* op, int* error) {
    Control* c = FindControl(panel, control, op);
    if (!c) {
        *error = PASSWORD_ERR_BAD_CONTROL;
        return nullptr;
    }
    QLineEdit* le = passwordEdit(c);
    if (!le || !le->property(kPasswordField).toBool()) {
        ReportProgrammingError((std::string(op) + ": not a password field").c_str());
        *error = PASSWORD_ERR_NOT_A_PASSWORD_CTRL;
        return nullptr;
    }
    return c;
}

// The style's password character decides what QLineEdit paints; a style sheet sets it per field.
void applyMask(QLineEdit* le, int mask) {
    le->setProperty(kMaskCharacter, mask);
    le->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: %1; }").arg(mask));
}

void setText(Control* c, QLineEdit* le, const QByteArray& text) {
    QByteArray t = text;
    if (c->maxLength > 0 && t.size() > c->maxLength)
        t.truncate(c->maxLength);
    c->text = t;
    le->setText(FromLatin1(t));
    le->setProperty("edited", false);
}
} // namespace

int PasswordCtrl_ConvertFromString(int panel, int control) {
    Control* c = FindControl(panel, control, "PasswordCtrl_ConvertFromString");
    if (!c)
        return PASSWORD_ERR_BAD_CONTROL;
    QLineEdit* le = passwordEdit(c);
    if (c->kind != Kind::String || !le || c->combo) {
        ReportProgrammingError("PasswordCtrl_ConvertFromString: not a string field");
        return PASSWORD_ERR_BAD_CONTROL;
    }
    if (le->property(kPasswordField).toBool())
        return control;
    le->setProperty(kPasswordField, true);
    // Password mode also keeps the text from being copied or dragged out of the field.
    le->setEchoMode(QLineEdit::Password);
    applyMask(le, '*');
    return control;
}

int PasswordCtrl_SetAttribute(int panel, int control, int attribute, int value) {
    int error = 0;
    Control* c = passwordControl(panel, control, "PasswordCtrl_SetAttribute", &error);
    if (!c)
        return error;
    QLineEdit* le = passwordEdit(c);
    switch (attribute) {
    case ATTR_PASSWORD_MASK_CHARACTER:
        // A mask must be a visible Latin-1 character.
        if (value <= 32 || value > 255 || (value >= 127 && value < 161))
            return PASSWORD_ERR_BAD_VALUE;
        applyMask(le, value);
        return 0;
    case ATTR_PASSWORD_MAX_LENGTH:
        if (value < 0)
            return PASSWORD_ERR_BAD_VALUE;
        c->maxLength = value;
        le->setMaxLength(value > 0 ? value : 32767);
        setText(c, le, le->text().toLatin1());
        return 0;
    default:
        return PASSWORD_ERR_BAD_ATTRIBUTE;
    }
}

int PasswordCtrl_SetAttribute(int panel, int control, int attribute, const char* value) {
    int error = 0;
    Control* c = passwordControl(panel, control, "PasswordCtrl_SetAttribute", &error);
    if (!c)
        return error;
    if (attribute != ATTR_PASSWORD_VAL)
        return PASSWORD_ERR_BAD_ATTRIBUTE;
    setText(c, passwordEdit(c), QByteArray(value ? value : ""));
    return 0;
}

int PasswordCtrl_GetAttribute(int panel, int control, int attribute, int* value) {
    int error = 0;
    Control* c = passwordControl(panel, control, "PasswordCtrl_GetAttribute", &error);
    if (!c)
        return error;
    switch (attribute) {
    case ATTR_PASSWORD_MASK_CHARACTER:
        *value = passwordEdit(c)->property(kMaskCharacter).toInt();
        return 0;
    case ATTR_PASSWORD_MAX_LENGTH:
        *value = c->maxLength;
        return 0;
    default:
        return PASSWORD_ERR_BAD_ATTRIBUTE;
    }
}

int PasswordCtrl_GetAttribute(int panel, int control, int attribute, char* value, std::size_t size) {
    int error = 0;
    Control* c = passwordControl(panel, control, "PasswordCtrl_GetAttribute", &error);
    if (!c)
        return error;
    if (attribute != ATTR_PASSWORD_VAL)
        return PASSWORD_ERR_BAD_ATTRIBUTE;
    if (!value || size == 0)
        return PASSWORD_ERR_BAD_VALUE;
    // What the field holds now, also when it has not been committed yet (typed, then Save clicked).
    QByteArray t = passwordEdit(c)->text().toLatin1();
    std::size_t n = std::min(size - 1, static_cast<std::size_t>(t.size()));
    std::memcpy(value, t.constData(), n);
    value[n] = '\0';
    // The copy Qt made for us holds the secret too; wipe it before it is freed.
    t.fill('\0');
    return 0;
}
