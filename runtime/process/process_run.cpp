#include "runtime/process/process.h"

namespace proc {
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
