// The error catalogue: exact texts for defined numbers and ranges, the line
// feeds the description label splits on, and "..." for everything undefined.

#include "monitor/error_texts.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string_view>

namespace qrm {
namespace {

struct ErrorTextCase {
  std::int32_t number;
  std::string_view text;
};

constexpr std::string_view kProcessorError = "Processor Error:\nMCU system malfunction";
constexpr std::string_view kParameterSystemError = "Parameter Error:\nInternal parameter system malfunction";

constexpr ErrorTextCase kCases[] = {
    {0, "No Error"},
    {1, kProcessorError},
    {10, kProcessorError},
    {11, "HXB-6120 Emergency Stop"},
    {20, kParameterSystemError},
    {21, kParameterSystemError},
    {22,
     "Parameter Error:\nParameter set corrupt (Configuration flash empty or defect)\n\n"
     "Load .ini file saved prior to FW update, or Default.ini"},
    {60, "Temperature Error:\nDevice running too hot"},
    {101,
     "TEC Power Output Error:\nOvercurrent (negative) at OUT+\n[Channel CHx according to "
     "instance]\n\n|Current| > 'Current Error Threshold' [user set]"},
    {108,
     "TEC Power Output Error:\nOutput Stage is in saturation for more than 1ms (by default)\n\n"
     "Check input current is sufficient and Vout not set too close to Vin. Try to reduce the "
     "'Current Limitation' or 'Voltage Limitation' in the Operation tab!"},
    {134,
     "Object Temperature Measurement Error:\n23bit ADC raw value above safety margin\n"
     "(> 8350000 [99.5%]).\nOr the measured resistance is > 1MOhm."},
    // The one text with a non-ASCII character: a single ellipsis, U+2026.
    {164,
     "InterBoard Connection Error:\n[7356-based Master only]\nMore than 3 Communication errors "
     "per parameter set (time out, checksum, address, acknowledge,\xE2\x80\xA6)\n\n"
     "Keep IBC cable short"},
    {182, "Temperature Stability not reached in specified time."},
    {183, "Communication Watchdog"},
    {186, "Firmware Update Error\nYou tried to download a firmware from a different device."},
};

TEST(ErrorTexts, DefinedNumbers) {
  for (const auto& c : kCases) EXPECT_EQ(GetErrorText(c.number), c.text) << c.number;
}

TEST(ErrorTexts, UndefinedNumbersGiveThreeFullStops) {
  // Gaps inside the catalogue, its edges and the extremes of the number range.
  for (std::int32_t number :
       {13,  19,  34,  35,  38,  49,  54,  59,  62,  99,  112, 119,  124, 129,       135,
        136, 145, 149, 154, 159, 166, 169, 174, 177, 179, 187, 1000, -1,  INT32_MIN, INT32_MAX}) {
    EXPECT_EQ(GetErrorText(number), "...") << number;
  }
}

}  // namespace
}  // namespace qrm
