// Systems without pseudo-terminals: a pair never opens, and the serial tests that need one are
// left out of such a system's run.
#include "runtime/process/pty.h"

namespace proc {
PtyPair::PtyPair() = default;
PtyPair::~PtyPair() = default;
void PtyPair::closeMaster() {}
bool PtyPair::hangUp() {
    return false;
}
void PtyPair::write(const void*, std::size_t) {}
std::string PtyPair::read(int, std::size_t) {
    return {};
}
LineSettings PtyPair::deviceSettings() const {
    return {};
}
int OpenDevice(const std::string&) {
    return -1;
}
void CloseDevice(int) {}
bool WaitDeviceReadable(int, int) {
    return false;
}
long ReadDevice(int, void*, std::size_t) {
    return -1;
}
bool WriteDevice(int, const void*, std::size_t) {
    return false;
}
} // namespace proc
