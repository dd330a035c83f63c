#pragma once
// The demo: a simulator started next to the tool on a free loopback port, so
// the tool can be shown and tried with no hardware. The tool then connects to
// it over Ethernet ("/IP 127.0.0.1:PORT") and stops it when it closes.

#include <string>
#include <vector>

#include "platform/child_process.h"

namespace qrm {

class DemoSimulator {
 public:
  // Starts qrm-sim from the folder of this program. Returns false with a
  // reason in error() when it could not be started.
  bool start();
  void stop() { process_.stop(); }
  const std::string& address() const { return address_; }
  const std::string& error() const { return error_; }
  // The options that connect the tool to the simulator.
  std::vector<std::string> connect_arguments() const { return {"/IP", address_}; }

 private:
  ChildProcess process_;
  std::string address_;
  std::string error_;
};

// When the arguments hold "--demo": starts the simulator and adds the options
// that connect to it. False only when the demo was asked for and could not be
// started; the reason is then on standard error.
bool start_demo_if_asked(std::vector<std::string>& args, DemoSimulator& demo);

// Where qrm-sim lies: next to the running program.
std::string simulator_path();

}  // namespace qrm
