#pragma once
// The sensor simulator as a child process, its stdout on a pipe: tests start it, wait for its
// ready line, learn its ports and pseudo-terminals, and stop it to read its frame counts.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace testsupport {
// The simulator process with its stdout on a pipe.
class SimProcess {
  public:
    explicit SimProcess(const std::vector<std::string>& args) {
        int pipeFds[2];
        if (pipe(pipeFds) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        std::vector<char*> argv;
        std::string path = SENSOR_SIM_PATH;
        argv.push_back(path.data());
        std::vector<std::string> copies = args;
        for (auto& a : copies)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv.data(), environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(pipeFds[1]);
        out_ = pipeFds[0];
    }
    ~SimProcess() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0)
            close(out_);
    }
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    // Reads stdout until "READY"; records "sensor N tcp PORT" and "sensor N pty PATH".
    bool waitReady() {
        std::string line;
        while (readLine(line, 10000)) {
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
    // Sends SIGTERM, collects the rest of stdout and returns the exit status (-1 if not a normal exit).
    int stop(std::string& rest) {
        kill(pid_, SIGTERM);
        std::string line;
        while (readLine(line, 10000))
            rest += line + "\n";
        return reap();
    }
    int reap() {
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::map<int, int> tcpPorts;
    std::map<int, std::string> ptyPaths;

  private:
    bool readLine(std::string& line, int timeoutMs) {
        line.clear();
        for (;;) {
            if (std::size_t nl = buffered_.find('\n'); nl != std::string::npos) {
                line = buffered_.substr(0, nl);
                buffered_.erase(0, nl + 1);
                return true;
            }
            pollfd p{out_, POLLIN, 0};
            if (poll(&p, 1, timeoutMs) <= 0)
                return false;
            char buf[512];
            ssize_t n = read(out_, buf, sizeof buf);
            if (n <= 0)
                return false;
            buffered_.append(buf, static_cast<std::size_t>(n));
        }
    }
    pid_t pid_ = -1;
    int out_ = -1;
    std::string buffered_;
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
