#include "tests/monitor/run_fixture.h"

#include "monitor/evaluation.h"
#include "runtime/core/eventloop.h"
#include "runtime/ui/uitest.h"
#include "ui/ids.h"
#include "tests/support/ini_text.h"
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
    if (p->condition() || Timer() > p->deadline) {
        p->action();
        delete p;
        return;
    }
    UiTest_Schedule(10, poll, p);
}
} // namespace

std::string ConfigFileText(const StationConfig& c) {
    IniText w;
    w.section("GENERAL INFO");
    w.put("FILE TYPE:", std::string("Panel Configurations"));
    w.put("SCOPE VERSION:", std::string("VORLANIX-Monitoring V5.0"));
    for (int n = 1; n <= 8; ++n) {
        SensorConfig s;
        s.n = n;
        s.enabled = 0;
        s.name = "Sensor " + std::to_string(n);
        for (const SensorConfig& given : c.sensors)
            if (given.n == n)
                s = given;
        w.section("Sensor " + std::to_string(n));
        w.put("Sensorname", s.name);
        w.put("Sensor Enable", s.enabled);
        w.put("Communication Protocol", s.protocol);
        w.put("Communication Port", s.comPort);
        w.put("Baudrate", s.baudIndex);
        w.put("IP Address", s.host);
        w.put("Port Number", s.port);
        w.put("Fixed Setvalue", s.fixedSetvalue);
        w.put("Setvalue X", s.setX);
        w.put("Setvalue Y", s.setY);
        w.put("Setvalue INT", s.setInt);
        w.put("delta C Tolerance", s.tolerance);
    }
    w.section("Product Parameters");
    for (int n = 1; n <= 10; ++n) {
        w.put("Enable Parameter " + std::to_string(n), c.parameterEnabled[static_cast<std::size_t>(n - 1)]);
        w.put("Parameter " + std::to_string(n), c.parameters[static_cast<std::size_t>(n - 1)]);
    }
    w.section("Output File Configuration");
    w.put("Save data to file", c.saveData);
    w.put("Output Directory", c.outputDirectory);
    w.put("File Extension", c.extension);
    w.put("Filename Manually", 0);
    w.put("Filename Automatically", 1);
    for (int n = 1; n <= 10; ++n)
        w.put("Enable Product Parameter " + std::to_string(n),
              c.parameterInFileName[static_cast<std::size_t>(n - 1)]);
    for (int k = 1; k <= 16; ++k)
        w.put("Save DATA" + std::to_string(k) + " to file", c.saveFlags[static_cast<std::size_t>(k - 1)]);
    w.section("Record Mode Configuration");
    w.put("Select data recording mode", c.recordMode);
    w.put("Select record time interval", c.recordInterval);
    w.put("Select values to be recorded", c.recordCycles);
    return w.text + "\r\n";
}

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
        if (inData)
            rows.push_back(line);
        if (line.rfind("DATE\tTIME\t", 0) == 0)
            inData = true;
    }
    return rows;
}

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
    WriteFileBytes(dir_.file("StartupFile.cfg"), ConfigFileText(config));
    start();
}

void RunTest::runRecording() {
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
