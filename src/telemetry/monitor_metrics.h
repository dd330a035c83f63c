#pragma once
// The values of the Monitor page as telemetry: one row per value, naming the
// labels it is read from (one per channel, or one for the whole device), the
// Prometheus metric with its base unit, and the MQTT topic leaf. The metrics
// page, the MQTT topics and the documentation all go by this table.

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

namespace qrm {

struct MonitorMetric {
  std::string_view topic;   // MQTT topic leaf: PREFIX/ch1/<topic> or PREFIX/<topic>
  std::string_view metric;  // Prometheus metric name, base unit last
  std::string_view help;
  // The labels showing the value: channel 1 and channel 2, or the device's
  // own value in the first with the second empty.
  std::array<std::string_view, 2> labels;

  bool per_channel() const { return !labels[1].empty(); }
};

std::span<const MonitorMetric> monitor_metrics();
// The row whose MQTT topic leaf is `topic`, or nothing.
std::optional<std::size_t> find_monitor_metric(std::string_view topic);

// Every value has two slots, one per channel; a device-wide value uses the
// first. Slot of row `row`, channel 1 or 2 (device-wide: 1).
inline constexpr std::size_t kMonitorMetricRows = 30;
inline constexpr std::size_t kMonitorSlots = 2 * kMonitorMetricRows;
constexpr std::size_t monitor_slot(std::size_t row, int channel) {
  return 2 * row + static_cast<std::size_t>(channel - 1);
}

// The device's identity as shown on the Monitor page; these become labels.
inline constexpr std::string_view kSerialNumberLabel = "labelM_PAR_VER_HW_SERNR";
inline constexpr std::string_view kDeviceTypeLabel = "label_Mon_PAR_DEVICE_TYPE";
struct DeviceInfoLabel {
  std::string_view label_name;  // Prometheus label of qrm_device_info
  std::string_view control;     // the Monitor page label it shows
};
inline constexpr std::array<DeviceInfoLabel, 4> kDeviceInfoLabels{{
    {"firmware_version", "label_uc_Version"},
    {"firmware_build", "label_uc_BuildNumber"},
    {"hardware_version", "labelM_PAR_VER_HW_VERSION"},
    {"min_firmware_version", "label_PAR_MIN_FW_VERSION_Moni"},
}};

}  // namespace qrm
