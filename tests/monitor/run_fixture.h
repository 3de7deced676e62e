#pragma once
// A station started in-process with a start-up configuration written for the test, scripted
// pop-ups, and helpers to act while a run is in progress (Start returns only when the run ends, so
// everything a user does during a run is scheduled before Start is chosen).
#include "runtime/ui/scripted_popups.h"
#include "tests/support/station_fixture.h"

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace testsupport {
struct SensorConfig {
    int n = 1;
    std::string name;
    int protocol = 1; // 0 RS-232, 1 TCP/IP
    int comPort = 1;
    int baudIndex = 4;
    std::string host = "127.0.0.1";
    std::string port = "10001";
    int fixedSetvalue = 0;
    int setX = 0, setY = 0, setInt = 0;
    int tolerance = 100;
    int enabled = 1;
};

struct StationConfig {
    std::vector<SensorConfig> sensors;
    int recordMode = 0;
    int recordInterval = 0;
    int recordCycles = 3;
    int saveData = 1;
    std::string outputDirectory; // absolute
    std::string extension = "dat";
    std::array<int, 16> saveFlags{}; // saveFlags[k-1]: DATA k
    std::array<int, 10> parameterEnabled{};
    std::array<std::string, 10> parameters{};
    std::array<int, 10> parameterInFileName{};
};

// The whole configuration file, as the station writes it (the sensors not named are disabled),
// with automatically named output files.
std::string ConfigFileText(const StationConfig& config);

// Splits a file into its lines (without CR LF).
std::vector<std::string> SplitLines(const std::string& bytes);
// The data rows of an output file: the lines after the header's "DATE\tTIME\t..." line.
std::vector<std::string> DataRows(const std::string& path);
// The fields of a row between its TABs (the date and time first; the empty field after the trailing
// TAB is dropped).
std::vector<std::string> RowFields(const std::string& row);

// Runs `action` from the event loop as soon as `condition` holds (checked every 10 ms), or after
// timeoutSeconds in any case. Usable before Start and from inside a run.
void When(std::function<bool()> condition, std::function<void()> action, double timeoutSeconds = 20);
// Chooses an item of the main menu bar from the event loop after delayMs.
void ChooseLater(int item, int delayMs);

class RunTest : public StationTest {
  protected:
    // Writes StartupFile.cfg into the program directory and starts the station, which loads it.
    void startWith(StationConfig config);
    // Chooses Start and returns when the run has ended.
    void runRecording();
    // An item of the main menu bar; -1 when it is dimmed.
    int choose(int item);
    bool dimmed(int menuOrItem);
    std::string outputDir() const { return dir_.file("out"); }
    // The messages shown, "TITLE|text" each.
    std::vector<std::string> messages() const;
    double counterOf(int sensor) const;

    rt::ScriptedPopups popups_;
};
} // namespace testsupport
