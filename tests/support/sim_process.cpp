#include "support/sim_process.h"

#include <cstdio>

namespace qrm::test {

SimProcess::SimProcess(std::vector<std::string> args, std::chrono::milliseconds ready_timeout) {
  std::vector<std::string> argv{QRM_SIM_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  if (!process_.start(argv, {}, ChildProcess::Output::ErrorToOutput)) return;
  ready_ = wait_for_line([](const std::string& l) { return l == "ready"; }, ready_timeout);
  if (!ready_) {
    // Say why (an address another run still listens on, a bad option), or
    // the failing test shows only that the simulator was not ready.
    for (const std::string& l : lines()) std::fprintf(stderr, "%s\n", l.c_str());
    return;
  }
  for (const std::string& l : lines()) {
    if (l == "ready") break;
    if (l.rfind("/dev/", 0) == 0) pty_path_ = l;
  }
}

bool SimProcess::wait_for_line(const std::function<bool(const std::string&)>& match,
                               std::chrono::milliseconds timeout) {
  return process_.wait_for_stdout(match, timeout).has_value();
}

bool SimProcess::wait_for_text(const std::string& text, std::chrono::milliseconds timeout) {
  return wait_for_line([&](const std::string& l) { return l.find(text) != std::string::npos; }, timeout);
}

}  // namespace qrm::test
