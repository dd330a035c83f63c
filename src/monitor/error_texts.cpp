/*
 * Maps an error number to its description by binary search over a constant table of inclusive
 * number ranges. The search relies on the ranges ascending without overlap, and a compile-time
 * check enforces that order, so a misplaced row stops the build instead of producing wrong answers
 * at run time. Nothing here is modified after start-up or allocated, so concurrent lookups need no
 * locking.
 */
#include "monitor/error_texts.h"

#include <algorithm>
#include <iterator>

namespace qrm {
namespace {

// The lookup returns this both for numbers that fall into a gap between two ranges and for numbers
// beyond either end of the table, so a caller gets visible text instead of an empty view and
// cannot tell these cases apart from the result.
constexpr std::string_view kUndefinedError = "...";

// A text that stands for every number from first to last.
struct ErrorText {
  // Both ends are inclusive. The row {20, 21} gives 20 and 21 the same text, and a single number
  // repeats itself, as in {11, 11}. The lookup compares the number with this field last, to tell a
  // hit from a gap.
  std::int32_t first;
  // The binary search orders the rows by this field alone, so it has to rise from row to row.
  // Widening a range means checking that the new end stays below the first number of the next row.
  std::int32_t last;
  // The view points at a string literal, which lives as long as the program. A view returned by
  // the lookup therefore stays valid without copying; a text built at run time would not give that
  // guarantee.
  std::string_view text;
};

// Ascending, without overlaps; numbers between the ranges are undefined.
constexpr ErrorText kErrorTexts[] = {
    {0, 0, "No Error"},
    {1, 10, "Processor Error:\nMCU system malfunction"},
    {11, 11, "HXB-6120 Emergency Stop"},
    {12, 12, "HXB-6120 HMI Free Timeout"},
    {20, 21, "Parameter Error:\nInternal parameter system malfunction"},
    {22, 22,
     "Parameter Error:\nParameter set corrupt (Configuration flash empty or defect)\n\nLoad .ini file saved "
     "prior to FW update, or Default.ini"},
    {23, 23,
     "Parameter Error:\nParameter set incompatible with current firmware version\n\nLoad .ini file saved "
     "prior to FW update, or Default.ini"},
    {24, 24, "Parameter Error:\nFirmware does not recognize valid device"},
    {25, 25, "Parameter Error:\nInternal parameter system malfunction (Access to a non-existing instance)"},
    {26, 26, "Parameter Error:\nInternal limit system malfunction"},
    {27, 27, "Parameter Error:\nParameter write or read wrong datatype function used"},
    {28, 28, "Parameter Error:\nParameter write value out of range"},
    {29, 29, "Parameter Error:\nParameter save to flash called from interrupt."},
    {30, 30, "Power Supply Error:\nInput voltage net < Hard Limit"},
    {31, 31, "Power Supply Error:\nInput voltage net > Hard Limit"},
    {32, 32, "Power Supply Error:\nInternal Medium Voltage power net < Hard Limit"},
    {33, 33, "Power Supply Error:\nInternal Medium Voltage power net > Hard Limit"},
    {36, 36, "Power Supply Error:\nInternal 3.3V power net < Hard Limit"},
    {37, 37, "Power Supply Error:\nInternal 3.3V power net > Hard Limit"},
    {50, 50, "Flash Error:\nOn-board flash failure\nWrite Timeout"},
    {51, 51, "Flash Error:\nOn-board flash failure\nErase Timeout"},
    {52, 52, "Flash Error:\nOn-board flash failure\nInvalid Address"},
    {53, 53, "UART Error:\nSend buffer overflow error"},
    {60, 60, "Temperature Error:\nDevice running too hot"},
    {61, 61, "External Hardware Error:\nCommunication error with I/O hardware during factory test"},
    {100, 100,
     "TEC Power Output Error:\nOvercurrent (positive) at OUT+\n[Channel CHx according to "
     "instance]\n\nCurrent > 'Current Error Threshold' [user set]"},
    {101, 101,
     "TEC Power Output Error:\nOvercurrent (negative) at OUT+\n[Channel CHx according to "
     "instance]\n\n|Current| > 'Current Error Threshold' [user set]"},
    {102, 102,
     "TEC Power Output Error:\nOvercurrent (positive) at OUT-\n[Channel CHx according to "
     "instance]\n\nCurrent > 'Current Error Threshold' [user set]"},
    {103, 103,
     "TEC Power Output Error:\nOvercurrent (negative) at OUT-\n[Channel CHx according to "
     "instance]\n\n|Current| > 'Current Error Threshold' [user set]"},
    {104, 104,
     "TEC Power Output Error:\nOvervoltage at OUT+\n[Channel CHx according to instance]\n\nVoltage > "
     "'Voltage Error Threshold' [user set]"},
    {105, 105,
     "TEC Power Output Error:\nOvervoltage at OUT-\n[Channel CHx according to instance]\n\nVoltage > "
     "'Voltage Error Threshold' [user set]"},
    {106, 106,
     "TEC Power Output Error:\nResidual current too high. The Current difference between OUT+ and OUT- is "
     "too big.\nLAbs(I+ - I-) > Imax *0.1\n\nCheck output cables for insulation defects"},
    {107, 107, "TEC Power Output Error:\nOverall current monitoring\nFast switch off (reacts within 10 us)"},
    {108, 108,
     "TEC Power Output Error:\nOutput Stage is in saturation for more than 1ms (by default)\n\nCheck input "
     "current is sufficient and Vout not set too close to Vin. Try to reduce the 'Current Limitation' or "
     "'Voltage Limitation' in the Operation tab!"},
    {109, 109,
     "TEC Power Output Error:\nCurrents through Drivers OUT+ and OUT- too unequal\n[Channel CHx according to "
     "instance]\n\nLeak current at output, faulty current detection"},
    {110, 110, "TEC Power Output Error:\nAllowed total output power reached\n\nReduce Output Power"},
    {111, 111,
     "TEC Power Output Error:\nThe connected load has a too low resistance in compare to the input "
     "voltage.\n\nReduce the output current or input voltage.\nExample calculation for I out > (IMAX * "
     "2/3):\nMinR = (VIN * 13%) / (IMAX * 2/3)"},
    {120, 120,
     "Current Measurement Error:\nOffset during initialization of OUT+ current monitor too high\n[Channel "
     "CHx according to instance]"},
    {121, 121,
     "Current Measurement Error:\nOffset during initialization of OUT+ current monitor too low\n[Channel CHx "
     "according to instance]"},
    {122, 122,
     "Current Measurement Error:\nOffset during initialization of OUT- current monitor too high\n[Channel "
     "CHx according to instance]"},
    {123, 123,
     "Current Measurement Error:\nOffset during initialization of OUT- current monitor too low\n[Channel CHx "
     "according to instance]"},
    {130, 130, "Object Temperature Measurement Circuit Initialization failure:\nWrong detected ready signal"},
    {131, 131, "Object Temperature Measurement Circuit failure:\nConfiguration read back failed"},
    {132, 132,
     "Object Temperature Measurement Error:\nExternal ADC supply voltage out of range\n(-5% < AVDD < +5%)"},
    {133, 133,
     "Object Temperature Measurement Error:\n23bit ADC raw value below safety margin\n(< 500000 [6%])"},
    {134, 134,
     "Object Temperature Measurement Error:\n23bit ADC raw value above safety margin\n(> 8350000 "
     "[99.5%]).\nOr the measured resistance is > 1MOhm."},
    {137, 137,
     "Object Temperature Measurement Error:\nMeasured object temperature < 'Lower Error Threshold' [user "
     "set]"},
    {138, 138,
     "Object Temperature Measurement Error:\nMeasured object temperature > 'Upper Error Threshold' [user "
     "set]"},
    {139, 139,
     "Object Temperature Measurement Error:\nChange in measured object temperature too fast (outpacing "
     "thermal inertia)\n\n(Value > 'Max Temp Change' [user set])"},
    {140, 140, "Sink Temperature Measurement Error:\n12bit ADC raw value below safety margin\n(< 40 [1%])"},
    {141, 141,
     "Sink Temperature Measurement Error:\n12bit ADC raw value above safety margin\n(> 4050 [99%])"},
    {142, 142,
     "Sink Temperature Measurement Error:\nMeasured sink temperature < 'Lower Error Threshold' [user set]"},
    {143, 143,
     "Sink Temperature Measurement Error:\nMeasured sink temperature > 'Upper Error Threshold' [user set]"},
    {144, 144,
     "Sink Temperature Measurement Error:\nChange in measured sink temperature too fast (outpacing thermal "
     "inertia)\n\n(Value > 'Max Temp Change' [user set])"},
    {150, 150, "Object Temperature Measurement Circuit failure:\nReady signal is out of synchronization"},
    {151, 151, "Object Temperature Measurement Circuit failure:\nSeveral times the same ADC value read"},
    {152, 152, "Object Temperature Measurement Circuit failure:\nADS Self Check failed\nIRs out of range"},
    {153, 153, "Object Temperature Measurement Circuit failure:\nADS Self Check failed\nVRef out of range"},
    {160, 160,
     "InterBoard Connection Error:\n[7356-based Master only]\nNo slave device detected via IBC\n\nNo device, "
     "no cable?"},
    {161, 161, "InterBoard Connection Error:\n[7356-based Master only]\nDetected slave is not a QRM-7356"},
    {162, 162,
     "InterBoard Connection Error:\n[7356-based Master only]\nMaster and slave have different FW version"},
    {163, 163,
     "InterBoard Connection Error:\n[7356-based Master only]\nMaster and slave have different FW build"},
    {164, 164,
     "InterBoard Connection Error:\n[7356-based Master only]\nMore than 3 Communication errors per parameter "
     "set (time out, checksum, address, acknowledge,…)\n\nKeep IBC cable short"},
    {165, 165,
     "InterBoard Connection Error:\n[7356-based Slave only] (and only visible when slave being "
     "monitored):\nSlave is in error mode due to error occurred in master device\n\nPlease diagnose master"},
    {170, 170, "Auto Tune Progress Error:\nLess than 3% of progress advancement in 5/60 minutes"},
    {171, 171,
     "Auto Tune Error:\nAuto tuning failures at three consecutive attempts due to more than 40% discrepancy "
     "in temperature"},
    {172, 172,
     "Auto Tune Error:\nAuto tuning failures at three consecutive attempts due to more than 40% discrepancy "
     "in waveform period"},
    {173, 173,
     "Auto Tune Error:\nThe Temperature Controller is in its limitation or is not running.\n\nMake sure the "
     "Temperature Controller is Running and the Temperature has equalized before you start the Auto Tuning."},
    {175, 175,
     "Fan Control Error:\nFan Speed Regulation runs in limitation\nActual Fan Speed < 60% of Nominal Fan "
     "Speed\nwhile 12s"},
    {176, 176, "Fan Control Error:\nFan is blocked\nNo rotation while 10s"},
    {180, 180, "Lookup Table Error:\nUnknown Instruction"},
    {181, 181, "Lookup Table Error:\nMisuse of an Instruction"},
    {182, 182, "Temperature Stability not reached in specified time."},
    {183, 183, "Communication Watchdog"},
    {184, 184, "Display Format Argument String Syntax Error"},
    {185, 185,
     "Firmware Update Error\nPlease check the 'Min Version for Firmware Downgrade'.\nYou tried to download a "
     "too old firmware version."},
    {186, 186, "Firmware Update Error\nYou tried to download a firmware from a different device."},
};

// Checks the two conditions the lookup depends on: each range runs forwards, and each one starts
// after the previous one ends. Being constexpr, it can be evaluated by the static_assert below and
// costs nothing at run time. Gaps are allowed, so 33 followed by 36 passes.
constexpr bool ranges_ascending() {
  // Starting at 0 lets the first row have its own ends checked too; the comparison with a
  // predecessor is guarded by i > 0, since row 0 has none and i - 1 would wrap around in the
  // unsigned index.
  for (std::size_t i = 0; i < std::size(kErrorTexts); ++i) {
    // A range written backwards would never match. With {21, 20}, the number 20 would stop at that
    // row because its last is not below 20, and would then be rejected for lying below its first.
    if (kErrorTexts[i].first > kErrorTexts[i].last) return false;
    // Equality is refused as well, because both ends are inclusive and a shared number would
    // belong to two rows. After {20, 21}, a row starting at 22 passes, while one starting at 21
    // fails and would have its text for 21 hidden by the earlier row.
    if (i > 0 && kErrorTexts[i - 1].last >= kErrorTexts[i].first) return false;
  }
  return true;
}
// A new row has to go in at its numeric position; appending it out of order fails here at compile
// time. Without this check the binary search could skip rows silently, since it assumes that the
// rows ending below the number all come before the others.
static_assert(ranges_ascending(), "error ranges must ascend without overlap");

}  // namespace

// Any 32-bit value is accepted, including negative ones. The comparison asks whether a range ends
// before the number, so the search skips those ranges and stops at the first remaining one. For 5
// it skips {0, 0} and stops at {1, 10}, which contains it. For 21 it stops at {20, 21}, because 21
// is not below 21. The search takes a logarithmic number of steps, and a candidate still has to
// pass the check of its lower end.
std::string_view GetErrorText(std::int32_t error_number) {
  // The first range that ends at or after the number holds it, if any does.
  const auto it =
      std::lower_bound(std::begin(kErrorTexts), std::end(kErrorTexts), error_number,
                       [](const ErrorText& range, std::int32_t number) { return range.last < number; });
  // The end test must come first, because the second test dereferences the iterator. The number
  // 187 lies above the last row, so the search returns the end. The number 34 stops at {36, 36}
  // and is rejected because 34 is below 36, and -1 stops at {0, 0} and is rejected in the same
  // way.
  if (it == std::end(kErrorTexts) || error_number < it->first) return kUndefinedError;
  // At this point the number is at least first, and the search has already ensured that it is at
  // most last, so no further comparison is needed.
  return it->text;
}

}  // namespace qrm
