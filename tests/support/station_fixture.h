#pragma once
// A station started in-process in a temporary program directory holding the resource files.
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace testsupport {
// Copies the three resource files and the installation settings (Station.ini) into dir.
void CopyResources(const std::filesystem::path& dir);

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
