// qrm-service: the window by default, or the same core headless.

#include <cstdio>
#include <string>
#include <vector>

#include <iostream>

#include "app/access_level.h"
#include "app/headless.h"
#include "app/options_file.h"
#include "app/startup_options.h"
#include "platform/paths.h"
#include "platform/settings_store.h"

#if defined(QRM_HAVE_UI) && __has_include("ui/run_window.h")
#include "ui/run_window.h"
#define QRM_RUN_WINDOW 1
#endif

namespace {

// Wrong start-up options, as for the procedure runs.
constexpr int kBadOptions = 2;

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  // The options file and the instance decide which settings file and which
  // log names every later step uses, so both are settled first; a mistake in
  // either stops the program before it touches any file.
  std::string error;
  if (!qrm::apply_options_file(args, error)) {
    std::fprintf(stderr, "qrm-service: %s\n", error.c_str());
    return kBadOptions;
  }
  const std::string instance = qrm::instance_from_args(args, error);
  if (!error.empty()) {
    std::fprintf(stderr, "qrm-service: %s\n", error.c_str());
    return kBadOptions;
  }
  bool headless = false;
  for (const std::string& arg : args) {
    if (arg == "--help" || arg == "-h") {
      std::fputs(qrm::startup_options_help().c_str(), stdout);
      return 0;
    }
    if (arg == "--version") {
      std::printf("qrm-service %s\n", QRM_VERSION);
      return 0;
    }
    // The one-shot procedure runs have no window; an option of theirs given
    // alone gets its error there too, not a window.
    if (arg == "--headless" || qrm::is_procedure_option(arg)) headless = true;
    if (arg == "--set-access-code") {
      qrm::SettingsStore settings(qrm::settings_file_path(instance));
      return qrm::run_set_access_code(std::cin, std::cout, settings);
    }
  }
  if (headless) return qrm::run_headless(args);
#if defined(QRM_RUN_WINDOW)
  return qrm::run_window(argc, argv, args);
#else
  std::fputs("qrm-service was built without the window; run it with --headless.\n", stderr);
  return 2;
#endif
}
