#pragma once
// A station started in-process in a temporary program directory holding the resource files.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace testsupport {
// A fresh temporary directory, removed at destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::filesystem::path& path() const { return path_; }
    std::string str() const { return path_.string(); }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

// Copies the three resource files and the installation settings (Station.ini) into dir.
void CopyResources(const std::filesystem::path& dir);
std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);

class StationTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Starts the station (StartStation); fails the test when it does not start.
    void start();
    TempDir dir_;
    bool started_ = false;
};
} // namespace testsupport
