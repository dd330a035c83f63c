/*
 * Turns a finished snapshot into topic and payload pairs, and works out the prefix and the link
 * state text that go with them; no state is kept between calls.
 */
#include "telemetry/mqtt_topics.h"

namespace qrm {

std::vector<MqttMessage> mqtt_value_messages(const TelemetrySnapshot& s, std::string_view prefix) {
  std::vector<MqttMessage> out;
  const auto metrics = monitor_metrics();
  for (std::size_t row = 0; row < metrics.size(); ++row) {
    const MonitorMetric& m = metrics[row];
    const int channels = m.per_channel() ? 2 : 1;
    for (int ch = 1; ch <= channels; ++ch) {
      // A metric without channels is looked up as channel 1, so its second slot is not read here.
      const std::optional<double>& value = s.values[monitor_slot(row, ch)];
      if (!value) continue;
      // With prefix "lab" and a metric topic "x", channel 2 gives "lab/ch2/x"; without channels it
      // is "lab/x".
      std::string topic(prefix);
      if (m.per_channel()) topic += "/ch" + std::to_string(ch);
      topic += '/';
      topic += m.topic;
      out.push_back({std::move(topic), telemetry_number(*value)});
    }
  }
  // Added even without a link, when finish_snapshot() has left every value empty.
  out.push_back({std::string(prefix) + "/device_status", std::to_string(s.device_status)});
  return out;
}

std::string mqtt_status_topic(std::string_view prefix) { return std::string(prefix) + "/status"; }

std::string_view mqtt_status(const TelemetrySnapshot& s) {
  return s.link_up ? kMqttStatusOnline : kMqttStatusNoLink;
}

std::string mqtt_prefix(std::string_view configured, const TelemetrySnapshot& s) {
  if (!configured.empty()) return std::string(configured);
  if (s.serial.empty()) return {};
  return "qrm/" + s.serial;
}

}  // namespace qrm
