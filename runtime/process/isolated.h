#pragma once
// A test program run again inside network and mount namespaces of its own, which hold nothing but
// the loopback interface and the resolver files given: a failure that needs a name server or a
// route can then be tried without any query or packet leaving the machine.
#include <string>
#include <utility>
#include <vector>

namespace proc {
// The namespaces could not be made (no root or CAP_SYS_ADMIN, or a system without them).
constexpr int kIsolationUnavailable = -3;

// Runs the calling program with args and the variable mark set, inside fresh namespaces where
// resolvConf and nsswitchConf are bind-mounted over /etc/resolv.conf and /etc/nsswitch.conf and
// the loopback interface is up. Returns the child's exit code, kIsolationUnavailable, or -2 when
// it could not run at all.
int RunSelfIsolated(const std::vector<std::string>& args, const std::pair<std::string, std::string>& mark,
                    const std::string& resolvConf, const std::string& nsswitchConf);
// The names of the network interfaces this process sees.
std::vector<std::string> NetworkInterfaceNames();
} // namespace proc
