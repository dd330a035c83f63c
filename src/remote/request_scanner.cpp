/*
 * Cuts requests out of a byte stream that may arrive in pieces of any size. Text without a CR is
 * held between calls of feed; the piece that brings the CR completes the request or causes the
 * held text to be dropped.
 */
#include "remote/request_scanner.h"

namespace qrm {

namespace {
constexpr char kRequestStart = '>';
constexpr char kRequestEnd = '\r';
}  // namespace

std::string to_ascii(std::string_view bytes) {
  std::string out(bytes);
  for (char& c : out)
    if (static_cast<unsigned char>(c) > 0x7F) c = '?';
  return out;
}

void RequestScanner::clear() {
  text_.clear();
  discarding_ = false;
}

std::optional<std::string> RequestScanner::feed(std::string_view bytes) {
  while (!bytes.empty()) {
    const std::size_t cr = bytes.find(kRequestEnd);
    if (discarding_) {
      if (cr == std::string_view::npos) return std::nullopt;
      discarding_ = false;
      bytes.remove_prefix(cr + 1);
      continue;
    }
    if (cr == std::string_view::npos) {
      // Checked before appending, so the held text never grows past the cap.
      if (text_.size() + bytes.size() > cap_) {
        text_.clear();
        discarding_ = true;
        return std::nullopt;
      }
      text_ += to_ascii(bytes);
      return std::nullopt;
    }
    // The first CR; the request is what follows the last ">" before it.
    const std::string_view before = bytes.substr(0, cr);
    // The last start wins: ">A>B" and CR give "B", whatever is held from earlier calls.
    const std::size_t start_here = before.rfind(kRequestStart);
    if (start_here != std::string_view::npos) {
      std::string request = to_ascii(before.substr(start_here + 1));
      clear();
      return request;
    }
    const std::size_t start_held = text_.rfind(kRequestStart);
    // The start came in an earlier call, so the request is the held tail plus the new bytes.
    if (start_held != std::string::npos && text_.size() + before.size() <= cap_) {
      std::string request = text_.substr(start_held + 1) + to_ascii(before);
      clear();
      return request;
    }
    // A CR with no ">" before it ends nothing; drop what came before it.
    text_.clear();
    bytes.remove_prefix(cr + 1);
  }
  return std::nullopt;
}

}  // namespace qrm
