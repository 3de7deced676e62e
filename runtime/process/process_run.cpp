#include "runtime/process/process.h"

#include <algorithm>
#include <chrono>

namespace proc {
namespace {
using Clock = std::chrono::steady_clock;

int msLeft(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}
} // namespace

// A child still running when its owner goes is stopped and reaped, never left behind.
Process::~Process() {
    if (started_ && !ended_) {
        kill();
        wait();
    }
    closeHandles();
}

// Reading a child's output is the same on every system; only filling the buffer differs.
bool Process::readLine(std::string& line, int timeoutMs) {
    line.clear();
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (std::size_t nl = buffered_.find('\n'); nl != std::string::npos) {
            line = buffered_.substr(0, nl);
            buffered_.erase(0, nl + 1);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            return true;
        }
        if (!fillBuffer(msLeft(deadline)))
            return false;
    }
}

std::string Process::readAll(int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!outputEnded_ && msLeft(deadline) > 0)
        fillBuffer(msLeft(deadline));
    std::string all;
    all.swap(buffered_);
    return all;
}

namespace {
// The child's exit code once it has ended by the deadline; killed (kEndedFromOutside) when it has not.
int ExitBy(Process& p, Clock::time_point deadline) {
    if (!p.wait(std::max(0, msLeft(deadline)))) {
        p.kill();
        p.wait();
        return kEndedFromOutside;
    }
    return p.exitCode();
}
} // namespace

int RunProgram(const std::string& program, const std::vector<std::string>& args, const StartOptions& options,
               int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    Process p;
    if (!p.start(program, args, options))
        return kNotStarted;
    return ExitBy(p, deadline);
}

int RunProgramOutput(const std::string& program, const std::vector<std::string>& args, std::string* output,
                     int timeoutMs) {
    // One deadline for the output and the end both: a child that closes its output and goes on
    // running has no more time than one that keeps writing.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    Process p;
    StartOptions options;
    options.captureOutput = true;
    if (!p.start(program, args, options))
        return kNotStarted;
    *output = p.readAll(timeoutMs);
    return ExitBy(p, deadline);
}
} // namespace proc
