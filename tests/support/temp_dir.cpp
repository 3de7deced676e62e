/*
 * Makes throwaway directories and reads or writes whole files as raw bytes. TempDir gets its path
 * from MakeTempDir and removes the tree at destruction; ReadOnlyFilesRefuseWrites tries a write in
 * such a directory once and keeps the answer.
 */
#include "tests/support/temp_dir.h"

#include <fstream>
#include <random>
#include <sstream>

namespace fs = std::filesystem;

namespace testsupport {
std::string MakeTempDir(const std::string& prefix) {
    std::random_device rd;
    for (;;) {
        fs::path p = fs::temp_directory_path() / (prefix + std::to_string(rd()) + std::to_string(rd()));
        // False means the directory already exists, so new numbers are drawn; other errors throw.
        if (fs::create_directory(p))
            return p.string();
    }
}

TempDir::TempDir() : path_(MakeTempDir("station-test-")) {}
TempDir::~TempDir() {
    std::error_code ec;
    // A test may have taken away the owner's permissions, which can block removal. The error code
    // keeps the destructor from throwing.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
}

bool ReadOnlyFilesRefuseWrites() {
    static const bool refused = [] {
        TempDir dir;
        const fs::path probe = dir.path() / "read-only";
        WriteFileBytes(probe.string(), "x");
        fs::permissions(probe, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read,
                        fs::perm_options::replace);
        const bool writable = static_cast<bool>(std::ofstream(probe, std::ios::binary | std::ios::app));
        fs::permissions(probe, fs::perms::owner_all, fs::perm_options::add);
        return !writable;
    }();
    return refused;
}

std::string ReadPathBytes(const fs::path& path) {
    // A file that cannot be opened reads as an empty string.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}
std::string ReadFileBytes(const std::string& path) {
    return ReadPathBytes(path);
}
void WriteFileBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}
} // namespace testsupport
