// Rows of one sensor while its output folder is gone: how many rows a second the station keeps,
// first in memory, then spilling to the journal, and how fast the backlog goes out when the folder
// is back; with the process's resident memory after each phase.
//
//   bench_rows_waiting [memory MiB per sensor (64)] [rows into the journal (500000)]
//
// Rows hold all sixteen values (about 100 bytes, as a real sensor's). Output file and journal lie
// in a folder of the system's temporary directory, which is removed at the end.
#include "recording/recording.h"
#include "runtime/core/eventloop.h"
#include "runtime/files/files.h"
#include "ui/station_paths.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace fs = std::filesystem;

namespace {
// Resident memory in MiB, from the system's process status (0 where there is none).
double ResidentMiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atof(line.c_str() + 6) / 1024.0;
    return 0;
}

long long g_number = 0;
void AppendOne() {
    Measurement m;
    m.sensor = 1;
    ++g_number;
    for (int k = 1; k <= 16; ++k)
        m.DATA(k) = static_cast<std::int16_t>(1000 + (g_number * 7 + k * 13) % 9000);
    AppendRecordRow(m);
}

void Report(const char* phase, long long rows, double seconds) {
    std::printf("%-34s %9lld %9.3f %11.0f %9.1f %11lld %11lld\n", phase, rows, seconds,
                seconds > 0 ? static_cast<double>(rows) / seconds : 0.0, ResidentMiB(), PendingRowCount(1),
                JournalRowCount(1));
}
} // namespace

int main(int argc, char* argv[]) {
    const long long memoryMiB = argc > 1 ? std::atoll(argv[1]) : 64;
    const long long journalRows = argc > 2 ? std::atoll(argv[2]) : 500000;
    std::random_device seed;
    const fs::path dir = fs::temp_directory_path() / ("bench-rows-waiting-" + std::to_string(seed()));
    const fs::path out = dir / "out", away = dir / "out.away";
    fs::create_directories(out);
    std::snprintf(ProjectDir, sizeof ProjectDir, "%s", dir.string().c_str());
    const std::string file = (out / "Sensor.dat").string();
    std::snprintf(OutputFileNames[0], sizeof OutputFileNames[0], "%s", file.c_str());
    std::snprintf(RunSensorNames[0], sizeof RunSensorNames[0], "Sensor");
    RecordOptions.savingEnabled = 1;
    RecordOptions.saveFlags.fill(1);
    SetWaitingRowMemory(static_cast<std::size_t>(memoryMiB) * 1024 * 1024);
    std::ofstream(file, std::ios::binary) << "DATE\tTIME\t\r\n";

    std::printf("memory per sensor %lld MiB\n", memoryMiB);
    std::printf("%-34s %9s %9s %11s %9s %11s %11s\n", "phase", "rows", "seconds", "rows/s", "RSS MiB",
                "waiting", "in journal");
    Report("start", 0, 0);

    const long long direct = 200000;
    double t = Timer();
    for (long long i = 0; i < direct; ++i)
        AppendOne();
    Report("written (folder there)", direct, Timer() - t);

    fs::rename(out, away);
    long long kept = 0;
    t = Timer();
    while (JournalRowCount(1) == 0) {
        AppendOne();
        ++kept;
    }
    Report("waiting in memory (folder gone)", kept, Timer() - t);

    t = Timer();
    for (long long i = 1; i < journalRows; ++i)
        AppendOne();
    Report("spilling to the journal", journalRows - 1, Timer() - t);

    fs::rename(away, out);
    const long long backlog = PendingRowCount(1);
    long long calls = 0;
    t = Timer();
    while (PendingRowCount(1) > 0) {
        AppendOne();
        ++calls;
    }
    Report("backlog written (folder back)", backlog, Timer() - t);
    std::printf("backlog written within %lld new rows\n", calls);

    // Every row is in the file, once.
    std::ifstream in(file, std::ios::binary);
    long long lines = 0;
    for (std::string line; std::getline(in, line);)
        ++lines;
    const long long expected = 1 + g_number;
    std::printf("rows in the file %lld of %lld%s\n", lines - 1, g_number,
                lines == expected ? "" : "  MISSING ROWS");
    fs::remove_all(dir);
    return lines == expected ? 0 : 1;
}
