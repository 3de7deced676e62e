#pragma once
// Password-field kit: turns a string field into a password field. The field shows one mask
// character for every character typed, takes at most its maximum length, and gives the typed text
// back only through PasswordCtrl_GetAttribute. The field keeps its callbacks: typing and leaving it
// (or pressing Enter) still commits.
#include <cstddef>

enum {
    ATTR_PASSWORD_VAL = 1,            // the typed text (const char* to set; char buffer to get)
    ATTR_PASSWORD_MASK_CHARACTER = 2, // the character shown for each typed one (default '*')
    ATTR_PASSWORD_MAX_LENGTH = 3,     // at most this many characters; 0: no limit
};
enum {
    PASSWORD_ERR_NOT_A_PASSWORD_CTRL = -1, // the control was not converted
    PASSWORD_ERR_BAD_CONTROL = -2,         // no such control, or not a plain string field
    PASSWORD_ERR_BAD_ATTRIBUTE = -3,       // attribute unknown or of another type
    PASSWORD_ERR_BAD_VALUE = -4,           // a value out of range, or a zero-size buffer
};

// Returns the control's id, or a negative code. Converting a field twice is harmless.
int PasswordCtrl_ConvertFromString(int panel, int control);

int PasswordCtrl_SetAttribute(int panel, int control, int attribute, int value);
// Sets the text (nullptr: empty), cut to the maximum length.
int PasswordCtrl_SetAttribute(int panel, int control, int attribute, const char* value);

int PasswordCtrl_GetAttribute(int panel, int control, int attribute, int* value);
// Copies at most size - 1 bytes of the typed text and a terminating NUL.
int PasswordCtrl_GetAttribute(int panel, int control, int attribute, char* value, std::size_t size);
template <std::size_t N>
int PasswordCtrl_GetAttribute(int panel, int control, int attribute, char (&value)[N]) {
    return PasswordCtrl_GetAttribute(panel, control, attribute, value, N);
}
