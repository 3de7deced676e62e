// The configuration model without panels: ".cfg" texts parsed into the plain values and written
// back, byte for byte. No station is started here; a panel or control touched by mistake would
// fail the test through the run-time's programming-error check.
#include "config/configuration.h"
#include "link/slots.h"
#include "runtime/kits/inifile.h"
#include "tests/config/config_fixture.h"
#include "tests/support/config_builder.h"
#include "tests/support/temp_dir.h"
#include "ui/ids.h"
#include "ui/station_paths.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

namespace {
using testsupport::CfgSensor;
using testsupport::ConfigBuilder;

// The file of a configuration that holds only defaults: the model's defaults name files neither by
// hand nor automatically.
ConfigBuilder DefaultFile() {
    ConfigBuilder f;
    f.output.manualName = 0;
    return f;
}

// Every value away from its default: all eight sensors differ, both link kinds, texts with
// escapes, bytes above 0x7F and a host long enough to be split, the limits of every integer type.
const std::string kHost100 = std::string(60, 'h') + ".example-" + std::string(31, 'q');
ConfigBuilder FullFile() {
    ConfigBuilder f = DefaultFile();
    for (int n = 1; n <= 8; ++n) {
        CfgSensor& s = f.sensor(n);
        const std::string i = std::to_string(n);
        s.name = "Oven " + i + " \"left\" \\ caf\xe9\t\x01";
        s.enable = n == 5 ? 0 : 1;
        s.protocol = n % 2 == 0 ? 1 : 0;
        s.comPort = n == 3 ? 65535 : n + 10;
        s.baudIndex = n % 5;
        s.host = "10.0.0." + i;
        s.port = std::to_string(10000 + n);
        s.fixedSetvalue = n % 2;
        s.setX = n == 1 ? 32767 : 100 * n;
        s.setY = n == 1 ? -32768 : -7 * n;
        s.setInt = n * 1000;
        s.tolerance = n == 8 ? -2147483647 - 1 : n == 7 ? 2147483647 : n;
    }
    f.sensor(4).host = kHost100;
    f.sensor(6).port = "";
    for (int n = 1; n <= 10; ++n)
        f.parameter(n) = {n % 3 ? 1 : 0, "Lot \"" + std::to_string(n) + "\" \xc4\xd6"};
    f.output.saveData = 1;
    f.output.directory = "C:\\data\\runs";
    f.output.extension = "csv";
    f.output.manualName = 0;
    f.output.automaticName = 1;
    for (int n : {3, 9})
        f.output.parameterInName[static_cast<std::size_t>(n - 1)] = 1;
    for (int k : {4, 5, 6, 7, 16})
        f.output.saveWord[static_cast<std::size_t>(k - 1)] = 1;
    f.record.mode = 2;
    f.record.interval = 60;
    f.record.cycles = 65535;
    return f;
}

std::string RoundTrip(const std::string& text, PanelConfiguration& config) {
    IniText in = Ini_New(0);
    EXPECT_GT(Ini_ReadFromMemory(in, text.data(), text.size()), 0);
    ParseConfiguration(in, config);
    Ini_Dispose(in);
    IniText out = Ini_New(0);
    EXPECT_GT(PutConfiguration(out, config), 0);
    std::string written = Ini_ToText(out);
    Ini_Dispose(out);
    return written;
}

class ConfigModel : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetStationPaths();
        ResetConfigState();
        Slots.fill(SensorSlot{});
    }
};
} // namespace

TEST_F(ConfigModel, FilesReadIntoTheModelAndWrittenBackByteForByte) {
    struct Case {
        const char* what;
        std::string file;
        std::string written; // as the station writes it again
    };
    const std::string defaults = DefaultFile().text();
    const std::string full = FullFile().text();
    // Keys in another case, blanks around names, bare LF and CR line ends and comments read the
    // same; the values clamped or cut on reading are written back as held.
    std::string odd = "; hand-edited\n"
                      "  [sensor 2]  \n"
                      "  SENSORNAME = \"" +
                      std::string(150, 'n') +
                      "\"\n"
                      "Sensor Enable = yes\r"
                      "Communication Port = 65539\r\n"
                      "Baudrate = -1\r\n"
                      "Port Number = \"" +
                      std::string(40, '7') +
                      "\"\r\n"
                      "Setvalue X = 99999\r\n"
                      "Setvalue Y = -40000\r\n"
                      "Setvalue INT = \" -42 \"\r\n"
                      "delta C Tolerance = 99999999999\r\n"
                      "Sensorname = \"second occurrence\"\r\n"
                      "[Output File Configuration]\r\n"
                      "File Extension = \"abcd\"\r\n"
                      "Output Directory = \"\"\r\n"
                      "[Record Mode Configuration]\r\n"
                      "Select record time interval = 0x10\r\n"
                      "Select data recording mode = 7\r\n"
                      "Select values to be recorded = 99999\r\n";
    ConfigBuilder oddWritten = DefaultFile();
    CfgSensor& odd2 = oddWritten.sensor(2);
    odd2.name = std::string(99, 'n');
    odd2.comPort = 3;
    odd2.baudIndex = 65535;
    odd2.port = std::string(31, '7');
    odd2.setX = 32767;
    odd2.setY = -32768;
    odd2.setInt = -42;
    oddWritten.output.extension = "abc";
    oddWritten.output.directory = "";
    oddWritten.record.mode = 7;
    oddWritten.record.cycles = 65535;
    // Sensor 3's section and the product parameters missing: their defaults fill the gaps.
    std::string partial = full;
    const auto from = partial.find("[Sensor 3]"), to = partial.find("[Sensor 4]");
    partial.erase(from, to - from);
    const auto products = partial.find("[Product Parameters]"), output = partial.find("[Output File");
    partial.erase(products, output - products);
    ConfigBuilder expectedPartial = FullFile();
    expectedPartial.sensor(3) = DefaultFile().sensor(3);
    expectedPartial.parameters = DefaultFile().parameters;

    const Case cases[] = {
        {"every value at its default", defaults, defaults},
        {"an empty file", "", defaults},
        {"every value set, all eight sensors, both link kinds", full, full},
        {"odd values the reader clamps or cuts", odd, oddWritten.text()},
        {"a missing sensor section and a missing section of product parameters", partial,
         expectedPartial.text()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PanelConfiguration config;
        EXPECT_EQ(RoundTrip(c.file, config), c.written);
        // Written again from what it read, the text no longer changes.
        PanelConfiguration again;
        EXPECT_EQ(RoundTrip(c.written, again), c.written);
    }

    // Reading and writing the text leaves the working copies alone.
    EXPECT_EQ(Slots[2].enabled, 0);
    EXPECT_EQ(Slots[4].hostName[0], '\0');
    EXPECT_EQ(SetValueTable[0].setvalueX, 0);
    EXPECT_EQ(ProductParameterTable[0].enabled, 0);
}

TEST_F(ConfigModel, ValuesLandInTheirFields) {
    PanelConfiguration c;
    RoundTrip(FullFile().text(), c);
    const SensorRowSettings& s1 = c.sensors[0];
    EXPECT_STREQ(s1.name, "Oven 1 \"left\" \\ caf\xe9\t\x01");
    EXPECT_EQ(s1.enable, 1);
    EXPECT_EQ(s1.protocol, PROTOCOL_RS232);
    EXPECT_EQ(s1.comPort, 11);
    EXPECT_EQ(s1.baudIndex, 1);
    EXPECT_STREQ(s1.portNumber, "10001");
    EXPECT_EQ(s1.setValues.fixedSetvalue, 1);
    EXPECT_EQ(s1.setValues.setvalueX, 32767);
    EXPECT_EQ(s1.setValues.setvalueY, -32768);
    EXPECT_EQ(s1.setValues.setvalueInt, 1000);
    EXPECT_EQ(s1.setValues.deltaCTolerance, 1);
    EXPECT_EQ(c.sensors[3].protocol, PROTOCOL_TCP);
    EXPECT_EQ(std::string(c.sensors[3].host), kHost100);
    EXPECT_EQ(c.sensors[4].enable, 0);
    EXPECT_EQ(c.sensors[2].comPort, 65535);
    EXPECT_EQ(c.sensors[7].setValues.deltaCTolerance, -2147483647 - 1);
    EXPECT_EQ(c.productParameters.parameters[1].enabled, 1);
    EXPECT_EQ(c.productParameters.parameters[2].enabled, 0);
    EXPECT_STREQ(c.productParameters.parameters[9].text, "Lot \"10\" \xc4\xd6");
    EXPECT_EQ(c.output.saveData, 1);
    EXPECT_STREQ(c.output.directory, "C:\\data\\runs");
    EXPECT_STREQ(c.output.extension, "csv");
    EXPECT_EQ(c.output.filenameManually, 0);
    EXPECT_EQ(c.output.filenameAutomatically, 1);
    EXPECT_EQ(c.output.productParameterInName[2], 1);
    EXPECT_EQ(c.output.productParameterInName[3], 0);
    EXPECT_EQ(c.output.saveDataWord[15], 1);
    EXPECT_EQ(c.output.saveDataWord[14], 0);
    EXPECT_EQ(c.recordMode.mode, 2);
    EXPECT_EQ(c.recordMode.interval, 60);
    EXPECT_EQ(c.recordMode.cycles, 65535);
}

TEST_F(ConfigModel, FilesOnDiskAndAFailedSave) {
    testsupport::TempDir dir;
    PanelConfiguration c;
    RoundTrip(FullFile().text(), c);
    const std::string path = dir.file("model.cfg");
    EXPECT_GT(SaveConfiguration(path.c_str(), c), 0);
    EXPECT_EQ(testsupport::ReadFileBytes(path), FullFile().text());

    PanelConfiguration loaded;
    LoadConfiguration(path.c_str(), loaded);
    EXPECT_STREQ(loaded.sensors[3].host, kHost100.c_str());

    // A file that does not exist reads as all defaults, over whatever the values held before.
    LoadConfiguration(dir.file("missing.cfg").c_str(), loaded);
    EXPECT_STREQ(loaded.sensors[3].name, "Sensor 4");
    EXPECT_STREQ(loaded.output.directory, "D:");
    EXPECT_EQ(loaded.recordMode.cycles, 1000);

    // A folder that does not exist: the error comes back and no file appears.
    const std::string nowhere = dir.file("no/such/folder.cfg");
    EXPECT_LT(SaveConfiguration(nowhere.c_str(), c), 0);
    EXPECT_FALSE(std::filesystem::exists(nowhere));
}

// The control a resource file names, found by its name: independent of the control table and of
// the numbering of the ids.
int ControlNamed(const std::string& name) {
    for (std::size_t i = 0; i < StationResourceNameCount; ++i)
        if (name == StationResourceNames[i].name)
            return StationResourceNames[i].id;
    ADD_FAILURE() << "no control " << name;
    return -1;
}

using configtest::ConfigTest;

// The panels hold every value of the model in its own control: a configuration written to the
// panels and read back is the same configuration.
TEST_F(ConfigTest, PanelsHoldTheModelValueForValue) {
    PanelConfiguration written;
    RoundTrip(FullFile().text(), written);
    WritePanelConfiguration(written);
    PanelConfiguration read;
    ReadPanelConfiguration(read);
    IniText a = Ini_New(0), b = Ini_New(0);
    PutConfiguration(a, written);
    PutConfiguration(b, read);
    EXPECT_EQ(Ini_ToText(b), Ini_ToText(a));
    EXPECT_EQ(Ini_ToText(a), FullFile().text());
    Ini_Dispose(a);
    Ini_Dispose(b);
}

// Each numbered value lands in the control of its number, whatever the order of the ids: one box
// at a time is switched on and must be the one the resource file names so.
TEST_F(ConfigTest, NumberedValuesLandInTheControlsOfTheirNumbers) {
    struct Group {
        std::string prefix;
        int panel;
        int count;
        std::int32_t* (*value)(PanelConfiguration&, int);
    };
    const Group groups[] = {
        {"PRODPARAP_ENABLE_", Panels.productParameterPanel, 10,
         [](PanelConfiguration& c, int i) {
             return &c.productParameters.parameters[std::size_t(i)].enabled;
         }},
        {"OUTPUTP_PRODPARAM_", Panels.outputPanel, 10,
         [](PanelConfiguration& c, int i) { return &c.output.productParameterInName[std::size_t(i)]; }},
        {"OUTPUTP_SAVE_DATA_", Panels.outputPanel, 16,
         [](PanelConfiguration& c, int i) { return &c.output.saveDataWord[std::size_t(i)]; }},
    };
    for (const Group& g : groups) {
        for (int on = 0; on < g.count; ++on) {
            SCOPED_TRACE(g.prefix + std::to_string(on + 1));
            PanelConfiguration c;
            *g.value(c, on) = 1;
            WritePanelConfiguration(c);
            for (int i = 0; i < g.count; ++i)
                EXPECT_EQ(configtest::IntOf(g.panel, ControlNamed(g.prefix + std::to_string(i + 1))),
                          i == on ? 1 : 0)
                    << g.prefix << i + 1;
            PanelConfiguration back;
            ReadPanelConfiguration(back);
            EXPECT_EQ(*g.value(back, on), 1);
        }
    }
    PanelConfiguration c;
    for (int n = 1; n <= 10; ++n)
        std::snprintf(c.productParameters.parameters[std::size_t(n - 1)].text, PRODUCT_PARAMETER_LEN + 1,
                      "text %d", n);
    WritePanelConfiguration(c);
    for (int n = 1; n <= 10; ++n)
        EXPECT_EQ(configtest::TextOf(Panels.productParameterPanel,
                                     ControlNamed("PRODPARAP_PARAM_" + std::to_string(n))),
                  "text " + std::to_string(n));
}
