#pragma once
// The simulator's event loop: one thread, poll() over the TCP listener, the
// TCP client and the pseudo-terminal. It sleeps in poll until bytes arrive
// or a scheduled answer is due; the device's physics is brought up to date
// lazily, from the elapsed time, whenever a request comes in.

#include <cstdio>
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "protocol/frame_codec.h"
#include "sim/fault_injector.h"
#include "sim/pty_port.h"
#include "sim/sim_device.h"
#include "sim/sim_options.h"
#include "sim/tcp_listener.h"
#include "sim/trace.h"

namespace qrm::sim {

class SimServer {
 public:
  SimServer(const SimOptions& options, std::FILE* out);
  ~SimServer();

  // Opens the transports and prints the pty path (if any) and "ready".
  // Returns an error text on failure.
  std::string start();
  // Serves until `stop` becomes true (checked whenever poll returns).
  void run(const volatile bool& stop);

  SimDevice& device() { return device_; }

 private:
  struct Scheduled {
    double due = 0;  // real seconds since start
    std::string bytes;
  };
  struct Link {
    int fd = -1;
    bool is_pty = false;
    RequestDecoder decoder;
    std::string out;
    std::deque<Scheduled> scheduled;
    double last_due = 0;
    bool close_after_flush = false;
  };

  double real_now() const;
  double device_now(double real) const { return real * options_.speed; }
  void on_bytes(Link& link, const char* data, std::size_t n, double now);
  void on_request(Link& link, const DecodedRequest& req, double now);
  void schedule(Link& link, std::string bytes, double due);
  void pump(Link& link, double now);
  void flush(Link& link);
  void close_tcp_client(double now, const char* why);
  int poll_timeout_ms(double now) const;
  bool pty_dead(double now) const;

  SimOptions options_;
  std::FILE* out_;
  SimDevice device_;
  FaultInjector faults_;
  Trace trace_;
  TcpListener listener_;
  std::unique_ptr<PtyPort> pty_;
  Link tcp_;
  Link pty_link_;
  double start_ = 0;
  double down_until_ = -1;  // real time the link comes back after a reboot
  double next_disconnect_ = -1;
  double last_pty_frame_ = 0;  // real time of the last frame heard on the pty
};

}  // namespace qrm::sim
