/*
 * Parses a port, alone or after a host, and yields nothing for malformed text.
 * parse_listen_endpoint() splits at the last colon and leaves the number to parse_port_number().
 */
#include "remote/listen_endpoint.h"

#include <cctype>
#include <charconv>

namespace qrm {

std::optional<std::uint16_t> parse_port_number(std::string_view text) {
  std::size_t b = 0, e = text.size();
  while (b < e && std::isspace(static_cast<unsigned char>(text[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(text[e - 1]))) --e;
  // from_chars accepts no plus sign, so one is skipped here: " +80 " gives 80, while "+-80" still
  // fails.
  if (b < e && text[b] == '+') ++b;
  if (b == e) return std::nullopt;
  unsigned value = 0;
  auto [ptr, ec] = std::from_chars(text.data() + b, text.data() + e, value);
  // The pointer check refuses trailing text such as "80x"; 65535 passes and 65536 does not.
  if (ec != std::errc() || ptr != text.data() + e || value > 0xFFFF) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

std::optional<ListenEndpoint> parse_listen_endpoint(std::string_view text) {
  // Searching from the end keeps IPv6 colons in the host: "[::1]:8080" splits into "[::1]" and
  // "8080".
  const std::size_t colon = text.rfind(':');
  if (colon == std::string_view::npos) {
    const std::optional<std::uint16_t> port = parse_port_number(text);
    if (!port) return std::nullopt;
    return ListenEndpoint{{}, *port};
  }
  std::string_view host = text.substr(0, colon);
  const std::optional<std::uint16_t> port = parse_port_number(text.substr(colon + 1));
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  if (!port || host.empty()) return std::nullopt;
  // A bare IPv6 address needs its brackets, or its last group would be taken for the port.
  if (host.find(':') != std::string_view::npos && text.front() != '[') return std::nullopt;
  for (char c : host)
    if (std::isspace(static_cast<unsigned char>(c)) || static_cast<unsigned char>(c) < 0x20)
      return std::nullopt;
  return ListenEndpoint{std::string(host), *port};
}

}  // namespace qrm
