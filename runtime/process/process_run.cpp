#include "runtime/process/process.h"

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

int RunProgram(const std::string& program, const std::vector<std::string>& args, const StartOptions& options,
               int timeoutMs) {
    Process p;
    if (!p.start(program, args, options))
        return kNotStarted;
    if (!p.wait(timeoutMs)) {
        p.kill();
        p.wait();
        return kEndedFromOutside;
    }
    return p.exitCode();
}

int RunProgramOutput(const std::string& program, const std::vector<std::string>& args, std::string* output,
                     int timeoutMs) {
    Process p;
    StartOptions options;
    options.captureOutput = true;
    if (!p.start(program, args, options))
        return kNotStarted;
    *output = p.readAll(timeoutMs);
    if (!p.wait(timeoutMs)) {
        p.kill();
        p.wait();
        return kEndedFromOutside;
    }
    return p.exitCode();
}
} // namespace proc
