#pragma once
// The far end of the TCP tests: plain sockets on 127.0.0.1 (the run-time's process library holds
// them), so the library under test is the only Qt code involved.
#include "runtime/process/loopback.h"
#include "runtime/process/process.h"

namespace tcptest {
using proc::ConnectPlain;
using proc::Listener;
using proc::ProcessCpuSeconds;
using proc::ReceiveSome;
using proc::RefusingPort;
using proc::SendAll;
inline void CloseFd(int fd) {
    proc::CloseSocket(fd);
}
} // namespace tcptest
