/*
 * Fills entries of the global Slots table directly and enables them; k is the array index itself,
 * counted from 0, and fields of the other protocol keep their old values.
 */
#pragma once
// Setting up link slots for tests.
#include "link/slots.h"

#include <cstdio>
#include <string>

namespace testsupport {
inline void SetTcpSlot(int k, int port, const char* host = "127.0.0.1") {
    SensorSlot& s = Slots[static_cast<std::size_t>(k)];
    s.protocol = PROTOCOL_TCP;
    s.tcpPort = port;
    // Cuts a host name that is too long for the field and still terminates it.
    std::snprintf(s.hostName, sizeof s.hostName, "%s", host);
    s.enabled = 1;
}
inline void SetSerialSlot(int k, int comPort, int baudIndex = 4) {
    SensorSlot& s = Slots[static_cast<std::size_t>(k)];
    s.protocol = PROTOCOL_RS232;
    s.comPort = static_cast<std::uint16_t>(comPort);
    s.baudIndex = static_cast<std::uint16_t>(baudIndex);
    s.enabled = 1;
}
} // namespace testsupport
