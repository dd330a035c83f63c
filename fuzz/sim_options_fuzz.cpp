// The command line of qrm-sim: arguments split at NUL bytes. The option
// parser must refuse what it cannot take with a message, never crash, and
// never listen anywhere but on loopback.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "sim/sim_options.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> args;
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  while (!rest.empty() && args.size() < 64) {
    const std::size_t end = rest.find('\0');
    args.emplace_back(rest.substr(0, end));
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
  }
  qrm::sim::SimOptions options;
  if (!qrm::sim::parse_sim_options(args, options) && options.listen &&
      options.listen_host.rfind("127.", 0) != 0 && options.listen_host != "localhost") {
    std::abort();
  }
  return 0;
}
