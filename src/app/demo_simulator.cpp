/*
 * Starts a simulator as a child process on a loopback port and points the tool's arguments at it.
 * start_demo_if_asked() acts only on "--demo": it calls start(), which finds the program, picks a
 * port and waits for the child to print "ready", and then appends the connect options. The
 * arguments must be extended before the core reads them.
 */
#include "app/demo_simulator.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

#include "app/log_line.h"
#include <chrono>
#include <climits>
#include <cstdio>

namespace qrm {

namespace {

constexpr auto kReadyTimeout = std::chrono::seconds(10);
constexpr int kStartTries = 3;

// A port the kernel just handed out on 127.0.0.1. Another program could take
// it before the simulator binds it; start() then tries again.
int free_loopback_port() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel choose; getsockname() below reads the choice back.
  addr.sin_port = 0;
  int port = -1;
  socklen_t len = sizeof addr;
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
    port = ntohs(addr.sin_port);
  close(fd);
  return port;
}

}  // namespace

std::string simulator_path() {
  char buffer[PATH_MAX];
  // readlink() adds no terminating zero, so the string is built from the returned length.
  const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return "qrm-sim";
  std::string self(buffer, static_cast<std::size_t>(n));
  const auto slash = self.rfind('/');
  // For example, "/opt/tool/main" gives "/opt/tool/qrm-sim".
  return (slash == std::string::npos ? std::string(".") : self.substr(0, slash)) + "/qrm-sim";
}

bool DemoSimulator::start() {
  const std::string program = simulator_path();
  if (access(program.c_str(), X_OK) != 0) {
    error_ = "The simulator was not found at " + program + ".";
    return false;
  }
  for (int attempt = 0; attempt < kStartTries; ++attempt) {
    const int port = free_loopback_port();
    // A failed port lookup still uses up one of the tries.
    if (port <= 0) continue;
    const std::string address = "127.0.0.1:" + std::to_string(port);
    // A launch failure ends start() at once; only a child that does not report ready leads to
    // another try.
    if (!process_.start({program, "--listen", address, "--profile", "demo"})) {
      error_ = "The simulator could not be started.";
      return false;
    }
    if (process_.wait_for_stdout([](const std::string& line) { return line == "ready"; }, kReadyTimeout)) {
      // Set only after "ready", so address() names a simulator that has reported itself up.
      address_ = address;
      return true;
    }
    // The child that did not report ready is stopped before the next try starts another through
    // the same process_.
    process_.stop();
  }
  error_ = "The simulator did not become ready.";
  return false;
}

bool start_demo_if_asked(std::vector<std::string>& args, DemoSimulator& demo) {
  if (std::find(args.begin(), args.end(), "--demo") == args.end()) return true;
  if (!demo.start()) {
    print_log_line(stderr, LogLevel::kError, "demo: " + demo.error());
    return false;
  }
  print_log_line(stderr, LogLevel::kInfo, "demo: simulator listening on " + demo.address());
  for (const std::string& arg : demo.connect_arguments()) args.push_back(arg);
  return true;
}

}  // namespace qrm
