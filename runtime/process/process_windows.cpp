/*
 * Runs one child process at a time through Win32 and carries its output, exit code and peak memory
 * back to the caller. A start turns UTF-8 text into a quoted command line and an environment
 * block, ties the child's standard streams to pipes or files and keeps the parent's ends as
 * integer handles, -1 meaning none. Output is polled into a shared buffer, which the line and
 * whole-output readers drain. Only the wait marks a child as ended, so a kill must be followed by
 * one before the object can start another. The remaining functions answer questions about the
 * current process.
 */
#include "runtime/process/process.h"

#include <windows.h>

#include <psapi.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <map>
#include <thread>

namespace proc {
namespace {
using Clock = std::chrono::steady_clock;

// The peak working set of every child seen ending, in kilobytes.
std::atomic<long> g_childPeakKilobytes{0};

// UTF-8 to UTF-16 in two passes: the first call only measures, the second fills. The length is
// passed explicitly, so no terminator is counted in n. Empty input returns early because
// MultiByteToWideChar rejects a length of 0.
std::wstring wide(const std::string& s) {
    if (s.empty())
        return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring w(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
    return w;
}

// One argument quoted the way the C run-time's command-line parser reads it back: backslashes
// count only before a quote.
void appendQuoted(std::wstring& line, const std::wstring& arg) {
    // An empty argument needs quotes too, or it would vanish from the command line.
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        line += arg;
        return;
    }
    line += L'"';
    std::size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // A run of backslashes is held back until the next character shows its meaning. Before a
        // quote, n of them become 2n+1, the last escaping the quote: one backslash and a quote go
        // out as three backslashes and a quote. Before anything else they stay as they are.
        if (c == L'"')
            line.append(backslashes * 2 + 1, L'\\');
        else
            line.append(backslashes, L'\\');
        backslashes = 0;
        line += c;
    }
    // The closing quote follows these, so they are doubled to keep it from being escaped: an
    // argument ending in one backslash ends in two, then the quote.
    line.append(backslashes * 2, L'\\');
    line += L'"';
}

// The child's environment block: the caller's with the options' changes. Names compare without
// regard to case, as Windows does.
std::wstring environmentBlock(const StartOptions& options) {
    struct NoCase {
        bool operator()(const std::wstring& a, const std::wstring& b) const {
            return _wcsicmp(a.c_str(), b.c_str()) < 0;
        }
    };
    std::map<std::wstring, std::wstring, NoCase> vars;
    if (wchar_t* block = GetEnvironmentStringsW()) {
        // Entries lie end to end, each with its own terminator; an empty one ends the block.
        for (const wchar_t* e = block; *e; e += wcslen(e) + 1) {
            std::wstring entry = e;
            const std::size_t eq = entry.find(L'=', 1); // "=C:=C:\..." entries start with '='
            if (eq != std::wstring::npos)
                vars[entry.substr(0, eq)] = entry.substr(eq + 1);
        }
        FreeEnvironmentStringsW(block);
    }
    // Removals come before settings, so a name in both lists ends up set.
    for (const auto& name : options.unsetVariables)
        vars.erase(wide(name));
    for (const auto& [name, value] : options.setVariables)
        vars[wide(name)] = wide(value);
    // The map hands the names out sorted without regard to case. Each entry ends in a null and one
    // more null closes the block: A=1, null, B=2, null, null.
    std::wstring out;
    for (const auto& [name, value] : vars) {
        out += name + L"=" + value;
        out += L'\0';
    }
    out += L'\0';
    return out;
}

HANDLE inheritable(HANDLE h) {
    if (h != INVALID_HANDLE_VALUE)
        SetHandleInformation(h, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    return h;
}
// An empty path discards the output. Append mode keeps what the file holds, the other mode empties
// it. A failed open returns INVALID_HANDLE_VALUE, which callers must check before closing.
HANDLE openForChild(const std::string& path, bool append) {
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    const std::wstring name = path.empty() ? L"NUL" : wide(path);
    HANDLE h = CreateFileW(name.c_str(), append ? FILE_APPEND_DATA : GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, append ? OPEN_ALWAYS : CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    return h;
}
HANDLE asHandle(long long h) {
    return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(h));
}
long long fromHandle(HANDLE h) {
    return static_cast<long long>(reinterpret_cast<std::intptr_t>(h));
}
} // namespace

// Resetting each handle to -1 makes a second call harmless, so both start and the destructor can
// call this.
void Process::closeHandles() {
    for (long long* h : {&output_, &input_, &process_}) {
        if (*h != -1)
            CloseHandle(asHandle(*h));
        *h = -1;
    }
}

// False means no child was started, and each failing path closes the pipe ends it opened. The
// members describing a running child change only after CreateProcessW succeeds.
bool Process::start(const std::string& program, const std::vector<std::string>& args,
                    const StartOptions& options) {
    if (started_ && !ended_)
        return false; // one child at a time
    closeHandles();
    buffered_.clear();
    exitCode_ = kEndedFromOutside;
    killed_ = false;
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE outRead = nullptr, outWrite = nullptr, inRead = nullptr, inWrite = nullptr;
    // Standard input is always a pipe the parent holds: its end is the child's stop (requestStop).
    if (!CreatePipe(&inRead, &inWrite, &sa, 0))
        return false;
    // The child must not inherit the parent's end: holding a writer to its own input, it would
    // never see that input end when requestStop closes ours.
    SetHandleInformation(inWrite, HANDLE_FLAG_INHERIT, 0);
    if (options.captureOutput) {
        if (!CreatePipe(&outRead, &outWrite, &sa, 0)) {
            CloseHandle(inRead);
            CloseHandle(inWrite);
            return false;
        }
        SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
    } else {
        outWrite = openForChild(options.outputFile, false);
    }
    HANDLE errWrite = inheritable(openForChild(options.errorFile, true));

    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = inRead;
    si.hStdOutput = outWrite;
    si.hStdError = errWrite;
    PROCESS_INFORMATION pi{};
    // CreateProcessW may write into the command line, so it needs a mutable buffer. The program
    // goes first, as the child's argv[0], and for a bare name it is also what the system searches
    // for.
    std::wstring line;
    appendQuoted(line, wide(program));
    for (const auto& a : args) {
        line += L' ';
        appendQuoted(line, wide(a));
    }
    std::wstring env = environmentBlock(options);
    const std::wstring cwd = wide(options.workingDirectory);
    // A bare name is looked for on PATH (no application name given), as a shell would.
    const bool bare = program.find_first_of("/\\:") == std::string::npos;
    const std::wstring application = wide(program);
    const BOOL ok = CreateProcessW(bare ? nullptr : application.c_str(), line.data(), nullptr, nullptr, TRUE,
                                   CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW, env.data(),
                                   cwd.empty() ? nullptr : cwd.c_str(), &si, &pi);
    // The child has its own copies now. If the parent kept outWrite open, the pipe would never
    // break and fillBuffer could not notice the end of the output.
    CloseHandle(inRead);
    if (outWrite != INVALID_HANDLE_VALUE)
        CloseHandle(outWrite);
    if (errWrite != INVALID_HANDLE_VALUE)
        CloseHandle(errWrite);
    if (!ok) {
        CloseHandle(inWrite);
        if (outRead)
            CloseHandle(outRead);
        return false;
    }
    CloseHandle(pi.hThread);
    process_ = fromHandle(pi.hProcess);
    input_ = fromHandle(inWrite);
    output_ = options.captureOutput ? fromHandle(outRead) : -1;
    // Without capture the output counts as ended from the start, so fillBuffer returns before it
    // touches the missing handle.
    outputEnded_ = !options.captureOutput;
    pid_ = static_cast<long>(pi.dwProcessId);
    started_ = true;
    ended_ = false;
    return true;
}

// Anonymous pipes have no waiting read with a time-out: look, and sleep a little between looks.
bool Process::fillBuffer(int timeoutMs) {
    if (outputEnded_)
        return false;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // Peeking first keeps ReadFile from blocking. Bytes left in the pipe can still be peeked
        // after the child has closed its end; the call fails only once they are drained.
        DWORD available = 0;
        if (!PeekNamedPipe(asHandle(output_), nullptr, 0, nullptr, &available, nullptr)) {
            outputEnded_ = true; // the child's end is closed
            return false;
        }
        // At most one buffer is taken per call: 10000 waiting bytes arrive as 4096, 4096 and 1808
        // over three calls.
        if (available > 0) {
            char buf[4096];
            DWORD n = 0;
            if (!ReadFile(asHandle(output_), buf, available < sizeof buf ? available : sizeof buf, &n,
                          nullptr) ||
                n == 0) {
                outputEnded_ = true;
                return false;
            }
            buffered_.append(buf, n);
            return true;
        }
        // Checked after the look, so a time-out of 0 still collects what is already there.
        if (Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// A negative time-out waits without limit. False means never started or not ended yet; once the
// end is recorded, later calls return true at once.
bool Process::wait(int timeoutMs) {
    if (!started_)
        return false;
    if (ended_)
        return true;
    if (WaitForSingleObject(asHandle(process_), timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs)) !=
        WAIT_OBJECT_0)
        return false;
    DWORD code = 0;
    GetExitCodeProcess(asHandle(process_), &code);
    PROCESS_MEMORY_COUNTERS memory{};
    if (K32GetProcessMemoryInfo(asHandle(process_), &memory, sizeof memory)) {
        // Raises the shared maximum without a lock. A failed exchange reloads seen: with kb 8000
        // and seen 5000, another thread storing 9000 makes seen 9000 and the loop stops.
        const long kb = static_cast<long>(memory.PeakWorkingSetSize / 1024);
        long seen = g_childPeakKilobytes.load();
        while (kb > seen && !g_childPeakKilobytes.compare_exchange_weak(seen, kb)) {
        }
    }
    ended_ = true;
    // A program's exit code is 32 bits wide here: main's -1 stays -1.
    exitCode_ = killed_ ? kEndedFromOutside : static_cast<int>(code);
    return true;
}

// Closing the pipe gives a child that reads its standard input an end of file. It neither waits
// nor forces anything, and a second call does nothing.
void Process::requestStop() {
    if (input_ != -1)
        CloseHandle(asHandle(input_));
    input_ = -1;
}

// Only asks for the end; wait must still record it and then reports kEndedFromOutside. If
// TerminateProcess fails, killed_ stays false and the child's own exit code is kept.
void Process::kill() {
    if (started_ && !ended_ && TerminateProcess(asHandle(process_), 1))
        killed_ = true;
}

// Windows has no limit on the size of a process's files.
FileSizeLimit::FileSizeLimit(long long) {}
FileSizeLimit::~FileSizeLimit() = default;

// Both views of the environment: the C run-time's (getenv, Qt) and the system's (children).
void SetEnv(const std::string& name, const std::string& value) {
    _putenv_s(name.c_str(), value.c_str());
    SetEnvironmentVariableW(wide(name).c_str(), wide(value).c_str());
}
void UnsetEnv(const std::string& name) {
    _putenv_s(name.c_str(), "");
    SetEnvironmentVariableW(wide(name).c_str(), nullptr);
}

double ProcessCpuSeconds() {
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user))
        return 0;
    // FILETIME counts units of 100 nanoseconds in two 32-bit halves, so 25000000 units give 2.5
    // seconds.
    auto seconds = [](const FILETIME& f) {
        ULARGE_INTEGER u;
        u.LowPart = f.dwLowDateTime;
        u.HighPart = f.dwHighDateTime;
        return static_cast<double>(u.QuadPart) / 1e7;
    };
    return seconds(kernel) + seconds(user);
}
std::filesystem::path ExecutablePath() {
    wchar_t buf[4096];
    const DWORD n = GetModuleFileNameW(nullptr, buf, 4096);
    // A path too long for the buffer is cut and reported as 4096, so a full buffer counts as
    // failure.
    if (n == 0 || n >= 4096)
        return {};
    return std::filesystem::path(std::wstring(buf, n));
}
// Stays 0 until a wait has seen a child end; children still running are not counted.
long LargestChildPeakKilobytes() {
    return g_childPeakKilobytes.load();
}
long CurrentPid() {
    return static_cast<long>(GetCurrentProcessId());
}
bool IsSuperUser() {
    return false;
}
} // namespace proc
