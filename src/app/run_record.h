#pragma once
// The record of one procedure run, for a production line that keeps one per
// unit: written as one JSON object to the file --result-json names (whole or
// not at all), and as one summary line on standard output, e.g.
//
//   ok serial=12345 firmware 4.25 -> 4.26 in 41.2 s
//
// Status lines stay on standard error, so the summary is what a script reads.

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qrm {

// Exit codes of a one-shot run beyond success, failure and wrong options.
inline constexpr int kExitInterrupted = 130;  // SIGINT: 128 + 2
inline constexpr int kExitTerminated = 143;   // SIGTERM: 128 + 15

// A JSON text for a string (quoted, escaped) or a number (null when not
// finite).
std::string json_string(std::string_view text);
std::string json_number(double value);
std::string json_number(std::int64_t value);

// "2026-12-20T18:07:19+01:00": the local time with its offset from UTC.
std::string iso8601_local(std::time_t when);

// A firmware or hardware version in hundredths as people write it: "4.26".
std::string version_text(std::uint32_t hundredths);

struct RunRecord {
  std::string procedure;  // "update-firmware", "auto-tune", "lut-download", "reset-device"
  int exit_code = 0;
  std::string error;  // empty on success
  std::optional<std::int64_t> serial_number;
  std::string unique_id;
  std::optional<std::int64_t> device_type;
  std::optional<std::uint32_t> hardware_version;  // hundredths
  std::optional<std::uint32_t> firmware_before;   // hundredths
  std::optional<std::uint32_t> firmware_after;
  double duration_s = 0;
  std::string started;  // ISO 8601 with offset
  // What the procedure found, as keys and JSON values in the order given.
  struct Result {
    std::string key;
    std::string json;
  };
  std::vector<Result> results;
  // A few words on what the run did, for the summary line
  // ("firmware 4.25 -> 4.26", "auto-tune CH1").
  std::string summary_detail;

  // "ok", "cancelled" (130, 143) or "failed".
  std::string outcome() const;
  // One object, one line, with a line feed at the end.
  std::string json() const;
  std::string summary() const;
};

}  // namespace qrm
