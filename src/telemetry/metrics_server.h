#pragma once
// The HTTP endpoint a Prometheus server scrapes: GET /metrics and nothing
// else (404), on its own threads. Requests are small and few, so the server
// bounds them: a request body of at most a few KiB, short read and write
// timeouts, and a fixed number of connections served at once.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

namespace qrm {

struct MetricsPage {
  std::string body;
  std::string_view content_type;
};

class MetricsServer {
 public:
  // Builds the page for a request with the given Accept header; called on
  // the server's threads.
  using Render = std::function<MetricsPage(std::string_view accept)>;

  MetricsServer();
  ~MetricsServer();
  MetricsServer(const MetricsServer&) = delete;
  MetricsServer& operator=(const MetricsServer&) = delete;

  // Listens on host:port (port 0: any free one). False, with the reason in
  // *error, when the address cannot be bound.
  bool start(const std::string& host, std::uint16_t port, Render render, std::string* error);
  void stop();
  std::uint16_t port() const { return port_; }

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::thread thread_;
  std::uint16_t port_ = 0;
};

}  // namespace qrm
