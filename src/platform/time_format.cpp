/*
 * Turns a CivilTime into ISO text, field by field, in the caller's buffer. Each helper returns the
 * position after its last character, so the calls chain and the final result marks the end; no
 * terminating zero is written. Out-of-range fields are clamped rather than refused, which keeps
 * the text within 30 characters.
 */
#include "platform/time_format.h"

#include <algorithm>
#include <charconv>

namespace qrm {

namespace {

constexpr int kSecondsPerMinute = 60;
constexpr int kMinutesPerHour = 60;
constexpr int kMaxYear = 99999;

// Exports write a time per row, so the fields are written digit by digit
// rather than through a general formatter.
char* write_two(char* out, int value) {
  value = std::clamp(value, 0, 99);
  out[0] = static_cast<char>('0' + value / 10);
  out[1] = static_cast<char>('0' + value % 10);
  return out + 2;
}

char* write_two(char* out, int value, char after) {
  out = write_two(out, value);
  *out = after;
  return out + 1;
}

char* write_year(char* out, int year) {
  year = std::clamp(year, 0, kMaxYear);
  if (year > 9999) {
    const auto [end, ec] = std::to_chars(out, out + 5, year);
    (void)ec;
    return end;
  }
  // Pads to four digits: 987 becomes 0987.
  out[0] = static_cast<char>('0' + year / 1000);
  out[1] = static_cast<char>('0' + year / 100 % 10);
  out[2] = static_cast<char>('0' + year / 10 % 10);
  out[3] = static_cast<char>('0' + year % 10);
  return out + 4;
}

}  // namespace

std::optional<TimeFormat> parse_time_format(std::string_view text) {
  if (text == "local") return TimeFormat::kLocal;
  if (text == "iso") return TimeFormat::kIso;
  return std::nullopt;
}

char* write_iso_time(char* out, const CivilTime& t) {
  out = write_year(out, t.year);
  *out++ = '-';
  out = write_two(out, t.month, '-');
  out = write_two(out, t.day, 'T');
  out = write_two(out, t.hour, ':');
  out = write_two(out, t.minute, ':');
  out = write_two(out, t.second, '.');
  const int ms = std::clamp(t.millisecond, 0, 999);
  out[0] = static_cast<char>('0' + ms / 100);
  // Division drops the seconds toward zero: 1172 s gives 19 minutes, and -30 s gives 0, which is
  // then written with a plus.
  const int offset_minutes = t.utc_offset_s / kSecondsPerMinute;
  out = write_two(out + 1, ms % 100, offset_minutes < 0 ? '-' : '+');
  // The sign is already out, so only the size counts: -12600 s is -210 minutes, written as 03:30.
  // The cap of 5999 minutes keeps the hours to two digits.
  const int minutes = std::min(offset_minutes < 0 ? -offset_minutes : offset_minutes, 99 * kMinutesPerHour + 59);
  out = write_two(out, minutes / kMinutesPerHour, ':');
  return write_two(out, minutes % kMinutesPerHour);
}

std::string format_iso_time(const CivilTime& local) {
  char text[kIsoTimeMax];
  return std::string(text, write_iso_time(text, local));
}

}  // namespace qrm
