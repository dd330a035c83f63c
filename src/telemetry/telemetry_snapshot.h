#pragma once
// What telemetry knows after one service tick: the Monitor page's values,
// the link, the device state and the tool's own counters. The service thread
// fills the texts (a copy of a few short strings, no parsing); the telemetry
// thread turns them into numbers with finish_snapshot(), so the service
// cycle pays only for the copy.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "link/transaction_counts.h"
#include "platform/number_format.h"
#include "telemetry/monitor_metrics.h"

namespace qrm {

// Service tick durations, as a histogram with fixed bucket bounds in
// seconds; the counts are per bucket (the exposition makes them cumulative).
struct CycleHistogram {
  static constexpr std::array<double, 12> kBounds{0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025,
                                                  0.05,   0.1,   0.25,   0.5,   1.0,  2.5};
  std::array<std::uint64_t, kBounds.size() + 1> counts{};  // the last one is above every bound
  double sum = 0;
  std::uint64_t count = 0;

  void observe(double seconds);
};

// The state the device-state indicator has without a link.
inline constexpr std::int32_t kTelemetryNoLinkState = 255;

struct TelemetrySnapshot {
  bool link_up = false;  // normal service mode
  std::int32_t device_status = kTelemetryNoLinkState;
  std::string device_status_text;  // the indicator's text; "no link" without one

  // The texts as the labels show them (the unformatted value where the label
  // has one), in the user's number format.
  std::array<std::string, kMonitorSlots> raw;
  std::string serial_raw;
  std::string device_type_raw;
  std::array<std::string, kDeviceInfoLabels.size()> info_raw;

  // Filled by finish_snapshot(): a value the device did not report, or
  // reported as not-a-number, has none; so has every value without a link.
  std::array<std::optional<double>, kMonitorSlots> values;
  std::string serial;
  std::string device_type;
  std::array<std::string, kDeviceInfoLabels.size()> info;

  TransactionCounts transactions;
  CycleHistogram cycle;
  std::uint64_t recorder_sets_lost = 0;
};

// Parses the texts with the user's number format; identity values become
// plain numbers with "." whatever the format.
void finish_snapshot(TelemetrySnapshot& snapshot, const NumberFormat& format);

// A number as Prometheus and MQTT read it: shortest round-trip form, "."
// as the decimal point, "+Inf", "-Inf" and "NaN" for the special values.
std::string telemetry_number(double value);

}  // namespace qrm
