#pragma once
// The command line of qrm-sim.

#include <optional>
#include <string>
#include <vector>

#include "sim/fault_injector.h"
#include "sim/sim_device.h"

namespace qrm::sim {

struct SimOptions {
  bool listen = true;  // TCP on; off when only --pty is given
  std::string listen_host = "127.0.0.1";
  unsigned listen_port = 50000;
  bool pty = false;
  std::string pty_link;
  double speed = 1.0;
  bool trace = false;
  bool help = false;
  bool version = false;
  SimConfig device;
  FaultSettings faults;
};

// Parses argv[1..]; on a bad argument returns the message to show.
std::optional<std::string> parse_sim_options(const std::vector<std::string>& args, SimOptions& out);

std::string sim_usage();

}  // namespace qrm::sim
