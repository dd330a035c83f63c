/*
 * Keeps one broker connection in step with the device seen in the snapshots. follow() opens the
 * client once a topic prefix is known, replaces it when the prefix changes and sends status
 * changes; publish_values() sends readings only while connected. The callbacks run on the
 * library's network thread and share the status, the prefix and two atomic flags with the
 * telemetry thread.
 */
#include "telemetry/mqtt_publisher.h"

#include <mosquitto.h>

#include <mutex>

#include "telemetry/mqtt_topics.h"

namespace qrm {

namespace {

constexpr int kKeepAliveSeconds = 10;
constexpr unsigned kReconnectFirstSeconds = 1;
constexpr unsigned kReconnectMaxSeconds = 30;
constexpr int kValueQos = 0;
constexpr int kStatusQos = 1;

void init_library() {
  // The library's initialization is not thread-safe, so it runs once however many publishers are
  // made.
  static std::once_flag once;
  std::call_once(once, [] { mosquitto_lib_init(); });
}

}  // namespace

MqttPublisher::MqttPublisher(MqttSettings settings, Log log)
    : settings_(std::move(settings)), log_(std::move(log)) {
  init_library();
}

MqttPublisher::~MqttPublisher() { close(); }

void MqttPublisher::on_connect(mosquitto* client, void* self, int rc) {
  auto& me = *static_cast<MqttPublisher*>(self);
  if (rc != 0) {
    me.log_(std::string("mqtt: the broker refused the connection: ") + mosquitto_connack_string(rc));
    return;
  }
  // Set before the status is read below, while follow() stores the status before it tests this
  // flag. Whichever thread comes second therefore sees the other's change: a new status may go out
  // twice, but is not missed.
  me.connected_ = true;
  me.said_lost_ = false;
  me.log_("mqtt: connected to " + me.settings_.host + ":" + std::to_string(me.settings_.port));
  // No lock of ours is held into the library: it holds its own while it
  // calls us.
  std::string topic, status;
  {
    std::lock_guard lock(me.mutex_);
    topic = mqtt_status_topic(me.prefix_);
    status = me.status_;
  }
  publish_status(client, topic, status);
}

void MqttPublisher::on_disconnect(mosquitto*, void* self, int rc) {
  auto& me = *static_cast<MqttPublisher*>(self);
  me.connected_ = false;
  // rc 0 is our own disconnect; anything else is retried by the network
  // thread, said once until the next connection.
  if (rc != 0 && !me.said_lost_.exchange(true)) me.log_("mqtt: connection to the broker lost; reconnecting");
}

void MqttPublisher::publish_status(mosquitto* client, const std::string& topic, std::string_view status) {
  // An empty retained payload would make the broker delete the retained status.
  if (client == nullptr || status.empty()) return;
  mosquitto_publish(client, nullptr, topic.c_str(), static_cast<int>(status.size()), status.data(), kStatusQos,
                    true);
}

void MqttPublisher::open(const std::string& prefix) {
  {
    std::lock_guard lock(mutex_);
    prefix_ = prefix;
  }
  // A null id lets the library generate one, which it allows only with a clean session (true).
  mosquitto* client = mosquitto_new(nullptr, true, this);
  if (client == nullptr) {
    log_("mqtt: cannot create a client");
    return;
  }
  const std::string will_topic = mqtt_status_topic(prefix);
  // The will travels in the connect request, so it has to be set before connecting.
  mosquitto_will_set(client, will_topic.c_str(), static_cast<int>(kMqttStatusOffline.size()),
                     kMqttStatusOffline.data(), kStatusQos, true);
  if (!settings_.user.empty())
    mosquitto_username_pw_set(client, settings_.user.c_str(),
                              settings_.password.empty() ? nullptr : settings_.password.c_str());
  if (!settings_.tls_ca.empty()) {
    const int rc = mosquitto_tls_set(client, settings_.tls_ca.c_str(), nullptr, nullptr, nullptr, nullptr);
    if (rc != MOSQ_ERR_SUCCESS) {
      log_(std::string("mqtt: TLS cannot be set up: ") + mosquitto_strerror(rc));
      mosquitto_destroy(client);
      return;
    }
  }
  mosquitto_connect_callback_set(client, &MqttPublisher::on_connect);
  mosquitto_disconnect_callback_set(client, &MqttPublisher::on_disconnect);
  mosquitto_reconnect_delay_set(client, kReconnectFirstSeconds, kReconnectMaxSeconds, true);
  client_ = client;
  if (const int rc = mosquitto_loop_start(client); rc != MOSQ_ERR_SUCCESS) {
    log_(std::string("mqtt: cannot start the network thread: ") + mosquitto_strerror(rc));
    client_ = nullptr;
    mosquitto_destroy(client);
    return;
  }
  // A broker that is not there yet is tried again by the network thread.
  if (const int rc = mosquitto_connect_async(client, settings_.host.c_str(), settings_.port, kKeepAliveSeconds);
      rc != MOSQ_ERR_SUCCESS) {
    log_("mqtt: cannot reach " + settings_.host + ":" + std::to_string(settings_.port) + " yet (" +
         mosquitto_strerror(rc) + "); retrying");
    // Counts as the report of the loss, so on_disconnect() stays quiet until a connection has
    // succeeded.
    said_lost_ = true;
  }
}

void MqttPublisher::close() {
  mosquitto* client = client_;
  if (client == nullptr) return;
  // A tool that stops on purpose says so, as its last will would.
  if (connected_) publish_status(client, mqtt_status_topic(prefix_), kMqttStatusOffline);
  mosquitto_disconnect(client);
  // Without force this waits for the network thread to end, which needs the disconnect above. Only
  // then can the client be destroyed with no callback running.
  mosquitto_loop_stop(client, false);
  client_ = nullptr;
  mosquitto_destroy(client);
  connected_ = false;
}

void MqttPublisher::follow(const TelemetrySnapshot& s) {
  const std::string prefix = mqtt_prefix(settings_.prefix, s);
  if (prefix.empty()) return;
  // A client that could not be made is not retried on every update.
  if (prefix != prefix_) {
    close();
    {
      std::lock_guard lock(mutex_);
      // Stored before open(), so the first on_connect() finds the new device's status. open()
      // records the prefix even when it fails, which is why the next snapshot does not come back
      // here.
      status_ = std::string(mqtt_status(s));
    }
    open(prefix);
    return;
  }
  const std::string_view status = mqtt_status(s);
  {
    std::lock_guard lock(mutex_);
    if (status == status_) return;
    // Kept even while disconnected; on_connect() publishes the latest one.
    status_ = std::string(status);
  }
  if (connected_) publish_status(client_, mqtt_status_topic(prefix_), status);
}

void MqttPublisher::publish_values(const TelemetrySnapshot& s) {
  // Readings taken while disconnected are skipped, not queued for later.
  if (client_ == nullptr || !connected_) return;
  for (const MqttMessage& m : mqtt_value_messages(s, prefix_))
    mosquitto_publish(client_, nullptr, m.topic.c_str(), static_cast<int>(m.payload.size()), m.payload.data(),
                      kValueQos, false);
}

}  // namespace qrm
