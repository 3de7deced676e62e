/*
 * Screens text for unsuitable characters; null or empty text has none.
 */
#include "ui/textcheck.h"

#include <cstring>

bool HasForbiddenCharacter(const char* text) {
    if (!text)
        return false;
    for (const char* c = FORBIDDEN_CHARACTERS; *c; ++c)
        if (std::strchr(text, *c))
            return true;
    return false;
}

bool HasControlCharacter(const char* text) {
    if (!text)
        return false;
    // Where char is signed, bytes from 0x80 up would otherwise test below 0x20.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
        if (*p < 0x20 || *p == 0x7F)
            return true;
    return false;
}
