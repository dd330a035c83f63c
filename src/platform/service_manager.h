#pragma once
// Telling the service manager (systemd) how a service is doing: that it is
// ready, that it is still alive, that it is stopping. Outside a service (no
// NOTIFY_SOCKET in the environment) every call does nothing.

#include <cstdint>
#include <string_view>

namespace qrm {

// Sends one state ("READY=1", "WATCHDOG=1", "STOPPING=1", "STATUS=..."). True
// when a service manager took it.
bool notify_service_manager(std::string_view state);
// The watchdog period the manager asks for, in microseconds; 0 without one.
std::uint64_t service_watchdog_usec();

}  // namespace qrm
