#include "telemetry/metrics_server.h"

#include <httplib.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <vector>

namespace qrm {

namespace {

// A scraper keeps one connection; a few more cover a person with curl. A
// request has no business carrying a body.
constexpr std::size_t kServingThreads = 2;
constexpr std::size_t kWaitingConnections = 4;
constexpr std::size_t kMaxRequestBody = 4096;
constexpr time_t kIoTimeoutSeconds = 2;
constexpr std::size_t kKeepAliveRequests = 1000;
constexpr time_t kKeepAliveSeconds = 10;
constexpr int kStartWaitRounds = 2000;

// httplib's own pool queues connections without limit. This one serves a
// fixed number at once and lets a few wait; past that the accepting thread
// serves the connection itself, so it accepts nothing more meanwhile and the
// kernel's backlog (then refusal) bounds the rest.
class BoundedPool final : public httplib::TaskQueue {
 public:
  BoundedPool() {
    for (std::size_t i = 0; i < kServingThreads; ++i) workers_.emplace_back([this] { work(); });
  }
  ~BoundedPool() override { shutdown(); }

  void enqueue(std::function<void()> job) override {
    {
      std::unique_lock lock(mutex_);
      if (!stopping_ && jobs_.size() < kWaitingConnections) {
        jobs_.push_back(std::move(job));
        lock.unlock();
        ready_.notify_one();
        return;
      }
    }
    job();
  }

  void shutdown() override {
    {
      std::lock_guard lock(mutex_);
      if (stopping_ && workers_.empty()) return;
      stopping_ = true;
    }
    ready_.notify_all();
    for (std::thread& t : workers_)
      if (t.joinable()) t.join();
    workers_.clear();
  }

 private:
  void work() {
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
        // Connections already accepted are still served (and so closed).
        if (jobs_.empty()) return;
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      job();
    }
  }

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> jobs_;
  std::vector<std::thread> workers_;
  bool stopping_ = false;
};

}  // namespace

struct MetricsServer::Impl {
  httplib::Server server;
};

MetricsServer::MetricsServer() = default;

MetricsServer::~MetricsServer() { stop(); }

bool MetricsServer::start(const std::string& host, std::uint16_t port, Render render, std::string* error) {
  stop();
  impl_ = std::make_unique<Impl>();
  httplib::Server& server = impl_->server;
  server.new_task_queue = [] { return new BoundedPool; };
  server.set_payload_max_length(kMaxRequestBody);
  server.set_read_timeout(kIoTimeoutSeconds, 0);
  server.set_write_timeout(kIoTimeoutSeconds, 0);
  server.set_keep_alive_max_count(kKeepAliveRequests);
  server.set_keep_alive_timeout(kKeepAliveSeconds);
  // The header and the page go out in two writes; without this the page
  // waits for the scraper's delayed acknowledgement of the header (40 ms).
  server.set_tcp_nodelay(true);
  server.Get("/metrics", [render = std::move(render)](const httplib::Request& request, httplib::Response& response) {
    MetricsPage page = render(request.get_header_value("Accept"));
    response.set_content(std::move(page.body), std::string(page.content_type).c_str());
  });
  // Everything else is "404 Not Found", with a body that says so.
  server.set_error_handler([](const httplib::Request&, httplib::Response& response) {
    if (response.status == 404) response.set_content("only GET /metrics is served here\n", "text/plain");
  });

  const int bound = port == 0 ? server.bind_to_any_port(host) : (server.bind_to_port(host, port) ? port : -1);
  if (bound < 0) {
    if (error) *error = "cannot listen on " + host + ":" + std::to_string(port) + ": " + std::strerror(errno);
    impl_.reset();
    return false;
  }
  port_ = static_cast<std::uint16_t>(bound);
  thread_ = std::thread([this] { impl_->server.listen_after_bind(); });
  // A stop before the thread is listening would not reach it; the wait is
  // bounded, and the bound socket already takes connections meanwhile.
  for (int i = 0; i < kStartWaitRounds && !server.is_running(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return true;
}

void MetricsServer::stop() {
  if (!impl_) return;
  impl_->server.stop();
  if (thread_.joinable()) thread_.join();
  impl_.reset();
  port_ = 0;
}

}  // namespace qrm
