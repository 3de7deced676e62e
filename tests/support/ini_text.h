#pragma once
// Builds the text of an INI-style file by hand in tests (CR LF, " = ", quoted texts), so a test
// states the bytes a configuration file holds without going through the station's writer.
#include <string>

namespace testsupport {
class IniText {
public:
    void section(const std::string& name) {
        if (!text.empty()) text += "\r\n";
        text += "[" + name + "]\r\n";
    }
    void put(const std::string& key, int value) { text += key + " = " + std::to_string(value) + "\r\n"; }
    void put(const std::string& key, const std::string& value) { text += key + " = " + quoted(value) + "\r\n"; }
    static std::string quoted(const std::string& value) {
        std::string out = "\"";
        for (char c : value) {
            if (c == '\\' || c == '"') out += '\\';
            out += c;
        }
        return out + "\"";
    }
    std::string text;
};
} // namespace testsupport
