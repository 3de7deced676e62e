#pragma once
// The sensor simulator as a child process, its stdout on a pipe: tests start it, wait for its
// ready line, learn its ports and pseudo-terminals, and stop it to read its frame counts.
#include "runtime/process/process.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace testsupport {
// The simulator process with its stdout on a pipe.
class SimProcess {
  public:
    explicit SimProcess(const std::vector<std::string>& args) {
        proc::StartOptions options;
        options.captureOutput = true;
        process_.start(SENSOR_SIM_PATH, args, options);
    }
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    // Reads stdout until "READY"; records "sensor N tcp PORT" and "sensor N pty PATH".
    bool waitReady() {
        std::string line;
        while (process_.readLine(line, 10000)) {
            std::istringstream in(line);
            std::string word, kind, where;
            int n = 0;
            if (line == "READY")
                return true;
            if (in >> word >> n >> kind >> where && word == "sensor") {
                if (kind == "tcp")
                    tcpPorts[n] = std::atoi(where.c_str());
                if (kind == "pty")
                    ptyPaths[n] = where;
            }
        }
        return false;
    }
    // Asks the simulator to stop as Ctrl-C would, collects the rest of stdout and returns the exit
    // status (-1 if not a normal exit).
    int stop(std::string& rest) {
        process_.requestStop();
        std::string line;
        while (process_.readLine(line, 10000))
            rest += line + "\n";
        return reap();
    }
    int reap() {
        if (!process_.wait(30000)) {
            process_.kill();
            process_.wait();
            return -1;
        }
        return process_.exitCode();
    }
    std::map<int, int> tcpPorts;
    std::map<int, std::string> ptyPaths;

  private:
    proc::Process process_;
};

// "frames sent sensor N: COUNT" lines of a stopped simulator's output.
inline std::map<int, long> FramesSent(const std::string& output) {
    std::map<int, long> counts;
    std::istringstream in(output);
    std::string line;
    while (std::getline(in, line)) {
        int n = 0;
        long count = 0;
        if (std::sscanf(line.c_str(), "frames sent sensor %d: %ld", &n, &count) == 2)
            counts[n] = count;
    }
    return counts;
}
} // namespace testsupport
