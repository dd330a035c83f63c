#pragma once
// One channel's thermal plant and its temperature controller: an object and
// a heat sink coupled by a Peltier element (or heated by a resistor), the
// sink cooled to ambient with a fan's help, and the PID with its nominal
// temperature ramp. Stepped with a fixed time step by the device.

#include <cstdint>

namespace qrm::sim {

inline constexpr double kAmbient = 25.0;

// The settings one step needs, read from the parameter database when they
// change rather than on every step.
struct ChannelSettings {
  int mode = 2;          // 0 static, 1 live, 2 temperature controller
  int enable = 0;        // 0 static off, 1 static on, 2 live off/on, 3 hardware enable
  int modelization = 0;  // 0 Peltier, 1 Peltier heat only/cool only, 2 resistor
  int polarity = 0;      // 0 positive current cools, 1 positive current heats
  double set_current = 0, set_voltage = 0;
  double limit_current = 2, limit_voltage = 8;
  double error_current = 3, error_voltage = 10;
  double target = 25, proximity = 1, coarse_ramp = 0.1;
  double kp = 10, ti = 300, td = 0, d_damping = 0.5;
  double imax = 4, dtmax = 70;
  double resistor_r = 10, resistor_imax = 1;
  double coolheat_low = 20, coolheat_high = 30;
  double obj_offset = 0, obj_gain = 1, obj_under = -20, obj_over = 100, obj_max_ramp = 10;
  double sink_offset = 0, sink_gain = 1, sink_under = -20, sink_over = 80, sink_max_ramp = 10;
  int sink_mode = 0;
  double sink_fixed = 25;
  double stability_window = 0.5, stability_time = 10, stability_max_time = 0;
  bool fan_enable = false;
  double fan_target = 30, fan_kp = 10, fan_min = 1000, fan_max = 5000;
};

// Device error numbers the plant raises.
namespace plant_error {
inline constexpr int kOvercurrentPositive = 100;
inline constexpr int kOvercurrentNegative = 101;
inline constexpr int kOvervoltage = 104;
inline constexpr int kObjectTooLow = 137;
inline constexpr int kObjectTooHigh = 138;
inline constexpr int kObjectTooFast = 139;
inline constexpr int kSinkTooLow = 142;
inline constexpr int kSinkTooHigh = 143;
inline constexpr int kSinkTooFast = 144;
inline constexpr int kStabilityTimeout = 182;
}  // namespace plant_error

struct PlantError {
  int number = 0;  // 0: none
  std::uint32_t parameter = 0;
};

class ChannelModel {
 public:
  ChannelModel();

  // Advances by dt seconds. `output_allowed` is false while the device is not
  // running (init, error, boot loader). `target_override`, when set, replaces
  // the nominal target (lookup-table programs).
  PlantError step(const ChannelSettings& s, double dt, bool output_allowed, const double* target_override);

  void restart_controller();  // after a reset: PID and ramp start afresh

  // Live values.
  double object_temperature = kAmbient;  // physical
  double sink_temperature = kAmbient;
  double current = 0;
  double voltage = 0;
  double control_variable = 0;  // % (positive heats)
  double ramp_nominal = kAmbient;
  double target = kAmbient;
  double fan_power = 0;  // %
  double fan_speed = 0;  // rpm
  int stability = 0;     // 0 controller off, 1 not stable, 2 stable
  bool controller_active = false;

  // What the sensors report, with offset and gain applied.
  double measured_object(const ChannelSettings& s) const;
  double measured_sink(const ChannelSettings& s) const;

  // Effective Peltier resistance, for the voltage readouts.
  static double peltier_resistance(const ChannelSettings& s);

 private:
  double integral_ = 0;
  double previous_error_ = 0;
  double d_filtered_ = 0;
  double time_in_window_ = 0;
  double time_unstable_ = 0;
  double last_object_ = kAmbient;
  double last_sink_ = kAmbient;
  bool ramp_started_ = false;
};

}  // namespace qrm::sim
