/*
 * Turns a StationConfig into the start-up file, starts the station on it, and reads back the
 * files, counters and menu states a run leaves. The order is startWith, then When or ChooseLater
 * for whatever must happen during the run, then runRecording, inside which the event loop fires
 * those callbacks. Afterwards DataRows cuts an output file into rows and RowFields cuts a row into
 * values.
 */
#include "tests/monitor/run_fixture.h"

#include "monitor/evaluation.h"
#include "runtime/core/eventloop.h"
#include "runtime/ui/uitest.h"
#include "tests/support/config_builder.h"
#include "ui/ids.h"
#include "ui/panelset.h"

#include <filesystem>

namespace testsupport {
namespace {

struct Pending {
    std::function<bool()> condition;
    std::function<void()> action;
    double deadline;
};

void poll(void* data) {
    auto* p = static_cast<Pending*>(data);
    // The action also runs on a time-out and is not told which case it was, so a test has to
    // assert the outcome itself. A condition that is constantly false turns this into a plain
    // delay.
    if (p->condition() || Timer() > p->deadline) {
        p->action();
        delete p;
        return;
    }
    // Each scheduling fires once, so the check queues itself again with the same Pending, which
    // stays allocated until its action has returned.
    UiTest_Schedule(10, poll, p);
}
} // namespace

std::string ConfigFileText(const StationConfig& c) {
    ConfigBuilder b;
    for (int n = 1; n <= 8; ++n) {
        // A sensor the test does not name is disabled, with the link settings of a TCP sensor.
        SensorConfig s;
        s.n = n;
        s.enabled = 0;
        s.name = "Sensor " + std::to_string(n);
        // The last entry with a matching n wins; an entry whose n lies outside 1 to 8 never
        // reaches the file.
        for (const SensorConfig& given : c.sensors)
            if (given.n == n)
                s = given;
        CfgSensor& row = b.sensor(n);
        row.name = s.name;
        row.enable = s.enabled;
        row.protocol = s.protocol;
        row.comPort = s.comPort;
        row.baudIndex = s.baudIndex;
        row.host = s.host;
        row.port = s.port;
        row.fixedSetvalue = s.fixedSetvalue;
        row.setX = s.setX;
        row.setY = s.setY;
        row.setInt = s.setInt;
        row.tolerance = s.tolerance;
    }
    for (int n = 1; n <= 10; ++n)
        b.parameter(n) = {c.parameterEnabled[static_cast<std::size_t>(n - 1)],
                          c.parameters[static_cast<std::size_t>(n - 1)]};
    b.output.saveData = c.saveData;
    b.output.directory = c.outputDirectory;
    b.output.extension = c.extension;
    b.output.manualName = 0;
    b.output.automaticName = 1;
    b.output.parameterInName = c.parameterInFileName;
    b.output.saveWord = c.saveFlags;
    // Filled by position: mode, interval, cycles.
    b.record = {c.recordMode, c.recordInterval, c.recordCycles};
    return b.text();
}

// A final CR LF adds no empty line, but empty lines in between are kept: "a\r\n\r\nb\r\n" gives
// "a", "", "b". An unterminated last line is returned too.
std::vector<std::string> SplitLines(const std::string& bytes) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < bytes.size()) {
        std::size_t end = bytes.find("\r\n", at);
        if (end == std::string::npos) {
            lines.push_back(bytes.substr(at));
            break;
        }
        lines.push_back(bytes.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

std::vector<std::string> DataRows(const std::string& path) {
    std::vector<std::string> lines = SplitLines(ReadFileBytes(path));
    std::vector<std::string> rows;
    bool inData = false;
    for (const std::string& line : lines) {
        // Tested before the header check so that the header line itself is not taken as a row.
        // Without a header the result is empty.
        if (inData)
            rows.push_back(line);
        if (line.rfind("DATE\tTIME\t", 0) == 0)
            inData = true;
    }
    return rows;
}

// Only text closed by a TAB counts: "d\tt\t5\t" gives three fields, while "d\tt\t5" gives two.
std::vector<std::string> RowFields(const std::string& row) {
    std::vector<std::string> fields;
    std::size_t at = 0;
    for (;;) {
        std::size_t tab = row.find('\t', at);
        if (tab == std::string::npos)
            break;
        fields.push_back(row.substr(at, tab - at));
        at = tab + 1;
    }
    return fields;
}

void When(std::function<bool()> condition, std::function<void()> action, double timeoutSeconds) {
    UiTest_Schedule(10, poll, new Pending{std::move(condition), std::move(action), Timer() + timeoutSeconds});
}

void ChooseLater(int item, int delayMs) {
    // The callback gets only a pointer, so the item must outlive this call. The 64 slots are
    // reused in turn, so a 65th choice overwrites the first if that one is still waiting.
    static int items[64];
    static int next = 0;
    int* slot = &items[next++ % 64];
    *slot = item;
    UiTest_Schedule(
        delayMs, [](void* p) { UiTest_ChooseMenuItem(Panels.menuBar, *static_cast<int*>(p)); }, slot);
}

void RunTest::startWith(StationConfig config) {
    if (config.outputDirectory.empty())
        config.outputDirectory = outputDir();
    std::filesystem::create_directories(config.outputDirectory);
    // Must be written before start(), which loads it.
    WriteFileBytes(dir_.file("StartupFile.cfg"), ConfigFileText(config));
    start();
}

void RunTest::runRecording() {
    // A failed ASSERT leaves only this helper; the calling test carries on.
    ASSERT_EQ(choose(MENUBAR_RUN_START), 0) << "Start is dimmed";
}

int RunTest::choose(int item) {
    return UiTest_ChooseMenuItem(Panels.menuBar, item);
}

bool RunTest::dimmed(int menuOrItem) {
    int value = 0;
    GetMenuBarAttribute(Panels.menuBar, menuOrItem, ATTR_DIMMED, &value);
    return value != 0;
}

std::vector<std::string> RunTest::messages() const {
    std::vector<std::string> out;
    for (const auto& m : popups_.messages())
        out.push_back(m.title + "|" + m.text);
    return out;
}

double RunTest::counterOf(int sensor) const {
    return measurementCounter[static_cast<std::size_t>(sensor - 1)];
}
} // namespace testsupport
