/*
 * Builds sensor configurations for recording runs and checks what a run left on the panels, in the
 * output files and in the scripted sensors. Sensor numbers count from 1 and are shifted by one
 * wherever they index a panel or counter array. Recorded rows are read from the output file, split
 * into fields, reduced to their sequence numbers and compared with what the sensor says it sent.
 * The checks report through gtest into the calling test, so a failed one does not end that test by
 * itself.
 */
#include "tests/monitor/recording_run.h"

#include "monitor/evaluation.h"
#include "recording/recording.h"
#include "runtime/core/eventloop.h"
#include "runtime/ui/userint.h"
#include "ui/ids.h"
#include "ui/panelset.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>

namespace fs = std::filesystem;

namespace testsupport {
namespace {
// text has the shape of pattern, where '9' stands for any digit.
bool shaped(const std::string& text, const std::string& pattern) {
    if (text.size() != pattern.size())
        return false;
    // The cast keeps isdigit defined for bytes above 127. "12:05:09" fits "99:99:99", "12:5:09"
    // already fails on its length.
    for (std::size_t i = 0; i < text.size(); ++i)
        if (pattern[i] == '9' ? !std::isdigit(static_cast<unsigned char>(text[i])) : text[i] != pattern[i])
            return false;
    return true;
}
} // namespace

SensorConfig tcpSensor(int n, int port, const std::string& name) {
    SensorConfig s;
    s.n = n;
    s.name = name;
    s.protocol = 1;
    s.port = std::to_string(port);
    return s;
}
SensorConfig serialSensor(int n, int comPort, const std::string& name) {
    SensorConfig s;
    s.n = n;
    s.name = name;
    s.protocol = 0;
    s.comPort = comPort;
    return s;
}
SensorConfig fixedAt(SensorConfig s, int x, int y, int intensity, int tolerance) {
    s.fixedSetvalue = 1;
    s.setX = x;
    s.setY = y;
    s.setInt = intensity;
    s.tolerance = tolerance;
    return s;
}
// Each k must lie in 1 to 16, as nothing checks it: columns({1, 8}) sets flags[0] and flags[7].
std::array<int, 16> columns(std::initializer_list<int> ks) {
    std::array<int, 16> flags{};
    for (int k : ks)
        flags[static_cast<std::size_t>(k - 1)] = 1;
    return flags;
}

std::string textOf(int panel, int control) {
    char buf[300] = {};
    GetCtrlVal(panel, control, buf);
    return buf;
}
int sensorPanel(int n) {
    return Panels.sensorPanels[static_cast<std::size_t>(n - 1)];
}
int compactPanel(int n) {
    return Panels.compactSensorPanels[static_cast<std::size_t>(n - 1)];
}
bool errorShown(int n) {
    int a = 0, b = 0;
    GetCtrlAttribute(sensorPanel(n), PAGEPC4_ERROR, ATTR_VISIBLE, &a);
    GetCtrlAttribute(compactPanel(n), PAGEPC8_ERROR, ATTR_VISIBLE, &b);
    // A disagreement is only recorded as a failure; the result is then the big panel's state.
    EXPECT_EQ(a, b) << "both panels of sensor " << n << " agree";
    return a != 0;
}

// The date and time fields of a row, then the selected values.
void expectRow(const std::string& row, const std::vector<std::string>& values) {
    std::vector<std::string> fields = RowFields(row);
    // Stops here on a wrong count, since the indexing below relies on two fields more than there
    // are values.
    ASSERT_EQ(fields.size(), values.size() + 2) << row;
    EXPECT_TRUE(shaped(fields[0], "99-99-9999")) << fields[0];
    EXPECT_TRUE(shaped(fields[1], "99:99:99")) << fields[1];
    for (std::size_t i = 0; i < values.size(); ++i)
        EXPECT_EQ(fields[i + 2], values[i]) << "column " << i;
    EXPECT_EQ(row.back(), '\t') << "a row ends with a TAB before its CR LF";
}

std::string fileOf(int n) {
    return OutputFileName(n);
}
std::vector<std::uint8_t> orderCodes(const ScriptSensor& s) {
    std::vector<std::uint8_t> out;
    for (const auto& o : s.orders())
        out.push_back(o.order);
    return out;
}

// The sensor reads on a thread of its own: waits until it has taken in `count` orders (or the
// station's closing of its TCP conversation, after which nothing more comes).
void settle(const ScriptSensor& s, std::size_t count) {
    // Gives up silently after 3 seconds, so the caller has to check the orders itself.
    double start = Timer();
    while (Timer() - start < 3.0 && s.orders().size() < count && !s.peerClosed())
        ProcessSystemEvents();
}

ScriptSensor::Options withWords(std::array<std::int16_t, 16> words) {
    ScriptSensor::Options o;
    o.words = words;
    return o;
}

std::vector<int> recordedSequence(int n) {
    std::vector<int> out;
    for (const std::string& row : DataRows(fileOf(n))) {
        std::vector<std::string> f = RowFields(row);
        // Expects a single saved column after date and time. Any other row becomes -1, which no
        // expected sequence contains.
        out.push_back(f.size() == 3 ? std::stoi(f[2]) : -1);
    }
    return out;
}
std::vector<int> oneTo(int n) {
    std::vector<int> v;
    for (int i = 1; i <= n; ++i)
        v.push_back(i);
    return v;
}
// Every measurement the sensor wrote is a row, in order, and the counter says so.
void expectEveryMeasurementRecorded(int n, const ScriptSensor& s) {
    SCOPED_TRACE(::testing::Message() << "sensor " << n);
    std::vector<int> rows = recordedSequence(n);
    // A gap, a repeat or a swap fails: after three measurements {1, 3} is not {1, 2, 3}.
    EXPECT_EQ(rows, oneTo(s.lastSequence()));
    EXPECT_EQ(static_cast<double>(rows.size()), measurementCounter[static_cast<std::size_t>(n - 1)]);
}

void blockFile(const std::string& path) {
    // The file has to move away first to free its name for the directory; its rows survive under
    // the other name.
    fs::rename(path, path + ".aside");
    fs::create_directory(path);
}
void unblockFile(const std::string& path) {
    // Removes the directory only while it is empty, and must precede the rename, which cannot put
    // a file over a directory.
    fs::remove(path);
    fs::rename(path + ".aside", path);
}
} // namespace testsupport
