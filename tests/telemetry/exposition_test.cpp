/*
 * Checks the metrics text that render_exposition makes from a telemetry snapshot. Most tests start
 * from connected(), which fills raw device texts and has finish_snapshot work them out, then
 * render and look for whole lines with has_line or for a metric's samples with mentions. The cases
 * cover labels and numbers, values that must be missing, escaping, the histogram, the choice
 * between the two text formats and the naming rules of the metric table.
 */
#include "telemetry/exposition.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/monitor_metric_slot.h"
#include "telemetry/mqtt_topics.h"

namespace qrm {
namespace {

using test::slot;

// A connected device as the labels show it in a German window.
TelemetrySnapshot connected() {
  TelemetrySnapshot s;
  s.link_up = true;
  s.device_status = 2;
  s.device_status_text = "Run";
  s.serial_raw = "12345";
  s.device_type_raw = "7357";
  // In the order firmware version, firmware build, hardware version, least firmware version. They
  // are rendered as numbers, so "2,10" is expected as "2.1" and "4,00" as "4".
  s.info_raw = {"4,25", "1", "2,10", "4,00"};
  s.raw[slot("object_temperature", 1)] = "25,5";
  s.raw[slot("object_temperature", 2)] = "-3,125";
  s.raw[slot("output_current", 1)] = "NA";  // a float the device sent as not-a-number
  s.raw[slot("driver_input_voltage")] = "24";
  s.raw[slot("fan_speed", 2)] = "0";
  // In the order ok, timeout, crc, error reply, as the expected qrm_transactions_total lines show.
  s.transactions = {10, 2, 1, 3};
  // Comes after the raw texts are set, since it works from them. The format has a comma for
  // decimals and a point for groups, so "25,5" is rendered as 25.5.
  finish_snapshot(s, NumberFormat(",", "."));
  return s;
}

// A line feed at the end adds no empty last line: "a\nb\n" gives "a" and "b". Empty lines in
// between are kept.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    // Without a further line feed end is npos, and substr cuts the huge length down to the rest of
    // the text.
    out.push_back(text.substr(start, end - start));
    start = end == std::string::npos ? text.size() : end + 1;
  }
  return out;
}

// Compares whole lines, so the order of the labels and the spelling of the number are tested as
// well.
bool has_line(const std::string& text, const std::string& line) {
  for (const std::string& l : lines_of(text))
    if (l == line) return true;
  return false;
}

// The "{" or space after the name keeps qrm_device_status from matching
// qrm_device_status_text_info. TYPE lines start with "#" and so do not count as a sample.
bool mentions(const std::string& text, const std::string& name) {
  for (const std::string& l : lines_of(text))
    if (l.starts_with(name + "{") || l.starts_with(name + " ")) return true;
  return false;
}

// The instance label, the version shown by qrm_build_info and the count of dropped updates, which
// must come out as 7.
const ExpositionContext kContext{"lab-3", "4.20", 7};

TEST(Exposition, DeviceValuesCarryTheDeviceLabelsAndChannel) {
  const std::string text = render_exposition(connected(), kContext, ExpositionFormat::Prometheus);
  // The shared labels in their expected order; channel follows them where a value has one.
  const std::string device = R"(serial="12345",device_type="7357",instance="lab-3")";
  for (const std::string& line : std::vector<std::string>{
           "# TYPE qrm_object_temperature_celsius gauge",
           "qrm_object_temperature_celsius{" + device + R"(,channel="1"} 25.5)",
           "qrm_object_temperature_celsius{" + device + R"(,channel="2"} -3.125)",
           "qrm_driver_input_voltage_volts{" + device + "} 24",
           // A reported 0 is a value like any other.
           "qrm_fan_speed_rpm{" + device + R"(,channel="2"} 0)",
           "qrm_device_info{" + device +
               R"(,firmware_version="4.25",firmware_build="1",hardware_version="2.1",min_firmware_version="4"} 1)",
           R"(qrm_link_up{instance="lab-3"} 1)",
           R"(qrm_device_status{instance="lab-3"} 2)",
           R"(qrm_device_status_text_info{instance="lab-3",status="Run"} 1)",
           "# TYPE qrm_transactions_total counter",
           R"(qrm_transactions_total{instance="lab-3",result="ok"} 10)",
           R"(qrm_transactions_total{instance="lab-3",result="timeout"} 2)",
           R"(qrm_transactions_total{instance="lab-3",result="crc"} 1)",
           R"(qrm_transactions_total{instance="lab-3",result="error_reply"} 3)",
           R"(qrm_telemetry_updates_dropped_total{instance="lab-3"} 7)",
           "# TYPE qrm_build_info gauge",
           R"(qrm_build_info{instance="lab-3",version="4.20"} 1)",
       }) {
    EXPECT_TRUE(has_line(text, line)) << line << "\nin\n" << text;
  }
}

TEST(Exposition, UnreportedValuesAreAbsentNotZero) {
  const TelemetrySnapshot live = connected();
  // A copy with the raw texts still filled in, so what goes missing below is due to the lost link
  // and not to empty input.
  TelemetrySnapshot gone = live;
  gone.link_up = false;
  gone.device_status = kTelemetryNoLinkState;
  gone.device_status_text = "no link";
  // Run again after the changes, because the copy still carries the results worked out while the
  // link was up.
  finish_snapshot(gone, NumberFormat(",", "."));
  struct Case {
    const char* name;
    // A reference, so live and gone have to outlive the table.
    const TelemetrySnapshot& snapshot;
    std::vector<std::string> absent;
    std::vector<std::string> present;
  };
  const std::vector<Case> cases = {
      // Not-a-number, never read, and a channel of a value the other has.
      {"connected", live, {"qrm_output_current_amperes", "qrm_sink_temperature_celsius"},
       {"qrm_object_temperature_celsius", "qrm_link_up"}},
      // The labels still show the last values; they are no values now.
      {"link lost", gone,
       {"qrm_object_temperature_celsius", "qrm_driver_input_voltage_volts", "qrm_fan_speed_rpm",
        "qrm_device_info"},
       {"qrm_link_up", "qrm_device_status", "qrm_transactions_total", "qrm_build_info"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = render_exposition(c.snapshot, kContext, ExpositionFormat::Prometheus);
    for (const std::string& name : c.absent) EXPECT_FALSE(mentions(text, name)) << name;
    for (const std::string& name : c.present) EXPECT_TRUE(mentions(text, name)) << name;
  }
  const std::string fan = render_exposition(live, kContext, ExpositionFormat::Prometheus);
  // The device reported fan speed for channel 2 only. Channel 1 must not turn up as 0, which would
  // look like a stopped fan.
  EXPECT_FALSE(has_line(fan, R"(qrm_fan_speed_rpm{serial="12345",device_type="7357",instance="lab-3",channel="1"} 0)"));
  const std::string text = render_exposition(gone, kContext, ExpositionFormat::Prometheus);
  EXPECT_TRUE(has_line(text, R"(qrm_link_up{instance="lab-3"} 0)"));
  // The link-lost state goes out as the number 255, so this series goes on while the device values
  // stop.
  EXPECT_TRUE(has_line(text, R"(qrm_device_status{instance="lab-3"} 255)"));
  EXPECT_TRUE(has_line(text, R"(qrm_device_status_text_info{instance="lab-3",status="no link"} 1)"));
}

TEST(Exposition, LabelValuesAreEscaped) {
  struct Case {
    std::string value;
    std::string escaped;
  };
  // Quote, backslash and line feed are the characters that get escaped. In the fourth row a real
  // line feed goes in and a backslash followed by "n" comes out.
  const std::vector<Case> cases = {
      {"plain", "plain"},
      {R"(a"b)", R"(a\"b)"},
      {R"(back\slash)", R"(back\\slash)"},
      {"two\nlines", R"(two\nlines)"},
      {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},  // UTF-8 stays as it is
  };
  for (const Case& c : cases) {
    EXPECT_EQ(escape_label_value(c.value), c.escaped) << c.value;
    // The same value as the instance label checks that rendering applies the escaping. An
    // unescaped line feed would split the sample, and has_line would not find it.
    const ExpositionContext context{c.value, "4.20", 0};
    const std::string text = render_exposition(connected(), context, ExpositionFormat::Prometheus);
    EXPECT_TRUE(has_line(text, "qrm_link_up{instance=\"" + c.escaped + "\"} 1")) << c.value;
  }
}

TEST(Exposition, HistogramIsCumulativeWithSumAndCount) {
  TelemetrySnapshot s;
  // Binary fractions, so the sum is exact.
  for (double seconds : {0.0001220703125, 0.00390625, 0.00390625, 7.0}) s.cycle.observe(seconds);
  const std::string text = render_exposition(s, kContext, ExpositionFormat::Prometheus);
  EXPECT_TRUE(has_line(text, "# TYPE qrm_service_cycle_duration_seconds histogram"));
  EXPECT_TRUE(has_line(text, R"(qrm_service_cycle_duration_seconds_bucket{instance="lab-3",le="0.0005"} 1)"));
  EXPECT_TRUE(has_line(text, R"(qrm_service_cycle_duration_seconds_bucket{instance="lab-3",le="0.0025"} 1)"));
  EXPECT_TRUE(has_line(text, R"(qrm_service_cycle_duration_seconds_bucket{instance="lab-3",le="0.005"} 3)"));
  EXPECT_TRUE(has_line(text, R"(qrm_service_cycle_duration_seconds_bucket{instance="lab-3",le="2.5"} 3)"));
  EXPECT_TRUE(has_line(text, R"(qrm_service_cycle_duration_seconds_bucket{instance="lab-3",le="+Inf"} 4)"));
  EXPECT_TRUE(has_line(text, R"(qrm_service_cycle_duration_seconds_count{instance="lab-3"} 4)"));
  // 0.0001220703125 + 2 * 0.00390625 + 7 = 7.0079345703125, with no rounding to allow for.
  EXPECT_TRUE(has_line(text, R"(qrm_service_cycle_duration_seconds_sum{instance="lab-3"} 7.0079345703125)"));
}

TEST(Exposition, OpenMetricsWhenTheScraperAsks) {
  struct Case {
    std::string accept;
    ExpositionFormat format;
  };
  // An empty header or a bare wildcard keeps the plain text format; OpenMetrics has to be named.
  // The last row lists both formats, with plain text at the lower weight of 0.5.
  const std::vector<Case> cases = {
      {"", ExpositionFormat::Prometheus},
      {"text/plain;version=0.0.4", ExpositionFormat::Prometheus},
      {"*/*", ExpositionFormat::Prometheus},
      {"application/openmetrics-text;version=1.0.0,application/openmetrics-text;version=0.0.1;q=0.75,"
       "text/plain;version=0.0.4;q=0.5,*/*;q=0.1",
       ExpositionFormat::OpenMetrics},
  };
  for (const Case& c : cases) EXPECT_EQ(negotiate_exposition(c.accept), c.format) << c.accept;

  const std::string text = render_exposition(connected(), kContext, ExpositionFormat::OpenMetrics);
  // OpenMetrics requires this end mark as the last line, so nothing may be written after it.
  EXPECT_TRUE(text.ends_with("\n# EOF\n"));
  // Families are named without the suffix their samples carry.
  EXPECT_TRUE(has_line(text, "# TYPE qrm_transactions counter"));
  // The sample keeps _total although its TYPE line above drops it.
  EXPECT_TRUE(has_line(text, R"(qrm_transactions_total{instance="lab-3",result="ok"} 10)"));
  EXPECT_TRUE(has_line(text, "# TYPE qrm_build info"));
  EXPECT_TRUE(has_line(text, "# TYPE qrm_device_status_text info"));
  EXPECT_TRUE(has_line(text, "# TYPE qrm_device_status gauge"));
  EXPECT_NE(exposition_content_type(ExpositionFormat::OpenMetrics).find("application/openmetrics-text"),
            std::string_view::npos);
  EXPECT_EQ(exposition_content_type(ExpositionFormat::Prometheus), "text/plain; version=0.0.4; charset=utf-8");
}

// Goes through the metric table itself, so a newly added row is checked without a change here.
TEST(Exposition, EveryMetricNameHasOneRowAndAProperName) {
  std::vector<std::string_view> seen;
  for (const MonitorMetric& m : monitor_metrics()) {
    EXPECT_TRUE(m.metric.starts_with("qrm_")) << m.metric;
    EXPECT_FALSE(m.metric.ends_with("_total")) << m.metric;  // a gauge, not a counter
    EXPECT_FALSE(m.labels[0].empty()) << m.metric;
    // Compared with all earlier names: two rows sharing one would give a metric family twice in
    // the output.
    for (std::string_view other : seen) EXPECT_NE(other, m.metric);
    seen.push_back(m.metric);
  }
}

}  // namespace
}  // namespace qrm
