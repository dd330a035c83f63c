/*
 * Translates error numbers and serial open results into short texts for the user. Both functions
 * are stateless lookups that return a new string.
 */
#include "link/attempt_reason.h"

#include <cerrno>
#include <cstring>

#include "platform/tcp_socket.h"

namespace qrm {

namespace {

struct ErrorReason {
  int error;
  std::string_view reason;
};

constexpr ErrorReason kConnectReasons[] = {
    {ECONNREFUSED, "refused"},
    {ETIMEDOUT, "timed out"},
    {ENETUNREACH, "no route"},
    {EHOSTUNREACH, "no route"},
    {ENETDOWN, "no route"},
    {EADDRNOTAVAIL, "address not available"},
    {kHostNotResolved, "unknown host"},
    {EACCES, "permission denied"},
    {EPERM, "permission denied"},
    {ECONNRESET, "reset by the peer"},
};

}  // namespace

// The table comes first, so its wording wins over the system's. Zero carries no error and becomes
// "failed", because strerror would describe it as a success. Other numbers get the system's own
// text.
std::string connect_failure_reason(int error) {
  for (const ErrorReason& r : kConnectReasons)
    if (r.error == error) return std::string(r.reason);
  if (error == 0) return "failed";
  return std::strerror(error);
}

std::string serial_open_reason(SerialOpenResult result) {
  switch (result) {
    case SerialOpenResult::Ok:
      return {};
    case SerialOpenResult::NotFound:
      return "not present";
    case SerialOpenResult::Busy:
      return "busy: another program uses it";
    case SerialOpenResult::Denied:
      return std::string(kPermissionDeniedHint);
    case SerialOpenResult::Failed:
      return "cannot be set up as a serial port";
  }
  // Reached only by a value outside the listed enumerators.
  return {};
}

}  // namespace qrm
