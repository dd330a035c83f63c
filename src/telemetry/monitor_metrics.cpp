/*
 * Holds the fixed table that ties each monitored value to its MQTT topic leaf, its Prometheus
 * metric and the labels it is read from. monitor_metrics() hands out the whole table for walking,
 * and find_monitor_metric() goes from a topic leaf back to a row number. That row number is the
 * shared key: monitor_slot() turns it, with a channel, into the place of the value in a snapshot.
 * The data is constant and built at compile time, so reading it needs no lock or set-up call.
 */
#include "telemetry/monitor_metrics.h"

namespace qrm {

namespace {

// A row's position decides its slots, 2 * row and 2 * row + 1, so code must not store row numbers
// as literals that a reordering would shift. "fan_speed" is row 19 and uses slots 38 and 39;
// "driver_input_voltage" is row 20 and uses slot 40, leaving 41 without a channel. An empty second
// label is what makes a row device-wide, so a per-channel row needs both labels filled. Row order
// is also the order of families on the metrics page, where the metric name is written unchanged
// and must therefore be valid as it stands.
constexpr MonitorMetric kMonitorMetrics[] = {
    // Per channel.
    {"object_temperature", "qrm_object_temperature_celsius", "Object temperature.",
     {"label_PAR_OBJ1_TEMPERATURE", "label_PAR_OBJ2_TEMPERATURE"}},
    {"sink_temperature", "qrm_sink_temperature_celsius", "Heat-sink temperature.",
     {"label_PAR_SINK1_TEMPERATURE", "label_PAR_SINK2_TEMPERATURE"}},
    {"target_temperature", "qrm_target_temperature_celsius", "Target object temperature.",
     {"label_TargetObjectTemp1", "label_TargetObjectTemp2"}},
    {"ramp_nominal_temperature", "qrm_ramp_nominal_temperature_celsius",
     "Nominal object temperature of the ramp.",
     {"label_PAR_TEMP1_NOM_RAMP_NOM", "label_PAR_TEMP2_NOM_RAMP_NOM"}},
    {"thermal_power_model_current", "qrm_thermal_power_model_current_amperes",
     "Current of the thermal power model.", {"label_PAR_PELT1_NORM_INOM", "label_PAR_PELT2_NORM_INOM"}},
    {"output_current", "qrm_output_current_amperes", "Actual output current.",
     {"label_PAR_TEC1_Act_I", "label_PAR_TEC2_Act_I"}},
    {"output_voltage", "qrm_output_voltage_volts", "Actual output voltage.",
     {"label_PAR_TEC1_Act_U", "label_PAR_TEC2_Act_U"}},
    {"output_power", "qrm_output_power_watts", "Actual output power (current times voltage).",
     {"label_MonitorCH1ActualOutputPower", "label_MonitorCH2ActualOutputPower"}},
    {"pid_lower_limit", "qrm_pid_lower_limit_percent", "Lower limitation of the temperature controller.",
     {"label_PAR_PID_LIM_N1", "label_PAR_PID_LIM_N2"}},
    {"pid_upper_limit", "qrm_pid_upper_limit_percent", "Upper limitation of the temperature controller.",
     {"label_PAR_PID_LIM_P1", "label_PAR_PID_LIM_P2"}},
    {"control_variable", "qrm_control_variable_percent", "Control variable of the temperature controller.",
     {"label_PAR_TEMP1_CTRL_VAR", "label_PAR_TEMP2_CTRL_VAR"}},
    {"object_sensor_adc", "qrm_object_sensor_adc_raw", "Raw ADC value of the object sensor.",
     {"label_MoniTempObj1_ADC", "label_MoniTempObj2_ADC"}},
    {"object_differential_voltage", "qrm_object_differential_voltage_volts",
     "Differential voltage of the object sensor.", {"label_PAR_TOBJ_U1", "label_PAR_TOBJ_U2"}},
    {"object_sensor_resistance", "qrm_object_sensor_resistance_ohms", "Resistance of the object sensor.",
     {"label_PAR_TOBJ_R1", "label_PAR_TOBJ_R2"}},
    {"sink_sensor_adc", "qrm_sink_sensor_adc_raw", "Raw ADC value of the heat-sink sensor.",
     {"label_PAR_NTC_SINK_CH1_ADC", "label_PAR_NTC_SINK_CH2_ADC"}},
    {"sink_sensor_resistance", "qrm_sink_sensor_resistance_ohms", "Resistance of the heat-sink sensor.",
     {"label_PAR_TSINK_R1", "label_PAR_TSINK_R2"}},
    {"sink_sensor_temperature", "qrm_sink_sensor_temperature_celsius",
     "Temperature measured by the heat-sink sensor.", {"label_PAR_SINK_MEAS_T1", "label_PAR_SINK_MEAS_T2"}},
    {"object_sensor_temperature", "qrm_object_sensor_temperature_celsius",
     "Temperature measured by the object sensor.", {"label_PAR_OBJECT_MEAS_T1", "label_PAR_OBJECT_MEAS_T2"}},
    {"fan_cooling_power", "qrm_fan_relative_cooling_power_percent", "Relative cooling power of the fan.",
     {"label_PAR_FAN_REL_COOL_POWER1", "label_PAR_FAN_REL_COOL_POWER2"}},
    {"fan_speed", "qrm_fan_speed_rpm", "Actual fan speed.",
     {"label_PAR_FAN_ACT_SPEED1", "label_PAR_FAN_ACT_SPEED2"}},
    // The device as a whole.
    {"driver_input_voltage", "qrm_driver_input_voltage_volts", "Driver input voltage.", {"label_MPWR", ""}},
    {"medium_supply_voltage", "qrm_medium_supply_voltage_volts", "Medium internal supply voltage.",
     {"label_M10V", ""}},
    {"supply_3v3_voltage", "qrm_supply_3v3_voltage_volts", "3.3 V internal supply voltage.", {"label_M33V", ""}},
    {"device_temperature", "qrm_device_temperature_celsius", "Device temperature.",
     {"label_MoniBasePlateTemp", ""}},
    {"output_current_sum", "qrm_output_current_sum_amperes", "Output current of both channels together.",
     {"label_PAR_OUT_CURRENT_SUM", ""}},
    {"max_output_current", "qrm_max_output_current_amperes",
     "Maximum output current of the device temperature mode.", {"label_PAR_DEV_TEMPM_ILIMIT", ""}},
    {"max_device_temperature", "qrm_max_device_temperature_celsius",
     "Maximum device temperature of the device temperature mode.", {"label_PAR_DEV_TEMPM_TLIMIT", ""}},
    {"error_number", "qrm_error_number", "Number of the error the device is in (0: none).",
     {"label_CurrentErrorNumber", ""}},
    {"error_instance", "qrm_error_instance", "Instance (channel) the error belongs to.",
     {"label_PAR_ERROR_INSTANCE", ""}},
    {"error_parameter", "qrm_error_parameter", "Parameter involved in the error.",
     {"label_PAR_ERROR_PARAMETER", ""}},
};
// Adding or removing a row means changing kMonitorMetricRows as well, because kMonitorSlots is
// computed from it. With 30 rows there are 60 slots and the highest index is 59; a longer table
// with the old constant would yield slots past that.
static_assert(std::size(kMonitorMetrics) == kMonitorMetricRows);

}  // namespace

// The span points at static storage, so it and the string views in its rows stay valid for the
// whole run.
std::span<const MonitorMetric> monitor_metrics() { return kMonitorMetrics; }

// Compares the exact leaf, without a prefix or "ch1/", and returns the first match, so topics have
// to be unique. "supply_3v3_voltage" gives row 22, which monitor_slot() with channel 1 turns into
// slot 44. An empty topic matches no row.
std::optional<std::size_t> find_monitor_metric(std::string_view topic) {
  for (std::size_t row = 0; row < std::size(kMonitorMetrics); ++row)
    if (kMonitorMetrics[row].topic == topic) return row;
  return std::nullopt;
}

}  // namespace qrm
