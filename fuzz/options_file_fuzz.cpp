// An options file as anybody may write it: any bytes, long lines, CR, NUL.
// The parser must either take every line or name one, never both, and what
// it takes must go through the option scan like a typed command line.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/options_file.h"
#include "app/startup_options.h"
#include "form/form_model.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const qrm::OptionsFileLines lines = qrm::parse_options_file(text);
  if (!lines.error.empty() && !lines.entries.empty()) std::abort();
  for (const qrm::OptionsFileLines::Entry& entry : lines.entries) {
    const qrm::StartupOptionSpec* spec = qrm::find_startup_option(entry.option);
    if (spec == nullptr || spec->takes_value != entry.value.has_value()) std::abort();
  }
  std::vector<std::string> args = lines.args();
  args.insert(args.begin(), "qrm-service");
  qrm::FormModel form;
  form.combo_box(qrm::kConnectionChoice).set_items({"USB", "Ethernet"});
  (void)qrm::scan_startup_options(args, form);
  return 0;
}
