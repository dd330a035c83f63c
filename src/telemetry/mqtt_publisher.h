#pragma once
// The MQTT side: a connection to the lab's broker through libmosquitto, on
// the library's own network thread, that reconnects with a growing wait.
// It publishes the values (QoS 0) and a retained status (QoS 1) whose last
// will is "offline", so a tool that dies is seen as gone. Nothing is read
// from the broker.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "telemetry/telemetry_snapshot.h"

struct mosquitto;

namespace qrm {

inline constexpr std::uint16_t kMqttPort = 1883;
inline constexpr std::uint16_t kMqttTlsPort = 8883;

struct MqttSettings {
  std::string host;
  std::uint16_t port = kMqttPort;
  std::string prefix;  // empty: qrm/<serial>
  std::chrono::milliseconds interval{1000};
  std::string user;      // empty: no login
  std::string password;  // never written anywhere
  std::string tls_ca;    // CA file; TLS when given
};

class MqttPublisher {
 public:
  using Log = std::function<void(std::string_view)>;

  MqttPublisher(MqttSettings settings, Log log);
  // Says "offline" and disconnects.
  ~MqttPublisher();
  MqttPublisher(const MqttPublisher&) = delete;
  MqttPublisher& operator=(const MqttPublisher&) = delete;

  // Both on the telemetry thread. follow() takes every snapshot: it connects
  // once the topic prefix is known (and again under a new one when another
  // device answers) and publishes the status when it changes;
  // publish_values() sends the values.
  void follow(const TelemetrySnapshot& snapshot);
  void publish_values(const TelemetrySnapshot& snapshot);

  const MqttSettings& settings() const { return settings_; }
  bool connected() const { return connected_.load(); }

 private:
  void open(const std::string& prefix);
  void close();
  static void publish_status(mosquitto* client, const std::string& topic, std::string_view status);
  static void on_connect(mosquitto* client, void* self, int rc);
  static void on_disconnect(mosquitto* client, void* self, int rc);

  const MqttSettings settings_;
  Log log_;
  // Both changed only on the telemetry thread.
  mosquitto* client_ = nullptr;
  std::string prefix_;
  // The status as last set; the network thread publishes it again on every
  // (re)connection, since the broker may hold the last will meanwhile. The
  // mutex guards it and the network thread's reads of prefix_.
  std::mutex mutex_;
  std::string status_;
  std::atomic<bool> connected_{false};
  std::atomic<bool> said_lost_{false};
};

}  // namespace qrm
