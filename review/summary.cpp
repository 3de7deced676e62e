/*
 * Carries out the command that prints a record file's statistics in a terminal. The arguments are
 * checked first; then SummariseRecordFile fills the header and the figures, asking back for the
 * tolerance through a callback because the sensor's name comes from the file's header. Figures go
 * to standard output and complaints to standard error, so a script can keep them apart.
 */
#include "review/summary.h"

#include "config/config_model.h"
#include "review/record_file.h"
#include "review/record_summary.h"
#include "review/statistics.h"
#include "review/tolerance_lookup.h"
#include "runtime/files/files.h"
#include "ui/station_paths.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

namespace {
constexpr int EXIT_REFUSED = 2;
constexpr const char* USAGE = "usage: VorlanixMonitoring --summary FILE.dat [--tolerance N]\n";

int Usage(const char* why) {
    std::fprintf(stderr, "VORLANIX-Monitoring: %s\n%s", why, USAGE);
    return EXIT_REFUSED;
}

// Accepts only a whole text that is a number: "12" passes, while "", "abc" and "12x" fail. The int
// limits matter where long is wider than int. On failure *value is left alone.
bool ParseInt(const char* text, int* value) {
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (errno || end == text || *end || v < INT_MIN || v > INT_MAX)
        return false;
    *value = static_cast<int>(v);
    return true;
}

// The tolerance of the sensor of that name in the program directory's start-up configuration.
std::optional<int> StartupTolerance(const char* sensorName) {
    // No program directory, a path that cannot be formed or no such file all mean "no tolerance"
    // and not an error.
    char dir[MAX_PATHNAME_LEN] = {};
    char path[MAX_PATHNAME_LEN] = {};
    if (GetProjectDir(dir) < 0 || !JoinPath(path, dir, "StartupFile.cfg") || GetFileInfo(path, nullptr) != 1)
        return std::nullopt;
    // The sections are named by the sensor labels, set as at start-up.
    ResetStationPaths();
    PanelConfiguration config;
    LoadConfiguration(path, config);
    return ConfiguredTolerance(config, sensorName);
}
} // namespace

bool IsSummaryCommand(int argc, char* argv[]) {
    return argc >= 2 && argv && argv[1] && std::strcmp(argv[1], "--summary") == 0;
}

int RunSummaryCommand(int argc, char* argv[]) {
    const char* file = nullptr;
    std::optional<int> tolerance;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--tolerance") == 0) {
            int value = 0;
            if (i + 1 >= argc || !ParseInt(argv[i + 1], &value))
                return Usage("--tolerance needs a whole number");
            tolerance = value;
            // Steps over the number, which would otherwise be taken as the file's name in the next
            // round.
            ++i;
        } else if (!file && argv[i][0] != '-') {
            // A second name or an unknown option ends in the usage message; a file whose name
            // begins with "-" can be given as "./-name".
            file = argv[i];
        } else {
            return Usage((std::string("unexpected argument ") + argv[i]).c_str());
        }
    }
    if (!file)
        return Usage("no file named");
    if (std::strlen(file) >= MAX_PATHNAME_LEN)
        return Usage("the file's path is too long");

    // The rows are not held: a week's file of a fast sensor is gigabytes.
    RecordHeader header;
    RunStatistics stats;
    std::string why;
    // A tolerance from the command line wins, and the start-up configuration is then not read at
    // all.
    const auto judgeBy = [&tolerance](const RecordHeader& h) {
        return tolerance ? tolerance : StartupTolerance(h.sensorName.c_str());
    };
    const RecordReadResult result = SummariseRecordFile(file, judgeBy, header, stats, why);
    if (result != RecordReadResult::Ok) {
        std::fprintf(stderr, "VORLANIX-Monitoring: %s is not a record file that can be read: %s\n", file,
                     why.c_str());
        return EXIT_REFUSED;
    }
    std::fputs(StatisticsText(stats).c_str(), stdout);
    std::fputs(("sensor: " + header.sensorName + "\n").c_str(), stdout);
    // Output is buffered, so a failed write, such as on a full disk, may show only here; it gives
    // 1, apart from the 2 of a refusal.
    return std::fflush(stdout) == 0 ? 0 : 1;
}
