#pragma once
// Configuration files (.cfg) for tests, benchmarks and the demo, written from the file syntax
// rules rather than by the station's own writer, so a test can state the bytes a file holds.
//
// ConfigBuilder holds a whole configuration; text() gives the complete file exactly as the
// station writes it: the same twelve sections, keys, order, escaping and line splitting. A fresh
// builder holds the configuration the station starts with when there is no start-up file.
#include <array>
#include <string>

namespace testsupport {
// The INI text of the station's files: CR LF line ends, "Key = value", texts escaped and quoted,
// texts longer than 80 escaped characters split into "Key Line0001", "Key Line0002", ... items,
// and an empty line after every section.
class IniWriter {
  public:
    void section(const std::string& name);
    void put(const std::string& key, int value);
    void put(const std::string& key, const std::string& value);
    // The file so far; complete once the last section's items are in.
    std::string text() const;

    // Backslash, quote, tab, line feed, carriage return as \\ \" \t \n \r; other control
    // characters as \xhh; every other byte as it stands.
    static std::string escaped(const std::string& value);
    // The item or numbered items of one text value, as put() adds them.
    static std::string textItem(const std::string& key, const std::string& value);

  private:
    std::string text_;
    bool open_ = false;
};

// One sensor's row. The defaults are those the station gives a sensor whose section is missing.
struct CfgSensor {
    std::string name; // ConfigBuilder starts it as "Sensor n"
    int enable = 0;
    int protocol = 0; // 0 RS-232, 1 TCP/IP
    int comPort = 1;
    int baudIndex = 1; // 9600, 19200, 38400, 57600, 115200
    std::string host;
    std::string port = "10001";
    int fixedSetvalue = 0;
    int setX = 0, setY = 0, setInt = 0;
    int tolerance = 0;
};

struct CfgProductParameter {
    int enabled = 0;
    std::string text;
};

struct CfgOutput {
    int saveData = 0;
    std::string directory = "D:";
    std::string extension = "dat";
    // The station keeps exactly one of the two on; without a file it names files by hand.
    int manualName = 1;
    int automaticName = 0;
    std::array<int, 10> parameterInName{}; // [n-1]: product parameter n is part of the file name
    std::array<int, 16> saveWord{};        // [k-1]: DATA k is a column of the output file
};

struct CfgRecordMode {
    int mode = 0; // 0 cyclic with a number of cycles, 1 cyclic without end, 2 sensor-triggered
    int interval = 1;
    int cycles = 1000;
};

class ConfigBuilder {
  public:
    ConfigBuilder();
    CfgSensor& sensor(int n) { return sensors.at(static_cast<std::size_t>(n - 1)); }
    CfgProductParameter& parameter(int n) { return parameters.at(static_cast<std::size_t>(n - 1)); }

    // The whole file, as the station's Save configuration writes it.
    std::string text() const;
    // Writes text() to path (binary, replacing the file); false when it cannot be written.
    bool writeTo(const std::string& path) const;

    std::array<CfgSensor, 8> sensors;
    std::array<CfgProductParameter, 10> parameters;
    CfgOutput output;
    CfgRecordMode record;
};

// The demo's start-up configuration (scripts/demo.sh): eight TCP sensors on 127.0.0.1 ports 10001
// to 10008 sending by themselves, fixed set values, output files in the folder "data".
ConfigBuilder DemoConfiguration();
} // namespace testsupport
