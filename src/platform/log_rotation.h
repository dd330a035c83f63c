#pragma once
// Logs that run for days start a new file now and then, so that no file
// grows past what a spreadsheet or a mail can take: once a file reaches a
// size, or at every full hour or midnight of the local clock. Every file is
// named after the name the user gave, with the local time its first line
// was taken ("run.csv" -> "run-20261220-143000.csv"); a name that is taken
// already (two files begun in one second, a file left by an earlier run)
// gets "-2", "-3", ... after the time, so a file is never replaced.
//
// The rule decides per line, by the line's own time: a line taken at 14:59:59
// and written a second later still belongs to the 14:00 file. Times are read
// as the local clock shows them; on the night the clocks go back, the hour
// shown twice goes to one file.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/wall_clock.h"

namespace qrm {

enum class LogRotationKind { kNone, kSize, kHourly, kDaily };

struct LogRotation {
  LogRotationKind kind = LogRotationKind::kNone;
  std::uint64_t max_bytes = 0;  // kSize only

  friend bool operator==(const LogRotation&, const LogRotation&) = default;
};

// A file smaller than this would hold little more than its header line.
inline constexpr std::uint64_t kMinRotationBytes = 1024;

// "none", "hourly", "daily" (in any case), or a size: whole bytes, or a
// whole number with k, M or G (1024, 1024², 1024³) after it ("100k", "50M"),
// at least kMinRotationBytes. Nothing for anything else.
std::optional<LogRotation> parse_log_rotation(std::string_view text);
// The text parse_log_rotation reads back: "none", "hourly", "daily", "50M".
std::string log_rotation_text(const LogRotation& rule);

// The entries of a logger's rotation choice in the window, in order.
std::span<const std::string_view> log_rotation_choices();

// Local clock times as a count of ms, the local date and time read as if
// they were UTC: full hours and days are whole multiples of it.
std::int64_t local_ms_of(const CivilTime& local);
CivilTime civil_of_local_ms(std::int64_t local_ms);

// "run.csv" and 14:30:00 on 20 Dec 2026 -> "run-20261220-143000.csv"; the
// time goes before the last extension of the file's name ("run" ->
// "run-20261220-143000"); `number` above 1 is added after it ("-2").
std::string rotated_log_name(const std::string& path, const CivilTime& start, int number = 1);

// Creates the first free rotated name for `path` at `start`, exclusively (a
// file that appears meanwhile is never opened), write-only with
// `extra_flags` (O_APPEND, ...). Returns the descriptor and sets `created`;
// -1 with `error` set when no file could be made.
int create_rotated_log(const std::string& path, const CivilTime& start, int extra_flags, std::string& created,
                       std::string& error);

// When the file being written must give way to a new one.
class LogRotationSchedule {
 public:
  void set_rule(const LogRotation& rule) { rule_ = rule; }
  const LogRotation& rule() const { return rule_; }
  bool rotating() const { return rule_.kind != LogRotationKind::kNone; }

  // A file began with a line taken at `local_ms` (local clock, see above).
  void file_started(std::int64_t local_ms) { started_local_ms_ = local_ms; }

  // True when a line of `line_bytes` taken at `local_ms` must go to a new
  // file. The file holds `file_bytes`, of which `header_bytes` are its
  // header: a file always takes one line past its header, so a line longer
  // than the whole size still gets written.
  bool due(std::int64_t local_ms, std::uint64_t file_bytes, std::uint64_t header_bytes,
           std::uint64_t line_bytes) const;

 private:
  LogRotation rule_;
  std::int64_t started_local_ms_ = 0;
};

}  // namespace qrm
