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
    std::string file(const std::string& name) const { return (path_ / name).string(); }

  private:
    std::filesystem::path path_;
};

// Makes a new directory named prefix plus a random part in the system's temporary directory and
// returns its path; never one that existed before.
std::string MakeTempDir(const std::string& prefix);

std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);
} // namespace testsupport
