#pragma once
// Command line of the sensor simulator: which sensors it plays, where they listen, what they say
// and which faults they inject.
#include <array>
#include <string>
#include <vector>

namespace sim {

// The kinds of frame a sensor sends; fault injection can be limited to one of them.
enum class FrameKind { Ident, AutoSendAnswer, Measurement };
enum class FaultTarget { All, Ident, AutoSendAnswer, Measurement };

struct FaultConfig {
    bool silent = false;       // the frame is not sent at all
    int delayMs = 0;           // the frame goes out this much later
    bool badHeaderCrc = false; // header CRC inverted
    bool badDataCrc = false;   // data CRC field inverted (the header CRC then covers the wrong value)
    int splitPieces = 1;       // the frame goes out in this many pieces ...
    int gapMs = 20;            // ... this far apart
    int garbage = 0;           // bytes of garbage after the frame
    int announce = -1;         // data length written into the header instead of the true one
    int closeAfter = 0;        // TCP: close the connection after this many frames; pty: fall silent
    FaultTarget target = FaultTarget::All;
    int every = 1; // only every n-th frame of the target kinds is faulty

    // True when some fault changes a frame (closeAfter acts on the connection, not on frames).
    bool altersFrames() const {
        return silent || delayMs > 0 || badHeaderCrc || badDataCrc || splitPieces > 1 || garbage > 0 ||
               announce >= 0;
    }
};

struct SensorConfig {
    int number = 0;      // 1 to 8
    int tcpPort = -1;    // -1: no TCP; 0: a free port is picked
    bool pty = false;    // a pseudo-terminal
    std::string ptyLink; // a symbolic link to the pseudo-terminal's device, made and removed by the simulator
    std::string ident;   // identification text
    bool identZero = true; // the identification text carries its terminating zero
    double rate = 10.0;    // measurement frames per second while sending by itself
    int words = 16;        // data words of a measurement frame
    std::array<double, 3> centre = {1000.0, 1000.0, 2000.0}; // DATA4..DATA6
    double noise = 5.0;                                      // DATA4..DATA6 vary by up to +/- this much
    double drift = 0.0;                                      // DATA4..DATA6 move by this much per measurement
    unsigned seed = 0;                                       // of the noise; 0: the sensor number
    bool firstNow = false; // the first measurement goes out in the same write as the auto-send answer
    int burst = 1;         // measurement frames written back to back in one write (rate counts frames)
    FaultConfig faults;
};

struct Options {
    bool help = false;
    bool verbose = false;
    double duration = 0.0; // seconds; 0: run until a signal
    std::vector<SensorConfig> sensors;
};

constexpr double MAX_RATE = 1000.0;
constexpr int MAX_WORDS = 508;
constexpr int MAX_BURST = 64;

// Parses the command line; on failure returns false with a message in error.
bool ParseCommandLine(int argc, char** argv, Options& options, std::string& error);
// Parses one --sensor value, e.g. 1:tcp=0,pty,id="VX 1",rate=50.
bool ParseSensorOption(const std::string& option, SensorConfig& sensor, std::string& error);
const char* UsageText();

} // namespace sim
