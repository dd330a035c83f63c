#pragma once
// Finds requests in the bytes a remote client sends. A request starts with
// ">" and ends with CR; only the text between the last ">" before the first
// CR and that CR counts, and once a request has been taken everything else
// received up to then is dropped (the client sends the next request only
// after the reply). Bytes outside ASCII are kept as "?".
//
// Two rules keep a misbehaving client from wedging the server: a CR with no
// ">" before it drops the text up to that CR, so later requests are still
// found; and text without a CR is held up to a cap, beyond which it is
// dropped together with everything up to the next CR.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace qrm {

inline constexpr std::size_t kRemoteRequestCap = 64 * 1024;

class RequestScanner {
 public:
  explicit RequestScanner(std::size_t cap = kRemoteRequestCap) : cap_(cap) {}

  // Adds received bytes; returns a request when one is complete. The bytes
  // after that request in `bytes` are dropped with the rest.
  std::optional<std::string> feed(std::string_view bytes);
  void clear();

  std::size_t held() const { return text_.size(); }
  // Whether text is being dropped until the next CR (the cap was passed).
  bool discarding() const { return discarding_; }

 private:
  std::size_t cap_;
  std::string text_;
  bool discarding_ = false;
};

// Bytes outside 7-bit ASCII become "?".
std::string to_ascii(std::string_view bytes);

}  // namespace qrm
