// qrm-sim: the controller simulator, serving the device protocol over TCP
// and over a pseudo-terminal.
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "sim/sim_options.h"
#include "sim/sim_server.h"

namespace {
// Set by the handler and passed to run(), so the signal handler itself does nothing but store a
// flag.
volatile bool g_stop = false;
extern "C" void on_signal(int) { g_stop = true; }
}  // namespace

// Exits with 2 when the options do not parse, 1 when the server cannot start and 0 otherwise.
int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  qrm::sim::SimOptions options;
  if (auto error = qrm::sim::parse_sim_options(args, options)) {
    std::fprintf(stderr, "qrm-sim: %s\n%s", error->c_str(), qrm::sim::sim_usage().c_str());
    return 2;
  }
  if (options.help) {
    std::fputs(qrm::sim::sim_usage().c_str(), stdout);
    return 0;
  }
  if (options.version) {
    std::printf("qrm-sim %s\n", QRM_VERSION);
    return 0;
  }
  // The empty initializer leaves sa_flags at 0, without SA_RESTART, so a blocking read can return
  // early with EINTR on a signal.
  struct sigaction sa {};
  sa.sa_handler = on_signal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  // A write to a closed connection then fails with EPIPE instead of ending the process.
  std::signal(SIGPIPE, SIG_IGN);

  qrm::sim::SimServer server(options, stdout);
  if (std::string error = server.start(); !error.empty()) {
    std::fprintf(stderr, "qrm-sim: %s\n", error.c_str());
    return 1;
  }
  server.run(g_stop);
  return 0;
}
