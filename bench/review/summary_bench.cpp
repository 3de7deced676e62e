// VorlanixMonitoring --summary on large record files, beside `wc -l` on the same file held in the
// system's cache, and beside the whole-file reading it replaced (every row held, then counted),
// in the same run: wall time and peak resident memory of each, and whether the figures agree.
//
//   bench_summary [ROWS ...]          (default 10000000 60000000)
//
// The files (about 57 bytes a row: 570 MB for ten million rows, 3.4 GB for sixty million) are
// written once into $BENCH_DATA_DIR (default /tmp/vorlanix-bench-summary) and kept for later runs.
#include "review/record_file.h"
#include "review/statistics.h"
#include "tests/support/record_reference.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {
constexpr int REPEATS = 3;

// A run of five rows a second as the station writes it: DATA1 to DATA7 and DATA9.
void WriteRun(const std::string& path, long rows) {
    const std::string partial = path + ".part";
    std::FILE* f = std::fopen(partial.c_str(), "wb");
    if (!f) {
        std::perror(partial.c_str());
        std::exit(1);
    }
    std::fputs("\tData Monitoring Results \r\n\r\nSensor:\tLine 1\r\nParameter 1:\tA17\r\n\r\n"
               "DATE\tTIME\tTest 1\tTest 2\tTest 3\tX\tY\tINT\tdC\tDATA9\t\r\n",
               f);
    std::mt19937 random(1);
    std::uniform_int_distribution<int> noise(-20, 20);
    std::vector<char> block;
    block.reserve(1 << 22);
    char row[160];
    for (long r = 0; r < rows; ++r) {
        const long second = 8 * 3600 + r / 5;
        const long day = 1 + second / 86400 % 28, inDay = second % 86400;
        const int dc = 6 + noise(random) / 4 + (r % 5000 < 40 ? 15 : 0);
        const int n = std::snprintf(
            row, sizeof row, "12-%02ld-2026\t%02ld:%02ld:%02ld\t%ld\t%d\t%d\t%d\t%d\t%d\t%d\t%ld\t\r\n", day,
            inDay / 3600, inDay / 60 % 60, inDay % 60, r % 1000, static_cast<int>(1000 * ((r / 50) % 2)),
            static_cast<int>(r % 100) * 10, 1000 + noise(random), 1000 + noise(random), 2000 + noise(random),
            dc, r % 30000);
        block.insert(block.end(), row, row + n);
        if (block.size() > (1u << 22) - 200) {
            std::fwrite(block.data(), 1, block.size(), f);
            block.clear();
        }
    }
    std::fwrite(block.data(), 1, block.size(), f);
    if (std::fclose(f) != 0) {
        std::perror(partial.c_str());
        std::exit(1);
    }
    fs::rename(partial, path);
}

struct Outcome {
    double seconds = 0;
    double peakMegabytes = 0;
    std::string out;
};

// Runs fn in a child process with its standard output in a file: wall time and peak memory of
// that child alone.
template <typename Fn> Outcome InChild(const std::string& outPath, Fn fn) {
    std::fflush(nullptr); // nothing buffered may be written twice, by the child as well
    const auto t0 = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        if (!std::freopen(outPath.c_str(), "wb", stdout))
            _exit(3);
        const int code = fn();
        std::fflush(stdout);
        _exit(code);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    Outcome o;
    o.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    o.peakMegabytes = static_cast<double>(usage.ru_maxrss) / 1024.0;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "a measured process failed (status %d)\n", status);
        std::exit(1);
    }
    std::FILE* f = std::fopen(outPath.c_str(), "rb");
    char buf[4096];
    for (std::size_t n; f && (n = std::fread(buf, 1, sizeof buf, f)) > 0;)
        o.out.append(buf, n);
    if (f)
        std::fclose(f);
    return o;
}

Outcome Program(const std::string& outPath, std::vector<std::string> args) {
    return InChild(outPath, [&args] {
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        return 4;
    });
}

// The best of a few runs (the first one warms the cache as well).
template <typename Fn> Outcome Best(Fn run) {
    Outcome best = run();
    for (int i = 1; i < REPEATS; ++i) {
        Outcome o = run();
        if (o.seconds < best.seconds)
            best = o;
    }
    return best;
}
} // namespace

int main(int argc, char* argv[]) {
    std::vector<long> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.push_back(std::atol(argv[i]));
    if (sizes.empty())
        sizes = {10000000, 60000000};
    const char* dirEnv = std::getenv("BENCH_DATA_DIR");
    const fs::path dir = dirEnv && *dirEnv ? dirEnv : "/tmp/vorlanix-bench-summary";
    fs::create_directories(dir);
    const std::string outPath = (dir / "out.txt").string();
    const std::string wc = fs::exists("/usr/bin/wc") ? "/usr/bin/wc" : "/bin/wc";

    std::printf("%12s %8s | %9s | %9s %7s %9s | %9s %7s %9s | %s\n", "rows", "MB", "wc -l s", "before s",
                "x wc", "before MB", "now s", "x wc", "now MB", "figures");
    for (long rows : sizes) {
        const std::string path = (dir / ("run-" + std::to_string(rows) + ".dat")).string();
        if (!fs::exists(path)) {
            std::fprintf(stderr, "writing %s ...\n", path.c_str());
            WriteRun(path, rows);
        }
        const double megabytes = static_cast<double>(fs::file_size(path)) / (1024.0 * 1024.0);
        const Outcome count = Best([&] { return Program(outPath, {wc, "-l", path}); });
        const Outcome now = Best([&] {
            return Program(outPath, {STATION_EXE, "--summary", path, "--tolerance", "10"});
        });
        // The reading it replaced: every row held, then counted (as the review window still does).
        const Outcome before = Best([&] {
            return InChild(outPath, [&path] {
                RecordRun run;
                std::string why;
                if (LoadRecordFile(path.c_str(), run, why) != RecordReadResult::Ok)
                    return 5;
                std::fputs(StatisticsText(ComputeStatistics(run, 10)).c_str(), stdout);
                std::fputs(("sensor: " + run.header.sensorName + "\n").c_str(), stdout);
                return 0;
            });
        });
        std::printf("%12ld %8.0f | %9.3f | %9.3f %7.1f %9.0f | %9.3f %7.1f %9.0f | %s\n", rows, megabytes,
                    count.seconds, before.seconds, before.seconds / count.seconds, before.peakMegabytes,
                    now.seconds, now.seconds / count.seconds, now.peakMegabytes,
                    now.out == before.out ? "equal" : "DIFFERENT");
        std::fflush(stdout);
        if (now.out != before.out) {
            std::fprintf(stderr, "before:\n%s\nnow:\n%s\n", before.out.c_str(), now.out.c_str());
            return 1;
        }
    }
    return 0;
}
