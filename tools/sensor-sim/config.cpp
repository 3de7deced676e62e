/*
 * Turns the simulator's command line into an Options value, or into an error text and false.
 * ParseCommandLine() walks the arguments and hands each sensor option to ParseSensorOption(),
 * which reads the number, sets defaults, has splitItems() cut the rest into key and value pairs
 * and applies them in order with applyItem(). The small parse helpers check form and range. The
 * first error stops the parse, and its message gains the sensor number on the way out when an item
 * was at fault. On false, the output structures may be partly filled.
 */
#include "tools/sensor-sim/config.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <set>

namespace sim {
namespace {

// Takes a whole decimal number within min and max, both included, and leaves out untouched
// otherwise.
bool parseInt(const std::string& text, long min, long max, long& out) {
    if (text.empty())
        return false;
    char* end = nullptr;
    // strtol reports overflow through errno and does not reset it on success, so an old error has
    // to be cleared first.
    errno = 0;
    long v = std::strtol(text.c_str(), &end, 10);
    // The end check refuses trailing text such as "80x", and also text without digits, where end
    // stays at the start.
    if (errno != 0 || *end != '\0' || v < min || v > max)
        return false;
    out = v;
    return true;
}

bool parseDouble(const std::string& text, double& out) {
    if (text.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    double v = std::strtod(text.c_str(), &end);
    // strtod also reads "inf" and "nan", which the range checks of the callers would not reliably
    // catch; isfinite refuses them.
    if (errno != 0 || *end != '\0' || !std::isfinite(v))
        return false;
    out = v;
    return true;
}

// An empty text counts as yes, which lets a bare key such as "pty" switch its flag on.
bool parseFlag(const std::string& text, bool& out) {
    if (text.empty() || text == "1" || text == "yes" || text == "on" || text == "true") {
        out = true;
        return true;
    }
    if (text == "0" || text == "no" || text == "off" || text == "false") {
        out = false;
        return true;
    }
    return false;
}

// One key with its value; hasValue tells "id=" with an empty value from a bare "id".
struct Item {
    std::string key;
    std::string value;
    bool hasValue = false;
};

// Splits "a=1,b="x,y",c" at the commas outside double quotes; quotes are removed, and inside them
// \" and \\ stand for " and \.
bool splitItems(const std::string& text, std::vector<Item>& items, std::string& error) {
    // The field pointer selects where characters go: the key until the first equals sign, then the
    // value. For a=1,b="x,y",c the items are a with 1, b with x,y and c without a value.
    Item cur;
    std::string* field = &cur.key;
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (quoted) {
            // A backslash before some other character is kept as an ordinary one.
            if (c == '\\' && i + 1 < text.size() && (text[i + 1] == '"' || text[i + 1] == '\\')) {
                *field += text[++i];
            } else if (c == '"') {
                quoted = false;
            } else {
                *field += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == '=' && field == &cur.key) {
            // Later equals signs belong to the value, so a=b=c gives key a and value b=c.
            cur.hasValue = true;
            field = &cur.value;
        } else if (c == ',') {
            items.push_back(cur);
            cur = Item{};
            field = &cur.key;
        } else {
            *field += c;
        }
    }
    if (quoted) {
        error = "unterminated quote in \"" + text + "\"";
        return false;
    }
    // The last item has no comma after it and is added here. An empty text or a trailing comma
    // therefore yields an item with an empty key, which ParseSensorOption() skips.
    items.push_back(cur);
    return true;
}

// Checks one item and stores it in s. Numbers pass through n, which stays 0 when parsing fails, so
// a field may be overwritten even though the result is false; the caller must then drop the
// sensor. When a key is repeated, the last one wins.
bool applyItem(const Item& item, SensorConfig& s, std::string& error) {
    const std::string& k = item.key;
    const std::string& v = item.value;
    FaultConfig& f = s.faults;
    long n = 0;
    bool ok = true;
    // Standing first in the && chains, it makes a bare key fail before its empty value is parsed.
    auto needValue = [&] {
        if (!item.hasValue)
            ok = false;
        return item.hasValue;
    };
    if (k == "tcp") {
        ok = needValue() && parseInt(v, 0, 65535, n);
        s.tcpPort = static_cast<int>(n);
    } else if (k == "pty") {
        ok = parseFlag(v, s.pty);
    } else if (k == "pty-link") {
        // A link path also turns the pseudo-terminal on, so "pty" need not be given as well.
        ok = needValue() && !v.empty();
        s.ptyLink = v;
        s.pty = true;
    } else if (k == "id") {
        // Up to 1015 bytes are accepted; an explicitly empty text is allowed too.
        ok = needValue() && v.size() < 1016;
        s.ident = v;
    } else if (k == "id-zero") {
        ok = parseFlag(v, s.identZero);
    } else if (k == "rate") {
        // The lower bound is exclusive: 0.5 is accepted, 0 is refused.
        ok = needValue() && parseDouble(v, s.rate) && s.rate > 0 && s.rate <= MAX_RATE;
    } else if (k == "words") {
        ok = needValue() && parseInt(v, 0, MAX_WORDS, n);
        s.words = static_cast<int>(n);
    } else if (k == "x" || k == "y" || k == "int") {
        // x, y and int map to the centres at index 0, 1 and 2.
        std::size_t i = k == "x" ? 0 : k == "y" ? 1 : 2;
        ok = needValue() && parseDouble(v, s.centre[i]);
    } else if (k == "noise") {
        ok = needValue() && parseDouble(v, s.noise) && s.noise >= 0;
    } else if (k == "drift") {
        ok = needValue() && parseDouble(v, s.drift);
    } else if (k == "first-now") {
        ok = parseFlag(v, s.firstNow);
    } else if (k == "burst") {
        ok = needValue() && parseInt(v, 1, MAX_BURST, n);
        s.burst = static_cast<int>(n);
    } else if (k == "seed") {
        ok = needValue() && parseInt(v, 0, 0x7FFFFFFF, n);
        s.seed = static_cast<unsigned>(n);
    } else if (k == "silent") {
        ok = parseFlag(v, f.silent);
    } else if (k == "delay") {
        ok = needValue() && parseInt(v, 0, 600000, n);
        f.delayMs = static_cast<int>(n);
    } else if (k == "bad-header-crc") {
        ok = parseFlag(v, f.badHeaderCrc);
    } else if (k == "bad-data-crc") {
        ok = parseFlag(v, f.badDataCrc);
    } else if (k == "split") {
        ok = needValue() && parseInt(v, 1, 1024, n);
        f.splitPieces = static_cast<int>(n);
    } else if (k == "gap") {
        ok = needValue() && parseInt(v, 0, 600000, n);
        f.gapMs = static_cast<int>(n);
    } else if (k == "garbage") {
        ok = needValue() && parseInt(v, 0, 1024, n);
        f.garbage = static_cast<int>(n);
    } else if (k == "announce") {
        ok = needValue() && parseInt(v, 0, 65535, n);
        f.announce = static_cast<int>(n);
    } else if (k == "close-after") {
        ok = needValue() && parseInt(v, 1, 0x7FFFFFFF, n);
        f.closeAfter = static_cast<int>(n);
    } else if (k == "fault-on") {
        // A bare fault-on has an empty value, matches no name and ends in the error branch, so
        // needValue() is not called.
        if (v == "all")
            f.target = FaultTarget::All;
        else if (v == "ident")
            f.target = FaultTarget::Ident;
        else if (v == "auto-send")
            f.target = FaultTarget::AutoSendAnswer;
        else if (v == "data")
            f.target = FaultTarget::Measurement;
        else
            ok = false;
    } else if (k == "fault-every") {
        ok = needValue() && parseInt(v, 1, 0x7FFFFFFF, n);
        f.every = static_cast<int>(n);
    } else {
        error = "unknown key \"" + k + "\"";
        return false;
    }
    if (!ok)
        error = "bad value for \"" + k + "\": \"" + v + "\"";
    return ok;
}

} // namespace

// Parses one option such as 2:tcp=0,id="a,b" into sensor 2 with TCP port 0, ident a,b and, without
// a seed key, the seed 2.
bool ParseSensorOption(const std::string& option, SensorConfig& sensor, std::string& error) {
    std::size_t colon = option.find(':');
    long number = 0;
    // Without a colon, substr takes the whole option, so "3" is a valid number and fails further
    // down for lack of a port or pty.
    if (!parseInt(option.substr(0, colon), 1, 8, number)) {
        error = "a sensor option begins with the sensor number 1 to 8: \"" + option + "\"";
        return false;
    }
    // Whatever the caller's sensor held is discarded. The defaults must be set before the items
    // are applied, or they would overwrite an id given by the user.
    sensor = SensorConfig{};
    sensor.number = static_cast<int>(number);
    sensor.ident = "VX-SIM-" + std::to_string(number);
    if (colon != std::string::npos) {
        std::vector<Item> items;
        if (!splitItems(option.substr(colon + 1), items, error))
            return false;
        for (const Item& item : items) {
            if (item.key.empty() && !item.hasValue)
                continue; // tolerate "1:" and trailing commas
            if (!applyItem(item, sensor, error)) {
                error = "sensor " + std::to_string(number) + ": " + error;
                return false;
            }
        }
    }
    // Zero stands for no seed, so seed=0 also ends up as the sensor number. Sensors without a seed
    // of their own thus get different ones.
    if (sensor.seed == 0)
        sensor.seed = static_cast<unsigned>(number);
    // A negative port means that no tcp key was given; port 0 is a valid request for a free port
    // and passes.
    if (sensor.tcpPort < 0 && !sensor.pty) {
        error = "sensor " + std::to_string(number) + " needs tcp=PORT or pty (or both)";
        return false;
    }
    return true;
}

bool ParseCommandLine(int argc, char** argv, Options& options, std::string& error) {
    std::set<int> seen;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        std::string value;
        bool inlineValue = false;
        // Long options may carry their value after an equals sign. The cut is at the first one, so
        // --sensor=1:tcp=0 gives --sensor and 1:tcp=0. The short form -s takes its value from the
        // next argument.
        if (std::size_t eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = arg.substr(eq + 1);
            arg = arg.substr(0, eq);
            inlineValue = true;
        }
        // Uses the inline value if there is one, otherwise the next argument. Advancing i keeps
        // the main loop from reading that argument again as an option.
        auto takeValue = [&]() -> bool {
            if (inlineValue)
                return true;
            if (i + 1 >= argc) {
                error = arg + " needs a value";
                return false;
            }
            value = argv[++i];
            return true;
        };
        if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--verbose" || arg == "-v") {
            options.verbose = true;
        } else if (arg == "--duration") {
            if (!takeValue())
                return false;
            if (!parseDouble(value, options.duration) || options.duration <= 0) {
                error = "bad value for --duration: \"" + value + "\"";
                return false;
            }
        } else if (arg == "--sensor" || arg == "-s") {
            if (!takeValue())
                return false;
            SensorConfig sensor;
            if (!ParseSensorOption(value, sensor, error))
                return false;
            // insert() reports false in second when the number is already in the set, so a sensor
            // number appears at most once in options.sensors.
            if (!seen.insert(sensor.number).second) {
                error = "sensor " + std::to_string(sensor.number) + " is given twice";
                return false;
            }
            options.sensors.push_back(sensor);
        } else {
            error = "unknown argument \"" + arg + "\"";
            return false;
        }
    }
    // A request for help is valid without a sensor.
    if (!options.help && options.sensors.empty()) {
        error = "no sensor given (use --sensor N:tcp=PORT or --sensor N:pty)";
        return false;
    }
    return true;
}

// The limits and defaults are written out as plain text, so a change to a check above or to a
// constant such as MAX_RATE or MAX_WORDS needs the same change here. A closing parenthesis
// directly followed by a double quote would end the raw string early.
const char* UsageText() {
    return R"(Usage: sensor-sim [--verbose] [--duration SECONDS] --sensor SENSOR [--sensor SENSOR ...]

Plays up to eight VORLANIX colour sensors on TCP ports of 127.0.0.1 and/or pseudo-terminals.

  --sensor, -s SENSOR one sensor: N[:key=value,key,...], N from 1 to 8
  --verbose, -v       one line per event on stderr
  --duration SECONDS  end by itself after this time (default: run until SIGINT/SIGTERM)
  --help, -h          this text

Keys of SENSOR (a value may be put in double quotes to hold commas):
  tcp=PORT            listen on 127.0.0.1:PORT; 0 picks a free port
  pty                 open a pseudo-terminal (raw mode) and print its device path
  pty-link=PATH       also make a symbolic link PATH to the pseudo-terminal (implies pty)
  id=TEXT             identification text (default VX-SIM-N)
  id-zero=yes|no      send the identification with its terminating zero (default yes)
  rate=HZ             measurement frames per second while sending by itself (default 10, at most 1000)
  words=N             data words per measurement frame (default 16, at most 508)
  x=, y=, int=VALUE   centres of the colour values DATA4, DATA5, DATA6 (default 1000, 1000, 2000)
  noise=AMPLITUDE     colour values vary uniformly by up to +/- this (default 5)
  drift=STEP          colour values move by this much per measurement (default 0)
  seed=N              seed of the noise (default: the sensor number)
  first-now           the first measurement follows the answer to auto-send 1 in the same write
  burst=N             measurements go out N at a time, back to back in one write (at most 64;
                      rate still counts frames)
Faults:
  silent              frames are not sent at all
  delay=MS            frames go out this many milliseconds late
  bad-header-crc      header CRC is wrong
  bad-data-crc        data CRC field is wrong (the header itself is intact)
  split=PIECES        frames go out in this many pieces ...
  gap=MS              ... this many milliseconds apart (default 20)
  garbage=N           N garbage bytes follow each frame
  announce=LENGTH     the header announces LENGTH data bytes, whatever is sent
  close-after=N       TCP: the connection is closed after N frames; pty: the sensor falls silent
  fault-on=all|ident|auto-send|data   frames the faults apply to (default all)
  fault-every=N       only every N-th of those frames is faulty (default 1)

Output on stdout: "sensor N tcp PORT" and "sensor N pty DEVICE" for each sensor, then "READY";
at the end "frames sent sensor N: COUNT" for each sensor.
)";
}

} // namespace sim
