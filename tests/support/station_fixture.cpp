#include "tests/support/station_fixture.h"

#include "app/startup.h"
#include "runtime/files/files.h"

#include <fstream>
#include <random>
#include <sstream>

namespace fs = std::filesystem;

namespace testsupport {
TempDir::TempDir() {
    std::random_device rd;
    path_ = fs::temp_directory_path() / ("station-test-" + std::to_string(rd()) + std::to_string(rd()));
    fs::create_directories(path_);
}
TempDir::~TempDir() {
    std::error_code ec;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
}

void CopyResources(const fs::path& dir) {
    for (const char* name :
         {"VorlanixMonitoringV50.uir", "VorlanixMonitoringConfV50.uir", "VorlanixMonitoringPWCtrlV50.uir"})
        fs::copy_file(fs::path(STATION_SOURCE_DIR) / "resources" / name, dir / name,
                      fs::copy_options::overwrite_existing);
    // The installation's settings lie beside the resource files.
    fs::copy_file(fs::path(STATION_SOURCE_DIR) / "resources" / "Station.ini", dir / "Station.ini",
                  fs::copy_options::overwrite_existing);
}

std::string ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}
void WriteFileBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

void StationTest::SetUp() {
    CopyResources(dir_.path());
    SetProjectDirOverride(dir_.str().c_str());
}
void StationTest::TearDown() {
    if (started_) ShutdownStation();
    SetProjectDirOverride("");
}
void StationTest::start() {
    ASSERT_EQ(StartStation(), 0);
    started_ = true;
}
} // namespace testsupport
