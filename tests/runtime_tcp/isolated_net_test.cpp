// Failures that need a name server or a route: a host name that cannot be resolved and a network
// that cannot be reached. They run in a child process inside a network namespace of its own,
// which holds nothing but the loopback interface, with a resolver configuration that names only
// 127.0.0.1: no query and no packet can leave the machine.
#include "runtime/process/isolated.h"
#include "runtime/process/process.h"
#include "runtime/tcp/tcpsupp.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {
constexpr const char* kIsolatedMark = "RUNTIME_TCP_ISOLATED_CHILD";
constexpr const char* kTestName = "TcpIsolatedNetwork.UnresolvableHostAndUnreachableNetwork";

std::string fileText(const char* path) {
    std::ifstream f(path);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Runs inside the namespace: proves the isolation first and only then resolves.
void runIsolatedChecks() {
    const auto names = proc::NetworkInterfaceNames();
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

    const std::filesystem::path dir = testsupport::MakeTempDir("tcp-isolated-");
    const std::string resolv =
        writeFile(dir / "resolv.conf", "nameserver 127.0.0.1\noptions timeout:1 attempts:1\n");
    const std::string nsswitch = writeFile(dir / "nsswitch.conf", "hosts: files dns\n");

    const int code = proc::RunSelfIsolated({std::string("--gtest_filter=") + kTestName}, {kIsolatedMark, "1"},
                                           resolv, nsswitch);
    std::filesystem::remove_all(dir);
    if (code == proc::kIsolationUnavailable) {
        GTEST_SKIP() << "cannot create a private network and mount namespace (needs root or CAP_SYS_ADMIN); "
                        "an unresolvable host is not tried against the machine's real name server";
    }
    ASSERT_NE(code, -2) << "child ended by a signal or could not run";
    EXPECT_EQ(code, 0) << "the checks in the isolated child failed (see its output above)";
}
} // namespace
