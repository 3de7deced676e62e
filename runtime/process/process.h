#pragma once
// Child processes, the environment and the process clock, for the tests and the tools around the
// station (the simulator, a broker, the station program itself started as a shell would). The
// station never starts programs; this library exists so that no test needs a platform header.
#include <climits>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace proc {
// Exit codes of no program: ended by a signal or by kill(), or never started.
constexpr int kEndedFromOutside = INT_MIN;
constexpr int kNotStarted = INT_MIN + 1;

struct StartOptions {
    // Variables set (or replaced) in the child's environment, and variables removed from it.
    std::vector<std::pair<std::string, std::string>> setVariables;
    std::vector<std::string> unsetVariables;
    // The child's working directory; empty: the caller's.
    std::string workingDirectory;
    // Standard output on a pipe that readLine and readAll take; otherwise into outputFile
    // (truncated), or the null device when that is empty.
    bool captureOutput = false;
    std::string outputFile;
    // Standard error appended to this file; empty: the null device.
    std::string errorFile;
};

class Process {
  public:
    Process() = default;
    // A child still running is killed and reaped: a failed test leaves no process behind.
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    // Starts program with args (program itself is not among them); a program named without a
    // directory is looked for on PATH. false when it cannot start.
    bool start(const std::string& program, const std::vector<std::string>& args,
               const StartOptions& options = {});
    bool started() const { return started_; }
    long pid() const { return pid_; }

    // One line of captured output (without its line end) within timeoutMs; false at the end of the
    // output or when no whole line came in time.
    bool readLine(std::string& line, int timeoutMs);
    // All captured output up to its end, waiting at most timeoutMs for it.
    std::string readAll(int timeoutMs);

    // Waits up to timeoutMs (negative: as long as it takes) for the child to end; true when it did.
    bool wait(int timeoutMs = -1);
    // After wait() returned true: the exit code (on POSIX systems its low 8 bits, on Windows all 32,
    // so main's -1 is 255 there and -1 here), or kEndedFromOutside.
    int exitCode() const { return exitCode_; }

    // Asks the child to end as an operator would (SIGTERM; on Windows the end of its standard
    // input, which the programs started here take as their stop), then waits for it with wait().
    void requestStop();
    // Ends the child at once.
    void kill();

  private:
    bool fillBuffer(int timeoutMs);
    void closeHandles();

    bool started_ = false;
    bool ended_ = false;
    long pid_ = -1;
    int exitCode_ = kEndedFromOutside;
    bool killed_ = false;
    std::string buffered_;
    bool outputEnded_ = false;
    // Platform handles: a pid and descriptors on POSIX, HANDLE values on Windows.
    long long process_ = -1;
    long long output_ = -1;
    long long input_ = -1;
};

// Runs a program to its end, at most timeoutMs, and returns its exit code; kEndedFromOutside when it
// had to be killed or was ended from outside, kNotStarted when it could not start.
int RunProgram(const std::string& program, const std::vector<std::string>& args, const StartOptions& options,
               int timeoutMs = 60000);
// The same with its standard output returned in *output.
int RunProgramOutput(const std::string& program, const std::vector<std::string>& args, std::string* output,
                     int timeoutMs = 60000);

// Limits the size to which this process may grow any file, for the life of the object: a full
// disk played by a test. A write beyond it fails (no signal is raised). ok() is false where the
// system has no such limit (Windows).
class FileSizeLimit {
  public:
    explicit FileSizeLimit(long long bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool ok() const { return ok_; }

  private:
    bool ok_ = false;
    unsigned long long old_ = 0;
};

// The calling process's environment (the C run-time's and the system's view alike).
void SetEnv(const std::string& name, const std::string& value);
void UnsetEnv(const std::string& name);

// Seconds of CPU time used by the whole process so far.
double ProcessCpuSeconds();
long CurrentPid();
// The largest peak resident size, in kilobytes, of any program this process started and waited for
// so far (on POSIX systems of any descendant that was waited for).
long LargestChildPeakKilobytes();
// The running program's own file, as the system names it.
std::filesystem::path ExecutablePath();
// true when the process runs with the rights of the super-user (root), whom file permissions do
// not stop; never on Windows.
bool IsSuperUser();
} // namespace proc
