/*
 * Builds the two texts that report a finished run: a JSON object and a summary line. The small
 * helpers turn single values into JSON text, with null for an absent or non-finite one, and
 * RunRecord joins their results by hand, so a value must be valid JSON before it is joined. Both
 * texts take their verdict from outcome(), which looks at the exit code and not at the error text.
 */
#include "app/run_record.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace qrm {

namespace {

constexpr int kSecondsPerMinute = 60;

std::string optional_number(const std::optional<std::int64_t>& value) {
  return value ? json_number(*value) : "null";
}

std::string optional_version(const std::optional<std::uint32_t>& value) {
  return value ? json_string(version_text(*value)) : "null";
}

}  // namespace

std::string json_string(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    // Where char is signed, UTF-8 bytes are negative and would pass the "< 0x20" test below; as
    // unsigned, 0xC3 stays 195 and is copied.
    const auto u = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (u < 0x20 || u == 0x7F) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", u);
          out += escaped;
        } else {
          // UTF-8 passes through as it is; JSON takes it.
          out += c;
        }
    }
  }
  out += '"';
  return out;
}

std::string json_number(double value) {
  if (!std::isfinite(value)) return "null";
  char buffer[32];
  // to_chars ignores the locale, so the decimal sign stays a point, and gives the shortest text
  // that reads back as the same double. It writes no terminator, hence the string built from the
  // range.
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  if (ec != std::errc()) return "null";
  return std::string(buffer, end);
}

std::string json_number(std::int64_t value) { return std::to_string(value); }

std::string iso8601_local(std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &local);
  const long offset_minutes = local.tm_gmtoff / kSecondsPerMinute;
  // The sign is split off first, or both the quotient and the remainder would carry it: -12600 s
  // is -210 minutes, magnitude 210, "-03:30".
  const long magnitude = offset_minutes < 0 ? -offset_minutes : offset_minutes;
  char zone[48];
  std::snprintf(zone, sizeof zone, "%c%02ld:%02ld", offset_minutes < 0 ? '-' : '+',
                magnitude / kSecondsPerMinute, magnitude % kSecondsPerMinute);
  return std::string(stamp) + zone;
}

std::string version_text(std::uint32_t hundredths) {
  char text[32];
  // The remainder is padded to two digits: 405 gives "4.05", not "4.5".
  std::snprintf(text, sizeof text, "%u.%02u", hundredths / 100, hundredths % 100);
  return text;
}

std::string RunRecord::outcome() const {
  if (exit_code == 0) return "ok";
  if (exit_code == kExitInterrupted || exit_code == kExitTerminated) return "cancelled";
  return "failed";
}

std::string RunRecord::json() const {
  std::string out = "{";
  // Expects value as finished JSON and inserts it unquoted. A size above 1 means something follows
  // the opening brace, so a comma is due.
  const auto field = [&out](std::string_view key, const std::string& value) {
    if (out.size() > 1) out += ",";
    out += json_string(key) + ":" + value;
  };
  field("procedure", json_string(procedure));
  field("outcome", json_string(outcome()));
  // The explicit int64_t picks the overload; a plain int would be ambiguous between double and
  // int64_t.
  field("exit_code", json_number(std::int64_t{exit_code}));
  field("error", json_string(error));
  field("serial_number", optional_number(serial_number));
  field("unique_id", unique_id.empty() ? "null" : json_string(unique_id));
  field("device_type", optional_number(device_type));
  field("hardware_version", optional_version(hardware_version));
  field("firmware_before", optional_version(firmware_before));
  // An update always carries this key, null when the new version is unknown; other procedures have
  // it just when a version was read.
  if (procedure == "update-firmware" || firmware_after) field("firmware_after", optional_version(firmware_after));
  // Rounded to tenths: 41.24 becomes 412.4, then 412, then 41.2.
  field("duration_s", json_number(std::round(duration_s * 10) / 10));
  field("started", json_string(started));
  std::string results_json = "{";
  for (const Result& r : results) {
    if (results_json.size() > 1) results_json += ",";
    results_json += json_string(r.key) + ":" + r.json;
  }
  field("results", results_json + "}");
  return out + "}\n";
}

std::string RunRecord::summary() const {
  std::string out = outcome();
  out += " serial=" + (serial_number ? std::to_string(*serial_number) : std::string("?"));
  // A detail set by the procedure wins; the fallbacks below build one from the versions known, and
  // without any the summary goes straight to the duration.
  std::string detail = summary_detail;
  if (detail.empty() && procedure == "update-firmware" && firmware_before)
    detail = "firmware " + version_text(*firmware_before) +
             (firmware_after ? " -> " + version_text(*firmware_after) : std::string());
  if (detail.empty() && procedure == "reset-device" && (firmware_after || firmware_before))
    detail = "reset firmware " + version_text(firmware_after ? *firmware_after : *firmware_before);
  if (!detail.empty()) out += " " + detail;
  char duration[32];
  std::snprintf(duration, sizeof duration, " in %.1f s", duration_s);
  out += duration;
  if (!error.empty()) {
    // Line breaks in the error become spaces, in a copy, to keep the summary on one line.
    std::string words = error;
    for (char& c : words)
      if (c == '\n' || c == '\r') c = ' ';
    out += ": " + words;
  }
  return out;
}

}  // namespace qrm
