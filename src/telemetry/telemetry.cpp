/*
 * Carries each tick's values from the service thread to the metrics page and the broker.
 * after_tick() fills a snapshot and queues it; run(), on the worker thread, parses it, shows it to
 * the MQTT publisher and makes it latest_, which metrics_page() renders. latest_mutex_ guards only
 * the pointer: the snapshot behind it is const, so a reader copies the pointer and works on
 * without the lock.
 */
#include "telemetry/telemetry.h"

#include "telemetry/exposition.h"

namespace qrm {

namespace {

constexpr std::string_view kNoLinkStatus = "no link";

}  // namespace

// latest_ starts as an empty snapshot, so metrics_page() has something to render before the first
// tick.
Telemetry::Telemetry(FormModel& form, Log log)
    : form_(form), log_(std::move(log)), latest_(std::make_shared<const TelemetrySnapshot>()) {}

Telemetry::~Telemetry() { stop(); }

bool Telemetry::start(TelemetryOptions options) {
  stop();
  options_ = std::move(options);
  if (!options_.metrics && !options_.mqtt) return true;
  // Bound now, on the thread that owns the form, and only when asked for.
  if (!reader_) reader_.emplace(form_);
  bool ok = true;
  if (options_.metrics) {
    std::string error;
    ok = server_.start(options_.metrics->host, options_.metrics->port,
                       [this](std::string_view accept) { return metrics_page(accept); }, &error);
    if (ok)
      log_("metrics: serving http://" + options_.metrics->host + ":" + std::to_string(server_.port()) +
           "/metrics");
    else
      log_("metrics: " + error);
  }
  // Made before the worker starts, because run() uses mqtt_ without a lock.
  if (options_.mqtt) mqtt_ = std::make_unique<MqttPublisher>(*options_.mqtt, log_);
  running_ = true;
  worker_ = std::thread([this] { run(); });
  return ok;
}

void Telemetry::stop() {
  if (!running_) return;
  running_ = false;
  // Closing the queue ends the wait in run(). The join has to come before mqtt_ is reset, since
  // the worker may still be publishing through it.
  queue_.close();
  if (worker_.joinable()) worker_.join();
  server_.stop();
  mqtt_.reset();
}

void Telemetry::after_tick(const TickFacts& facts) {
  if (!running_) return;
  cycle_.observe(facts.tick_seconds);
  TelemetrySnapshot s;
  reader_->read(s);
  s.link_up = facts.link_up;
  s.device_status = facts.device_status;
  if (facts.device_status == kTelemetryNoLinkState) s.device_status_text = kNoLinkStatus;
  s.transactions = facts.transactions;
  s.recorder_sets_lost = facts.recorder_sets_lost;
  // Each snapshot carries the whole histogram so far, so a snapshot dropped by the queue loses no
  // tick duration.
  s.cycle = cycle_;
  queue_.push(std::move(s));
}

MetricsPage Telemetry::metrics_page(std::string_view accept) const {
  std::shared_ptr<const TelemetrySnapshot> latest;
  {
    std::lock_guard lock(latest_mutex_);
    latest = latest_;
  }
  const ExpositionFormat format = negotiate_exposition(accept);
  const ExpositionContext context{options_.instance, options_.version, queue_.dropped()};
  return {render_exposition(*latest, context, format), exposition_content_type(format)};
}

void Telemetry::run() {
  using Clock = std::chrono::steady_clock;
  const auto interval = options_.mqtt ? options_.mqtt->interval : std::chrono::milliseconds(0);
  auto next_publish = Clock::now() + interval;
  // Without MQTT there is nothing to do between snapshots.
  const auto far = std::chrono::hours(24);
  for (;;) {
    std::optional<TelemetrySnapshot> s = queue_.pop_until(mqtt_ ? next_publish : Clock::now() + far);
    // An empty result can mean a passed deadline or a closed queue; only closed() tells them
    // apart.
    if (queue_.closed()) return;
    if (s) {
      finish_snapshot(*s, current_number_format());
      auto finished = std::make_shared<const TelemetrySnapshot>(std::move(*s));
      if (mqtt_) mqtt_->follow(*finished);
      std::lock_guard lock(latest_mutex_);
      latest_ = std::move(finished);
    }
    if (mqtt_ && Clock::now() >= next_publish) {
      std::shared_ptr<const TelemetrySnapshot> latest;
      {
        std::lock_guard lock(latest_mutex_);
        latest = latest_;
      }
      mqtt_->publish_values(*latest);
      // A late round is not made up for: the next one is an interval away.
      next_publish += interval;
      // With a 10 s interval, a round due at 100 s that ends at 103 s is followed by one at 110 s;
      // if it ends at 125 s, the next is at 135 s.
      if (next_publish <= Clock::now()) next_publish = Clock::now() + interval;
    }
  }
}

}  // namespace qrm
