#pragma once
// Telemetry: the Monitor page's values, the link and the tool's counters for
// a lab's monitoring. Once per service tick the service thread copies what
// the labels show into a snapshot and queues it; the telemetry thread takes
// it from there, serves it at /metrics and publishes it to MQTT. Nothing
// here ever makes the service cycle wait: a full queue drops its oldest
// snapshot and counts it.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "form/form_model.h"
#include "link/transaction_counts.h"
#include "telemetry/metrics_server.h"
#include "telemetry/mqtt_publisher.h"
#include "telemetry/snapshot_queue.h"
#include "telemetry/snapshot_reader.h"

namespace qrm {

struct MetricsEndpoint {
  std::string host = "127.0.0.1";
  std::uint16_t port = 0;  // 0: any free port
};

struct TelemetryOptions {
  std::optional<MetricsEndpoint> metrics;
  std::optional<MqttSettings> mqtt;
  std::string instance;
  std::string version;
};

// What the service cycle knows besides the labels, handed over after a tick.
struct TickFacts {
  bool link_up = false;
  std::int32_t device_status = kTelemetryNoLinkState;
  TransactionCounts transactions;
  std::uint64_t recorder_sets_lost = 0;
  double tick_seconds = 0;
};

inline constexpr std::size_t kTelemetryQueueCapacity = 8;

class Telemetry {
 public:
  using Log = std::function<void(std::string_view)>;

  Telemetry(FormModel& form, Log log);
  ~Telemetry();
  Telemetry(const Telemetry&) = delete;
  Telemetry& operator=(const Telemetry&) = delete;

  // Starts what the options ask for. False when the metrics endpoint cannot
  // listen (said through the log); MQTT starts anyway and keeps retrying
  // its broker.
  bool start(TelemetryOptions options);
  void stop();
  bool enabled() const { return running_; }
  std::uint16_t metrics_port() const { return server_.port(); }

  // On the service thread, after every tick.
  void after_tick(const TickFacts& facts);

  // The page /metrics serves now.
  MetricsPage metrics_page(std::string_view accept) const;
  std::uint64_t updates_dropped() const { return queue_.dropped(); }

 private:
  void run();

  FormModel& form_;
  Log log_;
  std::optional<SnapshotReader> reader_;
  TelemetryOptions options_;
  CycleHistogram cycle_;
  SnapshotQueue queue_{kTelemetryQueueCapacity};
  mutable std::mutex latest_mutex_;
  std::shared_ptr<const TelemetrySnapshot> latest_;
  MetricsServer server_;
  std::unique_ptr<MqttPublisher> mqtt_;
  std::thread worker_;
  bool running_ = false;
};

}  // namespace qrm
