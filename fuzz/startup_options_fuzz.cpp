// The command line of qrm-service: arguments split at NUL bytes. The scan
// must take any list (options without their value, repeated, odd bytes)
// without throwing out of it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/startup_options.h"
#include "form/form_model.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> args{"qrm-service"};
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  while (!rest.empty() && args.size() < 64) {
    const std::size_t end = rest.find('\0');
    args.emplace_back(rest.substr(0, end));
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
  }
  qrm::FormModel form;
  form.combo_box(qrm::kConnectionChoice).set_items({"USB", "Ethernet"});
  (void)qrm::scan_startup_options(args, form);
  return 0;
}
