#pragma once
// The /metrics page: a snapshot in the Prometheus text format (version
// 0.0.4) or in OpenMetrics 1.0 when the scraper asks for it. Every value the
// device has not reported is left out rather than shown as 0, so a graph
// shows a gap, not a cold channel.
//
// Device values carry the labels serial, device_type and instance (and
// channel where they have one); the tool's own metrics carry instance.

#include <cstdint>
#include <string>
#include <string_view>

#include "telemetry/telemetry_snapshot.h"

namespace qrm {

enum class ExpositionFormat { Prometheus, OpenMetrics };

// OpenMetrics when the Accept header names it, else the Prometheus format.
ExpositionFormat negotiate_exposition(std::string_view accept);
std::string_view exposition_content_type(ExpositionFormat format);

struct ExpositionContext {
  std::string_view instance;
  std::string_view version;            // of this tool
  std::uint64_t updates_dropped = 0;   // snapshots the telemetry queue had to drop
};

std::string render_exposition(const TelemetrySnapshot& snapshot, const ExpositionContext& context,
                              ExpositionFormat format);

// A label value with backslash, double quote and line feed escaped.
std::string escape_label_value(std::string_view value);

}  // namespace qrm
