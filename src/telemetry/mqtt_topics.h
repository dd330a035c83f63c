#pragma once
// What goes to the MQTT broker: every Monitor page value the device reported
// under PREFIX/ch1/<topic>, PREFIX/ch2/<topic> or PREFIX/<topic>, as a plain
// number with "." whatever the window's number format, and the retained
// PREFIX/status.

#include <string>
#include <string_view>
#include <vector>

#include "telemetry/telemetry_snapshot.h"

namespace qrm {

struct MqttMessage {
  std::string topic;
  std::string payload;
};

inline constexpr std::string_view kMqttStatusOnline = "online";
inline constexpr std::string_view kMqttStatusNoLink = "no link";
inline constexpr std::string_view kMqttStatusOffline = "offline";  // the last will

// The values of a snapshot; nothing for a value that was not reported.
std::vector<MqttMessage> mqtt_value_messages(const TelemetrySnapshot& snapshot, std::string_view prefix);
std::string mqtt_status_topic(std::string_view prefix);
std::string_view mqtt_status(const TelemetrySnapshot& snapshot);
// "qrm/<serial>" where no prefix was given; empty while the serial is not
// known yet (nothing can be published before).
std::string mqtt_prefix(std::string_view configured, const TelemetrySnapshot& snapshot);

}  // namespace qrm
