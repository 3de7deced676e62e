// Configuration files on the real panels: the exact bytes written, round trips, defaults, the
// reading rules that matter and bad input.
#include "tests/config/config_fixture.h"
#include "tests/support/config_builder.h"

#include "link/slots.h"

#include <climits>
#include <cstdio>
#include <string>
#include <vector>

using namespace configtest;

namespace {
// The expected file, built by the tests' own INI writer rather than by the station's.
std::string TextItem(const std::string& key, const std::string& value) {
    // Quoting, escaping and the splitting of long values are left to IniWriter, so a text item may
    // come back as several lines. The 100-character host, for instance, gives two.
    return testsupport::IniWriter::textItem(key, value);
}
// Integers stand bare, without quotes: IntItem("Baudrate", 2) gives "Baudrate = 2" and a CR LF.
std::string IntItem(const std::string& key, long long value) {
    return key + " = " + std::to_string(value) + "\r\n";
}
// The items bring their own line ends, so the extra CR LF here is the blank line that closes a
// section. The last section has it too, which is why the expected file ends with two line ends.
std::string Section(const std::string& name, const std::string& items) {
    return "[" + name + "]\r\n" + items + "\r\n";
}

// One sensor's settings as plain values. ExampleRow fills it by position, so the order of the
// members matters: a new or moved member means changing each of those lists. The port is text
// because its control holds text, and it can be empty.
struct SensorRow {
    std::string name;
    int enable, protocol, comPort, baud;
    std::string host, port;
    int fixed, x, y, intensity, tolerance;
};

// 60 + 9 + 31 characters, long enough to be split in the file into pieces of 80 and 20.
const std::string kHost100 = std::string(60, 'h') + ".example-" + std::string(31, 'q'); // 100 characters
// Exactly 80 characters, the longest value that the tests expect on a single line. Together with
// kHost100 it covers both sides of the splitting limit.
const std::string kHost80 = std::string(80, 'e');

// Starts from a sensor's defaults and replaces the whole row for sensors 1, 2 and 6. Sensors 3, 4,
// 5, 7 and 8 therefore keep the defaults: name "Sensor 3" and so on, disabled, port 1, baud index
// 1, port number "10001". PutRow and ExpectedExampleFile both draw on this function, so the input
// and the expectation cannot drift apart.
SensorRow ExampleRow(int n) {
    SensorRow r{"Sensor " + std::to_string(n), 0, 0, 1, 1, "", "10001", 0, 0, 0, 0, 0};
    // The name holds a backslash, quotes, a tab, two control bytes and a byte above 0x7F, so each
    // kind of escaping is met. The space after \x7f is needed: without it the letters "caf" would
    // be read as further hex digits of that escape.
    if (n == 1)
        r = {"Back\\slash \"quoted\"\tTab\x01\x7f caf\xe9",
             1,
             1,
             3,
             2,
             kHost100,
             "10002",
             1,
             -120,
             45,
             30000,
             7};
    // The limits of each type: set values are 16-bit, the tolerance 32-bit.
    if (n == 2)
        r = {"", 1, 0, 65535, 4, kHost80, "", 0, 32767, -32768, 0, -2147483647 - 1};
    // A line break inside a name has to be escaped in the file; written raw, it would end the item
    // in the middle of its value.
    if (n == 6)
        r = {"Line\r\nbreak", 0, 1, 9, 0, "10.0.0.6", "502", 1, 1, 2, 3, 4};
    return r;
}

// Fills the controls of the sensor's row panel. The working copies take the values over later,
// when save() calls TakePanelConfiguration.
void PutRow(int n, const SensorRow& r) {
    int row = Row(n);
    SetCtrlVal(row, SENSROWP_NAME, r.name.c_str());
    SetCtrlVal(row, SENSROWP_ENABLE, r.enable);
    SetCtrlVal(row, SENSROWP_PROTOCOL, r.protocol);
    SetCtrlVal(row, SENSROWP_COMPORT, r.comPort);
    SetCtrlVal(row, SENSROWP_BAUD, r.baud);
    SetCtrlVal(row, SENSROWP_HOST, r.host.c_str());
    SetCtrlVal(row, SENSROWP_PORTNUM, r.port.c_str());
    SetCtrlVal(row, SENSROWP_FIXED, r.fixed);
    SetCtrlVal(row, SENSROWP_SET_X, r.x);
    SetCtrlVal(row, SENSROWP_SET_Y, r.y);
    SetCtrlVal(row, SENSROWP_SET_INT, r.intensity);
    SetCtrlVal(row, SENSROWP_TOLERANCE, r.tolerance);
}

// Gives parameters 3, 6 and 9 an empty text, so that present but empty values are written and read
// back as well. Number 1 needs escapes, number 7 has bytes above 0x7F, and the others read "P2",
// "P4" and so on.
std::string ProductText(int n) {
    if (n == 1)
        return "Lot \"A\\B\"";
    if (n == 7)
        return "Operator \xc4\xd6\xdc";
    return n % 3 == 0 ? "" : "P" + std::to_string(n);
}

// Fills every panel with the example configuration.
void PutExampleConfiguration() {
    // Sensors, parameters and data words are numbered from 1 as in the file's keys; Row() turns
    // the number into an index from 0.
    for (int n = 1; n <= 8; ++n)
        PutRow(n, ExampleRow(n));
    for (int n = 1; n <= 10; ++n) {
        // The enable box and the text of a parameter have alternating ids, hence the step of 2:
        // parameter 3 is at PRODPARAP_ENABLE_1 + 4 and PRODPARAP_PARAM_1 + 4. This holds only
        // while the ids stay interleaved. Odd-numbered parameters are enabled.
        SetCtrlVal(Panels.productParameterPanel, PRODPARAP_ENABLE_1 + 2 * (n - 1), n % 2);
        SetCtrlVal(Panels.productParameterPanel, PRODPARAP_PARAM_1 + 2 * (n - 1), ProductText(n).c_str());
    }
    const int out = Panels.outputPanel;
    SetCtrlVal(out, OUTPUTP_SAVE, 1);
    SetCtrlVal(out, OUTPUTP_DIR, "C:\\data\\runs");
    SetCtrlVal(out, OUTPUTP_EXT, "csv");
    SetCtrlVal(out, OUTPUTP_MANUAL, 0);
    SetCtrlVal(out, OUTPUTP_AUTO, 1);
    // These boxes have consecutive ids, so the step is 1. Switching on just 3 and 9, and below
    // just words 4 to 7, makes a shift by one number show up in the file.
    for (int n = 1; n <= 10; ++n)
        SetCtrlVal(out, OUTPUTP_PRODPARAM_1 + n - 1, n == 3 || n == 9 ? 1 : 0);
    for (int n = 1; n <= 16; ++n)
        SetCtrlVal(out, OUTPUTP_SAVE_DATA_1 + n - 1, n >= 4 && n <= 7 ? 1 : 0);
    SetCtrlVal(Panels.recordModePanel, RECCONFP_MODE, 1);
    SetCtrlVal(Panels.recordModePanel, RECCONFP_INTERVAL, 5);
    SetCtrlVal(Panels.recordModePanel, RECCONFP_CYCLES, 250);
}

// Builds the whole file in the order the station must write it, since the comparison is byte for
// byte. The sensor rows and product texts come from the same functions that fill the panels; the
// output and record values are repeated by hand and must be changed together with
// PutExampleConfiguration.
std::string ExpectedExampleFile() {
    // The colon belongs to the key, so the line reads "FILE TYPE: =" followed by the quoted value.
    std::string file = Section("GENERAL INFO", TextItem("FILE TYPE:", "Panel Configurations") +
                                                   TextItem("SCOPE VERSION:", "VORLANIX-Monitoring V5.0"));
    for (int n = 1; n <= 8; ++n) {
        SensorRow r = ExampleRow(n);
        // The section is named by the sensor's number, not by its name, so an empty or odd name
        // such as that of sensor 2 cannot affect where its values are found.
        file += Section("Sensor " + std::to_string(n),
                        TextItem("Sensorname", r.name) + IntItem("Sensor Enable", r.enable) +
                            IntItem("Communication Protocol", r.protocol) +
                            IntItem("Communication Port", r.comPort) + IntItem("Baudrate", r.baud) +
                            TextItem("IP Address", r.host) + TextItem("Port Number", r.port) +
                            IntItem("Fixed Setvalue", r.fixed) + IntItem("Setvalue X", r.x) +
                            IntItem("Setvalue Y", r.y) + IntItem("Setvalue INT", r.intensity) +
                            IntItem("delta C Tolerance", r.tolerance));
    }
    std::string products;
    // Each enable flag stands directly before the text of the same parameter, rather than all
    // flags first.
    for (int n = 1; n <= 10; ++n)
        products += IntItem("Enable Parameter " + std::to_string(n), n % 2) +
                    TextItem("Parameter " + std::to_string(n), ProductText(n));
    file += Section("Product Parameters", products);
    // The directory is given with single backslashes here; TextItem doubles them for the file.
    std::string output = IntItem("Save data to file", 1) + TextItem("Output Directory", "C:\\data\\runs") +
                         TextItem("File Extension", "csv") + IntItem("Filename Manually", 0) +
                         IntItem("Filename Automatically", 1);
    for (int n = 1; n <= 10; ++n)
        output += IntItem("Enable Product Parameter " + std::to_string(n), n == 3 || n == 9 ? 1 : 0);
    for (int n = 1; n <= 16; ++n)
        output += IntItem("Save DATA" + std::to_string(n) + " to file", n >= 4 && n <= 7 ? 1 : 0);
    file += Section("Output File Configuration", output);
    file += Section("Record Mode Configuration", IntItem("Select data recording mode", 1) +
                                                     IntItem("Select record time interval", 5) +
                                                     IntItem("Select values to be recorded", 250));
    return file;
}
} // namespace

// Compares the whole file first, then checks single passages against literal text. The literals do
// not depend on IniWriter, so a mistake that it shared with the station would still be noticed.
TEST_F(ConfigTest, WrittenFileHasExactlyTheSyntaxBytes) {
    PutExampleConfiguration();
    std::string written = save();
    std::string expected = ExpectedExampleFile();
    EXPECT_EQ(written, expected);
    // The points that are easy to get wrong, spelled out.
    EXPECT_EQ(written.rfind("[GENERAL INFO]\r\nFILE TYPE: = \"Panel Configurations\"\r\n", 0), 0u);
    // The 100-character host becomes two keys with the suffixes Line0001 and Line0002, holding 80
    // and 20 characters. The plain key "IP Address" is not used for it.
    EXPECT_NE(written.find("IP Address Line0001 = \"" + kHost100.substr(0, 80) +
                           "\"\r\nIP Address Line0002 = \"" + kHost100.substr(80) + "\"\r\n"),
              std::string::npos);
    // At exactly 80 characters the value stays whole and its key gets no suffix.
    EXPECT_NE(written.find("IP Address = \"" + kHost80 + "\"\r\n"), std::string::npos);
    EXPECT_NE(written.find("Output Directory = \"C:\\\\data\\\\runs\"\r\n"), std::string::npos);
    const std::string tail = "Select values to be recorded = 250\r\n\r\n";
    // Stops the test if the file is shorter than the tail. The subtraction on the next line is
    // unsigned and would wrap to a huge position, on which substr throws.
    ASSERT_GE(written.size(), tail.size());
    EXPECT_EQ(written.substr(written.size() - tail.size()), tail);
}

// Goes from saved to defaults to loaded. The step in between matters: without it the panels would
// still hold the example values, and a load that did nothing would pass.
TEST_F(ConfigTest, SaveThenLoadGivesTheSameConfigurationAndWorkingCopies) {
    PutExampleConfiguration();
    const std::string first = save("first.cfg");

    // Loading a file that does not exist resets everything to the defaults ...
    std::snprintf(ConfigFilePath, sizeof ConfigFilePath, "%s", dir_.file("missing.cfg").c_str());
    ReadConfigurationFile();
    EXPECT_EQ(TextOf(Row(1), SENSROWP_NAME), "Sensor 1");
    EXPECT_EQ(TextOf(Panels.outputPanel, OUTPUTP_DIR), "D:");
    // Sensor 1 is enabled in the example, so the 0 shows that the reset reaches the working copies
    // and not just the panels.
    EXPECT_EQ(Slots[1].enabled, 0);

    // ... and loading the saved one brings every value back, into the panels and the copies.
    std::snprintf(ConfigFilePath, sizeof ConfigFilePath, "%s", dir_.file("first.cfg").c_str());
    ReadConfigurationFile();
    RefreshConfigurationPanels();
    for (int n = 1; n <= 8; ++n) {
        SCOPED_TRACE("sensor " + std::to_string(n));
        SensorRow r = ExampleRow(n);
        EXPECT_EQ(TextOf(Row(n), SENSROWP_NAME), r.name);
        EXPECT_EQ(TextOf(Row(n), SENSROWP_HOST), r.host);
        EXPECT_EQ(TextOf(Row(n), SENSROWP_PORTNUM), r.port);
        EXPECT_EQ(IntOf(Row(n), SENSROWP_COMPORT), r.comPort);
        EXPECT_EQ(IntOf(Row(n), SENSROWP_SET_Y), r.y);
        // Slots is indexed by the sensor number itself, while SetValueTable starts at 0: sensor 3
        // is Slots[3] but SetValueTable[2].
        const SensorSlot& slot = Slots[static_cast<std::size_t>(n)];
        EXPECT_EQ(slot.enabled, r.enable);
        EXPECT_EQ(slot.protocol, r.protocol);
        EXPECT_EQ(slot.comPort, r.comPort);
        EXPECT_EQ(slot.baudIndex, r.baud);
        EXPECT_EQ(std::string(slot.hostName), r.host);
        const SensorSetValues& s = SetValueTable[static_cast<std::size_t>(n - 1)];
        EXPECT_EQ(s.fixedSetvalue, r.fixed);
        EXPECT_EQ(s.setvalueX, r.x);
        EXPECT_EQ(s.setvalueY, r.y);
        EXPECT_EQ(s.setvalueInt, r.intensity);
        EXPECT_EQ(s.deltaCTolerance, r.tolerance);
        // The sensor's own panel shows at most 99 characters of the name. The example names are
        // shorter, so here they must appear whole.
        EXPECT_EQ(TextOf(SensorPanel(n), PAGEPC4_NAME), r.name.substr(0, 99));
    }
    for (int n = 1; n <= 10; ++n) {
        EXPECT_EQ(ProductParameterTable[static_cast<std::size_t>(n - 1)].enabled, n % 2);
        EXPECT_EQ(std::string(ProductParameterTable[static_cast<std::size_t>(n - 1)].text), ProductText(n));
    }
    EXPECT_EQ(TextOf(Panels.outputPanel, OUTPUTP_DIR), "C:\\data\\runs");
    EXPECT_EQ(IntOf(Panels.recordModePanel, RECCONFP_CYCLES), 250);
    // Saving again must give the same bytes, which also covers the values not checked one by one
    // above, such as the output boxes.
    EXPECT_EQ(save("second.cfg"), first);
}

TEST_F(ConfigTest, ValuesOutsideTheListsSurviveLoadAndSave) {
    // Baud-rate index 7, link kind 5 and record mode 3 are no items of their lists; the controls
    // hold them all the same and the next save writes them back unchanged.
    load("[Sensor 4]\r\nSensor Enable = 1\r\nCommunication Protocol = 5\r\nBaudrate = 7\r\n\r\n"
         "[Record Mode Configuration]\r\nSelect data recording mode = 3\r\n");
    std::string written = save();
    // The name and the communication port are not in the loaded text. They are written with their
    // defaults, "Sensor 4" and 1, in their usual places between the loaded values.
    EXPECT_NE(written.find("[Sensor 4]\r\nSensorname = \"Sensor 4\"\r\nSensor Enable = 1\r\n"
                           "Communication Protocol = 5\r\nCommunication Port = 1\r\nBaudrate = 7\r\n"),
              std::string::npos)
        << written;
    EXPECT_NE(written.find("Select data recording mode = 3\r\n"), std::string::npos);
    // Link kind 5 is not RS-232: the row shows the TCP/IP elements.
    EXPECT_TRUE(Visible(Row(4), SENSROWP_HOST));
    EXPECT_FALSE(Visible(Row(4), SENSROWP_COMPORT));
}

TEST_F(ConfigTest, MissingSectionGivesThatSensorItsDefaults) {
    std::string file;
    // Leaves out sensor 3 and gives the others values that differ from the defaults, so a default
    // found in row 3 cannot have come from a neighbour.
    for (int n : {1, 2, 4, 5, 6, 7, 8})
        file += "[Sensor " + std::to_string(n) + "]\r\nSensorname = \"Name " + std::to_string(n) +
                "\"\r\nSensor Enable = 1\r\nCommunication Protocol = 1\r\nCommunication Port = 4\r\nBaudrate "
                "= 3\r\n"
                "IP Address = \"10.1.1.1\"\r\nPort Number = \"99\"\r\nSetvalue X = 5\r\ndelta C Tolerance = "
                "9\r\n\r\n";
    PutRow(3, ExampleRow(1)); // not the defaults, so the test sees them replaced
    load(file);
    EXPECT_EQ(TextOf(Row(3), SENSROWP_NAME), "Sensor 3");
    EXPECT_EQ(IntOf(Row(3), SENSROWP_ENABLE), 0);
    EXPECT_EQ(IntOf(Row(3), SENSROWP_PROTOCOL), 0);
    EXPECT_EQ(IntOf(Row(3), SENSROWP_COMPORT), 1);
    EXPECT_EQ(IntOf(Row(3), SENSROWP_BAUD), 1);
    EXPECT_EQ(TextOf(Row(3), SENSROWP_HOST), "");
    EXPECT_EQ(TextOf(Row(3), SENSROWP_PORTNUM), "10001");
    for (int control : {SENSROWP_FIXED, SENSROWP_SET_X, SENSROWP_SET_Y, SENSROWP_SET_INT, SENSROWP_TOLERANCE})
        EXPECT_EQ(IntOf(Row(3), control), 0);
    // load() also renews the working copies, so the row and the slot must agree on the defaults.
    EXPECT_EQ(Slots[3].enabled, 0);
    EXPECT_EQ(Slots[3].comPort, 1);
    // The neighbours come from the file.
    EXPECT_EQ(TextOf(Row(2), SENSROWP_NAME), "Name 2");
    EXPECT_EQ(IntOf(Row(4), SENSROWP_BAUD), 3);
    EXPECT_EQ(TextOf(Row(4), SENSROWP_PORTNUM), "99");
    EXPECT_EQ(Slots[4].protocol, PROTOCOL_TCP);
    // Index 3 is sensor 4 here, the same sensor as Slots[4] above.
    EXPECT_EQ(SetValueTable[3].deltaCTolerance, 9);
}

TEST_F(ConfigTest, ReadingRulesThatMatter) {
    // Filling the panels first makes the defaults visible: Setvalue X is -120 and Setvalue Y is 45
    // before the load, so the zeros below show that unreadable values are replaced and not left as
    // they were.
    PutExampleConfiguration();
    load("; a comment\r\n"
         "Sensorname = \"before any section\"\r\n"
         "  [sensor 1]  \r\n"                 // small letters, blanks around
         "  SENSORNAME   =   \"found\"  \r\n" // capitals, blanks around
         "Sensor Enable = yes\r\n"            // not an integer: missing
         "Setvalue X = 99999999999\r\n"       // beyond 32 bits: missing
         "Setvalue Y =\r\n"                   // no value: missing
         "Setvalue INT = \" -42 \"\r\n"       // quoted integer with blanks counts
         "delta C Tolerance = +7\r\n"         // a plus sign counts
         "Communication Port = 65539\r\n"     // low 16 bits: 3
         "Baudrate = -1\r\n"                  // low 16 bits: 65535
         "Port Number = \"\"\r\n"             // present and empty
         "Sensorname = \"second occurrence\"\r\n"
         "[Sensor 2]\nSensorname = \"\"\rSensor Enable = 1\n" // bare LF and CR line ends; empty name
         "[Sensor 1]\r\nFixed Setvalue = 1\r\n"               // a second section of that name does not count
         "[Output File Configuration]\r\n"
         "File Extension = \"abcd\"\r\n"
         "[Record Mode Configuration]\r\n"
         "Select record time interval = 0x10\r\n");
    // Section and key names match whatever their case. The item before the first section is
    // ignored, and the first "Sensorname" wins over the second.
    EXPECT_EQ(TextOf(Row(1), SENSROWP_NAME), "found");
    EXPECT_EQ(IntOf(Row(1), SENSROWP_ENABLE), 0);
    EXPECT_EQ(IntOf(Row(1), SENSROWP_SET_X), 0);
    EXPECT_EQ(IntOf(Row(1), SENSROWP_SET_Y), 0);
    EXPECT_EQ(IntOf(Row(1), SENSROWP_SET_INT), -42);
    EXPECT_EQ(IntOf(Row(1), SENSROWP_TOLERANCE), 7);
    // 65539 - 65536 = 3: the value is cut to 16 bits, not rejected. By the same rule -1 becomes
    // 65535 on the next line.
    EXPECT_EQ(IntOf(Row(1), SENSROWP_COMPORT), 3);
    EXPECT_EQ(IntOf(Row(1), SENSROWP_BAUD), 65535);
    // An empty value that is present counts as a value, so the default "10001" does not step in.
    EXPECT_EQ(TextOf(Row(1), SENSROWP_PORTNUM), "");
    // The 1 stands in the repeated [Sensor 1] section, which is not merged into the first, so the
    // default 0 applies.
    EXPECT_EQ(IntOf(Row(1), SENSROWP_FIXED), 0);
    EXPECT_EQ(TextOf(Row(2), SENSROWP_NAME), "");
    // Shows that a bare CR ends a line; otherwise this item would have been part of the name's
    // line.
    EXPECT_EQ(IntOf(Row(2), SENSROWP_ENABLE), 1);
    // The extension is cut to three characters.
    EXPECT_EQ(TextOf(Panels.outputPanel, OUTPUTP_EXT), "abc");
    EXPECT_EQ(TextOf(Panels.outputPanel, OUTPUTP_DIR), "D:");
    // Hexadecimal is not accepted as an integer, so the interval falls back to 1 rather than
    // becoming 16 or keeping the 5 set before.
    EXPECT_EQ(IntOf(Panels.recordModePanel, RECCONFP_INTERVAL), 1);
    EXPECT_EQ(IntOf(Panels.recordModePanel, RECCONFP_CYCLES), 1000);
    EXPECT_EQ(IntOf(Panels.recordModePanel, RECCONFP_MODE), 0);
}

TEST_F(ConfigTest, BadInputReadsWithoutHarmAndKeepsHighBytes) {
    std::string file = "[Sensor 1]\r\nSensorname = \"Gr\xfc\xdf\xe9 \xff\x80\"\r\nSensor Enable = 1\r\n\r\n";
    std::string garbage;
    // A fixed seed makes the garbage the same in each run, so a failure can be repeated. Unsigned
    // arithmetic wraps by definition, and bits 16 to 23 are taken because the low bits of such a
    // generator repeat after short periods.
    unsigned state = 12345;
    for (int i = 0; i < 4096; ++i) {
        state = state * 1103515245u + 12345u;
        garbage += static_cast<char>((state >> 16) & 0xFF);
    }
    // The garbage lands inside the section of sensor 1, after its name and enable items. Just
    // those two are checked for that sensor, since the first occurrence of a key counts.
    file += garbage + "\r\n";
    // The length must be given, or the string would end at the first zero byte: 14 characters, 3
    // zeros, 2 characters and the CR LF make 21. Recount it when the text changes.
    file += std::string("Setvalue X = 1\0\0\0 2\r\n", 21);
    for (int i = 0; i < 10000; ++i)
        file += "[Filler " + std::to_string(i) + "]\r\nKey = " + std::to_string(i) + "\r\n";
    file += "[Sensor 2]\r\n";
    file += "Sensor Enable = 1" + std::string(100000, '1') + "\r\n"; // cut to 1024: not an integer
    file += "Port Number = \"777\"\r\n";                             // the long line's rest is dropped
    file += "Setvalue X = 99999999999\r\n";
    // From here on come a key without an equals sign, a quote that is never closed, and closing
    // quotes turned into escaped ones by a backslash. The last line ends the file on a backslash
    // with no line end.
    file += "Setvalue Y\r\n";
    file += "Setvalue INT = \"12\r\n";
    file += "delta C Tolerance = \"5\\\"\r\n";
    file += "IP Address = \"host\\\"\r\n";
    file += "Sensorname = \"trailing\\";
    load(file);

    EXPECT_EQ(TextOf(Row(1), SENSROWP_NAME), "Gr\xfc\xdf\xe9 \xff\x80");
    EXPECT_EQ(IntOf(Row(1), SENSROWP_ENABLE), 1);
    EXPECT_EQ(IntOf(Row(2), SENSROWP_ENABLE), 0);
    EXPECT_EQ(TextOf(Row(2), SENSROWP_PORTNUM), "777");
    for (int control : {SENSROWP_SET_X, SENSROWP_SET_Y, SENSROWP_SET_INT, SENSROWP_TOLERANCE})
        EXPECT_EQ(IntOf(Row(2), control), 0);
    // Only the beginning is checked; how the unfinished escape and quote come out is left open.
    EXPECT_EQ(TextOf(Row(2), SENSROWP_HOST).rfind("host", 0), 0u);
    // Neither the garbage nor the 10000 filler sections may spill over into a sensor that the file
    // does not mention.
    EXPECT_EQ(TextOf(Row(3), SENSROWP_NAME), "Sensor 3");

    // Bytes above 0x7F stand unchanged in the next file.
    std::string written = save();
    EXPECT_NE(written.find("Sensorname = \"Gr\xfc\xdf\xe9 \xff\x80\"\r\n"), std::string::npos);
}

// Leading blanks are skipped and reading stops at the first character that is no digit, so
// "8080abc" gives 8080 and text without leading digits gives 0. A leading zero does not mean
// octal: "0010" is 10. Numbers too large for an int stop at its limits instead of wrapping.
TEST(PortNumberFromText, DecimalConversionWithoutOverflow) {
    struct Case {
        const char* text;
        int expected;
    };
    const Case cases[] = {{"10001", 10001},
                          {"  502", 502},
                          {"8080abc", 8080},
                          {"", 0},
                          {"abc", 0},
                          {"-5", -5},
                          {"+80", 80},
                          {"0010", 10},
                          {"99999999999", INT_MAX},
                          {"-99999999999", INT_MIN},
                          {"2147483647", INT_MAX}};
    for (const Case& c : cases)
        EXPECT_EQ(PortNumberFromText(c.text), c.expected) << c.text;
    // A null pointer counts as empty text. It stands outside the table because the loop prints
    // each case's text on failure.
    EXPECT_EQ(PortNumberFromText(nullptr), 0);
}
