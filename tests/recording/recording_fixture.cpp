/*
 * Drives the station's recording for the tests: settings are changed in config_, a copy of the
 * working configuration that is stored back whole after each change, while sensor names and status
 * texts go through the controls of the panels. A test sets the output, parameters and sensors
 * first, lets setUpRun take them and create the files, then appends rows from the one shared
 * measurement_. The free functions read the files back as rows, check their clock fields and make
 * a file refuse writing for a while. setOutput resets several settings at once, so it belongs
 * before the finer setters.
 */
#include "tests/recording/recording_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

namespace fs = std::filesystem;

namespace rectest {
namespace {
// Copies a text as an entry field of maximum length size - 1 would hold it.
template <std::size_t N> void SetText(char (&field)[N], const std::string& text) {
    // The text goes in as an argument, not as the format, so a percent sign in a name stays as it
    // is. Longer text is cut and still ends in a null.
    std::snprintf(field, N, "%s", text.c_str());
}
} // namespace

void RecordingTest::SetUp() {
    StationTest::SetUp();
    start();
    // Taken only after start(), and before the first setParameter, which stores this whole copy
    // back.
    config_ = WorkingConfiguration();
    // Nothing enabled until a test says so.
    for (int n = 1; n <= 8; ++n)
        Slots[static_cast<std::size_t>(n)].enabled = 0;
    for (int n = 1; n <= 10; ++n)
        setParameter(n, false, "");
}

void RecordingTest::TearDown() {
    // Checked for every test, so an unexpected question fails even a test that never looks at
    // popups_.
    EXPECT_EQ(popups_.unanswered(), 0) << "a pop-up came that the test did not expect";
    StationTest::TearDown();
}

void RecordingTest::setParameter(int n, bool enabled, const std::string& text) {
    ProductParameter& p = config_.productParameters.parameters[static_cast<std::size_t>(n - 1)];
    p.enabled = enabled ? 1 : 0;
    SetText(p.text, text);
    StoreWorkingConfiguration(config_);
}
void RecordingTest::setParameterInName(int n, bool on) {
    config_.output.productParameterInName[static_cast<std::size_t>(n - 1)] = on ? 1 : 0;
    StoreWorkingConfiguration(config_);
}
void RecordingTest::enableSensor(int n, const std::string& name) {
    Slots[static_cast<std::size_t>(n)].enabled = 1;
    setSensorName(n, name);
}
void RecordingTest::setSensorName(int n, const std::string& name) {
    // A failed ASSERT leaves only this helper; the test that called it goes on, marked as failed.
    ASSERT_EQ(SetCtrlVal(Panels.sensorPanels[static_cast<std::size_t>(n - 1)], PAGEPC4_NAME, name.c_str()),
              0);
}
// Puts the output settings into a known state: saving on, automatic names, only the given columns,
// no parameter in the name. Columns count from 1, so {1, 7} sets entries 0 and 6.
void RecordingTest::setOutput(const std::string& dir, const std::string& ext,
                              std::initializer_list<int> columns) {
    OutputOptions& out = config_.output;
    out.saveData = 1;
    out.filenameManually = 0;
    out.filenameAutomatically = 1;
    SetText(out.directory, dir);
    SetText(out.extension, ext);
    out.saveDataWord.fill(0);
    for (int k : columns)
        out.saveDataWord[static_cast<std::size_t>(k - 1)] = 1;
    out.productParameterInName.fill(0);
    StoreWorkingConfiguration(config_);
}
void RecordingTest::setExtension(const std::string& ext) {
    SetText(config_.output.extension, ext);
    StoreWorkingConfiguration(config_);
}
void RecordingTest::setSaving(bool on) {
    config_.output.saveData = on ? 1 : 0;
    StoreWorkingConfiguration(config_);
}
void RecordingTest::setManual(bool on) {
    // The two flags are always set as opposites, as a pair of options of which one is chosen.
    config_.output.filenameManually = on ? 1 : 0;
    config_.output.filenameAutomatically = on ? 0 : 1;
    StoreWorkingConfiguration(config_);
}

// The steps run in this order and stop at the first that fails, so no file is created once a name
// was refused.
bool RecordingTest::setUpRun() {
    TakeRecordingOptions();
    return AskProductParameters() && BuildOutputFileNames() && CreateOutputFiles();
}

// Fills DATA from index 1 and leaves the rest as a new Measurement has it. Values are narrowed to
// 16 bits, so row numbers used as data must stay within 32767.
void RecordingTest::setMeasurement(std::initializer_list<int> dataFrom1) {
    measurement_ = Measurement{};
    int k = 1;
    for (int v : dataFrom1)
        measurement_.DATA(k++) = static_cast<std::int16_t>(v);
}

void RecordingTest::appendRow(int sensor) {
    // Only the sensor changes here, so the same measurement can be appended to several sensors in
    // turn.
    measurement_.sensor = sensor;
    AppendRecordRow(measurement_);
}

std::string RecordingTest::status(int n) const {
    // GetCtrlVal is given no size, so the buffer must be longer than the longest status text.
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

// Splits the file after its header into date, time and the untouched rest. ADD_FAILURE is used
// because a function that returns a value cannot use ASSERT; the rows read so far are still
// returned.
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
        // "01-03-2027\t07:45:10\t5\t-5\t" has its tabs at 10 and 19 and gives the date, the time
        // and "5\t-5\t", the last tab included.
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
        // A 9 in the pattern accepts any digit; every other character must be the same.
        if (pattern[i] == '9' ? !digit : text[i] != pattern[i])
            return false;
    }
    // Fields start at 0, 3 and 6. A date is given two limits, so its year is checked for digits
    // only.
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
    // The month comes first. Matches knows only upper limits, so month and day 00 are ruled out
    // separately; in a time 00 is valid.
    return Matches(row.date, "99-99-9999", {12, 31}) && row.date.compare(0, 2, "00") != 0 &&
           row.date.compare(3, 2, "00") != 0 && Matches(row.time, "99:99:99", {23, 59, 59});
}

void MakeUnwritable(const std::string& path) {
    // Where a read-only file could still be written, as by root, the file is moved aside and a
    // folder takes its place, so that opening it fails. Its rows stay in the ".aside" file.
    if (testsupport::ReadOnlyFilesRefuseWrites()) {
        std::error_code ec;
        fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read,
                        fs::perm_options::replace, ec);
        ASSERT_FALSE(ec) << ec.message();
        return;
    }
    ASSERT_EQ(std::rename(path.c_str(), (path + ".aside").c_str()), 0);
    ASSERT_TRUE(fs::create_directory(path));
}
void MakeWritable(const std::string& path) {
    if (testsupport::ReadOnlyFilesRefuseWrites()) {
        std::error_code ec;
        fs::permissions(path,
                        fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                            fs::perms::others_read,
                        fs::perm_options::replace, ec);
        ASSERT_FALSE(ec) << ec.message();
        return;
    }
    // Undoes MakeUnwritable in reverse: the folder has to go before the file can take its name
    // back. Without that call before it, this fails.
    ASSERT_TRUE(fs::remove(path));
    ASSERT_EQ(std::rename((path + ".aside").c_str(), path.c_str()), 0);
}
} // namespace rectest
