#include "telemetry/telemetry_snapshot.h"

#include <charconv>
#include <cmath>

namespace qrm {

void CycleHistogram::observe(double seconds) {
  std::size_t bucket = 0;
  while (bucket < kBounds.size() && seconds > kBounds[bucket]) ++bucket;
  ++counts[bucket];
  sum += seconds;
  ++count;
}

std::string telemetry_number(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "+Inf" : "-Inf";
  // Plain decimals for the range values live in (the shortest form would
  // write 0.0005 as 5e-04), the shortest form beyond it.
  const double size = std::fabs(value);
  const bool plain = size == 0 || (size >= 1e-5 && size < 1e15);
  char buffer[64];
  const auto [end, ec] = plain ? std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed)
                               : std::to_chars(buffer, buffer + sizeof buffer, value);
  if (ec != std::errc()) return "NaN";
  return std::string(buffer, end);
}

namespace {

std::optional<double> reported(const std::string& text, const NumberFormat& format) {
  const std::optional<double> value = format.parse_double(text);
  if (!value || std::isnan(*value)) return std::nullopt;
  return value;
}

// "4,25" in a German window is firmware 4.25 for everybody else.
std::string plain(const std::string& text, const NumberFormat& format) {
  const std::optional<double> value = reported(text, format);
  return value ? telemetry_number(*value) : std::string();
}

}  // namespace

void finish_snapshot(TelemetrySnapshot& s, const NumberFormat& format) {
  s.serial = plain(s.serial_raw, format);
  s.device_type = plain(s.device_type_raw, format);
  for (std::size_t i = 0; i < s.info.size(); ++i) s.info[i] = plain(s.info_raw[i], format);
  for (std::size_t i = 0; i < kMonitorSlots; ++i) {
    // Without a link the labels still show the last values read; they are
    // not the device's values now.
    s.values[i] = s.link_up ? reported(s.raw[i], format) : std::nullopt;
  }
}

}  // namespace qrm
