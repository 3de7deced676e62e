/*
 * Starts child programs with posix_spawn, reads their output through a pipe and reaps them, and
 * handles the calling process's own environment, limits and usage figures. Process::start builds
 * the file actions, arguments and environment, then stores the pid and the pipe's read end, on
 * which fillBuffer and wait work independently. Once waitpid has reaped the child, ended_ is set,
 * and requestStop and kill send nothing more, since the system may give that pid to another
 * process.
 */
#include "runtime/process/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <thread>

extern char** environ;

namespace proc {
namespace {
using Clock = std::chrono::steady_clock;

// The child's environment: the caller's with the options' changes.
std::vector<std::string> childEnvironment(const StartOptions& options) {
    std::vector<std::string> env;
    // The '=' must follow the name directly, so that removing PATH leaves PATHEXT=x alone. The
    // size check keeps that index inside the entry.
    auto named = [](const std::string& entry, const std::string& name) {
        return entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 &&
               entry[name.size()] == '=';
    };
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        bool drop = false;
        for (const auto& name : options.unsetVariables)
            drop = drop || named(entry, name);
        // The old entry of a variable to be set is dropped too, or the child would get the name
        // twice. A name both unset and set ends up set, as the new values are added last.
        for (const auto& [name, value] : options.setVariables)
            drop = drop || named(entry, name);
        if (!drop)
            env.push_back(entry);
    }
    for (const auto& [name, value] : options.setVariables)
        env.push_back(name + "=" + value);
    return env;
}
} // namespace

void Process::closeHandles() {
    if (output_ >= 0)
        ::close(static_cast<int>(output_));
    output_ = -1;
}

bool Process::start(const std::string& program, const std::vector<std::string>& args,
                    const StartOptions& options) {
    if (started_ && !ended_)
        return false; // one child at a time
    closeHandles();
    buffered_.clear();
    exitCode_ = kEndedFromOutside;
    int pipeFds[2] = {-1, -1};
    // Both pipe ends close on exec; only the copy that dup2 makes on standard output, which lacks
    // the flag, survives in the child.
    if (options.captureOutput && ::pipe2(pipeFds, O_CLOEXEC) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (options.captureOutput) {
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    } else {
        const char* out = options.outputFile.empty() ? "/dev/null" : options.outputFile.c_str();
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    if (options.errorFile.empty())
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    else
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, options.errorFile.c_str(),
                                         O_WRONLY | O_CREAT | O_APPEND, 0644);
    // File actions run in the order added: relative output and error paths are opened from the
    // caller's directory, before this change takes effect.
    if (!options.workingDirectory.empty())
        posix_spawn_file_actions_addchdir_np(&actions, options.workingDirectory.c_str());

    std::vector<std::string> argCopies;
    argCopies.push_back(program);
    argCopies.insert(argCopies.end(), args.begin(), args.end());
    // The pointers are taken only once argCopies is complete, because a growing vector would move
    // its strings. envp follows the same rule.
    std::vector<char*> argv;
    for (auto& a : argCopies)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envCopies = childEnvironment(options);
    std::vector<char*> envp;
    for (auto& e : envCopies)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    pid_t pid = -1;
    // A bare name is looked for on PATH, as a shell would.
    const bool bare = program.find('/') == std::string::npos;
    const int rc = bare ? posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data())
                        : posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent's copy of the write end has to go, or reading would never reach the end of the
    // output.
    if (options.captureOutput)
        ::close(pipeFds[1]);
    // posix_spawn returns the error number itself. The write end is already closed here, so only
    // the read end is left to release.
    if (rc != 0) {
        if (options.captureOutput)
            ::close(pipeFds[0]);
        return false;
    }
    output_ = options.captureOutput ? pipeFds[0] : -1;
    // Without a pipe the output counts as ended from the start, and fillBuffer returns before it
    // polls.
    outputEnded_ = !options.captureOutput;
    process_ = pid;
    pid_ = pid;
    started_ = true;
    ended_ = false;
    return true;
}

// Takes at most one read's worth into buffered_. false means either that nothing came in time or
// that the output ended; outputEnded_ tells the two apart.
bool Process::fillBuffer(int timeoutMs) {
    if (outputEnded_)
        return false;
    pollfd p{static_cast<int>(output_), POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) <= 0)
        return false;
    char buf[4096];
    const ssize_t n = ::read(static_cast<int>(output_), buf, sizeof buf);
    if (n <= 0) {
        outputEnded_ = true;
        return false;
    }
    buffered_.append(buf, static_cast<std::size_t>(n));
    return true;
}

// A negative timeout blocks in waitpid; otherwise the child is checked every 2 ms until the
// deadline. The check comes before the clock is looked at, so a timeout of 0 still notices a child
// that has already ended.
bool Process::wait(int timeoutMs) {
    if (!started_)
        return false;
    if (ended_)
        return true;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    for (;;) {
        int status = 0;
        const pid_t got = ::waitpid(static_cast<pid_t>(process_), &status, timeoutMs < 0 ? 0 : WNOHANG);
        if (got == static_cast<pid_t>(process_)) {
            ended_ = true;
            exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : kEndedFromOutside;
            return true;
        }
        if (got < 0 || Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

void Process::requestStop() {
    if (started_ && !ended_)
        ::kill(static_cast<pid_t>(process_), SIGTERM);
}

// Only sends the signal: ended_ stays false until wait() has reaped the child.
void Process::kill() {
    if (started_ && !ended_)
        ::kill(static_cast<pid_t>(process_), SIGKILL);
}

FileSizeLimit::FileSizeLimit(long long bytes) {
    // The default action of SIGXFSZ would end the process; ignored, it lets the write fail with an
    // error instead. It stays ignored after the object is gone.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    if (getrlimit(RLIMIT_FSIZE, &old) != 0)
        return;
    old_ = old.rlim_cur;
    rlimit small = old;
    // Only the soft limit is lowered. The hard limit stays, so the destructor may raise the soft
    // one again without special rights.
    small.rlim_cur = static_cast<rlim_t>(bytes);
    ok_ = setrlimit(RLIMIT_FSIZE, &small) == 0;
}
FileSizeLimit::~FileSizeLimit() {
    if (!ok_)
        return;
    rlimit now{};
    getrlimit(RLIMIT_FSIZE, &now);
    now.rlim_cur = static_cast<rlim_t>(old_);
    setrlimit(RLIMIT_FSIZE, &now);
}

void SetEnv(const std::string& name, const std::string& value) {
    ::setenv(name.c_str(), value.c_str(), 1);
}
void UnsetEnv(const std::string& name) {
    ::unsetenv(name.c_str());
}

double ProcessCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}
std::filesystem::path ExecutablePath() {
    std::error_code ec;
    // With an error code given, a failed lookup yields an empty path and no exception.
    return std::filesystem::read_symlink("/proc/self/exe", ec);
}
long LargestChildPeakKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return usage.ru_maxrss;
}
long CurrentPid() {
    return static_cast<long>(::getpid());
}
bool IsSuperUser() {
    // The effective user id counts here, as it is the one that file permission checks go by.
    return ::geteuid() == 0;
}
} // namespace proc
