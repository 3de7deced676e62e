#pragma once
// The [Plant feed] section of a test's Station.ini.
#include "tests/support/temp_dir.h"

#include <string>

namespace testsupport {
inline constexpr const char* kFeedStation = "line-3";

// A broker on 127.0.0.1:port, the station "line-3", and `more` lines of the section.
inline std::string FeedSection(int port, const std::string& more = "") {
    return "\r\n[Plant feed]\r\nBroker = \"127.0.0.1:" + std::to_string(port) + "\"\r\nStation = \"" +
           kFeedStation + "\"\r\n" + more;
}

// The delivered Station.ini with its (commented-out) [Plant feed] section replaced by `section`.
inline void WriteStationIni(const std::string& path, const std::string& section) {
    std::string ini = ReadFileBytes(path);
    const std::size_t at = ini.find("\n[Plant feed]");
    WriteFileBytes(path, (at == std::string::npos ? ini : ini.substr(0, at + 1)) + section);
}
} // namespace testsupport
