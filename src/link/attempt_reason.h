#pragma once
// Why an attempt to reach the device failed, in the words the link panel's
// tooltip and the debug output use: "refused", "timed out", or for a port
// without permission the hint that fixes it.

#include <string>
#include <string_view>

#include "platform/serial_port.h"

namespace qrm {

inline constexpr std::string_view kConnectTimedOut = "timed out";
inline constexpr std::string_view kPermissionDeniedHint =
    "permission denied: join the dialout group (sudo adduser $USER dialout) and log in again";

// A connect that failed with this error (an errno value or kHostNotResolved).
std::string connect_failure_reason(int error);
// An open of a serial port that ended so.
std::string serial_open_reason(SerialOpenResult result);

}  // namespace qrm
