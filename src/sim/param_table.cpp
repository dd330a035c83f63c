#include "sim/param_table.h"

#include <algorithm>
#include <array>

namespace qrm::sim {

namespace {

constexpr ValueType F = ValueType::Float;
constexpr ValueType I = ValueType::Int;
constexpr ValueType T = ValueType::Text;
constexpr Access RW = Access::ReadWrite;
constexpr Access RO = Access::ReadOnly;
constexpr Access CMD = Access::Command;

// Integer rows: choice lists, counters, ADC readings and ids whose display
// scale is not 1 (firmware and hardware versions, the watchdog in tenths).
// Float rows: physical quantities. Defaults are those of a freshly set-up
// controller; the converter-dependent ones are adjusted by the database.
constexpr std::array kParameters = std::to_array<ParamSpec>({
    // device-wide configuration
    {0x00010010, I, 0, 2, 0, RW},      // general operating mode
    {0x00010012, I, 0, 255, 0, RW},    // device address
    {0x0001006F, I, 0, 2, 0, RW},      // hardware test mode
    {0x00010078, I, 0, 3, 0, RW},      // display type
    {0x0001009D, I, 0, 1, 0, RW},      // save to flash off
    {0x000100A0, I, 0, 1, 0, RW},      // fan PWM frequency
    {0x000100A3, F, 0, 86400, 0, RW},  // error auto reset delay [s], 0 = off
    {0x000100AE, I, 0, 36000, 0, RW},  // communication watchdog [0.1 s], 0 = off
    {0x000100B7, I, 0, 1, 0, RW},      // device temperature mode
    {0x000100FD, I, 0, 1, 0, RW},      // output stage switching frequency
    // per channel: output stage
    {0x00020000, I, 0, 2, 2, RW},     // control input selection
    {0x00020002, I, 0, 3, 0, RW},     // output enable
    {0x00020004, F, -20, 20, 0, RW},  // set current [A]
    {0x00020006, F, -30, 30, 0, RW},  // set voltage [V]
    {0x00020008, F, 0, 20, 2, RW},    // current limitation [A]
    {0x0002000A, F, 0, 30, 8, RW},    // voltage limitation [V]
    {0x0002000C, F, 0, 22, 3, RW},    // current error threshold [A]
    {0x0002000E, F, 0, 32, 10, RW},   // voltage error threshold [V]
    // temperature controller
    {0x00020014, F, -100, 200, 25, RW},    // target object temperature
    {0x00020016, F, 0, 200, 1, RW},        // proximity width
    {0x0002001A, F, 0, 100, 0.1, RW},      // coarse temperature ramp [°C/s]
    {0x0002001C, F, 0, 1000, 10, RW},      // Kp [%/°C]
    {0x0002001E, F, 0, 10000, 300, RW},    // Ti [s]
    {0x00020020, F, 0, 1000, 0, RW},       // Td [s]
    {0x00020022, I, 0, 2, 0, RW},          // modelization mode
    {0x00020024, F, 0, 20, 4, RW},         // Peltier Imax [A]
    {0x0002002A, F, 0, 150, 70, RW},       // Peltier dTmax [°C]
    {0x0002002C, I, 0, 1, 0, RW},          // positive current is cooling/heating
    {0x0002002E, F, 0.01, 10000, 10, RW},  // resistor resistance
    {0x00020030, F, 0, 20, 1, RW},         // resistor max current
    {0x000200C7, F, -100, 200, 20, RW},    // heat only/cool only lower boundary
    {0x000200C9, F, -100, 200, 30, RW},    // heat only/cool only upper boundary
    // object temperature
    {0x00020032, F, -100, 100, 0, RW},    // offset
    {0x00020034, F, 0, 10, 1, RW},        // gain
    {0x00020036, F, -273, 500, -20, RW},  // lower error threshold
    {0x00020038, F, -273, 500, 100, RW},  // upper error threshold
    {0x0002003A, F, 0, 1000, 10, RW},     // max temperature change [°C/s]
    {0x00020074, F, 0, 100, 0.5, RW},     // stability window [°C]
    {0x00020076, F, 0, 3600, 10, RW},     // min time in window [s]
    {0x000200A1, F, 0, 100000, 0, RW},    // max stabilization time [s], 0 = off
    {0x0002003C, F, -273, 500, 0, RW},    // NTC T1
    {0x0002003E, F, 0, 1e8, 33620, RW},   // NTC R1
    {0x00020040, F, -273, 500, 25, RW},   // NTC T2
    {0x00020042, F, 0, 1e8, 10000, RW},   // NTC R2
    {0x00020044, F, -273, 500, 80, RW},   // NTC T3
    {0x00020046, F, 0, 1e8, 1271, RW},    // NTC R3
    {0x000200D1, F, -273, 500, 25, RW},   // voltage conversion reference temperature
    {0x000200D3, F, -10, 10, 1, RW},      // reference voltage
    {0x000200D5, F, -1, 1, 0.01, RW},     // temperature slope [V/°C]
    // sink temperature
    {0x00020048, F, -100, 100, 0, RW},    // offset
    {0x0002004A, F, 0, 10, 1, RW},        // gain
    {0x0002004C, F, -273, 500, -20, RW},  // lower error threshold
    {0x0002004E, F, -273, 500, 80, RW},   // upper error threshold
    {0x00020050, F, 0, 1000, 10, RW},     // max temperature change
    {0x00020052, F, -273, 500, 0, RW},    // NTC T1
    {0x00020054, F, 0, 1e8, 33620, RW},   // NTC R1
    {0x00020056, F, -273, 500, 25, RW},   // NTC T2
    {0x00020058, F, 0, 1e8, 10000, RW},   // NTC R2
    {0x0002005A, F, -273, 500, 80, RW},   // NTC T3
    {0x0002005C, F, 0, 1e8, 1271, RW},    // NTC R3
    {0x0002005E, I, 0, 1, 0, RW},         // sink temperature selection
    {0x00020060, F, -100, 200, 25, RW},   // fixed sink temperature
    {0x000200BA, I, 0, 1, 0, RW},         // upper ADC limit error
    // object measurement front end
    {0x00020062, I, 0, 9, 8, RW},      // PGA gain
    {0x000200DB, I, 0, 1, 0, RW},      // PGA bypass
    {0x00020064, I, 0, 7, 1, RW},      // current source
    {0x000200D9, I, 0, 4, 0, RW},      // current source 2 output
    {0x000200D7, I, 0, 1, 0, RW},      // measurement type
    {0x00020066, I, 0, 3, 0, RW},      // sensor type
    {0x000200F9, I, 0, 86400, 0, RW},  // periodic self check [s]
    {0x000200FB, I, 0, 1, 0, RW},      // error on IRs fail
    // fan
    {0x00020087, I, 0, 1, 0, RW},         // fan control enable
    {0x00020089, I, 0, 4, 0, RW},         // actual temperature source
    {0x0002008B, F, -50, 150, 30, RW},    // fan target temperature
    {0x0002008D, F, 0, 1000, 10, RW},     // fan temperature Kp
    {0x0002008F, F, 0, 10000, 60, RW},    // fan temperature Ti
    {0x00020091, F, 0, 1000, 0, RW},      // fan temperature Td
    {0x00020093, F, 0, 20000, 1000, RW},  // 0 % speed [rpm]
    {0x00020095, F, 0, 20000, 5000, RW},  // 100 % speed [rpm]
    {0x000200DD, F, 0, 20000, 1500, RW},  // min speed start
    {0x000200DF, F, 0, 20000, 800, RW},   // min speed stop
    {0x00020097, F, 0, 100, 0.1, RW},     // speed Kp
    {0x00020099, F, 0, 1000, 1, RW},      // speed Ti
    {0x0002009B, F, 0, 1000, 0, RW},      // speed Td
    {0x000200AA, I, 0, 1, 0, RW},         // bypass speed controller
    {0x000200B8, I, 0, 1, 0, RW},         // fan surveillance
    // misc
    {0x000200BE, I, 0, 2, 0, RW},      // observe mode
    {0x000200BC, I, 0, 2, 1, RW},      // control speed: 10 Hz, 80/90 Hz, 1 Hz
    {0x0002009E, I, 0, 2, 0, RW},      // object temperature source
    {0x000200AC, F, 0, 1, 0.5, RW},    // D part damping PT1
    {0x000200AF, I, 0, 10000, 1, RW},  // output stage saturation error delay [ms]
    // GPIO
    {0x000200A4, F, -100, 200, 0, RW},   // up/down buttons lower limit
    {0x000200A6, F, -100, 200, 50, RW},  // upper limit
    {0x000200A8, F, 0, 100, 1, RW},      // step
    {0x000200B1, I, 0, 4, 0, RW},        // pump temperature source
    {0x000200B3, F, -100, 200, 30, RW},  // pump on threshold
    {0x000200B5, F, -100, 200, 28, RW},  // pump off threshold
    {0x000200CB, F, -100, 200, 20, RW},  // alternative target 1
    {0x000200CD, F, -100, 200, 25, RW},  // alternative target 2
    {0x000200CF, F, -100, 200, 30, RW},  // alternative target 3
    {0x0008007F, I, 0, 21, 0, RW},       // pin function
    {0x000800E9, I, 0, 5, 0, RW},        // pin hardware configuration
    {0x000800E1, I, 0, 1, 0, RW},        // pin level assignment
    {0x000800F1, I, 1, 2, 1, RW},        // pin channel
    // interfaces and display
    {0x000300C0, I, 1200, 1000000, 57600, RW},  // UART base baud rate
    {0x000300C3, I, 0, 100000, 0, RW},          // UART response delay [us]
    {0x00040079, I, 0, 3, 0, RW},               // display line alternative mode

    // monitored values
    {0x0101001B, F, -100, 200, 0, RO},      // device temperature
    {0x0101001C, F, 0, 100, 0, RO},         // driver input voltage
    {0x0101001D, F, 0, 100, 0, RO},         // medium internal supply
    {0x0101001E, F, 0, 10, 0, RO},          // 3.3 V supply
    {0x01010020, I, 0, 1000, 0, RO},        // error number
    {0x01010023, I, 0, 65535, 0, RO},       // firmware version
    {0x01010024, I, 0, 2147483647, 0, RO},  // firmware build
    {0x01010025, I, 0, 255, 0, RO},         // error instance
    {0x01010026, I, 0, 2147483647, 0, RO},  // error parameter
    {0x01010031, I, 0, 1000000, 0, RO},     // main process max cycle [us]
    {0x01010032, I, 0, 1000000, 0, RO},     // main process average cycle [us]
    {0x010100A6, I, 0, 1, 0, RO},           // flash busy
    {0x010100A9, F, -100, 100, 0, RO},      // output current sum
    {0x010100AE, I, 0, 255, 0, RO},         // GPIO input states
    {0x010100C8, F, 0, 100, 0, RO},         // device temperature mode current limit
    {0x010100C9, F, 0, 200, 0, RO},         // device temperature mode temperature limit
    {0x010100E2, I, 0, 1, 0, CMD},          // sink filter reset
    {0x010100E8, I, 0, 1, 0, RW},           // hardware test state
    {0x010100E9, I, 0, 1, 0, RW},           // GPIO test error enable
    {0x010100EA, I, 0, 1, 0, RW},           // comm test error enable
    {0x0102000B, F, -100, 100, 0, RO},      // debug U A
    {0x0102000D, F, -100, 100, 0, RO},      // debug I A
    {0x0102000F, F, -100, 100, 0, RO},      // debug U B
    {0x01020011, F, -100, 100, 0, RO},      // debug I B
    {0x01020013, F, -100, 100, 0, RO},      // relative PWM level
    {0x01020017, F, -100, 100, 0, RO},      // actual output current
    {0x01020019, F, -100, 100, 0, RO},      // actual output voltage
    {0x01020021, I, 0, 8388607, 0, RO},     // object ADC raw
    {0x0102002B, F, -100, 100, 0, RO},      // PID control variable
    {0x0102002D, F, -100, 100, 0, RO},      // thermal power model current
    {0x0102002F, F, -273, 500, 0, RO},      // ramp nominal temperature
    {0x01020033, F, -100, 100, 0, RO},      // symmetry correction
    {0x0102003E, F, -100, 100, 0, RO},      // PID lower limitation
    {0x01020040, F, -100, 100, 0, RO},      // PID upper limitation
    {0x01020042, F, 0, 1e8, 0, RO},         // sink sensor resistance
    {0x01020044, F, 0, 1e8, 0, RO},         // object sensor resistance
    {0x01020046, F, 0, 1e8, 0, RO},         // object lowest resistance
    {0x01020048, F, 0, 1e8, 0, RO},         // object highest resistance
    {0x0102004A, F, -273, 1000, 0, RO},     // temperature at lowest ADC
    {0x0102004C, F, -273, 1000, 0, RO},     // temperature at highest ADC
    {0x0102004E, F, 0, 1e8, 0, RO},         // sink lowest resistance
    {0x01020050, F, 0, 1e8, 0, RO},         // sink highest resistance
    {0x01020052, F, -273, 1000, 0, RO},     // sink temperature at lowest resistance
    {0x01020054, F, -273, 1000, 0, RO},     // sink temperature at highest resistance
    {0x01020058, F, -273, 1000, 0, RO},     // object temperature
    {0x0102005A, F, -273, 1000, 0, RO},     // sink temperature
    {0x01020084, I, 0, 2, 0, RO},           // stability state
    {0x010200A2, F, -273, 1000, 0, RO},     // target object temperature
    {0x010200AF, F, 0, 100, 0, RO},         // fan relative cooling power
    {0x010200B3, F, 0, 20000, 0, RO},       // fan speed
    {0x010200C4, F, -273, 1000, 0, RO},     // sink sensor temperature
    {0x010200C6, F, -273, 1000, 0, RO},     // object sensor temperature
    {0x010200CE, F, 0, 10, 0, RO},          // temperature control cycle [s]
    {0x010200D4, F, -10, 10, 0, RO},        // object differential voltage
    {0x010200D6, F, -10, 10, 0, RO},        // object lowest voltage
    {0x010200D8, F, -10, 10, 0, RO},        // object highest voltage
    {0x010200DA, I, 0, 2, 0, RO},           // self check state
    {0x010200DC, F, 0, 10, 0, RO},          // AVDD
    {0x010200DE, F, 0, 1, 0, RO},           // IRs [A]
    {0x010200E0, F, 0, 10, 0, RO},          // VRef
    {0x010200E4, F, -100, 100, 0, RO},      // absolute PWM level A
    {0x010200E6, F, -100, 100, 0, RO},      // absolute PWM level B
    {0x01040027, I, 0, 4095, 0, RO},        // sink ADC raw

    // hardware identity, limits and calibration
    {0x02010000, I, 0, 65535, 0, RW},       // hardware version (hundredths)
    {0x02010001, I, 0, 2147483647, 0, RW},  // serial number
    {0x02010002, I, 0, 65535, 0, RW},       // device type
    {0x02010003, I, 0, 10000, 200, RW},     // output power limitation [W]
    {0x02010004, I, 0, 1, 0, RW},           // input voltage range
    {0x02010005, I, 0, 65535, 400, RW},     // min firmware version for downgrade
    {0x02010006, I, 0, 100, 10, RW},        // max output current
    {0x0202000B, F, 0, 1e7, 5600, RW},      // sink Rv
    {0x0202000D, F, -1e6, 1e6, 0, RW},      // sink ADC offset
    {0x0202000F, F, -100, 100, 1, RW},      // sink ADC gain
    {0x02020011, F, 0, 1e7, 39000, RW},     // object Rs
    {0x02020013, F, -1e6, 1e6, 0, RW},      // object ADC offset
    {0x02020015, F, -100, 100, 1, RW},      // object ADC gain
    {0x02020017, F, 0, 10, 3.3, RW},        // sink Vps
    {0x02020019, I, 0, 16, 0, RW},          // rack terminal
    {0x0202001B, F, 0, 1e7, 0, RW},         // object Rp
});

constexpr std::array kValues = std::to_array<ValueSpec>({
    {100, 1, I, 0, 65535, 0, RO},                   // device type
    {101, 1, I, 0, 65535, 0, RO},                   // hardware version
    {6024, 4, T, 0, 232, 0, RW},                    // display default text
    {6025, 4, T, 0, 232, 0, RW},                    // display alternative text
    {6026, 4, T, 0, 232, 0, RW},                    // display start-up text
    {6051, 2, I, 0, 1, 0, CMD},                     // start ADS self check
    {51000, 2, I, 0, 1, 0, CMD},                    // start auto tuning
    {51001, 2, I, 0, 1, 0, CMD},                    // cancel auto tuning
    {51002, 2, I, 0, 1, 0, RW},                     // thermal model speed
    {51010, 2, F, -1e6, 1e6, 0, RO},                // 2a
    {51011, 2, F, -1e6, 1e6, 0, RO},                // 2d
    {51012, 2, F, -1e6, 1e6, 0, RO},                // Ku
    {51013, 2, F, -1e6, 1e6, 0, RO},                // Tu
    {51014, 2, F, -1e6, 1e6, 0, RO},                // fast Kp
    {51015, 2, F, -1e6, 1e6, 0, RO},                // fast Ti
    {51016, 2, F, -1e6, 1e6, 0, RO},                // fast Td
    {51017, 2, F, -1e6, 1e6, 0, RO},                // recommended ramp
    {51018, 2, F, -1e6, 1e6, 0, RO},                // recommended proximity width
    {51020, 2, I, 0, 10, 0, RO},                    // tuning status
    {51021, 2, F, 0, 100, 0, RO},                   // tuning progress [%]
    {51022, 2, F, -1e6, 1e6, 0, RO},                // slow Kp
    {51023, 2, F, -1e6, 1e6, 0, RO},                // slow Ti
    {51024, 2, F, -1e6, 1e6, 0, RO},                // recommended damping
    {52000, 2, I, 0, 1, 0, CMD},                    // start table
    {52001, 2, I, 0, 1, 0, CMD},                    // cancel table
    {52002, 2, I, 0, 6, 0, RO},                     // table status
    {52003, 2, I, 0, 8191, 0, RO},                  // record being executed
    {52004, 2, I, 0, 2147483647, 0, RO},            // repetitions done
    {52010, 2, I, -2147483647, 2147483647, 0, RW},  // table id to execute
    {52011, 2, I, 0, 8192, 0, RO},                  // sub tables in the stored table
    {52012, 2, I, 0, 2147483647, 1, RW},            // executions of the repetition field
    {52103, 1, I, 0, 255, 0, RO},                   // GPIO input states
    {52309, 1, I, 0, 255, 0, RW},                   // recorder mode
    {52310, 1, I, 0, 65535, 0, RO},                 // recorder position
});

constexpr bool ids_sorted() {
  for (std::size_t i = 1; i < kValues.size(); ++i)
    if (kValues[i - 1].number >= kValues[i].number) return false;
  return true;
}
static_assert(ids_sorted(), "value numbers are listed in ascending order");

}  // namespace

std::span<const ParamSpec> parameter_specs() { return kParameters; }
std::span<const ValueSpec> value_specs() { return kValues; }

const ParamSpec* find_parameter_spec(std::uint32_t id) {
  auto it =
      std::find_if(kParameters.begin(), kParameters.end(), [id](const ParamSpec& s) { return s.id == id; });
  return it == kParameters.end() ? nullptr : &*it;
}

const ValueSpec* find_value_spec(std::uint16_t number) {
  auto it = std::lower_bound(kValues.begin(), kValues.end(), number,
                             [](const ValueSpec& s, std::uint16_t n) { return s.number < n; });
  return (it == kValues.end() || it->number != number) ? nullptr : &*it;
}

}  // namespace qrm::sim
