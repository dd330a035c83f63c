/*
 * Advances one channel by one time step. The ramp and PID, or a set current, yield a drive in
 * amperes that is positive when heating; the element model turns it into voltage and heat flows,
 * which move the object and sink temperatures. Stability and error limits are then judged on the
 * new state. Temperatures, ramp and controller terms carry over between steps, so results depend
 * on calling step in time order.
 */
#include "sim/thermal_model.h"

#include <algorithm>
#include <cmath>

namespace qrm::sim {

namespace {

// Plant constants: a small object of a few grams of copper on the cold side,
// a finned sink that a fan helps to cool.
constexpr double kObjectCapacity = 8.0;        // J/K
constexpr double kObjectToAmbient = 0.05;      // W/K
constexpr double kSinkCapacity = 150.0;        // J/K
constexpr double kSinkToAmbient = 2.0;         // W/K without fan
constexpr double kFanConductance = 3.0;        // W/K more at full fan power
constexpr double kPeltierVoltageAtImax = 8.0;  // V: sets the element's resistance
constexpr double kAbsoluteZeroOffset = 273.15;

double clamp(double v, double lo, double hi) { return std::min(std::max(v, lo), hi); }

}  // namespace

ChannelModel::ChannelModel() = default;

// Ohm's law at full current: an imax of 4 A gives 8 / 4 = 2 ohms. A near-zero imax takes the fixed
// value instead of dividing by it.
double ChannelModel::peltier_resistance(const ChannelSettings& s) {
  return s.imax > 0.01 ? kPeltierVoltageAtImax / s.imax : 2.0;
}

double ChannelModel::measured_object(const ChannelSettings& s) const {
  return s.obj_offset + s.obj_gain * object_temperature;
}

double ChannelModel::measured_sink(const ChannelSettings& s) const {
  // Only the reading is replaced; heat flow and the fan still follow the simulated sink
  // temperature.
  if (s.sink_mode == 1) return s.sink_fixed;
  return s.sink_offset + s.sink_gain * sink_temperature;
}

// Both temperatures are kept, since a reset does not cool the plant. Clearing ramp_started_ makes
// the next step begin its ramp at the measured object temperature.
void ChannelModel::restart_controller() {
  integral_ = 0;
  previous_error_ = 0;
  d_filtered_ = 0;
  time_in_window_ = 0;
  time_unstable_ = 0;
  ramp_started_ = false;
  control_variable = 0;
}

PlantError ChannelModel::step(const ChannelSettings& s, double dt, bool output_allowed,
                              const double* target_override) {
  PlantError error;
  const bool enabled = output_allowed && s.enable != 0;
  const double obj_meas = measured_object(s);
  target = target_override ? *target_override : s.target;

  // Nominal temperature ramp: the coarse speed far from the target, slowing
  // down within the proximity width so the controller does not overshoot.
  if (!ramp_started_) {
    ramp_nominal = obj_meas;
    ramp_started_ = true;
  }
  if (s.coarse_ramp <= 0.0) {
    ramp_nominal = target;
  } else {
    const double distance = target - ramp_nominal;
    double speed = s.coarse_ramp;
    // With a ramp of 0.1 K/s and a proximity of 1 K, a distance of 0.5 K halves the speed to 0.05
    // K/s. The floor of one tenth lets the ramp arrive instead of creeping ever slower.
    if (s.proximity > 0.0 && std::fabs(distance) < s.proximity)
      speed *= std::max(0.1, std::fabs(distance) / s.proximity);
    const double stepv = speed * dt;
    ramp_nominal = std::fabs(distance) <= stepv ? target : ramp_nominal + std::copysign(stepv, distance);
  }

  const double r_pelt = peltier_resistance(s);
  const double i_cap =
      s.modelization == 2 ? std::min(s.limit_current, s.resistor_imax) : std::min(s.limit_current, s.imax);
  double drive = 0.0;  // current, positive heats the object
  controller_active = enabled && s.mode == 2;
  if (controller_active) {
    const double e = ramp_nominal - obj_meas;
    const double p = s.kp * e;
    // The clamp stops the integral from winding up beyond full output. A ti of zero or less skips
    // integration and also avoids the division.
    if (s.ti > 0.0) integral_ = clamp(integral_ + s.kp * e * dt / s.ti, -100.0, 100.0);
    const double d_raw = dt > 0 ? s.kp * s.td * (e - previous_error_) / dt : 0.0;
    const double k = clamp(s.d_damping, 0.0, 0.999);
    // Low-pass filter: a damping of 0.5 mixes old and new slope equally. The cap at 0.999 keeps
    // some new input flowing in.
    d_filtered_ = k * d_filtered_ + (1.0 - k) * d_raw;
    previous_error_ = e;
    double cv = clamp(p + integral_ + d_filtered_, -100.0, 100.0);
    if (s.modelization == 2) cv = std::max(cv, 0.0);
    // With limits of 20 and 30, a target of 15 may only cool, 35 may only heat, and 25 may do
    // both.
    if (s.modelization == 1) {
      if (target < s.coolheat_low) cv = std::min(cv, 0.0);
      if (target > s.coolheat_high) cv = std::max(cv, 0.0);
    }
    control_variable = cv;
    drive = cv / 100.0 * i_cap;
  } else {
    // Cleared on every step without the controller, so it later starts without an old integral or
    // slope.
    control_variable = 0.0;
    integral_ = 0.0;
    previous_error_ = 0.0;
    d_filtered_ = 0.0;
    if (enabled) {
      // Static and live current/voltage control: the set current, limited.
      const double i_set = clamp(s.set_current, -s.limit_current, s.limit_current);
      drive = s.polarity == 1 ? i_set : -i_set;
      if (s.modelization == 2) drive = std::max(0.0, i_set);
    }
  }

  // Heat flows; `c` is the current in the element's cooling direction.
  double q_object = kObjectToAmbient * (kAmbient - object_temperature);
  double q_sink = 0.0;
  double out_current = 0.0;
  double out_voltage = 0.0;
  if (s.modelization == 2) {
    out_current = std::max(0.0, drive);
    out_voltage = out_current * s.resistor_r;
    // At 10 ohms and an 8 V limit, 1 A would need 10 V, so the current drops to 0.8 A.
    if (out_voltage > s.limit_voltage && s.resistor_r > 0) {
      out_current = s.limit_voltage / s.resistor_r;
      out_voltage = s.limit_voltage;
    }
    q_object += out_current * out_current * s.resistor_r;
  } else {
    const double seebeck = r_pelt * s.imax / (kAbsoluteZeroOffset + kAmbient);
    double c = -drive;
    double u = r_pelt * c + seebeck * (sink_temperature - object_temperature);
    // Solves the voltage equation backwards for the current that just meets the limit. With the
    // output off this must not run, or it would make up a current.
    if (std::fabs(u) > s.limit_voltage && enabled) {
      c = (std::copysign(s.limit_voltage, u) - seebeck * (sink_temperature - object_temperature)) / r_pelt;
      u = std::copysign(s.limit_voltage, u);
    }
    // Chosen so that pumping reaches zero at imax across dtmax: with 2 ohms, 4 A and 70 K, 32 - 16
    // - 16 = 0 W.
    const double k_leak = s.dtmax > 0.1 ? r_pelt * s.imax * s.imax / (2.0 * s.dtmax) : 0.1;
    const double q_cold =
        r_pelt * s.imax * c - 0.5 * r_pelt * c * c - k_leak * (sink_temperature - object_temperature);
    q_object -= q_cold;
    // The sink takes the heat drawn from the object plus the element's resistive heat.
    q_sink += q_cold + r_pelt * c * c;
    out_current = s.polarity == 1 ? -c : c;
    out_voltage = s.polarity == 1 ? -u : u;
    if (!enabled && std::fabs(out_current) < 1e-12) out_voltage = u;  // open circuit Seebeck voltage
  }

  // Fan: proportional to how far the sink is above its target.
  if (s.fan_enable) {
    // With a gain of 10 and a target of 30, a sink at 35 gives 50 % power, or 3000 rpm between
    // 1000 and 5000.
    fan_power = clamp(s.fan_kp * (sink_temperature - s.fan_target), 0.0, 100.0);
    fan_speed = s.fan_min + (s.fan_max - s.fan_min) * fan_power / 100.0;
  } else {
    fan_power = 100.0;  // without control the fan runs at full speed
    fan_speed = s.fan_max;
  }
  q_sink += (kSinkToAmbient + kFanConductance * fan_power / 100.0) * (kAmbient - sink_temperature);

  // Saved before the update because the rate checks below need the change over this step.
  last_object_ = object_temperature;
  last_sink_ = sink_temperature;
  object_temperature += q_object * dt / kObjectCapacity;
  sink_temperature += q_sink * dt / kSinkCapacity;
  current = enabled ? out_current : 0.0;
  voltage = out_voltage;

  // Stability indicator.
  if (controller_active) {
    // The exact comparison works because the ramp assigns the target itself on arrival. One step
    // outside the window restarts the count.
    const bool in_window =
        std::fabs(measured_object(s) - target) <= s.stability_window && ramp_nominal == target;
    time_in_window_ = in_window ? time_in_window_ + dt : 0.0;
    stability = time_in_window_ >= s.stability_time ? 2 : 1;
    time_unstable_ = stability == 2 ? 0.0 : time_unstable_ + dt;
    if (s.stability_max_time > 0 && time_unstable_ > s.stability_max_time)
      error = {plant_error::kStabilityTimeout, 0x000200A1};
  } else {
    stability = 0;
    time_in_window_ = 0;
    time_unstable_ = 0;
  }

  // Error thresholds, in the order the device checks them.
  const double obj = measured_object(s);
  const double sink = measured_sink(s);
  const double obj_rate = dt > 0 ? std::fabs(object_temperature - last_object_) / dt : 0.0;
  const double sink_rate = dt > 0 ? std::fabs(sink_temperature - last_sink_) / dt : 0.0;
  // The first match wins, and a stability timeout outranks them all. Current and voltage count
  // only with the output on, object limits always, and sink limits only in sink mode 0. A ramp
  // limit of zero turns its check off.
  if (error.number == 0) {
    if (enabled && current > s.error_current)
      error = {plant_error::kOvercurrentPositive, 0x0002000C};
    else if (enabled && current < -s.error_current)
      error = {plant_error::kOvercurrentNegative, 0x0002000C};
    else if (enabled && std::fabs(voltage) > s.error_voltage)
      error = {plant_error::kOvervoltage, 0x0002000E};
    else if (obj < s.obj_under)
      error = {plant_error::kObjectTooLow, 0x00020036};
    else if (obj > s.obj_over)
      error = {plant_error::kObjectTooHigh, 0x00020038};
    else if (obj_rate > s.obj_max_ramp && s.obj_max_ramp > 0)
      error = {plant_error::kObjectTooFast, 0x0002003A};
    else if (s.sink_mode == 0 && sink < s.sink_under)
      error = {plant_error::kSinkTooLow, 0x0002004C};
    else if (s.sink_mode == 0 && sink > s.sink_over)
      error = {plant_error::kSinkTooHigh, 0x0002004E};
    else if (s.sink_mode == 0 && sink_rate > s.sink_max_ramp && s.sink_max_ramp > 0)
      error = {plant_error::kSinkTooFast, 0x00020050};
  }
  return error;
}

}  // namespace qrm::sim
