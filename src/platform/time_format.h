#pragma once
// How the recorders and exports write a time. `local` is the local date and
// time without an offset, as the files have always had it: easy to read, but
// the hour a change from daylight-saving time repeats reads the same twice.
// `iso` is RFC 3339 with milliseconds and the offset from UTC that held at
// that instant ("2026-10-25T02:30:00.000+02:00", an hour later
// "2026-10-25T02:30:00.000+01:00"), so every stamp names one instant.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/wall_clock.h"

namespace qrm {

enum class TimeFormat : std::uint8_t { kLocal, kIso };

// The caption of the window's choice beside each recorder.
inline constexpr std::string_view kIsoTimesCaption = "ISO Times with UTC Offset";

// "local" or "iso", as the command line spells them.
std::optional<TimeFormat> parse_time_format(std::string_view text);

// The most an ISO time takes (a five-digit year, with room to spare).
inline constexpr std::size_t kIsoTimeMax = 32;

// "2026-12-20T14:30:00.123+01:00" of a local time with its offset; the offset
// is written in whole minutes (the seconds of an old local mean time are
// dropped), "+00:00" for UTC. Writes at most kIsoTimeMax bytes.
char* write_iso_time(char* out, const CivilTime& local);
std::string format_iso_time(const CivilTime& local);

// The same of an instant, UTC ms since the epoch, in the process's zone.
inline std::string format_iso_time_at(std::int64_t utc_ms) { return format_iso_time(local_time_at(utc_ms)); }

}  // namespace qrm
