#pragma once
// The instruction codes of a lookup-table record as the device's table memory
// holds them: the tool writes them, the device executes them.

#include <cstdint>

namespace qrm::lut_code {

inline constexpr std::uint8_t kTableInfo = 0;
inline constexpr std::uint8_t kSinRampTo = 1;
inline constexpr std::uint8_t kRepeatMark = 2;
inline constexpr std::uint8_t kLinRampTime = 3;
inline constexpr std::uint8_t kStatus = 4;
inline constexpr std::uint8_t kWait = 5;
inline constexpr std::uint8_t kSetFloat = 6;
inline constexpr std::uint8_t kSetInt = 7;
inline constexpr std::uint8_t kTillTempStable = 8;
inline constexpr std::uint8_t kEof = 254;

}  // namespace qrm::lut_code
