#include "runtime/process/isolated.h"

#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

extern char** environ;

namespace proc {
namespace {
// Child exit codes that mean the isolation could not be set up.
enum { kNoUnshare = 90, kNoPrivateMounts = 91, kNoBindMount = 92, kNoExec = 93 };
} // namespace

int RunSelfIsolated(const std::vector<std::string>& args, const std::pair<std::string, std::string>& mark,
                    const std::string& resolvConf, const std::string& nsswitchConf) {
    // Everything the child needs is prepared here: between fork and exec only system calls run.
    std::vector<std::string> envStore;
    for (char** e = environ; *e; ++e)
        envStore.emplace_back(*e);
    envStore.push_back(mark.first + "=" + mark.second);
    std::vector<char*> envp;
    for (auto& e : envStore)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string exe = "/proc/self/exe";
    std::vector<std::string> argStore = {exe};
    argStore.insert(argStore.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argStore)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    const pid_t pid = fork();
    if (pid < 0)
        return -2;
    if (pid == 0) {
        if (unshare(CLONE_NEWNET | CLONE_NEWNS) != 0)
            _exit(kNoUnshare);
        // Keep the bind mounts below from reaching the parent's mount namespace.
        if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            _exit(kNoPrivateMounts);
        if (mount(resolvConf.c_str(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr) != 0)
            _exit(kNoBindMount);
        if (mount(nsswitchConf.c_str(), "/etc/nsswitch.conf", nullptr, MS_BIND, nullptr) != 0)
            _exit(kNoBindMount);
        // Loopback up, so the query to 127.0.0.1 is answered at once by "port unreachable".
        int s = socket(AF_INET, SOCK_DGRAM, 0);
        ifreq req{};
        std::memcpy(req.ifr_name, "lo", 3);
        if (s >= 0 && ioctl(s, SIOCGIFFLAGS, &req) == 0) {
            req.ifr_flags = static_cast<short>(req.ifr_flags | IFF_UP);
            ioctl(s, SIOCSIFFLAGS, &req);
        }
        if (s >= 0)
            close(s);
        execve(exe.c_str(), argv.data(), envp.data());
        _exit(kNoExec);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -2;
    const int code = WEXITSTATUS(status);
    if (code == kNoUnshare || code == kNoPrivateMounts || code == kNoBindMount)
        return kIsolationUnavailable;
    return code == kNoExec ? -2 : code;
}

std::vector<std::string> NetworkInterfaceNames() {
    std::vector<std::string> names;
    if (struct if_nameindex* list = if_nameindex()) {
        for (struct if_nameindex* i = list; i->if_index != 0; ++i)
            names.emplace_back(i->if_name);
        if_freenameindex(list);
    }
    return names;
}
} // namespace proc
