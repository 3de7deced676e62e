/*
 * Gives a test its own program directory and starts the station in it on request. SetUp() copies
 * the resources before pointing the project directory there, and TearDown() shuts a started
 * station down before clearing that setting.
 */
#include "tests/support/station_fixture.h"

#include "app/startup.h"
#include "runtime/files/files.h"

namespace fs = std::filesystem;

namespace testsupport {
void CopyResources(const fs::path& dir) {
    for (const char* name :
         {"VorlanixMonitoringV50.uir", "VorlanixMonitoringConfV50.uir", "VorlanixMonitoringPWCtrlV50.uir"})
        fs::copy_file(fs::path(STATION_SOURCE_DIR) / "resources" / name, dir / name,
                      fs::copy_options::overwrite_existing);
    // The installation's settings lie beside the resource files.
    fs::copy_file(fs::path(STATION_SOURCE_DIR) / "resources" / "Station.ini", dir / "Station.ini",
                  fs::copy_options::overwrite_existing);
}

void StationTest::SetUp() {
    CopyResources(dir_.path());
    SetProjectDirOverride(dir_.str().c_str());
}
void StationTest::TearDown() {
    if (started_)
        ShutdownStation();
    SetProjectDirOverride("");
}
void StationTest::start() {
    // A failed ASSERT_EQ returns from start() at once, so started_ stays false and TearDown()
    // skips the shutdown.
    ASSERT_EQ(StartStation(), 0);
    started_ = true;
}
} // namespace testsupport
