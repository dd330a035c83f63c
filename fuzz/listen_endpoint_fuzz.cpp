// The value of "/RaRoTCP_Interface".
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "remote/listen_endpoint.h"

// Runs arbitrary bytes through the endpoint parser and traps when a text with a colon is accepted
// with an empty host.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (const auto endpoint = qrm::parse_listen_endpoint(text)) {
    if (text.find(':') != std::string_view::npos && endpoint->host.empty()) __builtin_trap();
  }
  return 0;
}
