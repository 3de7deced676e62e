#pragma once
// Texts that become parts of file names (sensor names, product parameter values) must not hold
// any of these ten characters.
inline constexpr const char FORBIDDEN_CHARACTERS[] = "\\/:.*?\"<>|";

// True when text holds one of the ten forbidden characters.
bool HasForbiddenCharacter(const char* text);
// True when text holds a control character (below 0x20, or 0x7F): such a byte in a file name or a
// header line would break it.
bool HasControlCharacter(const char* text);
