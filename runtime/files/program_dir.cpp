// The program's directory and the directory of its resource files.
#include "runtime/files/files.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>
#endif

namespace {
std::array<char, MAX_PATHNAME_LEN> g_projectDirOverride{};

bool isSeparator(char c) {
    return c == '/' || c == '\\';
}

// Copies dir into out without trailing separators (a lone root separator stays). Returns false
// when it does not fit into MAX_PATHNAME_LEN - 1 characters.
bool copyDir(const char* dir, std::size_t len, char* out) {
    while (len > 1 && isSeparator(dir[len - 1]))
        --len;
    if (len > static_cast<std::size_t>(MAX_PATHNAME_LEN - 1))
        return false;
    std::memcpy(out, dir, len);
    out[len] = '\0';
    return true;
}

// A letter of a path text as Windows compares names: upper and lower case of the ASCII and the
// Latin-1 letters alike, both separators alike.
unsigned char foldForCompare(unsigned char c) {
    if (c >= 'a' && c <= 'z')
        return static_cast<unsigned char>(c - 'a' + 'A');
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7)
        return static_cast<unsigned char>(c - 0x20);
    if (c == '/')
        return '\\';
    return c;
}

// Whether path is folder or lies inside it.
bool liesIn(const char* path, const char* folder) {
    std::size_t n = std::strlen(folder);
    while (n > 0 && isSeparator(folder[n - 1]))
        --n;
    if (n == 0)
        return false;
    for (std::size_t i = 0; i < n; ++i)
        if (path[i] == '\0' || foldForCompare(static_cast<unsigned char>(path[i])) !=
                                   foldForCompare(static_cast<unsigned char>(folder[i])))
            return false;
    return path[n] == '\0' || isSeparator(path[n]);
}

// The directory the executable lies in, as a station text; false when it is unknown or has no
// such text (a character one byte cannot hold).
bool executableDir(char* dir) {
    dir[0] = '\0';
    char text[MAX_PATHNAME_LEN];
#ifdef _WIN32
    // From the system, so that the place is known before and after the application object exists.
    std::array<wchar_t, 32768> module{};
    const DWORD n = ::GetModuleFileNameW(nullptr, module.data(), static_cast<DWORD>(module.size()));
    if (n == 0 || n >= module.size())
        return false;
    std::wstring path(module.data(), n);
    const std::size_t cut = path.find_last_of(L"\\/");
    if (cut == std::wstring::npos)
        return false;
    path.resize(cut);
    if (!FromSystemPath(path.c_str(), text, sizeof text))
        return false;
#else
    QString path;
    if (QCoreApplication::instance()) {
        path = QCoreApplication::applicationDirPath();
    } else {
#ifdef __linux__
        // Tools and tests that run without an application object still get the right place.
        path = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
        path = QFileInfo(path).absolutePath();
#endif
    }
    if (path.isEmpty())
        return false;
    // The directory as a station text: the file layer converts it back wherever it reaches the
    // system.
    const QByteArray name = QFile::encodeName(QDir::toNativeSeparators(path));
    if (!FromSystemPath(name.constData(), text, sizeof text))
        return false;
#endif
    return copyDir(text, std::strlen(text), dir);
}

#ifdef _WIN32
// One of the system's known folders as a station text; empty when it is unknown.
std::string knownFolder(REFKNOWNFOLDERID id) {
    PWSTR wide = nullptr;
    std::string result;
    if (SUCCEEDED(::SHGetKnownFolderPath(id, 0, nullptr, &wide)) && wide) {
        char text[MAX_PATHNAME_LEN];
        if (FromSystemPath(wide, text, sizeof text))
            result = text;
    }
    ::CoTaskMemFree(wide);
    return result;
}

struct InstalledPlace {
    bool known = false;
    bool installed = false; // the executable lies in a Program Files folder
    std::array<char, MAX_PATHNAME_LEN> programDir{};
};

// The rule is worked out once: the executable does not move while it runs. The folder is made at
// that moment, so the first file the station writes there finds it.
const InstalledPlace& installedPlace() {
    static InstalledPlace place;
    if (place.known)
        return place;
    place.known = true;
    char exe[MAX_PATHNAME_LEN];
    if (!executableDir(exe))
        return place;
    // The 64-bit folder and the one for 32-bit programs: an installation into either is one.
    const std::string programFiles = knownFolder(FOLDERID_ProgramFiles);
    const std::string programFilesX86 = knownFolder(FOLDERID_ProgramFilesX86);
    const std::string programData = knownFolder(FOLDERID_ProgramData);
    const char* const folders[] = {programFiles.c_str(), programFilesX86.c_str()};
    if (programData.empty() ||
        !InstalledProgramDir(exe, folders, 2, programData.c_str(), place.programDir.data()) ||
        std::strcmp(place.programDir.data(), exe) == 0)
        return place;
    place.installed = true;
    CVI_MakeDir(place.programDir.data());
    return place;
}
#endif
} // namespace

int GetProjectDir(char* dir) {
    if (!dir)
        return -1;
    dir[0] = '\0';
    if (g_projectDirOverride[0] != '\0') {
        std::memcpy(dir, g_projectDirOverride.data(), std::strlen(g_projectDirOverride.data()) + 1);
        return 0;
    }
    // An installed station runs its program from a place no user may change and keeps what the
    // program directory holds (settings, configurations, data) in a site-wide folder that its
    // launcher names here.
    if (const char* installed = std::getenv(kProgramDirVariable); installed && *installed)
        return copyDir(installed, std::strlen(installed), dir) ? 0 : -1;
#ifdef _WIN32
    if (const InstalledPlace& place = installedPlace(); place.installed) {
        std::memcpy(dir, place.programDir.data(), std::strlen(place.programDir.data()) + 1);
        return 0;
    }
#endif
    return executableDir(dir) ? 0 : -1;
}

int GetResourceDir(char* dir) {
    if (!dir)
        return -1;
    dir[0] = '\0';
    const char* installed = std::getenv(kProgramDirVariable);
    if (g_projectDirOverride[0] != '\0' || (installed && *installed))
        return GetProjectDir(dir);
    return executableDir(dir) ? 0 : -1;
}

void SetProjectDirOverride(const char* dir) {
    g_projectDirOverride[0] = '\0';
    if (!dir || !*dir)
        return;
    if (!copyDir(dir, std::strlen(dir), g_projectDirOverride.data()))
        g_projectDirOverride[0] = '\0';
}

bool InstalledProgramDir(const char* exeDir, const char* const* installFolders, std::size_t folderCount,
                         const char* dataFolder, char* out) {
    if (!out)
        return false;
    out[0] = '\0';
    if (!exeDir || !dataFolder)
        return false;
    bool inside = false;
    for (std::size_t i = 0; i < folderCount && !inside; ++i)
        inside = installFolders[i] && liesIn(exeDir, installFolders[i]);
    std::string dir = exeDir;
    if (inside) {
        dir = dataFolder;
        while (!dir.empty() && isSeparator(dir.back()))
            dir.pop_back();
        dir += PATH_SEPARATOR;
        dir += kProgramDataName;
    }
    return copyDir(dir.c_str(), dir.size(), out);
}

int CVI_MakeDir(const char* path) {
    if (!path || !*path)
        return -1;
    std::error_code error;
    const std::filesystem::path name = SystemPath(path);
    std::filesystem::create_directory(name, error);
    return std::filesystem::is_directory(name, error) ? 0 : -1;
}

int CVI_CopyFile(const char* from, const char* to) {
    if (!from || !*from || !to || !*to)
        return -1;
    std::error_code error;
    const std::filesystem::path target = SystemPath(to);
    if (std::filesystem::exists(target, error) || error)
        return -1;
    if (std::filesystem::copy_file(SystemPath(from), target, std::filesystem::copy_options::none, error))
        return 0;
    // A copy that failed part-way must not leave a file that looks like the whole one.
    if (error && error != std::errc::file_exists)
        std::filesystem::remove(target, error);
    return -1;
}
