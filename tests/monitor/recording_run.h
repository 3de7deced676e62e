#pragma once
// Recording runs driven through the menus against sensors played by the test or by the simulator:
// the fixture of the run tests, the sensors' configurations, and what a test reads back from the
// panels and the output files.
#include "tests/monitor/run_fixture.h"
#include "tests/monitor/script_sensor.h"
#include "tests/support/sim_process.h"

#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace testsupport {
SensorConfig tcpSensor(int n, int port, const std::string& name);
SensorConfig serialSensor(int n, int comPort, const std::string& name);
// s with fixed set values and a tolerance.
SensorConfig fixedAt(SensorConfig s, int x, int y, int intensity, int tolerance);
// Save flags with DATA k on for every k given.
std::array<int, 16> columns(std::initializer_list<int> ks);

std::string textOf(int panel, int control);
int sensorPanel(int n);
int compactPanel(int n);
// Whether sensor n's error lamp is lit (its big and its small panel must agree).
bool errorShown(int n);

// The date and time fields of a row, then the selected values.
void expectRow(const std::string& row, const std::vector<std::string>& values);
std::string fileOf(int n);
// The DATA8 column of a sensor's rows: the sequence numbers of the measurements recorded.
std::vector<int> recordedSequence(int n);
std::vector<int> oneTo(int n);
// Every measurement the sensor wrote is a row, in order, and the counter says so.
void expectEveryMeasurementRecorded(int n, const ScriptSensor& s);

std::vector<std::uint8_t> orderCodes(const ScriptSensor& s);
// The sensor reads on a thread of its own: waits until it has taken in `count` orders (or the
// station's closing of its TCP conversation, after which nothing more comes).
void settle(const ScriptSensor& s, std::size_t count = 0);
ScriptSensor::Options withWords(std::array<std::int16_t, 16> words);

// The output file cannot be opened for writing any more (a directory takes its place; the station
// runs as root here, which may write read-only files), and back again.
void blockFile(const std::string& path);
void unblockFile(const std::string& path);

// The run tests' fixture: the sensors played by the test and the simulator live as long as the test.
class RecordingRun : public RunTest {
  protected:
    void TearDown() override {
        RunTest::TearDown();
        sensors_.clear();
    }
    ScriptSensor& tcpScript(ScriptSensor::Options o = {}) {
        sensors_.push_back(ScriptSensor::onTcp(o));
        return *sensors_.back();
    }
    std::unique_ptr<SimProcess> sim_;
    std::vector<std::unique_ptr<ScriptSensor>> sensors_;
};
} // namespace testsupport
