// The words a failed connect or port open is explained with.

#include "link/attempt_reason.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "platform/tcp_socket.h"

namespace qrm {
namespace {

// Both unreachable errors share one text, since the user can do the same about either.
// kHostNotResolved is not a system error number but has to pass through the same function.
TEST(AttemptReason, ConnectErrorsAreNamedInTheUsersWords) {
  const struct {
    int error;
    const char* reason;
  } kCases[] = {
      {ECONNREFUSED, "refused"},  {ETIMEDOUT, "timed out"},           {ENETUNREACH, "no route"},
      {EHOSTUNREACH, "no route"}, {kHostNotResolved, "unknown host"}, {EACCES, "permission denied"},
  };
  for (const auto& c : kCases) EXPECT_EQ(connect_failure_reason(c.error), c.reason) << c.error;
  // Anything else still says something rather than nothing.
  EXPECT_FALSE(connect_failure_reason(EPROTO).empty());
  // Zero is no error at all, yet a caller that passes it still gets words to show.
  EXPECT_FALSE(connect_failure_reason(0).empty());
}

// Only Ok gives an empty text, so an empty reason can be read as success. For Failed the wording
// is left open and just has to exist.
TEST(AttemptReason, PortOpenResultsSayWhatToDo) {
  const struct {
    SerialOpenResult result;
    const char* reason;
  } kCases[] = {
      {SerialOpenResult::Ok, ""},
      {SerialOpenResult::NotFound, "not present"},
      {SerialOpenResult::Busy, "busy: another program uses it"},
      {SerialOpenResult::Denied,
       "permission denied: join the dialout group (sudo adduser $USER dialout) and log in again"},
  };
  for (const auto& c : kCases) EXPECT_EQ(serial_open_reason(c.result), c.reason);
  EXPECT_FALSE(serial_open_reason(SerialOpenResult::Failed).empty());
}

}  // namespace
}  // namespace qrm
