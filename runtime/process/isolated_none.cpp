// Systems without network namespaces: the isolation is never available.
#include "runtime/process/isolated.h"

namespace proc {
int RunSelfIsolated(const std::vector<std::string>&, const std::pair<std::string, std::string>&,
                    const std::string&, const std::string&) {
    return kIsolationUnavailable;
}
std::vector<std::string> NetworkInterfaceNames() {
    return {};
}
} // namespace proc
