// Remote requests: bytes as a client sends them, split into reads, through
// the request scanner and the commands of a core with no device link.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/service_core.h"
#include "remote/remote_commands.h"
#include "remote/request_scanner.h"

namespace {

class NoTimer final : public qrm::MultimediaTimer {
 public:
  bool timeGetDevCaps(qrm::TimeCaps&) override { return false; }
  void timeBeginPeriod(std::uint32_t) override {}
  void timeEndPeriod(std::uint32_t) override {}
};

// The file commands act only within a folder of the run's own, so they can
// be fuzzed like the rest: whatever path the input names stays in there.
std::string files_folder() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/qrm-remote-fuzz-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) __builtin_trap();
  return pattern;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static NoTimer timer;
  static qrm::ServiceCore core(qrm::system_clock(), timer);
  static qrm::EmptyDsoSource dso;
  static qrm::RemoteCommands commands(qrm::RemoteContext{core.form(), core.input(), core.cycle().flags,
                                                         core.link(), core.transactions(), core.par_config(),
                                                         core.ini_config(), dso, qrm::system_clock()});
  static const bool configured = [] {
    qrm::RemoteCommandOptions options;
    options.files_folder = files_folder();
    options.token = "fuzz-token";
    options.locale_name = "de_DE";
    commands.configure(options);
    return true;
  }();
  (void)configured;
  qrm::RequestScanner scanner(256);
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // The first byte chooses how the rest is cut into reads.
  const std::size_t chunk = size > 0 ? 1 + data[0] % 64 : 1;
  while (!bytes.empty()) {
    const std::string_view read = bytes.substr(0, chunk);
    bytes.remove_prefix(read.size());
    if (std::optional<std::string> request = scanner.feed(read)) {
      (void)commands.login_accepted(*request);
      qrm::ReplyBuilder reply;
      commands.ProcessMessage(*request, reply);
      const std::string out = reply.finish(size % 2 == 0);
      if (out.size() < 2 || out.compare(out.size() - 2, 2, "\r\n") != 0) __builtin_trap();
    }
  }
  return 0;
}
