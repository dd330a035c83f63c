#pragma once
// The telemetry options of the command line, checked and turned into what
// telemetry/ starts with. A wrong value leaves that part off and says why;
// the rest of the tool runs as it would without it.

#include <string>
#include <vector>

#include "app/startup_options.h"
#include "telemetry/telemetry.h"

namespace qrm {

// Longest password file read: a password is a line, not a document.
inline constexpr std::size_t kPasswordFileCap = 4096;

struct TelemetrySetup {
  TelemetryOptions options;
  std::vector<std::string> errors;    // one text per option that was wrong
  std::vector<std::string> warnings;  // what works, but the user should know
};

TelemetrySetup telemetry_setup(const StartupOptions& startup, std::string version);

}  // namespace qrm
