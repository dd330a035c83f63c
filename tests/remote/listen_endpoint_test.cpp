/*
 * Runs a table of texts through the parser for the address a server listens on. A text is either a
 * port alone, which leaves the host empty, or a host and a port with a colon between them.
 */
#include "remote/listen_endpoint.h"

#include <gtest/gtest.h>

#include <ostream>

namespace qrm {
namespace {

struct EndpointCase {
  const char* name;
  const char* text;
  bool ok;
  const char* host;
  std::uint16_t port;
  // GoogleTest finds this by argument-dependent lookup and prints the case's name instead of its
  // raw bytes.
  friend void PrintTo(const EndpointCase& c, std::ostream* os) { *os << c.name; }
};

class ListenEndpointTable : public ::testing::TestWithParam<EndpointCase> {};

TEST_P(ListenEndpointTable, Parses) {
  const EndpointCase& c = GetParam();
  const std::optional<ListenEndpoint> e = parse_listen_endpoint(c.text);
  ASSERT_EQ(e.has_value(), c.ok);
  // For a rejected text the host and port in the table are only fillers and are not compared.
  if (!e) return;
  EXPECT_EQ(e->host, c.host);
  EXPECT_EQ(e->port, c.port);
}

// An IPv6 address needs brackets because its own colons could be taken for the one before the
// port. 70000 is a number but does not fit the 16 bits of a port.
INSTANTIATE_TEST_SUITE_P(Texts, ListenEndpointTable,
                         ::testing::Values(EndpointCase{"port_only", "4000", true, "", 4000},
                                           EndpointCase{"port_blanks_plus", " +4000 ", true, "", 4000},
                                           EndpointCase{"host_and_port", "0.0.0.0:4000", true, "0.0.0.0",
                                                        4000},
                                           EndpointCase{"v6_in_brackets", "[::1]:4000", true, "::1", 4000},
                                           EndpointCase{"v6_without_brackets", "::1:4000", false, "", 0},
                                           EndpointCase{"empty_host", ":4000", false, "", 0},
                                           EndpointCase{"bad_port", "host:x", false, "", 0},
                                           EndpointCase{"port_too_big", "70000", false, "", 0},
                                           EndpointCase{"not_a_number", "abc", false, "", 0},
                                           EndpointCase{"empty", "", false, "", 0}));

}  // namespace
}  // namespace qrm
