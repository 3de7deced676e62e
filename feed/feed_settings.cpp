// The [Plant feed] section of Station.ini. A bad setting is named in the refusal text; the password
// itself never appears in any text.
#include "feed/feed.h"
#include "feed/feed_internal.h"
#include "runtime/kits/inifile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace feed_detail {
namespace {
constexpr std::size_t VALUE_LEN = 1024;
constexpr long MAX_QUEUE_LIMIT = 10000000;
// A password file holds one line; anything longer is not a password file.
constexpr std::size_t MAX_PASSWORD_FILE = 4096;

// A missing key and an empty value look the same to the caller: both give an empty string.
std::string get(IniText ini, const char* key) {
    char value[VALUE_LEN] = {};
    if (Ini_GetStringIntoBuffer(ini, FEED_SECTION, key, value, sizeof value) <= 0)
        return {};
    return value;
}

// Relative paths are taken from the program directory, not the working directory: "certs/ca.pem"
// with "/opt/station" becomes "/opt/station/certs/ca.pem". Empty and absolute paths come back
// unchanged, as does every path when no directory is given.
std::string fromProgramDir(const std::string& path, const char* programDir) {
    if (path.empty() || path[0] == '/' || !programDir || !programDir[0])
        return path;
    std::string joined = programDir;
    if (joined.back() != '/')
        joined += '/';
    return joined + path;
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
    // The last byte of the zeroed array is never offered to gethostname, so the name is terminated
    // even if it was cut off.
    if (gethostname(name, sizeof name - 1) != 0 || !name[0])
        return "station";
    return name;
}

// Reads the password from its file. The file must not be readable by others than its owner and
// group: a password everyone on the machine can read protects nothing.
bool readPassword(const std::string& path, std::string& password, std::string& error) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = "Password file \"" + path + "\" cannot be read: " + std::strerror(errno);
        return false;
    }
    struct stat st {};
    // Type and mode are asked of the open descriptor, not the path, so they belong to the very
    // file that is read below even if the path is replaced meanwhile.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        error = "Password file \"" + path + "\" is not a file";
        return false;
    }
    // Modes 0600 and 0640 pass; 0644 and 0602 are refused.
    if (st.st_mode & (S_IROTH | S_IWOTH)) {
        close(fd);
        error = "Password file \"" + path + "\" may be read by others: chmod o-rw";
        return false;
    }
    // One byte more than the limit, so that a file that is too long shows itself: length then
    // reaches 4097.
    char buffer[MAX_PASSWORD_FILE + 1];
    std::size_t length = 0;
    for (;;) {
        ssize_t n = read(fd, buffer + length, sizeof buffer - length);
        if (n <= 0)
            break;
        length += static_cast<std::size_t>(n);
        if (length == sizeof buffer)
            break;
    }
    close(fd);
    std::size_t end = 0;
    // Only the first line counts, and its line end is left out, with or without a carriage return.
    while (end < length && buffer[end] != '\n' && buffer[end] != '\r')
        ++end;
    password.assign(buffer, end);
    // The copy on the stack goes; the one in `password` goes when the client has taken it.
    volatile char* wipe = buffer;
    // The volatile pointer keeps the compiler from dropping these writes to a buffer that is not
    // read again. The wipe comes before the length and content checks so that their early returns
    // are covered too.
    for (std::size_t i = 0; i < sizeof buffer; ++i)
        wipe[i] = 0;
    if (length > MAX_PASSWORD_FILE) {
        password.clear();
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

// Settings are checked one after another and the first bad one ends the call, so s may be partly
// filled when the result is false. The caller tells "off" from "refused" by whether error is
// empty.
bool LoadFeedSettings(const char* settingsPath, const char* programDir, Settings& s, std::string& error) {
    error.clear();
    s = Settings{};
    IniText ini = Ini_New(0);
    if (!ini)
        return false;
    // A file that cannot be read leaves every text empty, which ends below as a feed that is off,
    // without an error.
    const bool read = Ini_ReadFromFile(ini, settingsPath) > 0;
    std::string broker = read ? get(ini, FEED_KEY_BROKER) : std::string();
    std::string station = read ? get(ini, FEED_KEY_STATION) : std::string();
    std::string prefix = read ? get(ini, FEED_KEY_TOPIC_PREFIX) : std::string();
    std::string username = read ? get(ini, FEED_KEY_USERNAME) : std::string();
    std::string passwordFile = read ? get(ini, FEED_KEY_PASSWORD_FILE) : std::string();
    std::string caFile = read ? get(ini, FEED_KEY_TLS_CA_FILE) : std::string();
    // The default stands unless the call below stores another value.
    int limit = static_cast<int>(FEED_DEFAULT_QUEUE_LIMIT);
    const int limitFound = read ? Ini_GetInt(ini, FEED_SECTION, FEED_KEY_QUEUE_LIMIT, &limit) : 0;
    // The limit is fetched a second time as text so that the refusal can quote what was written,
    // even if it is no number. Like all the values, it is copied out before the ini object is
    // disposed of.
    const std::string limitText = read ? get(ini, FEED_KEY_QUEUE_LIMIT) : std::string();
    Ini_Dispose(ini);

    // Asked first, so that mistakes in the other settings do not matter while no broker is named.
    if (broker.empty())
        return false; // no broker: the feed is off
    if (!splitBroker(broker, s.host, s.port)) {
        error = "Broker \"" + broker + "\" is not host:port";
        return false;
    }
    // Converted before the check, as the topic is built from the UTF-8 form. The machine's name
    // stands in for a missing station and has to pass the same check.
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
    if (limitFound < 0 || limit < 1 || limit > MAX_QUEUE_LIMIT) {
        error =
            "Queue limit \"" + limitText + "\" is not a number from 1 to " + std::to_string(MAX_QUEUE_LIMIT);
        return false;
    }
    s.queueLimit = limit;
    s.username = Latin1ToUtf8(username.c_str());
    // A username without a password file is accepted; the reverse is refused.
    if (!passwordFile.empty()) {
        if (s.username.empty()) {
            error = "Password file needs a Username";
            return false;
        }
        if (!readPassword(fromProgramDir(passwordFile, programDir), s.password, error))
            return false;
    }
    if (!caFile.empty()) {
        s.caFile = fromProgramDir(caFile, programDir);
        if (access(s.caFile.c_str(), R_OK) != 0) {
            error = "TLS CA file \"" + s.caFile + "\" cannot be read";
            // The password has been read by now and the client will not take it over, so it is
            // overwritten here, with zeros of the same length so that the string's own storage is
            // reused.
            s.password.assign(s.password.size(), '\0');
            return false;
        }
    }
    return true;
}
} // namespace feed_detail
