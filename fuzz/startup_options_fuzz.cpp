// The command line of qrm-service: arguments split at NUL bytes. The scan
// must take any list (options without their value, repeated, odd bytes)
// without throwing out of it, and so must the check of the telemetry values.
// A log rotation it takes is a rule whose text reads back as the same rule.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "app/startup_options.h"
#include "app/telemetry_setup.h"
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
  qrm::StartupOptions options = qrm::scan_startup_options(args, form);
  if (options.log_rotate) {
    const qrm::LogRotation& rule = *options.log_rotate;
    if (rule.kind == qrm::LogRotationKind::kSize && rule.max_bytes < qrm::kMinRotationBytes) std::abort();
    if (qrm::parse_log_rotation(qrm::log_rotation_text(rule)) != rule) std::abort();
  }
  // The file options name paths; reading them is the outside-file reader's
  // part, fuzzed apart from the values here.
  options.mqtt_password_file.reset();
  options.mqtt_tls_ca.reset();
  const qrm::TelemetrySetup setup = qrm::telemetry_setup(options, "0");
  if (setup.options.mqtt && (setup.options.mqtt->host.empty() || setup.options.mqtt->port == 0)) std::abort();
  if (setup.options.mqtt && setup.options.mqtt->interval.count() <= 0) std::abort();
  return 0;
}
