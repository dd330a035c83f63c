#pragma once
// Whole numbers typed into the link fields (device address, baud rates), read
// as the window's number conversion does: blanks around, an optional sign,
// decimal digits only, within the type's range. Anything else does not convert.

#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>
#include <type_traits>

namespace qrm {

namespace field_numbers_detail {
inline std::string_view trim(std::string_view s) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

template <typename T>
std::optional<T> parse(std::string_view text) {
  std::string_view s = trim(text);
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  if (s.empty() || s.front() < '0' || s.front() > '9') return std::nullopt;
  std::uint64_t magnitude = 0;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), magnitude);
  if (ec != std::errc() || ptr != s.data() + s.size()) return std::nullopt;
  if (negative) {
    if (magnitude == 0) return T{0};
    if constexpr (std::is_unsigned_v<T>) {
      return std::nullopt;
    } else {
      if (magnitude > static_cast<std::uint64_t>(INT64_MAX) + 1) return std::nullopt;
      const auto value = static_cast<std::int64_t>(0 - magnitude);
      if (value < static_cast<std::int64_t>(std::numeric_limits<T>::min())) return std::nullopt;
      return static_cast<T>(value);
    }
  }
  if (magnitude > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) return std::nullopt;
  return static_cast<T>(magnitude);
}
}  // namespace field_numbers_detail

inline std::optional<std::int32_t> parse_int32_field(std::string_view text) {
  return field_numbers_detail::parse<std::int32_t>(text);
}

inline std::optional<std::uint32_t> parse_uint32_field(std::string_view text) {
  return field_numbers_detail::parse<std::uint32_t>(text);
}

}  // namespace qrm
