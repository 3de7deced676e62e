// Failures that need a name server or a route: a host name that cannot be resolved and a network
// that cannot be reached. They run in a child process inside a network namespace of its own,
// which holds nothing but the loopback interface, with a resolver configuration that names only
// 127.0.0.1: no query and no packet can leave the machine.
#include "runtime/tcp/tcpsupp.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {
constexpr const char* kIsolatedMark = "RUNTIME_TCP_ISOLATED_CHILD";
constexpr const char* kTestName = "TcpIsolatedNetwork.UnresolvableHostAndUnreachableNetwork";

// Child exit codes that mean the isolation could not be set up.
enum { kNoUnshare = 90, kNoPrivateMounts = 91, kNoBindMount = 92, kNoExec = 93 };

std::vector<std::string> interfaceNames() {
    std::vector<std::string> names;
    if (struct if_nameindex* list = if_nameindex()) {
        for (struct if_nameindex* i = list; i->if_index != 0; ++i)
            names.emplace_back(i->if_name);
        if_freenameindex(list);
    }
    return names;
}

std::string fileText(const char* path) {
    std::ifstream f(path);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Runs inside the namespace: proves the isolation first and only then resolves.
void runIsolatedChecks() {
    const auto names = interfaceNames();
    ASSERT_EQ(names, std::vector<std::string>{"lo"}) << "not isolated: refusing to resolve anything";
    ASSERT_NE(fileText("/etc/resolv.conf").find("nameserver 127.0.0.1"), std::string::npos);
    ASSERT_EQ(fileText("/etc/resolv.conf").find("nameserver", fileText("/etc/resolv.conf").find("127.0.0.1")),
              std::string::npos)
        << "a second name server is configured";

    unsigned h = 0;
    EXPECT_EQ(ConnectToTCPServer(&h, 10001, "no-such-sensor.invalid", nullptr, nullptr, 3000), -4);
    // Only the loopback interface exists, so there is no route to any other address.
    EXPECT_EQ(ConnectToTCPServer(&h, 10001, "10.200.200.200", nullptr, nullptr, 3000), -17);
    EXPECT_EQ(OpenTCPConversationCount(), 0);
}

std::string writeFile(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path) << text;
    return path.string();
}

TEST(TcpIsolatedNetwork, UnresolvableHostAndUnreachableNetwork) {
    if (std::getenv(kIsolatedMark)) {
        runIsolatedChecks();
        return;
    }

    // Everything the child needs is prepared here: between fork and exec only system calls run.
    char dirTemplate[] = "/tmp/tcp-isolated-XXXXXX";
    ASSERT_NE(mkdtemp(dirTemplate), nullptr);
    const std::filesystem::path dir(dirTemplate);
    const std::string resolv =
        writeFile(dir / "resolv.conf", "nameserver 127.0.0.1\noptions timeout:1 attempts:1\n");
    const std::string nsswitch = writeFile(dir / "nsswitch.conf", "hosts: files dns\n");

    std::vector<std::string> envStore;
    for (char** e = environ; *e; ++e)
        envStore.emplace_back(*e);
    envStore.push_back(std::string(kIsolatedMark) + "=1");
    std::vector<char*> envp;
    for (auto& e : envStore)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string exe = "/proc/self/exe";
    std::string filter = std::string("--gtest_filter=") + kTestName;
    char* argv[] = {exe.data(), filter.data(), nullptr};

    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (unshare(CLONE_NEWNET | CLONE_NEWNS) != 0)
            _exit(kNoUnshare);
        // Keep the bind mounts below from reaching the parent's mount namespace.
        if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            _exit(kNoPrivateMounts);
        if (mount(resolv.c_str(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr) != 0)
            _exit(kNoBindMount);
        if (mount(nsswitch.c_str(), "/etc/nsswitch.conf", nullptr, MS_BIND, nullptr) != 0)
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
        execve(exe.c_str(), argv, envp.data());
        _exit(kNoExec);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    std::filesystem::remove_all(dir);
    ASSERT_TRUE(WIFEXITED(status)) << "child ended by a signal";
    const int code = WEXITSTATUS(status);
    if (code == kNoUnshare || code == kNoPrivateMounts || code == kNoBindMount) {
        GTEST_SKIP() << "cannot create a private network and mount namespace (needs root or CAP_SYS_ADMIN); "
                        "an unresolvable host is not tried against the machine's real name server";
    }
    EXPECT_EQ(code, 0) << "the checks in the isolated child failed (see its output above)";
}
} // namespace
