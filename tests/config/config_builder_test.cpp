// The configuration builder the tests, the benchmarks and the demo use writes what the station
// writes: a file from the builder, loaded and saved again by the station, comes back byte for byte.
#include "tests/config/config_fixture.h"
#include "tests/support/config_builder.h"

#include <climits>
#include <string>
#include <vector>

using namespace configtest;
using testsupport::ConfigBuilder;

namespace {
// Every value away from its default, with the texts that need escaping or splitting.
ConfigBuilder EveryValueSet() {
    ConfigBuilder c;
    for (int n = 1; n <= 8; ++n) {
        testsupport::CfgSensor& s = c.sensor(n);
        s.name = "Line " + std::to_string(n);
        s.enable = n % 2;
        s.protocol = n % 3 == 0 ? 0 : 1;
        s.comPort = n + 2;
        s.baudIndex = n % 5;
        s.host = "10.0.0." + std::to_string(n);
        s.port = std::to_string(20000 + n);
        s.fixedSetvalue = n > 4;
        s.setX = -100 * n;
        s.setY = 200 * n;
        s.setInt = 3000 + n;
        s.tolerance = n * 7;
    }
    // 91 characters, 101 escaped: written as two numbered items.
    c.sensor(1).name = "Back\\slash \"quoted\"\tTab\x01\x7f caf\xe9 " + std::string(60, 'n');
    c.sensor(1).host = std::string(60, 'h') + ".example-" + std::string(31, 'q'); // 100 characters
    c.sensor(2).name = "";
    c.sensor(2).host = std::string(80, 'e'); // exactly one item still
    c.sensor(2).port = "";
    c.sensor(2).comPort = 65535;
    c.sensor(2).setX = 32767;
    c.sensor(2).setY = -32768;
    c.sensor(2).tolerance = INT_MIN;
    c.sensor(6).name = "Line\r\nbreak";
    for (int n = 1; n <= 10; ++n)
        c.parameter(n) = {n % 2, n % 3 == 0 ? "" : std::string("P").append(std::to_string(n))};
    c.parameter(1).text = "Lot \"A\\B\"";
    c.parameter(7).text = "Operator \xc4\xd6\xdc";
    c.output.saveData = 1;
    c.output.directory = "C:\\data\\runs";
    c.output.extension = "csv";
    c.output.manualName = 0;
    c.output.automaticName = 1;
    c.output.parameterInName[2] = c.output.parameterInName[8] = 1;
    for (int k = 4; k <= 7; ++k)
        c.output.saveWord[static_cast<std::size_t>(k - 1)] = 1;
    c.record = {1, 5, 250};
    return c;
}
} // namespace

TEST_F(ConfigTest, TheBuildersFileIsWhatTheStationWrites) {
    // With no start-up file the station holds the builder's defaults.
    EXPECT_EQ(save("fresh.cfg"), ConfigBuilder().text());

    struct Case {
        const char* what;
        ConfigBuilder config;
    };
    const std::vector<Case> cases = {
        {"every value set", EveryValueSet()},
        {"the demo", testsupport::DemoConfiguration()},
        {"the defaults", ConfigBuilder()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string text = c.config.text();
        load(text);
        EXPECT_EQ(save(), text);
    }
    // The points that are easy to get wrong, spelled out once.
    const std::string text = EveryValueSet().text();
    EXPECT_EQ(text.rfind("[GENERAL INFO]\r\nFILE TYPE: = \"Panel Configurations\"\r\n", 0), 0u);
    EXPECT_NE(text.find("Sensorname Line0001 = \"Back\\\\slash \\\"quoted\\\"\\tTab\\x01\\x7f caf\xe9 "),
              std::string::npos);
    EXPECT_NE(text.find("\r\nSensorname Line0002 = \"" + std::string(21, 'n') + "\"\r\n"), std::string::npos);
    EXPECT_NE(text.find("IP Address = \"" + std::string(80, 'e') + "\"\r\n"), std::string::npos);
    EXPECT_NE(text.find("Output Directory = \"C:\\\\data\\\\runs\"\r\n"), std::string::npos);
    const std::string tail = "Select values to be recorded = 250\r\n\r\n";
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
}

TEST(DemoConfiguration, TheCheckedInFileIsTheBuildersDemo) {
    const std::string path = std::string(STATION_SOURCE_DIR) + "/resources/demo/StartupFile.cfg";
    EXPECT_EQ(testsupport::ReadFileBytes(path), testsupport::DemoConfiguration().text())
        << "write it again with: build-asan/tests/write_demo_config " << path;
}
