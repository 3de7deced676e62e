#include "access/password_file.h"

#include "runtime/core/eventloop.h"
#include "runtime/files/files.h"
#include "runtime/kits/toolbox.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace {
// Longer than any line the station writes, so an over-long password line is seen as such.
constexpr int LINE_BUFFER_CHARS = 255;

// Reads the next line; false at the end of the file or on a read error.
bool NextLine(int handle, char (&line)[LINE_BUFFER_CHARS + 1], int* length) {
    int n = ReadLine(handle, line, LINE_BUFFER_CHARS);
    if (n < 0)
        return false;
    // ReadLine takes CR LF as one line end; a CR left over (a CR CR LF end) is not content either.
    if (n > 0 && line[n - 1] == '\r')
        line[--n] = '\0';
    *length = n;
    return true;
}

bool SkipLines(int handle, int count, char (&line)[LINE_BUFFER_CHARS + 1]) {
    int length = 0;
    for (int i = 0; i < count; ++i)
        if (!NextLine(handle, line, &length))
            return false;
    return true;
}

bool WriteRaw(int handle, const char* bytes, std::size_t count) {
    return CVI_WriteFile(handle, bytes, count) == static_cast<int>(count);
}
bool WriteFileLine(int handle, const char* bytes, std::size_t count) {
    return WriteRaw(handle, bytes, count) && WriteRaw(handle, "\r\n", 2);
}

// A filler line: its length a real number drawn between 0 and 19, truncated; each character one
// drawn between 33 and 126 (from "!" to "~"), truncated.
bool WriteFillerLines(int handle, int count) {
    char filler[20];
    for (int i = 0; i < count; ++i) {
        int length = static_cast<int>(Random(0, 19));
        for (int k = 0; k < length; ++k)
            filler[k] = static_cast<char>(static_cast<int>(Random(33, 126)));
        if (!WriteFileLine(handle, filler, static_cast<std::size_t>(length)))
            return false;
    }
    return true;
}
} // namespace

void ShiftText(const char* text, int length, ShiftPair pair, char* out) {
    for (int i = 0; i < length; ++i)
        out[i] = static_cast<char>(ShiftedByte(static_cast<unsigned char>(text[i]), i, pair));
}

void UnshiftText(const char* stored, int length, ShiftPair pair, char* out) {
    for (int i = 0; i < length; ++i)
        out[i] =
            static_cast<char>((static_cast<unsigned char>(stored[i]) - i * pair.step - pair.offset) & 0xFF);
}

PasswordFileRead LoadPasswordFileLines(const char* path, PasswordFileLines* lines) {
    *lines = PasswordFileLines{};
    int exists = GetFileInfo(path, nullptr);
    // Something else of that name (a folder, say) is not a missing file: were it taken as one,
    // anybody could switch the protection off by putting it there.
    std::error_code error;
    const auto kind = std::filesystem::symlink_status(SystemPath(path), error).type();
    if (exists == 0 && kind == std::filesystem::file_type::not_found)
        return PasswordFileRead::Missing;
    if (exists == 0)
        return PasswordFileRead::Damaged;
    // An error here means the file may well be there: it is not a file we could read.
    if (exists < 0)
        return PasswordFileRead::Damaged;
    int handle = CVI_OpenFile(path, VAL_READ_ONLY, VAL_OPEN_AS_IS, VAL_ASCII);
    if (handle < 0)
        return PasswordFileRead::Damaged;

    char line[LINE_BUFFER_CHARS + 1];
    int length = 0;
    bool ok = SkipLines(handle, PASSWORD_LINE - 1, line) && NextLine(handle, line, &length);
    if (ok && length < HASH_LINE_SIZE) {
        std::memcpy(lines->passwordLine, line, static_cast<std::size_t>(length) + 1);
        lines->passwordLineLength = length;
    } else {
        ok = false;
    }
    sodium_memzero(line, sizeof line);
    ok = ok && SkipLines(handle, FLAG_LINE - PASSWORD_LINE - 1, line) && NextLine(handle, line, &length);
    if (ok) {
        int kept = length < FLAG_LEN ? length : FLAG_LEN;
        UnshiftText(line, kept, FLAG_SHIFT, lines->flag);
        lines->flag[kept] = '\0';
    }
    CVI_CloseFile(handle);
    if (!ok) {
        sodium_memzero(lines, sizeof *lines);
        return PasswordFileRead::Damaged;
    }
    return PasswordFileRead::Read;
}

bool SavePasswordFile(const char* path, const char* passwordLine, const char* flag) {
    char temporary[MAX_PATHNAME_LEN];
    int n = std::snprintf(temporary, sizeof temporary, "%s.new", path);
    if (n < 0 || n >= static_cast<int>(sizeof temporary))
        return false;

    std::size_t flagLength = std::strlen(flag);
    if (flagLength > static_cast<std::size_t>(FLAG_LEN))
        return false;
    char shiftedFlag[FLAG_LEN];
    ShiftText(flag, static_cast<int>(flagLength), FLAG_SHIFT, shiftedFlag);
    std::size_t passwordLength = std::strlen(passwordLine);

    int handle = CVI_OpenFile(temporary, VAL_WRITE_ONLY, VAL_TRUNCATE, VAL_ASCII);
    if (handle < 0)
        return false;
    SetRandomSeed(static_cast<unsigned int>(Timer()));
    bool ok = WriteFillerLines(handle, PASSWORD_LINE - 1) &&
              WriteFileLine(handle, passwordLine, passwordLength) &&
              WriteFillerLines(handle, FLAG_LINE - PASSWORD_LINE - 1) &&
              WriteFileLine(handle, shiftedFlag, flagLength) &&
              WriteFileLine(handle, passwordLine, passwordLength) &&
              WriteFillerLines(handle, PASSWORD_FILE_LINES - FLAG_LINE - 1);
    // The new file must be on the disk before it replaces the old one.
    ok = ok && CVI_SyncFile(handle) == 0;
    ok = CVI_CloseFile(handle) == 0 && ok;
    // Replaces the old file in one step.
    ok = ok && CVI_RenameFile(temporary, path) == 0;
    if (!ok)
        CVI_DeleteFile(temporary);
    return ok;
}
