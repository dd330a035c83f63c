/*
 * Simulates a two-channel temperature controller that answers decoded requests. handle() first
 * brings simulated time up to the request, then checks the address, dispatches the command and
 * encodes the reply. Time moves in whole control periods, and each period steps the lookup-table
 * programs, plant models and tuners and records one sample set. The parameter database is the
 * shared state: commands write to it, refresh_settings() copies it into the per-channel settings,
 * and update_live_values() writes the results back for clients to read. A latched error, a restart
 * or an active boot loader keeps the output off.
 */
#include "sim/sim_device.h"

#include <algorithm>
#include <cmath>

#include "sim/hex_field.h"
#include "sim/settings_download.h"

namespace qrm::sim {

namespace {

// Parameters are named by 8 hex digits, values by 4.
constexpr std::size_t kParameterIdDigits = 8;
constexpr std::size_t kValueNumberDigits = 4;

constexpr std::uint32_t kRecorderId = vnum::kRecorder;
constexpr std::size_t kRecorderCapacity = 16384;
constexpr int kCounterPatternStep = 100000;
// control_period_step() divides a control period into equal steps no longer than this.
constexpr double kSubstep = 0.0125;     // s: longest plant step
constexpr double kMaxCatchUp = 3600.0;  // s: a longer gap only simulates its last hour
constexpr double kSelfTestTime = 1.0;   // s
constexpr std::uint32_t kMinBaud = 1200;
constexpr std::uint32_t kMaxBaud = 12000000;
constexpr char kLutStored = '2';
constexpr char kLutBusy = '1';
constexpr char kLutAccepted = '0';
constexpr char kLutRefused = '3';
constexpr char kSettingTaken = '0';
constexpr char kSettingWrongCheck = '1';
constexpr char kSettingNotApplied = '2';

// NTC resistance at temperature t from the three characteristic points.
double ntc_resistance(double t, double t1, double r1, double t2, double r2, double t3, double r3) {
  // Beta comes from the outer points 1 and 3, and the curve is anchored at point 2, so t equal to
  // t2 returns exactly r2. Resistances of zero or less, or equal outer temperatures, would break
  // the logarithm or the division; those give a fixed 10000 ohms instead.
  const double k1 = t1 + 273.15, k2 = t2 + 273.15, k3 = t3 + 273.15, k = t + 273.15;
  if (r1 <= 0 || r2 <= 0 || r3 <= 0 || k1 <= 0 || k3 <= 0 || k1 == k3 || k <= 0) return 10000.0;
  const double beta = std::log(r1 / r3) / (1.0 / k1 - 1.0 / k3);
  return r2 * std::exp(beta * (1.0 / k - 1.0 / k2));
}

// Types 1 and 2 use the linear platinum formula, so a Pt100 at 100 degrees gives 138.5 ohms. Any
// other type is computed as an NTC from the instance's three object sensor points;
// update_live_values() handles type 3 itself and does not call this for it.
double sensor_resistance(int sensor_type, double t, const ParameterDatabase& db, std::uint32_t inst) {
  switch (sensor_type) {
    case 1:
      return 100.0 * (1.0 + 0.00385 * t);  // Pt100
    case 2:
      return 1000.0 * (1.0 + 0.00385 * t);  // Pt1000
    default:
      return ntc_resistance(t, db.get_float(pid::kObjNtcT1, inst), db.get_float(pid::kObjNtcR1, inst),
                            db.get_float(pid::kObjNtcT2, inst), db.get_float(pid::kObjNtcR2, inst),
                            db.get_float(pid::kObjNtcT3, inst), db.get_float(pid::kObjNtcR3, inst));
  }
}

// Current of the object sensor's source, by converter and choice.
double source_current(Converter conv, int choice) {
  // The same choice means different currents on the two converter families: choice 2 is 100 uA in
  // the first table and 50 uA in the second. Choice 0 is no current in both.
  static constexpr double kAds1247[] = {0, 50e-6, 100e-6, 250e-6, 500e-6, 750e-6, 1000e-6, 1500e-6};
  static constexpr double kAds1220[] = {0, 10e-6, 50e-6, 100e-6, 250e-6, 500e-6, 1000e-6, 1500e-6};
  // The range check must come before the tables are indexed.
  if (choice < 0 || choice > 7) return 0;
  if (conv == Converter::Ads1220) return kAds1220[choice];
  if (conv == Converter::None) return 0;
  return kAds1247[choice];
}

// One row of the command table. dispatch() refuses a command on a channel whose flag is false with
// the same error as a name it does not know.
struct CommandSpec {
  std::string_view name;
  bool service;
  bool control;
};

// Which channel each command is accepted on.
constexpr CommandSpec kCommands[] = {
    {"?IF", true, false}, {"?VI", true, false}, {"CS", true, false},  {"RS", true, true},
    {"JB", true, false},  {"?DS", true, true},  {"?PR", true, false}, {"PS", true, false},
    {"?PL", true, false}, {"?PX", true, false}, {"?VR", true, true},  {"VS", true, true},
    {"?VL", true, true},  {"?VB", false, true}, {"VB", false, true},  {"?ID", true, false},
    {"?RS", false, true}, {"?SD", false, true}, {"SA", false, true},  {"?BC", true, true},
    {"?BS", true, true},  {"?LT", false, true},
};

}  // namespace

// The other members are built from config_, not from the parameter, which has been moved from by
// then. Members initialise in declaration order, so config_ has to be declared ahead of db_,
// recorder_, boot_loader_ and prng_.
SimDevice::SimDevice(SimConfig config)
    : config_(std::move(config)),
      db_(config_.hardware),
      recorder_(kRecorderCapacity, config_.recorder_start),
      boot_loader_(config_.boot_faults),
      prng_(config_.seed) {
  // The ?IF reply sends this text as it stands, so it is brought to its fixed length once. The
  // check value pads with blanks too and is not changed by this.
  config_.identification.resize(20, ' ');
  for (auto& t : tuners_) t.set_failure(config_.tune_fail_at);
  if (config_.profile == SimConfig::Profile::Demo) {
    // Static on, under the temperature controller (the factory input selection).
    constexpr std::int32_t kStaticOn = 1;
    db_.set_int(pid::kTecEnable, 1, kStaticOn);
    db_.set_float(pid::kTargetTemp, 1, kDemoTargetTemperature);
  }
  // The order matters: the Demo values must be in the database before the settings are copied from
  // it, and the live values are computed from those settings.
  refresh_settings();
  update_live_values();
}

// Read from the database on each call, so an address changed by SA or a parameter write counts
// from the next request on.
std::uint8_t SimDevice::address() const {
  return static_cast<std::uint8_t>(db_.get_int(pid::kDeviceAddress, 1));
}
std::uint16_t SimDevice::firmware_version() const {
  return static_cast<std::uint16_t>(db_.get_int(pid::kFirmwareVersion, 1));
}
std::uint32_t SimDevice::build_number() const {
  return static_cast<std::uint32_t>(db_.get_int(pid::kBuildNumber, 1));
}

// The order of the tests is the priority: a restart hides the boot loader, which hides the
// initialisation, which hides an error. Run is reported as soon as either channel's enable setting
// is not 0, which includes the live choice 2 even while the live switch is off.
int SimDevice::state() const {
  if (rebooting_) return device_state::kResetting;
  if (boot_loader_.active()) return device_state::kBootloader;
  if (time_ < boot_time_ + config_.init_time_s) return device_state::kInit;
  if (error_.number != 0) return device_state::kError;
  for (const auto& s : settings_)
    if (s.enable != 0) return device_state::kRun;
  return device_state::kReady;
}

// The same conditions as in state(), without the enable settings: those are judged for each
// channel by its model. Initialisation counts from boot_time_, so the output stays off for
// init_time_s after a restart as well.
bool SimDevice::output_allowed() const {
  return !rebooting_ && !boot_loader_.active() && error_.number == 0 &&
         time_ >= boot_time_ + config_.init_time_s;
}

// --- time -----------------------------------------------------------------

void SimDevice::refresh_settings() {
  // An unchanged generation means that no client write was accepted since the last copy, so the
  // many map look-ups below are skipped. This matters because run_until() calls here once per
  // control period.
  if (settings_generation_ == db_.generation()) return;
  settings_generation_ = db_.generation();
  for (std::uint32_t inst = 1; inst <= 2; ++inst) {
    // Database instances count from 1, the array from 0.
    ChannelSettings& s = settings_[inst - 1];
    s.mode = db_.get_int(pid::kTecMode, inst);
    s.enable = db_.get_int(pid::kTecEnable, inst);
    s.modelization = db_.get_int(pid::kModelization, inst);
    s.polarity = db_.get_int(pid::kPeltierPolarity, inst);
    s.set_current = db_.get_float(pid::kSetCurrent, inst);
    s.set_voltage = db_.get_float(pid::kSetVoltage, inst);
    s.limit_current = db_.get_float(pid::kLimitCurrent, inst);
    s.limit_voltage = db_.get_float(pid::kLimitVoltage, inst);
    s.error_current = db_.get_float(pid::kErrorLimitCurrent, inst);
    s.error_voltage = db_.get_float(pid::kErrorLimitVoltage, inst);
    s.target = db_.get_float(pid::kTargetTemp, inst);
    s.proximity = db_.get_float(pid::kProximityWidth, inst);
    s.coarse_ramp = db_.get_float(pid::kCoarseRamp, inst);
    s.kp = db_.get_float(pid::kKp, inst);
    s.ti = db_.get_float(pid::kTi, inst);
    s.td = db_.get_float(pid::kTd, inst);
    s.d_damping = db_.get_float(pid::kDPartDamping, inst);
    s.imax = db_.get_float(pid::kPeltierImax, inst);
    s.dtmax = db_.get_float(pid::kPeltierDtMax, inst);
    s.resistor_r = db_.get_float(pid::kResistorResistance, inst);
    s.resistor_imax = db_.get_float(pid::kResistorImax, inst);
    s.coolheat_low = db_.get_float(pid::kCoolHeatLow, inst);
    s.coolheat_high = db_.get_float(pid::kCoolHeatHigh, inst);
    s.obj_offset = db_.get_float(pid::kObjOffset, inst);
    s.obj_gain = db_.get_float(pid::kObjGain, inst);
    s.obj_under = db_.get_float(pid::kObjUnder, inst);
    s.obj_over = db_.get_float(pid::kObjOver, inst);
    s.obj_max_ramp = db_.get_float(pid::kObjMaxRamp, inst);
    s.sink_offset = db_.get_float(pid::kSinkOffset, inst);
    s.sink_gain = db_.get_float(pid::kSinkGain, inst);
    s.sink_under = db_.get_float(pid::kSinkUnder, inst);
    s.sink_over = db_.get_float(pid::kSinkOver, inst);
    s.sink_max_ramp = db_.get_float(0x00020050, inst);
    s.sink_mode = db_.get_int(pid::kSinkMode, inst);
    s.sink_fixed = db_.get_float(pid::kSinkFixedTemp, inst);
    s.stability_window = db_.get_float(pid::kStabilityTemp, inst);
    s.stability_time = db_.get_float(pid::kStabilityTime, inst);
    s.stability_max_time = db_.get_float(pid::kStabilityMaxTime, inst);
    s.fan_enable = db_.get_int(pid::kFanEnable, inst) != 0;
    s.fan_target = db_.get_float(pid::kFanTarget, inst);
    s.fan_kp = db_.get_float(pid::kFanKp, inst);
    s.fan_min = db_.get_float(pid::kFanSpeedMin, inst);
    s.fan_max = db_.get_float(pid::kFanSpeedMax, inst);
  }
}

// Instance 1's setting decides the period for both channels. Choice 0 runs at 10 Hz and choice 2
// at 1 Hz; any other runs at 90 Hz on device type 7358 and at 80 Hz on the rest.
double SimDevice::control_period() const {
  switch (db_.get_int(pid::kControlSpeed, 1)) {
    case 0:
      return 0.1;
    case 2:
      return 1.0;
    default:
      return db_.get_int(pid::kDeviceType, 1) == 7358 ? 1.0 / 90.0 : 1.0 / 80.0;
  }
}

// With a restart due at 12.0 s and a call for 15.0 s, the plant first runs to 12.0 with the output
// off, the restart then clears the controllers, and the second run covers the remaining 3 s,
// beginning with the initialisation time.
void SimDevice::advance_to(double now_s) {
  if (rebooting_ && now_s >= reboot_until_) {
    // The restart happens at its own moment, before later steps run.
    run_until(reboot_until_);
    finish_reboot();
  }
  run_until(now_s);
}

void SimDevice::run_until(double now_s) {
  // The part of a gap beyond the limit is skipped, not simulated: at time 100 a call for 10000
  // moves time_ straight to 6400. This bounds the work one late request can cause.
  if (now_s - time_ > kMaxCatchUp) time_ = now_s - kMaxCatchUp;
  bool stepped = false;
  for (;;) {
    // Refreshed before the time test, so settings written by the previous request are in place
    // even when no whole period has passed since. The period is read again on each pass because a
    // write may have changed it.
    refresh_settings();
    const double period = control_period();
    // Only whole periods are simulated. The remainder is not lost: time_ stays behind now_s by
    // less than one period and the next call picks it up from there.
    if (time_ + period > now_s) break;
    control_period_step(period);
    time_ += period;
    stepped = true;
  }
  // One update after the loop is enough, since no request can read the database between two steps.
  if (stepped || live_dirty_) update_live_values();
}

// Runs one control period for both channels. Until run_until() advances it afterwards, time_ is
// the start of the period, so time_ + period below is its end.
void SimDevice::control_period_step(double period) {
  // A period of 0.1 s gives 8 steps of 0.0125 s, 1 s gives 80, and the two fast rates give one.
  // The small subtraction keeps a rounding error in the quotient from adding a step.
  const int substeps = std::max(1, static_cast<int>(std::ceil(period / kSubstep - 1e-9)));
  const double dt = period / substeps;
  // Taken once for the whole period: an error latched further down switches the output off from
  // the next period on.
  const bool allowed = output_allowed();
  for (int ch = 0; ch < 2; ++ch) {
    const std::uint32_t inst = static_cast<std::uint32_t>(ch + 1);
    // A copy, because the live choice is replaced by plain on or off below and settings_ must keep
    // the 2 the client wrote.
    ChannelSettings s = settings_[ch];
    // "Live OFF/ON" follows the live switch, which a lookup table may set.
    if (s.enable == 2) s.enable = live_enable_[ch] ? 1 : 0;
    LutChannelView view{models_[ch].measured_object(s), s.target, s.coarse_ramp, models_[ch].stability};
    const LutAction lut = lut_exec_[ch].step(lut_, period, view);
    // The enable state for this period is already settled above, so a switch made by the table
    // takes effect in the next period.
    if (lut.output_enable) live_enable_[ch] = *lut.output_enable;
    if (lut.set_value) after_value_write(lut.set_value->first, inst, lut.set_value->second);
    if (lut.error != 0) latch(lut.error, static_cast<int>(inst), 0);
    // Points into lut, which outlives the steps below; null when the table gives no target for
    // this period.
    const double* override_target = lut.target ? &*lut.target : nullptr;
    for (int k = 0; k < substeps; ++k) {
      const PlantError e = models_[ch].step(s, dt, allowed, override_target);
      if (e.number != 0) latch(e.number, static_cast<int>(inst), e.parameter);
    }
    // The tuner advances once per control period, after the plant's steps, so it sees the newest
    // temperature.
    if (int e = tuners_[ch].step(period, tune_inputs(ch + 1)); e != 0) latch(e, static_cast<int>(inst), 0);
    // A negative time means that no self-test is running. The first period that ends at or after
    // the stored time finishes the test.
    if (self_test_until_[ch] >= 0 && time_ + period >= self_test_until_[ch]) {
      self_test_until_[ch] = -1;
      db_.set_int(pid::kSelfTestState, inst, 0);
    }
  }
  // The auto reset clears an error once its delay has passed.
  const double auto_reset = db_.get_float(pid::kAutoResetTime, 1);
  // An error latched at 50 s with a delay of 5 s is cleared by the first period that ends at 55 s
  // or later. A delay of 0 leaves it latched until a restart. A condition that persists is latched
  // again when a later step reports it.
  if (error_.number != 0 && auto_reset > 0 && time_ + period - error_.since >= auto_reset) error_ = {};

  const ChannelSettings& s1 = settings_[0];
  const ChannelSettings& s2 = settings_[1];
  // Test pattern in place of measurements: channel 3 at position 42 holds 300042. Positions stay
  // below the step of 100000, so channels cannot be confused, and the largest number, 665535, is
  // still exact in a float. A client can thus detect lost or swapped samples.
  if (config_.recorder_counter_pattern) {
    std::array<float, kRecorderChannels> set{};
    const std::uint16_t p = recorder_.position();
    for (int c = 1; c <= kRecorderChannels; ++c)
      set[static_cast<std::size_t>(c - 1)] = static_cast<float>(c * kCounterPatternStep + p);
    recorder_.record(set);
    return;
  }
  // Recorder channels 1 to 3 are object temperature, current and control variable of instance 1,
  // and 4 to 6 the same for instance 2. One set is stored per control period, however many plant
  // steps it took.
  recorder_.record({static_cast<float>(models_[0].measured_object(s1)),
                    static_cast<float>(models_[0].current), static_cast<float>(models_[0].control_variable),
                    static_cast<float>(models_[1].measured_object(s2)),
                    static_cast<float>(models_[1].current), static_cast<float>(models_[1].control_variable)});
}

TuneInputs SimDevice::tune_inputs(int inst) const {
  const ChannelSettings& s = settings_[inst - 1];
  const ChannelModel& m = models_[inst - 1];
  TuneInputs in;
  // The second half covers a channel that is enabled in mode 2 but whose model does not report an
  // active controller yet, so that tuning may start right after the enable.
  in.controller_running = m.controller_active || (output_allowed() && s.mode == 2 && s.enable != 0);
  // Positive while the object is warmer than its target.
  in.error_to_target = m.measured_object(s) - s.target;
  in.imax = s.imax;
  in.object_time_constant = 28.0;
  return in;
}

// Keeps the first error only: later ones are dropped until the auto reset or a restart clears it,
// so the reported number, instance and parameter belong to the original cause.
void SimDevice::latch(int number, int instance, std::uint32_t parameter) {
  if (error_.number != 0) return;
  error_ = {number, instance, parameter, time_};
  live_dirty_ = true;
}

// Derives the monitored parameters and values from the models, tuners and tables. It writes
// through the device's own setters, so whatever a client stored in one of these entries is
// replaced at the next update. The flag is cleared first; run_until() and handle() call here when
// it is set.
void SimDevice::update_live_values() {
  live_dirty_ = false;
  const Converter conv = converter_for(static_cast<std::uint32_t>(db_.get_int(pid::kDeviceType, 1)),
                                       static_cast<std::uint32_t>(db_.get_int(pid::kHardwareVersion, 1)));
  const double input_voltage = 24.0;
  double current_sum = 0, heat = 0;
  for (std::uint32_t inst = 1; inst <= 2; ++inst) {
    const ChannelModel& m = models_[inst - 1];
    const ChannelSettings& s = settings_[inst - 1];
    const double obj = m.measured_object(s);
    const double sink = m.measured_sink(s);
    db_.set_float(pid::kObjTemperature, inst, static_cast<float>(obj));
    db_.set_float(pid::kSinkTemperature, inst, static_cast<float>(sink));
    db_.set_float(pid::kTargetObjectTemp, inst, static_cast<float>(m.target));
    db_.set_float(pid::kRampNominal, inst, static_cast<float>(m.ramp_nominal));
    db_.set_float(pid::kModelCurrent, inst, static_cast<float>(m.current));
    db_.set_float(pid::kActualCurrent, inst, static_cast<float>(m.current));
    db_.set_float(pid::kActualVoltage, inst, static_cast<float>(m.voltage));
    db_.set_float(pid::kControlVariable, inst, static_cast<float>(m.control_variable));
    db_.set_float(pid::kPidLowerLimit, inst, -100.0f);
    db_.set_float(pid::kPidUpperLimit, inst, 100.0f);
    // The model's own temperatures, whereas the object and sink temperatures above went through
    // the measurement with the channel's settings.
    db_.set_float(pid::kObjMeasTemp, inst, static_cast<float>(m.object_temperature));
    db_.set_float(pid::kSinkMeasTemp, inst, static_cast<float>(m.sink_temperature));
    db_.set_int(pid::kStabilityState, inst, m.stability);
    db_.set_float(pid::kFanCoolPower, inst, static_cast<float>(m.fan_power));
    db_.set_float(pid::kFanSpeed, inst, static_cast<float>(m.fan_speed));
    db_.set_float(pid::kTimeBase, inst, static_cast<float>(inst == 1 ? control_period() : control_period()));

    // Object sensor readings.
    const int sensor = db_.get_int(pid::kSensorType, inst);
    const double i_src = source_current(conv, db_.get_int(pid::kCurrentSource, inst));
    const double rs = db_.get_float(pid::kObjSeriesResistor, inst);
    double r_obj = 0, u_obj = 0;
    // Type 3 delivers a voltage that is linear in temperature: a voltage at a reference
    // temperature plus a slope. With 0.5 V at 25 degrees and 0.01 V per degree, 35 degrees gives
    // 0.6 V. It has no resistance, so r_obj stays 0.
    if (sensor == 3) {
      u_obj = db_.get_float(0x000200D3, inst) +
              db_.get_float(0x000200D5, inst) * (m.object_temperature - db_.get_float(0x000200D1, inst));
    } else {
      r_obj = sensor_resistance(sensor, m.object_temperature, db_, inst);
      u_obj = r_obj * i_src;
    }
    db_.set_float(pid::kObjResistance, inst, static_cast<float>(r_obj));
    db_.set_float(pid::kObjVoltage, inst, static_cast<float>(u_obj));
    // The share of full scale the converter sees: the voltage against 2.5 V for type 3, otherwise
    // the sensor's part of the divider with the series resistor. Equal resistors give 0.5 and a
    // reading of 4194303, since the cast truncates. The test of the sum avoids dividing by zero.
    const double ratio =
        sensor == 3 ? std::clamp(u_obj / 2.5, 0.0, 1.0) : (r_obj + rs > 0 ? r_obj / (r_obj + rs) : 0.0);
    db_.set_int(pid::kObjAdc, inst, static_cast<std::int32_t>(ratio * 8388607.0));
    db_.set_float(pid::kObjMinU, inst, -2.5f);
    db_.set_float(pid::kObjMaxU, inst, 2.5f);
    db_.set_float(pid::kObjMinR, inst, 100.0f);
    db_.set_float(pid::kObjMaxR, inst, 1.0e6f);
    db_.set_float(pid::kObjMinT, inst, -50.0f);
    db_.set_float(pid::kObjMaxT, inst, 200.0f);

    // Sink sensor readings (always an NTC).
    const double r_sink = ntc_resistance(
        m.sink_temperature, db_.get_float(pid::kSinkNtcT1, inst), db_.get_float(pid::kSinkNtcR1, inst),
        db_.get_float(pid::kSinkNtcT2, inst), db_.get_float(pid::kSinkNtcR2, inst),
        db_.get_float(pid::kSinkNtcT3, inst), db_.get_float(pid::kSinkNtcR3, inst));
    const double rv = db_.get_float(pid::kSinkSeriesResistor, inst);
    db_.set_float(pid::kSinkResistance, inst, static_cast<float>(r_sink));
    // A divider again, scaled to 4095: a sensor equal to its series resistor reads 2047. The lower
    // bound of 1 ohm keeps the denominator positive when the resistor is set to 0.
    db_.set_int(pid::kSinkAdc, inst,
                static_cast<std::int32_t>(4095.0 * r_sink / (r_sink + std::max(1.0, rv))));
    db_.set_float(pid::kSinkMinR, inst, 200.0f);
    db_.set_float(pid::kSinkMaxR, inst, 300000.0f);
    // The minimum is the warmer end on purpose: an NTC has its lowest resistance at its highest
    // temperature, so these limits pair with the resistance limits above.
    db_.set_float(pid::kSinkMinT, inst, 150.0f);
    db_.set_float(pid::kSinkMaxT, inst, -40.0f);

    // Output stage debug values: the H bridge's two half bridges.
    db_.set_float(pid::kDebugU1A, inst, static_cast<float>(input_voltage / 2 + m.voltage / 2));
    db_.set_float(pid::kDebugU1B, inst, static_cast<float>(input_voltage / 2 - m.voltage / 2));
    db_.set_float(pid::kDebugI1A, inst, static_cast<float>(m.current));
    db_.set_float(pid::kDebugI1B, inst, static_cast<float>(-m.current));
    // With 12 V at the output and 24 V input, the relative value is 50 % and the half bridges run
    // at 75 % and 25 %, which matches their 18 V and 6 V above.
    db_.set_float(pid::kDebugRelPwm, inst, static_cast<float>(100.0 * m.voltage / input_voltage));
    db_.set_float(pid::kDebugAbsPwmA, inst, static_cast<float>(50.0 + 50.0 * m.voltage / input_voltage));
    db_.set_float(pid::kDebugAbsPwmB, inst, static_cast<float>(50.0 - 50.0 * m.voltage / input_voltage));
    db_.set_float(pid::kSymmetryCorrection, inst, 0.0f);

    // Self-check results.
    db_.set_float(pid::kSelfTestAvdd, inst, conv == Converter::Ads1247_5V ? 5.0f : 3.3f);
    db_.set_float(pid::kSelfTestIrs, inst, static_cast<float>(i_src));
    db_.set_float(pid::kSelfTestVref, inst, 2.048f);

    // Auto-tuning and lookup-table values.
    const AutoTuner& t = tuners_[inst - 1];
    const TuneResults& r = t.results();
    db_.set_value_int(vnum::kTuneStatus, inst, t.status());
    db_.set_value_float(vnum::kTuneProgress, inst, static_cast<float>(t.progress()));
    db_.set_value_float(vnum::kTune2a, inst, r.amplitude2a);
    db_.set_value_float(vnum::kTune2d, inst, r.amplitude2d);
    db_.set_value_float(vnum::kTuneKu, inst, r.ku);
    db_.set_value_float(vnum::kTuneTu, inst, r.tu);
    db_.set_value_float(vnum::kTuneKp, inst, r.kp);
    db_.set_value_float(vnum::kTuneTi, inst, r.ti);
    db_.set_value_float(vnum::kTuneTd, inst, r.td);
    db_.set_value_float(vnum::kTuneRamp, inst, r.ramp);
    db_.set_value_float(vnum::kTuneProximity, inst, r.proximity);
    db_.set_value_float(vnum::kTuneSlowKp, inst, r.slow_kp);
    db_.set_value_float(vnum::kTuneSlowTi, inst, r.slow_ti);
    db_.set_value_float(vnum::kTuneDamping, inst, r.damping);
    const LutExecutor& x = lut_exec_[inst - 1];
    db_.set_value_int(vnum::kLutStatus, inst, x.status(lut_));
    db_.set_value_int(vnum::kLutIndex, inst, static_cast<std::int32_t>(x.index()));
    db_.set_value_int(vnum::kLutExecutionsDone, inst, static_cast<std::int32_t>(x.executions_done()));
    db_.set_value_int(vnum::kLutSubTables, inst, static_cast<std::int32_t>(lut_.sub_table_count()));

    // Magnitudes are summed, so that one channel heating and the other cooling do not cancel out.
    current_sum += std::fabs(m.current);
    heat += std::fabs(m.current * m.voltage);
  }
  db_.set_int(pid::kSinkAdc, 3, 2048);
  db_.set_int(pid::kSinkAdc, 4, 2048);
  // The base plate sits 5 degrees above ambient and rises 0.2 degrees per watt of output power: 10
  // W gives ambient plus 7.
  db_.set_float(pid::kBasePlateTemp, 1, static_cast<float>(kAmbient + 5.0 + 0.2 * heat));
  db_.set_float(pid::kInputVoltage, 1, static_cast<float>(input_voltage));
  db_.set_float(pid::kMediumSupply, 1, 10.0f);
  db_.set_float(pid::kSupply3V3, 1, 3.3f);
  db_.set_int(pid::kErrorNumber, 1, error_.number);
  db_.set_int(pid::kErrorInstance, 1, error_.instance);
  db_.set_int(pid::kErrorParameter, 1, static_cast<std::int32_t>(error_.parameter));
  db_.set_int(pid::kSystickMax, 1, 420);
  db_.set_int(pid::kSystickAvg, 1, 130);
  db_.set_int(pid::kFlashStatus, 1, 0);
  db_.set_float(pid::kOutputCurrentSum, 1, static_cast<float>(current_sum));
  db_.set_int(pid::kInputStates, 1, 0);
  db_.set_value_int(vnum::kInputStates, 1, 0);
  const bool extended = db_.get_int(0x000100B7, 1) == 1;
  db_.set_float(pid::kDevTempCurrentLimit, 1, extended ? 6.0f : 10.0f);
  db_.set_float(pid::kDevTempTempLimit, 1, extended ? 85.0f : 60.0f);
  // Put back to 0 on each update, so a request written here does not stay set.
  db_.set_int(pid::kSinkFilterReset, 1, 0);
  db_.set_value_int(vnum::kRecorder, 1, recorder_.position());
}

// --- reboot ---------------------------------------------------------------

void SimDevice::begin_reboot(double duration) {
  // Only marks the restart: the command that caused it is still answered, because handle() tested
  // the flag before dispatching. Later requests go unanswered until advance_to() reaches
  // reboot_until_ and calls finish_reboot().
  rebooting_ = true;
  reboot_until_ = time_ + duration;
}

// Brings the volatile state back to its start-up values and leaves the settings in the database
// alone. The version and build of an update, if boot_control() left them, become the reported ones
// here and not before the restart.
void SimDevice::finish_reboot() {
  rebooting_ = false;
  // Initialisation counts from the planned moment, not from the later request that happened to
  // notice it.
  boot_time_ = reboot_until_;
  expected_baud_ = kInitialBaudRate;
  error_ = {};
  if (pending_version_) db_.set_int(pid::kFirmwareVersion, 1, *pending_version_);
  if (pending_build_) db_.set_int(pid::kBuildNumber, 1, static_cast<std::int32_t>(*pending_build_));
  pending_version_.reset();
  pending_build_.reset();
  boot_loader_.reset();
  for (auto& t : tuners_) t.cancel();
  for (auto& x : lut_exec_) x.cancel();
  for (auto& m : models_) m.restart_controller();
  live_enable_ = {true, true};
  live_dirty_ = true;
}

// --- requests -------------------------------------------------------------

DeviceOutput SimDevice::handle(const DecodedRequest& request, double now_s) {
  // Time comes first, so that the command acts on the state at now_s and a restart that is already
  // over does not swallow the request.
  advance_to(now_s);
  DeviceOutput out;
  if (silent_ || rebooting_) return out;
  const bool broadcast = request.address == kBroadcastAddress;
  if (!broadcast && request.address != address()) return out;

  const std::string_view payload = request.payload;
  // Queries have a three-character name including the question mark, other commands two. "?VR"
  // followed by six digits splits into the name and six digits of arguments. A payload shorter
  // than its name gives a name that matches no table row and ends as an unknown command.
  const std::size_t name_length = (!payload.empty() && payload[0] == '?') ? 3 : 2;
  const std::string_view cmd = payload.substr(0, std::min(name_length, payload.size()));
  const std::string_view args = payload.substr(cmd.size());
  // Taken before the command runs: a request that changes the address is still answered under the
  // old one.
  const std::uint8_t reply_address = address();
  // Kept for boot_data(), which uses it to recognise a repeated message.
  request_sequence_ = request.sequence;
  Reply r = dispatch(cmd, args, request.start);
  if (live_dirty_) update_live_values();

  out.action = r.action;
  out.action_s = r.action_s;
  // A broadcast is carried out, and its link action passed on, but it gets no reply bytes, since
  // several devices would answer at once.
  if (broadcast) return out;
  out.delay_s = r.delay_s;
  // An error wins over the other reply forms and is sent as a plus sign and two hex digits, so a
  // value out of limits gives "+04". An acknowledgement carries the request's checksum instead of
  // a payload.
  if (r.error != DeviceError::None) {
    std::string err = "+";
    append_uc_hex(err, static_cast<std::uint8_t>(r.error));
    out.bytes = encode_reply(reply_address, request.sequence, err);
  } else if (r.ack) {
    out.bytes = encode_ack(reply_address, request.sequence, request.crc);
  } else {
    out.bytes = encode_reply(reply_address, request.sequence, r.payload);
  }
  return out;
}

// Looks the name up in the table, checks the channel and calls the handler. A channel other than
// the service channel is judged by the control flag.
SimDevice::Reply SimDevice::dispatch(std::string_view cmd, std::string_view args, char channel) {
  const CommandSpec* spec = nullptr;
  for (const CommandSpec& c : kCommands)
    if (c.name == cmd) spec = &c;
  if (!spec || !(channel == kServiceChannel ? spec->service : spec->control))
    return fail(DeviceError::UnknownCommand);
  // Anything but a plain read may change what the live values show.
  static constexpr std::string_view kPlainReads[] = {"?IF", "?VI", "?DS", "?PR", "?PL", "?PX",
                                                     "?VR", "?VL", "?VB", "?ID", "?RS"};
  if (std::find(std::begin(kPlainReads), std::end(kPlainReads), cmd) == std::end(kPlainReads))
    live_dirty_ = true;
  if (cmd == "?IF") return identify(args);
  if (cmd == "?VI") return version(args);
  if (cmd == "CS") return change_speed(args);
  if (cmd == "RS") return reset(args);
  if (cmd == "JB") return jump_boot(args);
  if (cmd == "?DS") return status(args);
  if (cmd == "?PR") return parameter_read(args);
  if (cmd == "PS") return parameter_set(args);
  if (cmd == "?PL") return parameter_limits(args);
  if (cmd == "?PX") return bulk_read(args);
  if (cmd == "?VR") return value_read(args);
  if (cmd == "VS") return value_set(args);
  if (cmd == "?VL") return value_limits(args);
  if (cmd == "?VB") return text_read(args);
  if (cmd == "VB") return text_write(args);
  if (cmd == "?ID") return unique_id(args);
  if (cmd == "?RS") return recorder_query(args);
  if (cmd == "?SD") return settings_download(args);
  if (cmd == "SA") return set_address(args);
  if (cmd == "?BC") return boot_control(args);
  if (cmd == "?BS") return boot_data(args);
  // Only ?LT is left here, since names outside the table were refused above. A new table row
  // therefore needs its own line in this chain, or it would end up in the lookup-table handler.
  return lookup_download(args);
}

SimDevice::Reply SimDevice::identify(std::string_view args) {
  if (!args.empty()) return fail(DeviceError::Malformed);
  Reply r;
  r.payload = config_.identification;
  return r;
}

SimDevice::Reply SimDevice::version(std::string_view args) {
  if (!args.empty()) return fail(DeviceError::Malformed);
  Reply r;
  r.payload = hex4(firmware_version()) + hex8(build_number());
  return r;
}

SimDevice::Reply SimDevice::status(std::string_view args) {
  if (!args.empty()) return fail(DeviceError::Malformed);
  Reply r;
  r.payload = hex2(static_cast<std::uint32_t>(state()));
  return r;
}

SimDevice::Reply SimDevice::unique_id(std::string_view args) {
  if (!args.empty()) return fail(DeviceError::Malformed);
  Reply r;
  for (std::uint16_t w : config_.unique_id) r.payload += hex4(w);
  return r;
}

SimDevice::Reply SimDevice::change_speed(std::string_view args) {
  const auto baud = args.size() == 8 ? hex_field(args, 0, 8) : std::nullopt;
  if (!baud) return fail(DeviceError::Malformed);
  if (*baud < kMinBaud || *baud > kMaxBaud) return fail(DeviceError::OutOfLimits);
  // Stored only after the length and both limits are checked; a restart puts the initial rate
  // back.
  expected_baud_ = *baud;
  Reply r;
  r.ack = true;
  return r;
}

SimDevice::Reply SimDevice::reset(std::string_view args) {
  if (!args.empty()) return fail(DeviceError::Malformed);
  begin_reboot(config_.reboot_time_s);
  Reply r;
  r.ack = true;
  r.action = LinkAction::Reboot;
  r.action_s = config_.reboot_time_s;
  return r;
}

SimDevice::Reply SimDevice::jump_boot(std::string_view args) {
  if (!args.empty()) return fail(DeviceError::Malformed);
  // From here on handle() returns before dispatching while this is set, so not even a reset
  // command gets through. The acknowledgement of this request is still sent.
  silent_ = true;
  Reply r;
  r.ack = true;
  r.action = LinkAction::Silence;
  return r;
}

SimDevice::Reply SimDevice::parameter_read(std::string_view args) {
  return read_entry(args, kParameterIdDigits, ReadKind::Word);
}

SimDevice::Reply SimDevice::parameter_set(std::string_view args) {
  const auto id = hex_field(args, 0, 8);
  const auto inst = hex_field(args, 8, 2);
  const auto value = hex_field(args, 10, 8);
  if (args.size() != 18 || !id || !inst || !value) return fail(DeviceError::Malformed);
  // The database checks the write. Its error goes to the client unchanged, and the follow-up work
  // runs only for an accepted value.
  if (DeviceError e = db_.write_parameter(*id, *inst, *value); e != DeviceError::None) return fail(e);
  after_parameter_write(*id, *inst);
  Reply r;
  r.ack = true;
  return r;
}

// Shared by PS and the setting download, so that both ways of writing have the same side effects.
// Call it only after the database has accepted the write, because it reads the new value back from
// there.
void SimDevice::after_parameter_write(std::uint32_t id, std::uint32_t inst) {
  live_dirty_ = true;
  // Device type and hardware version also exist as value numbers; copying them keeps both readings
  // equal.
  if (id == pid::kDeviceType) db_.set_value_int(vnum::kDeviceType, 1, db_.get_int(id, 1));
  if (id == pid::kHardwareVersion) db_.set_value_int(vnum::kHardwareVersion, 1, db_.get_int(id, 1));
  // Selecting the live choice starts with the switch on, so the channel does not stay off because
  // of an earlier table's switch.
  if (id == pid::kTecEnable && db_.get_int(id, inst) == 2) live_enable_[inst - 1] = true;
}

SimDevice::Reply SimDevice::parameter_limits(std::string_view args) {
  return read_entry(args, kParameterIdDigits, ReadKind::Limits);
}

// Serves four commands. The number of id digits selects the table, 8 for parameters and 4 for
// values, and the kind selects the reply: the current word as 8 digits, or type, minimum and
// maximum as 2 + 8 + 8 digits.
SimDevice::Reply SimDevice::read_entry(std::string_view args, std::size_t id_digits, ReadKind kind) {
  const auto id = hex_field(args, 0, id_digits);
  const auto inst = hex_field(args, id_digits, 2);
  if (args.size() != id_digits + 2 || !id || !inst) return fail(DeviceError::Malformed);
  DeviceError error = DeviceError::None;
  const Entry* e = id_digits == kParameterIdDigits
                       ? db_.parameter(*id, *inst, &error)
                       : db_.value(static_cast<std::uint16_t>(*id), *inst, &error);
  if (!e) return fail(error);
  Reply r;
  r.payload = kind == ReadKind::Word
                  ? hex8(e->raw)
                  : hex2(static_cast<std::uint32_t>(e->type)) + hex8(e->min) + hex8(e->max);
  return r;
}

SimDevice::Reply SimDevice::bulk_read(std::string_view args) {
  const auto count = hex_field(args, 0, 2);
  // Each item takes 10 digits, so a count of 3 needs exactly 32 characters. An empty list is
  // refused.
  if (!count || *count == 0 || args.size() != 2 + 10 * std::size_t{*count})
    return fail(DeviceError::Malformed);
  Reply r;
  r.payload.reserve(8 * *count);
  for (std::uint32_t k = 0; k < *count; ++k) {
    const auto id = hex_field(args, 2 + 10 * k, 8);
    const auto inst = hex_field(args, 10 + 10 * k, 2);
    if (!id || !inst) return fail(DeviceError::Malformed);
    DeviceError error = DeviceError::None;
    const Entry* e = db_.parameter(*id, *inst, &error);
    // One bad item fails the whole request: the words collected so far are dropped, so a client
    // never has to match a partial list.
    if (!e) return fail(error);
    r.payload += hex8(e->raw);
  }
  return r;
}

SimDevice::Reply SimDevice::value_read(std::string_view args) {
  return read_entry(args, kValueNumberDigits, ReadKind::Word);
}

SimDevice::Reply SimDevice::value_set(std::string_view args) {
  const auto number = hex_field(args, 0, 4);
  const auto inst = hex_field(args, 4, 2);
  const auto value = hex_field(args, 6, 8);
  if (args.size() != 14 || !number || !inst || !value) return fail(DeviceError::Malformed);
  const auto n = static_cast<std::uint16_t>(*number);
  // The write comes before its effect, so a refused value starts nothing.
  if (DeviceError e = db_.write_value(n, *inst, *value); e != DeviceError::None) return fail(e);
  if (DeviceError e = after_value_write(n, *inst, *value); e != DeviceError::None) return fail(e);
  Reply r;
  r.ack = true;
  return r;
}

// Carries out what a written value triggers, both for VS and for a value set by a running lookup
// table. The trigger numbers act on the word 1 only; other words have no effect there.
DeviceError SimDevice::after_value_write(std::uint16_t number, std::uint32_t inst, std::uint32_t raw) {
  live_dirty_ = true;
  const int ch = static_cast<int>(inst) - 1;
  const bool one = raw == 1;
  switch (number) {
    case vnum::kTuneStart:
      if (one) {
        // The model speed is read now, so a client has to write it before the start. A refusal by
        // the tuner is latched as a device error, while the write itself still counts as
        // successful.
        const int e = tuners_[ch].start(db_.get_value_int(vnum::kTuneModelSpeed, inst),
                                        tune_inputs(static_cast<int>(inst)));
        if (e != 0) latch(e, static_cast<int>(inst), 0);
      }
      break;
    case vnum::kTuneCancel:
      if (one) tuners_[ch].cancel();
      break;
    case vnum::kLutStart:
      if (one) {
        const ChannelSettings& s = settings_[ch];
        // Table and repetitions are likewise taken from the database at this moment and must be
        // written beforehand.
        lut_exec_[ch].start(
            lut_, db_.get_value_int(vnum::kLutTableId, inst), db_.get_value_int(vnum::kLutRepetitions, inst),
            LutChannelView{models_[ch].measured_object(s), s.target, s.coarse_ramp, models_[ch].stability});
      }
      break;
    case vnum::kLutCancel:
      if (one) lut_exec_[ch].cancel();
      break;
    case vnum::kSelfTestTrigger:
      if (one) {
        // The state reads 1 until control_period_step() reaches this time; a second trigger during
        // the test moves the end back.
        self_test_until_[ch] = time_ + kSelfTestTime;
        db_.set_int(pid::kSelfTestState, inst, 1);
      }
      break;
    default:
      // A program's SET_FLOAT / SET_INT goes through the same checks.
      if (!db_.value(number, inst)) return DeviceError::UnknownId;
      break;
  }
  return DeviceError::None;
}

SimDevice::Reply SimDevice::value_limits(std::string_view args) {
  return read_entry(args, kValueNumberDigits, ReadKind::Limits);
}

SimDevice::Reply SimDevice::text_read(std::string_view args) {
  const auto number = hex_field(args, 0, 4);
  const auto inst = hex_field(args, 4, 2);
  const auto offset = hex_field(args, 6, 8);
  const auto max = hex_field(args, 14, 4);
  if (args.size() != 18 || !number || !inst || !offset || !max) return fail(DeviceError::Malformed);
  const std::string* text = db_.text(static_cast<std::uint16_t>(*number), *inst);
  if (!text) {
    // A number that exists as an ordinary value gives a wrong type; otherwise the look-up's own
    // error tells an unknown number from an unknown instance.
    DeviceError error = DeviceError::UnknownId;
    if (db_.value(static_cast<std::uint16_t>(*number), *inst, &error)) error = DeviceError::WrongType;
    return fail(error);
  }
  // An offset past the end is pulled back to the end and gives an empty piece instead of an error.
  const std::size_t from = std::min<std::size_t>(*offset, text->size());
  const std::size_t n = std::min<std::size_t>({text->size() - from, *max, kTextCapacity});
  Reply r;
  // Reply: 4 digits of length, "01", then two digits per byte. A 5-byte text read from offset 2
  // with a maximum of 10 begins "000301" and has 6 more digits.
  r.payload = hex4(static_cast<std::uint32_t>(n)) + "01";
  for (std::size_t i = 0; i < n; ++i) r.payload += hex2(static_cast<std::uint8_t>((*text)[from + i]));
  return r;
}

SimDevice::Reply SimDevice::text_write(std::string_view args) {
  const auto number = hex_field(args, 0, 4);
  const auto inst = hex_field(args, 4, 2);
  const auto offset = hex_field(args, 6, 8);
  const auto count = hex_field(args, 14, 4);
  const auto flag = hex_field(args, 18, 2);
  if (!number || !inst || !offset || !count || !flag || args.size() != 20 + 2 * std::size_t{*count} ||
      !is_hex(args.substr(20)))
    return fail(DeviceError::Malformed);
  const std::string* old = db_.text(static_cast<std::uint16_t>(*number), *inst);
  // The old text is kept up to the offset and the rest is dropped: "xy" written at offset 2 of
  // "ABCDEF" leaves "ABxy". A long text can thus be sent in consecutive pieces, in ascending
  // order; an offset past the end appends.
  std::string bytes = old ? old->substr(0, std::min<std::size_t>(*offset, old->size())) : std::string();
  for (std::uint32_t i = 0; i < *count; ++i)
    bytes.push_back(static_cast<char>(*hex_field(args, 20 + 2 * i, 2)));
  if (DeviceError e = db_.write_text(static_cast<std::uint16_t>(*number), *inst, std::move(bytes));
      e != DeviceError::None)
    return fail(e);
  Reply r;
  r.ack = true;
  return r;
}

SimDevice::Reply SimDevice::recorder_query(std::string_view args) {
  const auto id = hex_field(args, 0, 4);
  const auto channel = hex_field(args, 4, 2);
  const auto op = hex_field(args, 6, 2);
  if (!id || !channel || !op) return fail(DeviceError::Malformed);
  if (*id != kRecorderId) return fail(DeviceError::UnknownId);
  // Recorder::read() indexes a sample set with this number minus one and does not check it itself.
  if (*channel < 1 || *channel > kRecorderChannels) return fail(DeviceError::UnknownInstance);
  Reply r;
  if (*op == 0) {
    if (args.size() != 8) return fail(DeviceError::Malformed);
    r.payload = hex4(recorder_.position());
    return r;
  }
  const auto from = hex_field(args, 8, 4);
  const auto max = hex_field(args, 12, 4);
  if (*op != 1 || args.size() != 16 || !from || !max) return fail(DeviceError::Malformed);
  const RecorderBlock block = recorder_.read(static_cast<int>(*channel), static_cast<std::uint16_t>(*from),
                                             static_cast<std::uint16_t>(*max));
  // Reply: next position (4 digits), more flag (2), count (4), then the samples. An empty block
  // with the flag set tells the client to ask again from the new position.
  r.payload = hex4(block.next_position) + hex2(block.more ? 1 : 0) +
              hex4(static_cast<std::uint32_t>(block.samples.size()));
  for (float v : block.samples) append_float_hex(r.payload, v);
  return r;
}

// Answers with one status character instead of a "+" error. A text that is no record gets the same
// answer as a wrong check value. The check uses the version and build the device reports now, so
// records made for another firmware are refused.
SimDevice::Reply SimDevice::settings_download(std::string_view args) {
  Reply r;
  const auto record = parse_setting_record(args);
  if (!record ||
      record->check != setting_check_value(record->id, record->instance, record->value,
                                           config_.identification, firmware_version(), build_number())) {
    r.payload = std::string(1, kSettingWrongCheck);
    return r;
  }
  if (db_.write_parameter(record->id, record->instance, record->value) != DeviceError::None) {
    r.payload = std::string(1, kSettingNotApplied);
    return r;
  }
  after_parameter_write(record->id, record->instance);
  r.payload = std::string(1, kSettingTaken);
  return r;
}

SimDevice::Reply SimDevice::set_address(std::string_view args) {
  const auto type = hex_field(args, 0, 8);
  const auto serial = hex_field(args, 8, 8);
  const auto option = hex_field(args, 16, 2);
  const auto new_address = hex_field(args, 18, 2);
  if (args.size() != 20 || !type || !serial || !option || !new_address) return fail(DeviceError::Malformed);
  // Only the device with this type and serial number takes the address, while others acknowledge
  // without a change. That lets one broadcast reach a single device among several.
  if (static_cast<std::int32_t>(*type) == db_.get_int(pid::kDeviceType, 1) &&
      static_cast<std::int32_t>(*serial) == db_.get_int(pid::kSerialNumber, 1))
    db_.set_int(pid::kDeviceAddress, 1, static_cast<std::int32_t>(*new_address));
  Reply r;
  r.ack = true;
  return r;
}

SimDevice::Reply SimDevice::boot_control(std::string_view args) {
  const auto command = args.size() == 8 ? hex_field(args, 0, 8) : std::nullopt;
  if (!command) return fail(DeviceError::Malformed);
  Reply r;
  // The loader has to process the command first: start_requested() below reflects the result, and
  // the word is what the client gets back even when a restart follows.
  const std::uint32_t word = boot_loader_.control(*command);
  r.payload = hex8(word);
  if (*command == bl_command::kErase) r.delay_s = config_.erase_time_s;
  if (*command == bl_command::kStart && boot_loader_.start_requested()) {
    // Held back until finish_reboot(), so the old version is reported up to the restart. A
    // configured version takes precedence over the one in the image.
    pending_version_ =
        config_.firmware_after_update ? config_.firmware_after_update : boot_loader_.image_version();
    pending_build_ = boot_loader_.image_build();
    begin_reboot(config_.reboot_time_s);
    r.action = LinkAction::Reboot;
    r.action_s = config_.reboot_time_s;
  }
  return r;
}

SimDevice::Reply SimDevice::boot_data(std::string_view args) {
  const auto length = hex_field(args, 0, 8);
  if (!length) return fail(DeviceError::Malformed);
  Reply r;
  const std::string_view data = args.substr(8);
  // A message with the same sequence number and the same data is a repeat after a lost reply. It
  // gets the stored word again, so the loader does not take the same piece twice. Equal data under
  // a new sequence number counts as new.
  if (last_data_message_ && last_data_message_->sequence == request_sequence_ &&
      last_data_message_->data == data) {
    r.payload = hex8(last_data_message_->word);
    return r;
  }
  // When the announced length does not match, the loader is given an empty piece instead of the
  // data, and the failure bit is added to its status word.
  const std::uint32_t word =
      data.size() == *length ? boot_loader_.data(data) : (boot_loader_.data({}) | bl_status::kFailed);
  last_data_message_ = TakenDataMessage{request_sequence_, std::string(data), word};
  r.payload = hex8(word);
  return r;
}

// The first digit selects the step: 1 stores a page, 2 analyses the stored table.
SimDevice::Reply SimDevice::lookup_download(std::string_view args) {
  const auto cmd = hex_field(args, 0, 1);
  if (!cmd) return fail(DeviceError::Malformed);
  Reply r;
  if (*cmd == 1) {
    const auto page = hex_field(args, 1, 8);
    if (!page || args.size() != 9 + 2 * kLutPageBytes || !is_hex(args.substr(9)))
      return fail(DeviceError::Malformed);
    // Drawn only for a well-formed page, so malformed requests do not shift the seeded sequence. A
    // busy answer leaves the page unstored, and the client has to send it again.
    if (prng_.chance(config_.lut_busy_rate)) {
      r.payload = std::string(1, kLutBusy);
      return r;
    }
    std::array<std::uint8_t, kLutPageBytes> bytes{};
    for (std::size_t i = 0; i < kLutPageBytes; ++i)
      bytes[i] = static_cast<std::uint8_t>(*hex_field(args, 9 + 2 * i, 2));
    // Running programs are stopped before the page changes the table under them, even if the page
    // is then refused.
    for (auto& x : lut_exec_) x.cancel();
    r.payload = std::string(1, lut_.store_page(*page, bytes) ? kLutStored : kLutRefused);
    return r;
  }
  if (*cmd == 2 && args.size() == 1) {
    // A busy answer marks the analysis as begun but gives no verdict; the client repeats the
    // command until it is accepted or refused.
    if (prng_.chance(config_.lut_busy_rate)) {
      lut_.begin_analysis();
      r.payload = std::string(1, kLutBusy);
      return r;
    }
    r.payload = std::string(1, lut_.analyse() ? kLutAccepted : kLutRefused);
    return r;
  }
  return fail(DeviceError::Malformed);
}

}  // namespace qrm::sim
