/*
 * Reads a rotation rule from text and prints it back, decides line by line when a log must move
 * on, and creates the next file under a time-stamped name. Local time is carried as one count of
 * ms, so an hour or day limit comes down to integer division, and civil_of_local_ms turns the
 * count back into the fields a file name needs. The schedule is the only state. Once a new file
 * begins, file_started() has to be told its first line's time, because due() measures hours and
 * days against it.
 */
#include "platform/log_rotation.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <limits>

namespace qrm {

namespace {

constexpr std::int64_t kHourMs = 3'600'000;
constexpr std::int64_t kDayMs = 24 * kHourMs;
// Names tried for one start second before the rotation gives up; a run
// that starts that many files in one second has a size far too small.
constexpr int kMaxNamesPerSecond = 1000;
constexpr mode_t kNewFileMode = 0666;  // less the umask

struct Word {
  std::string_view text;
  LogRotationKind kind;
};
constexpr Word kWords[] = {
    {"none", LogRotationKind::kNone},
    {"hourly", LogRotationKind::kHourly},
    {"daily", LogRotationKind::kDaily},
};

struct SizeUnit {
  char letter;
  std::uint64_t factor;
};
// Largest first, so a size is shown in the largest unit that divides it.
constexpr SizeUnit kUnits[] = {
    {'G', std::uint64_t{1} << 30},
    {'M', std::uint64_t{1} << 20},
    {'k', std::uint64_t{1} << 10},
};

constexpr std::string_view kChoices[] = {"None", "Hourly", "Daily", "1M", "10M", "100M", "1G"};

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_word(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

// Rounds towards minus infinity where plain division rounds towards zero: one ms before 1970 is
// day -1, not day 0. Without this, the periods on both sides of 1970 would count as one.
std::int64_t floor_div(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

}  // namespace

std::optional<LogRotation> parse_log_rotation(std::string_view text) {
  for (const Word& w : kWords)
    if (same_word(text, w.text)) return LogRotation{w.kind, 0};
  std::uint64_t factor = 1;
  if (!text.empty()) {
    for (const SizeUnit& u : kUnits) {
      if (lower(text.back()) == lower(u.letter)) {
        factor = u.factor;
        text.remove_suffix(1);
        break;
      }
    }
  }
  // Nineteen digits stay below 2^64, so the loop below cannot overflow. A lone unit letter such as
  // "k" has become empty by now and is refused here too.
  if (text.empty() || text.size() > 19) return std::nullopt;
  std::uint64_t number = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    number = number * 10 + static_cast<std::uint64_t>(c - '0');
  }
  // Dividing the limit instead of multiplying the number keeps the test itself from wrapping: with
  // G, 17179869183 is the largest number accepted.
  if (number > std::numeric_limits<std::uint64_t>::max() / factor) return std::nullopt;
  const std::uint64_t bytes = number * factor;
  if (bytes < kMinRotationBytes) return std::nullopt;
  return LogRotation{LogRotationKind::kSize, bytes};
}

std::string log_rotation_text(const LogRotation& rule) {
  if (rule.kind != LogRotationKind::kSize) {
    for (const Word& w : kWords)
      if (w.kind == rule.kind) return std::string(w.text);
  }
  // Only exact multiples take a unit, so no bytes are lost on reading back: 1048576 gives "1M",
  // 2048 gives "2k" and 1536 stays "1536".
  for (const SizeUnit& u : kUnits)
    if (rule.max_bytes % u.factor == 0) return std::to_string(rule.max_bytes / u.factor) + u.letter;
  return std::to_string(rule.max_bytes);
}

std::span<const std::string_view> log_rotation_choices() { return kChoices; }

std::int64_t local_ms_of(const CivilTime& local) {
  using namespace std::chrono;
  const sys_days day{year{local.year} / month{static_cast<unsigned>(local.month)} /
                     std::chrono::day{static_cast<unsigned>(local.day)}};
  return static_cast<std::int64_t>(day.time_since_epoch().count()) * kDayMs +
         ((std::int64_t{local.hour} * 60 + local.minute) * 60 + local.second) * 1000 + local.millisecond;
}

CivilTime civil_of_local_ms(std::int64_t local_ms) {
  using namespace std::chrono;
  const std::int64_t days = floor_div(local_ms, kDayMs);
  // Never negative, thanks to the floored day: -1 gives day -1 and 86399999, which is 23:59:59.999
  // on 31 December 1969.
  const std::int64_t in_day = local_ms - days * kDayMs;
  const year_month_day ymd{sys_days{std::chrono::days{days}}};
  return CivilTime{static_cast<int>(ymd.year()),
                   static_cast<int>(static_cast<unsigned>(ymd.month())),
                   static_cast<int>(static_cast<unsigned>(ymd.day())),
                   static_cast<int>(in_day / kHourMs),
                   static_cast<int>(in_day / 60'000 % 60),
                   static_cast<int>(in_day / 1000 % 60),
                   static_cast<int>(in_day % 1000)};
}

std::string rotated_log_name(const std::string& path, const CivilTime& start, int number) {
  const std::size_t slash = path.rfind('/');
  const std::size_t name_at = slash == std::string::npos ? 0 : slash + 1;
  // The search covers the whole path, so the dot may belong to a folder: in "logs.d/run" it lies
  // before the name and counts as no extension.
  std::size_t dot = path.rfind('.');
  // A leading dot names a hidden file; it is no extension.
  if (dot == std::string::npos || dot <= name_at) dot = path.size();
  char stamp[40];
  std::snprintf(stamp, sizeof stamp, "-%04d%02d%02d-%02d%02d%02d", start.year, start.month, start.day, start.hour,
                start.minute, start.second);
  std::string name = path.substr(0, dot);
  name += stamp;
  if (number > 1) name.append("-").append(std::to_string(number));
  name.append(path, dot, std::string::npos);
  return name;
}

int create_rotated_log(const std::string& path, const CivilTime& start, int extra_flags, std::string& created,
                       std::string& error) {
  // A NUL inside the path would end the name early for open(), and the file made would not be the
  // one reported in `created`.
  if (path.empty() || path.back() == '/' || path.find('\0') != std::string::npos) {
    error = "it is no file name";
    return -1;
  }
  for (int number = 1; number <= kMaxNamesPerSecond; ++number) {
    const std::string name = rotated_log_name(path, start, number);
    // O_EXCL: a name that exists (a file, a link, a FIFO) is never opened,
    // so nothing is replaced and nothing can make the open wait.
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC | extra_flags,
                          kNewFileMode);
    if (fd >= 0) {
      created = name;
      return fd;
    }
    // Only a taken name is worth another number; a missing folder or a full disk would fail the
    // same way each time.
    if (errno != EEXIST) {
      error = std::strerror(errno);
      return -1;
    }
  }
  error = "every name for that second is taken";
  return -1;
}

bool LogRotationSchedule::due(std::int64_t local_ms, std::uint64_t file_bytes, std::uint64_t header_bytes,
                              std::uint64_t line_bytes) const {
  switch (rule_.kind) {
    case LogRotationKind::kNone:
      return false;
    case LogRotationKind::kSize:
      // A line that fills the file exactly still fits: with a limit of 1024 and 1000 bytes
      // written, 24 more stay and 25 start a new file.
      return file_bytes > header_bytes && file_bytes + line_bytes > rule_.max_bytes;
    case LogRotationKind::kHourly:
      // A line taken before the file's start (a clock set back) stays in it.
      return floor_div(local_ms, kHourMs) > floor_div(started_local_ms_, kHourMs);
    case LogRotationKind::kDaily:
      return floor_div(local_ms, kDayMs) > floor_div(started_local_ms_, kDayMs);
  }
  return false;
}

}  // namespace qrm
