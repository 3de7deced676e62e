#pragma once
// The password file "pwprt.zip": a plain text file of 101 CR LF lines in which the password line
// (lines 37 and 81) and the protection flag (line 80) stand among random filler lines.
#include <sodium.h>

#include <cstddef>

constexpr int PASSWORD_LEN = 20; // longest password, in characters
constexpr int FLAG_LEN = 3;      // "ON" or "OFF"
// A hashed password line is libsodium's encoded Argon2id string: printable, one line, far longer
// than 20 characters, so it can never be taken for a shifted password line.
constexpr int HASH_LINE_SIZE = crypto_pwhash_STRBYTES; // buffer size, terminating NUL included

inline constexpr const char* PASSWORD_FILE_NAME = "pwprt.zip";
constexpr int PASSWORD_FILE_LINES = 101;
constexpr int PASSWORD_LINE = 37; // written again as line 81
constexpr int FLAG_LINE = 80;

// Shifted form: the character at position i is stored as its code plus i * step + offset, modulo
// 256. The pairs are chosen so that a shifted "ON" or "OFF", and a shifted password of up to 20
// printable characters, never hold a NUL, LF or CR byte (checked below): a line must survive being
// read back as a line. Changing a pair makes existing files unreadable.
struct ShiftPair {
    int step;
    int offset;
};
inline constexpr ShiftPair FLAG_SHIFT{11, 29};
inline constexpr ShiftPair PASSWORD_SHIFT{5, 17};

constexpr unsigned char ShiftedByte(unsigned char c, int position, ShiftPair pair) {
    return static_cast<unsigned char>((c + position * pair.step + pair.offset) & 0xFF);
}
constexpr bool IsLineBreaking(unsigned char b) {
    return b == '\0' || b == '\n' || b == '\r';
}
constexpr bool ShiftKeepsLinesWhole(const char* text, int length, ShiftPair pair) {
    for (int i = 0; i < length; ++i)
        if (IsLineBreaking(ShiftedByte(static_cast<unsigned char>(text[i]), i, pair)))
            return false;
    return true;
}
constexpr bool PasswordShiftKeepsLinesWhole() {
    for (int i = 0; i < PASSWORD_LEN; ++i)
        for (int c = 0x20; c <= 0x7E; ++c)
            if (IsLineBreaking(ShiftedByte(static_cast<unsigned char>(c), i, PASSWORD_SHIFT)))
                return false;
    return true;
}
static_assert(ShiftKeepsLinesWhole("ON", 2, FLAG_SHIFT) && ShiftKeepsLinesWhole("OFF", 3, FLAG_SHIFT));
static_assert(PasswordShiftKeepsLinesWhole());

// out receives length bytes (no NUL is added).
void ShiftText(const char* text, int length, ShiftPair pair, char* out);
void UnshiftText(const char* stored, int length, ShiftPair pair, char* out);

enum class PasswordFileRead {
    Missing, // no file at the path
    Read,    // lines 37 and 80 were read
    Damaged, // it exists but could not be read, has fewer than 80 lines, or line 37 is unusable
};

// What lines 37 and 80 hold, as stored: the password line (NUL-terminated, a trailing CR
// stripped; at most HASH_LINE_SIZE - 1 characters, a longer one makes the file damaged) and the
// first FLAG_LEN characters of the flag line with its shift undone.
struct PasswordFileLines {
    char passwordLine[HASH_LINE_SIZE];
    int passwordLineLength;
    char flag[FLAG_LEN + 1];
};

PasswordFileRead LoadPasswordFileLines(const char* path, PasswordFileLines* lines);

// Writes a whole new file: fillers drawn from the toolbox generator seeded with the whole seconds
// of the elapsed-time clock, the password line as given (written twice) and the flag shifted. The
// file is first written beside the old one and then put in its place, so a failure at any step
// leaves the old file as it was. Returns false on failure.
bool SavePasswordFile(const char* path, const char* passwordLine, const char* flag);
