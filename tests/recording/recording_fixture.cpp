#include "tests/recording/recording_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace rectest {
namespace {
constexpr int ENABLE[10] = {PRODPARAP_ENABLE_1, PRODPARAP_ENABLE_2, PRODPARAP_ENABLE_3, PRODPARAP_ENABLE_4,
                            PRODPARAP_ENABLE_5, PRODPARAP_ENABLE_6, PRODPARAP_ENABLE_7, PRODPARAP_ENABLE_8,
                            PRODPARAP_ENABLE_9, PRODPARAP_ENABLE_10};
constexpr int TEXT[10] = {PRODPARAP_PARAM_1, PRODPARAP_PARAM_2, PRODPARAP_PARAM_3, PRODPARAP_PARAM_4,
                          PRODPARAP_PARAM_5, PRODPARAP_PARAM_6, PRODPARAP_PARAM_7, PRODPARAP_PARAM_8,
                          PRODPARAP_PARAM_9, PRODPARAP_PARAM_10};
constexpr int IN_NAME[10] = {
    OUTPUTP_PRODPARAM_1, OUTPUTP_PRODPARAM_2, OUTPUTP_PRODPARAM_3, OUTPUTP_PRODPARAM_4, OUTPUTP_PRODPARAM_5,
    OUTPUTP_PRODPARAM_6, OUTPUTP_PRODPARAM_7, OUTPUTP_PRODPARAM_8, OUTPUTP_PRODPARAM_9, OUTPUTP_PRODPARAM_10};
constexpr int SAVE[16] = {
    OUTPUTP_SAVE_DATA_1,  OUTPUTP_SAVE_DATA_2,  OUTPUTP_SAVE_DATA_3,  OUTPUTP_SAVE_DATA_4,
    OUTPUTP_SAVE_DATA_5,  OUTPUTP_SAVE_DATA_6,  OUTPUTP_SAVE_DATA_7,  OUTPUTP_SAVE_DATA_8,
    OUTPUTP_SAVE_DATA_9,  OUTPUTP_SAVE_DATA_10, OUTPUTP_SAVE_DATA_11, OUTPUTP_SAVE_DATA_12,
    OUTPUTP_SAVE_DATA_13, OUTPUTP_SAVE_DATA_14, OUTPUTP_SAVE_DATA_15, OUTPUTP_SAVE_DATA_16};
} // namespace

void RecordingTest::SetUp() {
    StationTest::SetUp();
    start();
    // Nothing enabled until a test says so.
    for (int n = 1; n <= 8; ++n)
        Slots[static_cast<std::size_t>(n)].enabled = 0;
    for (int n = 1; n <= 10; ++n)
        setParameter(n, false, "");
}

void RecordingTest::TearDown() {
    EXPECT_EQ(popups_.unanswered(), 0) << "a pop-up came that the test did not expect";
    StationTest::TearDown();
}

void RecordingTest::setParameter(int n, bool enabled, const std::string& text) {
    ASSERT_EQ(SetCtrlVal(Panels.productParameterPanel, ENABLE[n - 1], enabled ? 1 : 0), 0);
    ASSERT_EQ(SetCtrlVal(Panels.productParameterPanel, TEXT[n - 1], text.c_str()), 0);
}
void RecordingTest::setParameterInName(int n, bool on) {
    ASSERT_EQ(SetCtrlVal(Panels.outputPanel, IN_NAME[n - 1], on ? 1 : 0), 0);
}
void RecordingTest::enableSensor(int n, const std::string& name) {
    Slots[static_cast<std::size_t>(n)].enabled = 1;
    ASSERT_EQ(SetCtrlVal(Panels.sensorPanels[static_cast<std::size_t>(n - 1)], PAGEPC4_NAME, name.c_str()),
              0);
}
void RecordingTest::setOutput(const std::string& dir, const std::string& ext,
                              std::initializer_list<int> columns) {
    setSaving(true);
    setManual(false);
    ASSERT_EQ(SetCtrlVal(Panels.outputPanel, OUTPUTP_DIR, dir.c_str()), 0);
    ASSERT_EQ(SetCtrlVal(Panels.outputPanel, OUTPUTP_EXT, ext.c_str()), 0);
    for (int k = 1; k <= 16; ++k)
        ASSERT_EQ(SetCtrlVal(Panels.outputPanel, SAVE[k - 1], 0), 0);
    for (int k : columns)
        ASSERT_EQ(SetCtrlVal(Panels.outputPanel, SAVE[k - 1], 1), 0);
    for (int n = 1; n <= 10; ++n)
        setParameterInName(n, false);
}
void RecordingTest::setSaving(bool on) {
    ASSERT_EQ(SetCtrlVal(Panels.outputPanel, OUTPUTP_SAVE, on ? 1 : 0), 0);
}
void RecordingTest::setManual(bool on) {
    ASSERT_EQ(SetCtrlVal(Panels.outputPanel, OUTPUTP_MANUAL, on ? 1 : 0), 0);
    ASSERT_EQ(SetCtrlVal(Panels.outputPanel, OUTPUTP_AUTO, on ? 0 : 1), 0);
}

bool RecordingTest::setUpRun() {
    TakeRecordingOptions();
    return AskProductParameters() && BuildOutputFileNames() && CreateOutputFiles();
}

void RecordingTest::setMeasurement(std::initializer_list<int> dataFrom1) {
    measurement_ = Measurement{};
    int k = 1;
    for (int v : dataFrom1)
        measurement_.DATA(k++) = static_cast<std::int16_t>(v);
}

void RecordingTest::appendRow(int sensor) {
    measurement_.sensor = sensor;
    AppendRecordRow(measurement_);
}

std::string RecordingTest::status(int n) const {
    char text[300] = {};
    GetCtrlVal(Panels.sensorPanels[static_cast<std::size_t>(n - 1)], PAGEPC4_STATUS, text);
    return text;
}
std::string RecordingTest::compactStatus(int n) const {
    char text[300] = {};
    GetCtrlVal(Panels.compactSensorPanels[static_cast<std::size_t>(n - 1)], PAGEPC8_STATUS, text);
    return text;
}
std::string RecordingTest::inDir(const std::string& name) const {
    return dir_.str() + PATH_SEPARATOR + name;
}

std::vector<Row> RowsOf(const std::string& file) {
    std::string bytes = testsupport::ReadFileBytes(file);
    std::size_t at = bytes.find("DATE\tTIME\t");
    std::vector<Row> rows;
    if (at == std::string::npos) {
        ADD_FAILURE() << "no header in " << file;
        return rows;
    }
    at = bytes.find("\r\n", at) + 2;
    while (at < bytes.size()) {
        std::size_t end = bytes.find("\r\n", at);
        if (end == std::string::npos) {
            ADD_FAILURE() << "half row at the end of " << file << ": " << bytes.substr(at);
            break;
        }
        std::string line = bytes.substr(at, end - at);
        std::size_t t1 = line.find('\t'), t2 = line.find('\t', t1 + 1);
        if (t1 == std::string::npos || t2 == std::string::npos) {
            ADD_FAILURE() << "row without date and time: " << line;
            break;
        }
        rows.push_back({line.substr(0, t1), line.substr(t1 + 1, t2 - t1 - 1), line.substr(t2 + 1)});
        at = end + 2;
    }
    return rows;
}

namespace {
// Whether text is digits and separators as in the pattern ("99-99-9999"), each two-digit field no
// greater than its limit.
bool Matches(const std::string& text, const std::string& pattern, std::initializer_list<int> limits) {
    if (text.size() != pattern.size())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        bool digit = text[i] >= '0' && text[i] <= '9';
        if (pattern[i] == '9' ? !digit : text[i] != pattern[i])
            return false;
    }
    std::size_t at = 0;
    for (int limit : limits) {
        if (std::stoi(text.substr(at, 2)) > limit)
            return false;
        at += 3;
    }
    return true;
}
} // namespace

bool LooksLikeClock(const Row& row) {
    return Matches(row.date, "99-99-9999", {12, 31}) && row.date.compare(0, 2, "00") != 0 &&
           row.date.compare(3, 2, "00") != 0 && Matches(row.time, "99:99:99", {23, 59, 59});
}

void MakeUnwritable(const std::string& path) {
    if (geteuid() != 0) {
        ASSERT_EQ(chmod(path.c_str(), 0444), 0);
        return;
    }
    ASSERT_EQ(std::rename(path.c_str(), (path + ".aside").c_str()), 0);
    ASSERT_TRUE(fs::create_directory(path));
}
void MakeWritable(const std::string& path) {
    if (geteuid() != 0) {
        ASSERT_EQ(chmod(path.c_str(), 0644), 0);
        return;
    }
    ASSERT_TRUE(fs::remove(path));
    ASSERT_EQ(std::rename((path + ".aside").c_str(), path.c_str()), 0);
}
} // namespace rectest
