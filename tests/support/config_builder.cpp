/*
 * Turns plain settings structs into the text of a configuration file and can save it to disk.
 * IniWriter collects everything in one growing string, so the order of section() and put() calls
 * is the order in the file, and a section has to be opened before its items. ConfigBuilder::text()
 * feeds the builder's public members to a local writer, so a changed member shows up in the next
 * call. writeTo() saves that same text, and DemoConfiguration() fills a fresh builder with fixed
 * values.
 */
#include "tests/support/config_builder.h"

#include <cstdio>
#include <fstream>

namespace testsupport {
namespace {
// A value longer than this, escaped, is written as numbered items of this many characters each.
constexpr std::size_t LINE_LENGTH = 80;

std::string Numbered(const std::string& prefix, int n, const std::string& suffix = "") {
    return prefix + std::to_string(n) + suffix;
}
} // namespace

// The empty line that ends a section is written late, when the next section begins; open_ is false
// just before the first one, so the file does not start with an empty line.
void IniWriter::section(const std::string& name) {
    if (open_)
        text_ += "\r\n";
    text_ += "[" + name + "]\r\n";
    open_ = true;
}

void IniWriter::put(const std::string& key, int value) {
    text_ += key + " = " + std::to_string(value) + "\r\n";
}

void IniWriter::put(const std::string& key, const std::string& value) {
    text_ += textItem(key, value);
}

// Escaping comes before splitting, so the limit counts escaped characters and a cut can fall
// between a backslash and the character after it. Exactly 80 characters still make a plain item;
// 161 make Line0001 and Line0002 with 80 each and Line0003 with 1. An empty value gives key = "".
std::string IniWriter::textItem(const std::string& key, const std::string& value) {
    const std::string e = escaped(value);
    if (e.size() <= LINE_LENGTH)
        return key + " = \"" + e + "\"\r\n";
    std::string out;
    int line = 1;
    for (std::size_t at = 0; at < e.size(); at += LINE_LENGTH, ++line) {
        char counter[16];
        std::snprintf(counter, sizeof counter, " Line%04d", line);
        out += key + counter + " = \"" + e.substr(at, LINE_LENGTH) + "\"\r\n";
    }
    return out;
}

// Adds the empty line of the last section to a copy, leaving text_ as it is, so it can be called
// midway and writing can go on afterwards.
std::string IniWriter::text() const {
    return open_ ? text_ + "\r\n" : text_;
}

std::string IniWriter::escaped(const std::string& value) {
    std::string out;
    for (char ch : value) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '"':
            out += "\\\"";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            // Byte 7 becomes \x07 and byte 127 becomes \x7f. A zero byte and bytes from 128 up
            // take the other branch and are copied unchanged.
            if ((c >= 1 && c <= 31) || c == 127) {
                char hex[8];
                std::snprintf(hex, sizeof hex, "\\x%02x", c);
                out += hex;
            } else {
                out += ch;
            }
        }
    }
    return out;
}

ConfigBuilder::ConfigBuilder() {
    for (int n = 1; n <= 8; ++n)
        sensor(n).name = Numbered("Sensor ", n);
}

std::string ConfigBuilder::text() const {
    IniWriter w;
    w.section("GENERAL INFO");
    w.put("FILE TYPE:", std::string("Panel Configurations"));
    w.put("SCOPE VERSION:", std::string("VORLANIX-Monitoring V5.0"));
    // Numbers in the file count from 1, array indexes from 0, hence n - 1 here and in the loops
    // below. The order of the calls fixes the order of the keys.
    for (int n = 1; n <= 8; ++n) {
        const CfgSensor& s = sensors[static_cast<std::size_t>(n - 1)];
        w.section(Numbered("Sensor ", n));
        w.put("Sensorname", s.name);
        w.put("Sensor Enable", s.enable);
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
        const CfgProductParameter& p = parameters[static_cast<std::size_t>(n - 1)];
        w.put(Numbered("Enable Parameter ", n), p.enabled);
        w.put(Numbered("Parameter ", n), p.text);
    }
    w.section("Output File Configuration");
    w.put("Save data to file", output.saveData);
    w.put("Output Directory", output.directory);
    w.put("File Extension", output.extension);
    w.put("Filename Manually", output.manualName);
    w.put("Filename Automatically", output.automaticName);
    for (int n = 1; n <= 10; ++n)
        w.put(Numbered("Enable Product Parameter ", n),
              output.parameterInName[static_cast<std::size_t>(n - 1)]);
    for (int k = 1; k <= 16; ++k)
        w.put(Numbered("Save DATA", k, " to file"), output.saveWord[static_cast<std::size_t>(k - 1)]);
    w.section("Record Mode Configuration");
    w.put("Select data recording mode", record.mode);
    w.put("Select record time interval", record.interval);
    w.put("Select values to be recorded", record.cycles);
    return w.text();
}

bool ConfigBuilder::writeTo(const std::string& path) const {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text();
    // Closing flushes the buffered bytes, so a write error that shows up that late is still seen
    // by fail(). A file that could not be opened also ends here as false.
    file.close();
    return !file.fail();
}

ConfigBuilder DemoConfiguration() {
    static const char* const names[8] = {"Line 1 inlet", "Line 1 outlet", "Line 2 inlet", "Line 2 outlet",
                                         "Line 3 inlet", "Line 3 outlet", "Sample bench", "Reference"};
    ConfigBuilder c;
    for (int n = 1; n <= 8; ++n) {
        CfgSensor& s = c.sensor(n);
        s.name = names[n - 1];
        s.enable = 1;
        s.protocol = 1;
        s.baudIndex = 4;
        s.host = "127.0.0.1";
        s.port = std::to_string(10000 + n);
        s.fixedSetvalue = 1;
        s.setX = 1000;
        s.setY = 1000;
        s.setInt = 2000;
        s.tolerance = 10;
    }
    // Parameters 3 to 10 keep their defaults: disabled, with empty text.
    c.parameter(1) = {1, "DEMO"};
    c.parameter(2) = {1, "Batch 4711"};
    c.output.saveData = 1;
    c.output.directory = "data";
    // These two are changed together so that exactly one of them stays on.
    c.output.manualName = 0;
    c.output.automaticName = 1;
    c.output.parameterInName[0] = 1;
    // DATA 1 to 8 are switched on; 9 to 16 stay 0.
    for (int k = 1; k <= 8; ++k)
        c.output.saveWord[static_cast<std::size_t>(k - 1)] = 1;
    c.record.mode = 2;
    return c;
}
} // namespace testsupport
