// The text of the IP field (typed, remembered or from "/IP"): the endpoint
// parser must take anything and give only hosts and ports it can connect to.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "link/ethernet_link.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (const auto endpoint = qrm::parse_ethernet_endpoint(text)) {
    if (endpoint->host.empty() || endpoint->port == 0) std::abort();
    if (endpoint->host.size() > text.size()) std::abort();
  }
  return 0;
}
