#pragma once
// File, clock and date functions under the names the station calls. Texts are bytes: files keep
// every byte as it is written.
#include <cstddef>
#include <cstdio>
#include <filesystem>

enum { VAL_READ_WRITE = 0, VAL_READ_ONLY = 1, VAL_WRITE_ONLY = 2 };
enum { VAL_TRUNCATE = 0, VAL_APPEND = 1, VAL_OPEN_AS_IS = 2 };
enum { VAL_BINARY = 0, VAL_ASCII = 1 };

constexpr int MAX_PATHNAME_LEN = 260;

// The platform's directory separator, used wherever the station joins a directory and a name.
#ifdef _WIN32
constexpr char PATH_SEPARATOR = '\\';
#else
constexpr char PATH_SEPARATOR = '/';
#endif

// Returns a file handle (>= 0) or -1. VAL_ASCII and VAL_BINARY behave alike: no line-end
// translation is made, the station writes its own CR LF. Read-only opens neither create nor
// truncate; the other modes create a missing file. VAL_APPEND makes every write go to the end.
// At most 32 files are open at once.
int CVI_OpenFile(const char* path, int mode, int action, int type);
// Returns the number of bytes written, or -1 when the write failed.
int CVI_WriteFile(int handle, const char* buffer, std::size_t count);
// As CVI_WriteFile; *written receives the bytes that reached the file, also when the write fails
// part-way (a full disk), so that the caller can take a partial record back.
int CVI_WriteFileCounted(int handle, const char* buffer, std::size_t count, std::size_t* written);
// Returns the number of bytes read, 0 at end of file, -1 on error.
int CVI_ReadFile(int handle, char* buffer, std::size_t count);
int CVI_CloseFile(int handle);
// 0 when deleted; -1 when there is no such file, -2 when it could not be deleted.
int CVI_DeleteFile(const char* path);
// Reads one line without its line end (LF, CR LF) into buffer, at most maxChars characters (the
// rest of a longer line is skipped); the buffer is NUL-terminated and must hold maxChars + 1.
// A CR not followed by LF is part of the line. A last line without a line end is still a line.
// Returns the number of characters stored, -1 at end of file, -2 on error.
int ReadLine(int handle, char* buffer, int maxChars);
// Writes count bytes (or the whole text when count is -1) and a line end LF. Returns the bytes
// written, the line end included, or -1.
int WriteLine(int handle, const char* buffer, int count);
// Current size of an open file in bytes, -1 on error; and cutting it back to a size.
long long CVI_FileSize(int handle);
int CVI_TruncateFile(int handle, long long size);

// 1 when the file exists (its size stored if size is not null), 0 when it does not, negative on
// error.
int GetFileInfo(const char* path, long long* size);

// The program's directory without a trailing separator, at most MAX_PATHNAME_LEN - 1 characters,
// in the bytes the file system names it by; dir must hold MAX_PATHNAME_LEN. Returns 0, or -1 with
// an empty text when the directory is unknown or its path too long. In this order: the directory
// a test set with SetProjectDirOverride; the directory named by the environment variable
// kProgramDirVariable when that is set and not empty (the installed station's launcher sets it);
// on Windows, when the executable lies in the Program Files folder, the folder kProgramDataName
// in the ProgramData folder, made when missing (an installed program's folder is not writable
// for its users); otherwise the executable's directory.
inline constexpr const char* kProgramDirVariable = "VORLANIX_PROGRAM_DIR";
inline constexpr const char* kProgramDataName = "VORLANIX-Monitoring";
int GetProjectDir(char* dir);
// The directory the resource files are read from, as GetProjectDir gives it: the executable's
// directory where the Windows rule above moved the program directory away from it, the program
// directory in every other case (the Linux package links the files into its program directory).
int GetResourceDir(char* dir);
// Tests point the program's directory elsewhere; an empty text (or one too long to be a path)
// restores the executable's. Trailing separators are dropped.
void SetProjectDirOverride(const char* dir);
// The Windows rule on plain texts: the program directory of an executable in exeDir is
// dataFolder + separator + kProgramDataName when exeDir is one of installFolders or lies inside
// one (names compared as Windows compares them: '/' and '\\' alike, letters of either case alike),
// else exeDir itself. An empty entry of installFolders is skipped. False when out (of
// MAX_PATHNAME_LEN) cannot hold the result; out is then empty.
bool InstalledProgramDir(const char* exeDir, const char* const* installFolders, std::size_t folderCount,
                         const char* dataFolder, char* out);
// Makes a directory (not its parents). 0 when it exists afterwards, -1 otherwise.
int CVI_MakeDir(const char* path);
// Copies a file to a name that is not taken. 0 on success, -1 when the source is missing, the
// target exists or the copy failed (no partial target is left then).
int CVI_CopyFile(const char* from, const char* to);

// The system's reason why the last CVI_OpenFile or CVI_WriteFile failed, as a text ("Permission
// denied", ...); empty before any failure.
const char* LastFileErrorText();
// Forces what was written to an open file onto the disk (before it replaces another, say).
int CVI_SyncFile(int handle);
// Renames a file, replacing an existing file of the new name in one step. 0 on success, -1 when
// it failed (nothing changed then).
int CVI_RenameFile(const char* from, const char* to);

// ---- texts and the file system's names ---------------------------------------------------------
// The station's texts hold one byte per character (ISO 8859-1); the operating system names files
// in its own encoding (UTF-8 here, UTF-16 on Windows). Every operation above converts a path where
// it reaches the system; these do it for code that calls the system (or a library) itself.
#ifdef _WIN32
using SystemPathChar = wchar_t;
#else
using SystemPathChar = char;
#endif
// The system's name for a path text, NUL-terminated. False when it does not fit into size
// characters.
bool ToSystemPath(const char* text, SystemPathChar* out, std::size_t size);
// A name the system gave, as a path text. False when it holds a character that one byte cannot
// hold (or bytes that are no valid name in the system's encoding), or does not fit into size - 1
// characters; out is then empty.
bool FromSystemPath(const SystemPathChar* name, char* out, std::size_t size);
// The same as a path object, for the standard library's file system functions.
std::filesystem::path SystemPath(const char* text);
// std::fopen for a path text.
std::FILE* OpenSystemFile(const char* text, const char* mode);
// Moves a stream to a byte offset from the file's start, beyond 2 GB too. False on failure.
bool SeekSystemFile(std::FILE* f, long long offset);

// The path rules of this system: a separator ('/', and '\\' on Windows); a path that names its
// folder from a root (a drive or a separator first on Windows); two file names that name the same
// file (without regard to case, Latin-1 included, on Windows).
bool IsPathSeparator(char c);
bool IsAbsolutePath(const char* path);
bool SameFileName(const char* a, const char* b);

// MM-DD-YYYY and HH:MM:SS (24 hours), local time. The texts stay valid until the next call.
const char* DateStr();
const char* TimeStr();
