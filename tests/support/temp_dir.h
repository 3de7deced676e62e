#pragma once
// A temporary directory for one test, and whole-file reads and writes.
#include <filesystem>
#include <string>

namespace testsupport {
// A fresh temporary directory, removed at destruction.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::string str() const { return path_.string(); }
    // name may hold '/' between folders; the path has the system's own separator throughout, as
    // the station's own paths have.
    std::string file(const std::string& name) const { return (path_ / fs_path(name)).string(); }

  private:
    static std::filesystem::path fs_path(const std::string& name) {
        return std::filesystem::path(name).make_preferred();
    }
    std::filesystem::path path_;
};

// Makes a new directory named prefix plus a random part in the system's temporary directory and
// returns its path; never one that existed before.
std::string MakeTempDir(const std::string& prefix);

// true when a file without write permission refuses this process's writes. The super-user is not
// refused on POSIX systems, and neither is any process under Wine run by that user; tests then make
// a file unwritable another way.
bool ReadOnlyFilesRefuseWrites();

std::string ReadFileBytes(const std::string& path);
// The same for a path object: a name in Unicode reaches the system as it is.
std::string ReadPathBytes(const std::filesystem::path& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);
} // namespace testsupport
