#include "platform/time_format.h"

#include <algorithm>
#include <charconv>

namespace qrm {

namespace {

constexpr int kSecondsPerMinute = 60;
constexpr int kMinutesPerHour = 60;

char* write_padded(char* out, int value, int width) {
  char digits[16];
  const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, std::max(value, 0));
  (void)ec;
  for (auto pad = width - static_cast<int>(end - digits); pad > 0; --pad) *out++ = '0';
  return std::copy(digits, end, out);
}

char* write_field(char* out, int value, int width, char after) {
  out = write_padded(out, value, width);
  *out = after;
  return out + 1;
}

}  // namespace

std::optional<TimeFormat> parse_time_format(std::string_view text) {
  if (text == "local") return TimeFormat::kLocal;
  if (text == "iso") return TimeFormat::kIso;
  return std::nullopt;
}

char* write_iso_time(char* out, const CivilTime& t) {
  out = write_field(out, std::min(t.year, 99999), 4, '-');
  out = write_field(out, t.month, 2, '-');
  out = write_field(out, t.day, 2, 'T');
  out = write_field(out, t.hour, 2, ':');
  out = write_field(out, t.minute, 2, ':');
  out = write_field(out, t.second, 2, '.');
  out = write_padded(out, std::min(t.millisecond, 999), 3);
  const int minutes = t.utc_offset_s / kSecondsPerMinute;
  *out++ = minutes < 0 ? '-' : '+';
  const int magnitude = std::min(minutes < 0 ? -minutes : minutes, 99 * kMinutesPerHour + 59);
  out = write_field(out, magnitude / kMinutesPerHour, 2, ':');
  return write_padded(out, magnitude % kMinutesPerHour, 2);
}

std::string format_iso_time(const CivilTime& local) {
  char text[kIsoTimeMax];
  return std::string(text, write_iso_time(text, local));
}

}  // namespace qrm
