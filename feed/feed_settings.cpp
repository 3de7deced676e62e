// The [Plant feed] section of Station.ini. A bad setting is named in the refusal text; the password
// itself never appears in any text.
#include "feed/feed.h"
#include "feed/feed_internal.h"
#include "runtime/files/files.h"
#include "runtime/kits/inifile.h"
#include "runtime/sys/sys.h"

#include <cstdlib>
#include <cstring>

namespace feed_detail {
namespace {
constexpr std::size_t VALUE_LEN = 1024;
// The journal's size on the disk: from a megabyte (a few thousand messages) to a terabyte.
constexpr std::uint64_t MB = 1u << 20;
constexpr std::uint64_t MIN_QUEUE_BYTES = MB;
constexpr std::uint64_t MAX_QUEUE_BYTES = 1024ull * 1024 * MB;
// A password file holds one line; anything longer is not a password file.
constexpr std::size_t MAX_PASSWORD_FILE = 4096;

// A missing key and an empty value look the same to the caller: both give an empty string.
std::string get(IniText ini, const char* key) {
    char value[VALUE_LEN] = {};
    if (Ini_GetStringIntoBuffer(ini, FEED_SECTION, key, value, sizeof value) <= 0)
        return {};
    return value;
}

std::string fromProgramDir(const std::string& path, const char* programDir) {
    if (path.empty() || SystemPath(path.c_str()).is_absolute() || path[0] == '/' || !programDir ||
        !programDir[0])
        return path;
    std::string joined = programDir;
    if (joined.back() != '/' && joined.back() != '\\')
        joined += '/';
    return joined + path;
}

// "500 MB", "1 GB", "2.5 GB"; a number alone counts in megabytes.
bool queueSize(const std::string& text, std::uint64_t& bytes) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    const std::size_t digits = i;
    double value = 0, scale = 0;
    for (; i < text.size() && ((text[i] >= '0' && text[i] <= '9') || text[i] == '.'); ++i) {
        if (text[i] == '.') {
            if (scale != 0)
                return false;
            scale = 1;
            continue;
        }
        value = value * 10 + (text[i] - '0');
        if (scale != 0)
            scale *= 10;
    }
    if (i == digits || (scale == 1 && i == digits + 1))
        return false;
    if (scale > 1)
        value /= scale;
    while (i < text.size() && text[i] == ' ')
        ++i;
    std::string unit = text.substr(i);
    while (!unit.empty() && unit.back() == ' ')
        unit.pop_back();
    for (char& c : unit)
        c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    double factor = 0;
    if (unit.empty() || unit == "MB")
        factor = static_cast<double>(MB);
    else if (unit == "GB")
        factor = 1024.0 * static_cast<double>(MB);
    else
        return false;
    const double b = value * factor;
    if (b < static_cast<double>(MIN_QUEUE_BYTES) || b > static_cast<double>(MAX_QUEUE_BYTES))
        return false;
    bytes = static_cast<std::uint64_t>(b);
    return true;
}

// "host:port", "[v6 address]:port".
bool splitBroker(const std::string& text, std::string& host, int& port) {
    // The last colon separates the port, because a v6 address holds colons itself: "[::1]:1883"
    // gives host "::1" and port 1883. Without brackets, "::1:1883" would be ambiguous and is
    // refused below. host may already be changed when the result is false.
    std::size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 >= text.size())
        return false;
    host = text.substr(0, colon);
    if (host.front() == '[') {
        if (host.size() < 3 || host.back() != ']')
            return false;
        host = host.substr(1, host.size() - 2);
    } else if (host.find(':') != std::string::npos) {
        return false;
    }
    if (host.find_first_of(" \t/") != std::string::npos)
        return false;
    long value = 0;
    for (std::size_t i = colon + 1; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        value = value * 10 + (text[i] - '0');
        // Checked after every digit, so a long row of digits cannot overflow value.
        if (value > 65535)
            return false;
    }
    port = static_cast<int>(value);
    // Port 0 passes the digit loop and is refused here.
    return port > 0;
}

// A topic level (the station) or levels (the prefix) must not hold wildcards, and no level may be
// empty, or subscribers could not name them.
bool topicText(const std::string& text, bool levels) {
    if (text.empty() || text.find_first_of("+#") != std::string::npos)
        return false;
    // Control characters are refused as well; the bytes of multi-byte UTF-8 characters lie above
    // this range and pass.
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7F)
            return false;
    if (!levels)
        return text.find('/') == std::string::npos;
    // "plant/line1" passes; "/plant", "plant/" and "plant//line1" each contain an empty level.
    return text.front() != '/' && text.back() != '/' && text.find("//") == std::string::npos;
}

std::string hostName() {
    char name[256] = {};
    if (!SysHostName(name, sizeof name))
        return "station";
    return name;
}

// Reads the password from its file. The file must not be readable by others than its owner and
// group: a password everyone on the machine can read protects nothing.
bool readPassword(const std::string& path, std::string& password, std::string& error) {
    char buffer[MAX_PASSWORD_FILE];
    std::size_t length = 0;
    std::string why;
    const SysPrivateFile result =
        SysReadPrivateFile(SystemPath(path.c_str()), buffer, sizeof buffer, length, why);
    std::size_t end = 0;
    while (end < length && buffer[end] != '\n' && buffer[end] != '\r')
        ++end;
    if (result == SysPrivateFile::Read)
        password.assign(buffer, end);
    // The copy on the stack goes; the one in `password` goes when the client has taken it.
    volatile char* wipe = buffer;
    for (std::size_t i = 0; i < sizeof buffer; ++i)
        wipe[i] = 0;
    switch (result) {
    case SysPrivateFile::Read:
        break;
    case SysPrivateFile::CannotOpen:
        error = "Password file \"" + path + "\" cannot be read: " + why;
        return false;
    case SysPrivateFile::NotAFile:
        error = "Password file \"" + path + "\" is not a file";
        return false;
    case SysPrivateFile::ReadableByOthers:
        error = "Password file \"" + path + "\" may be read by others: chmod o-rw";
        return false;
    case SysPrivateFile::TooLong:
        error = "Password file \"" + path + "\" is too long for a password file";
        return false;
    }
    if (password.empty()) {
        error = "Password file \"" + path + "\" holds no password";
        return false;
    }
    return true;
}
} // namespace

bool LoadFeedSettings(const char* settingsPath, const char* programDir, Settings& s, std::string& error) {
    error.clear();
    s = Settings{};
    IniText ini = Ini_New(0);
    if (!ini)
        return false;
    const bool read = Ini_ReadFromFile(ini, settingsPath) > 0;
    std::string broker = read ? get(ini, FEED_KEY_BROKER) : std::string();
    std::string station = read ? get(ini, FEED_KEY_STATION) : std::string();
    std::string prefix = read ? get(ini, FEED_KEY_TOPIC_PREFIX) : std::string();
    std::string username = read ? get(ini, FEED_KEY_USERNAME) : std::string();
    std::string passwordFile = read ? get(ini, FEED_KEY_PASSWORD_FILE) : std::string();
    std::string caFile = read ? get(ini, FEED_KEY_TLS_CA_FILE) : std::string();
    const std::string sizeText = read ? get(ini, FEED_KEY_QUEUE_SIZE) : std::string();
    Ini_Dispose(ini);

    if (broker.empty())
        return false; // no broker: the feed is off
    if (!splitBroker(broker, s.host, s.port)) {
        error = "Broker \"" + broker + "\" is not host:port";
        return false;
    }
    s.station = Latin1ToUtf8(station.empty() ? hostName().c_str() : station.c_str());
    if (!topicText(s.station, false)) {
        error = "Station \"" + station + "\" must be one topic level without / + #";
        return false;
    }
    s.topicPrefix = Latin1ToUtf8(prefix.empty() ? FEED_DEFAULT_TOPIC_PREFIX : prefix.c_str());
    if (!topicText(s.topicPrefix, true)) {
        error = "Topic prefix \"" + prefix + "\" must not hold + # or empty levels";
        return false;
    }
    if (!queueSize(sizeText.empty() ? FEED_DEFAULT_QUEUE_SIZE : sizeText, s.queueBytes)) {
        error = "Queue size \"" + sizeText + "\" is not a size from 1 MB to 1024 GB";
        return false;
    }
    s.programDir = programDir ? programDir : "";
    s.username = Latin1ToUtf8(username.c_str());
    if (!passwordFile.empty()) {
        if (s.username.empty()) {
            error = "Password file needs a Username";
            return false;
        }
        if (!readPassword(fromProgramDir(passwordFile, programDir), s.password, error))
            return false;
    }
    if (!caFile.empty()) {
        const std::string path = fromProgramDir(caFile, programDir);
        // libmosquitto opens it by the name in the system's own encoding.
        s.caFile = SystemPath(path.c_str()).string();
        if (!SysFileReadable(SystemPath(path.c_str()))) {
            error = "TLS CA file \"" + path + "\" cannot be read";
            s.password.assign(s.password.size(), '\0');
            return false;
        }
    }
    return true;
}
} // namespace feed_detail
