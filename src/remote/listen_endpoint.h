#pragma once
// The value of "/RaRoTCP_Interface": "PORT" listens on this machine only
// (127.0.0.1); "HOST:PORT" (or "[V6]:PORT") listens on the address given,
// where whoever reaches it can control the device.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qrm {

struct ListenEndpoint {
  std::string host;  // empty: keep the default address
  std::uint16_t port = 0;
};

// Nothing when the port is not a 16-bit unsigned number or the host is empty.
std::optional<ListenEndpoint> parse_listen_endpoint(std::string_view text);
// A port alone: optional blanks and "+" around decimal digits.
std::optional<std::uint16_t> parse_port_number(std::string_view text);

}  // namespace qrm
