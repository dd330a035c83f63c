/*
 * Checks which MQTT topics and payloads come from a telemetry snapshot. Each test fills raw texts,
 * has finish_snapshot work them out, and compares the messages as a map from topic to payload. The
 * prefix, either configured or built from the serial number, goes in front of each topic, and the
 * last test pins down how numbers are written.
 */
#include "telemetry/mqtt_topics.h"

#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <string>

#include "support/monitor_metric_slot.h"

namespace qrm {
namespace {

using test::slot;

std::map<std::string, std::string> published(const TelemetrySnapshot& s, std::string_view prefix) {
  std::map<std::string, std::string> out;
  // The map makes the order of the messages irrelevant. Should a topic come twice, the later
  // payload stays.
  for (const MqttMessage& m : mqtt_value_messages(s, prefix)) out[m.topic] = m.payload;
  return out;
}

TEST(MqttTopics, ValuesArePlainNumbersUnderTheirTopics) {
  TelemetrySnapshot s;
  s.link_up = true;
  s.device_status = 2;
  s.serial_raw = "12345";
  s.raw[slot("object_temperature", 1)] = "25,5";
  s.raw[slot("object_temperature", 2)] = "1.234,5";  // a German group separator
  s.raw[slot("control_variable", 2)] = "-12,25";
  s.raw[slot("driver_input_voltage")] = "24";
  s.raw[slot("error_number")] = "0";
  // Has no entry in expected. As the whole maps are compared, a topic published for it would fail
  // the test.
  s.raw[slot("output_voltage", 1)] = "NA";
  finish_snapshot(s, NumberFormat(",", "."));

  const std::map<std::string, std::string> expected = {
      {"qrm/12345/ch1/object_temperature", "25.5"},
      {"qrm/12345/ch2/object_temperature", "1234.5"},
      {"qrm/12345/ch2/control_variable", "-12.25"},
      {"qrm/12345/driver_input_voltage", "24"},
      {"qrm/12345/error_number", "0"},
      {"qrm/12345/device_status", "2"},
  };
  EXPECT_EQ(published(s, mqtt_prefix("", s)), expected);
  EXPECT_EQ(mqtt_status_topic("qrm/12345"), "qrm/12345/status");
  EXPECT_EQ(mqtt_status(s), "online");

  // Without a link only the device state is left.
  s.link_up = false;
  // The raw texts stay filled, so the single topic left below shows that the missing link holds
  // them back.
  s.device_status = kTelemetryNoLinkState;
  // Needed again after the change, as the snapshot still holds the results from the connected
  // state.
  finish_snapshot(s, NumberFormat(",", "."));
  EXPECT_EQ(published(s, "lab/a"), (std::map<std::string, std::string>{{"lab/a/device_status", "255"}}));
  EXPECT_EQ(mqtt_status(s), "no link");
}

TEST(MqttTopics, PrefixIsTheGivenOneOrWaitsForTheSerial) {
  struct Case {
    std::string configured;
    std::string serial_raw;
    std::string prefix;
  };
  // A configured prefix wins over the serial number and works without one. With neither, or with
  // "NA" as the serial, the prefix is empty.
  const std::vector<Case> cases = {
      {"", "12345", "qrm/12345"},
      {"", "", ""},    // nothing can be published before the device said who it is
      {"", "NA", ""},
      {"lab/station-3", "", "lab/station-3"},
      {"lab/station-3", "12345", "lab/station-3"},
  };
  for (const Case& c : cases) {
    TelemetrySnapshot s;
    s.serial_raw = c.serial_raw;
    finish_snapshot(s, NumberFormat());
    EXPECT_EQ(mqtt_prefix(c.configured, s), c.prefix) << c.configured << " / " << c.serial_raw;
  }
}

TEST(MqttTopics, TopicTableCoversBothChannels) {
  TelemetrySnapshot s;
  s.link_up = true;
  // Fills the slots of both channels, so each row of the table has something to publish.
  for (std::string& raw : s.raw) raw = "1";
  finish_snapshot(s, NumberFormat());
  const auto all = published(s, "p");
  std::size_t per_channel = 0, device = 0;
  for (const MonitorMetric& m : monitor_metrics()) {
    if (m.per_channel()) {
      ++per_channel;
      EXPECT_TRUE(all.count("p/ch1/" + std::string(m.topic))) << m.topic;
      EXPECT_TRUE(all.count("p/ch2/" + std::string(m.topic))) << m.topic;
    } else {
      ++device;
      EXPECT_TRUE(all.count("p/" + std::string(m.topic))) << m.topic;
    }
  }
  // The exact total also catches topics the table does not have. With 3 rows per channel and 2 for
  // the device it would be 2 * 3 + 2 + 1 = 9.
  EXPECT_EQ(all.size(), 2 * per_channel + device + 1);  // and device_status
}

TEST(MqttTopics, NumbersReadTheSameEverywhere) {
  struct Case {
    double value;
    const char* text;
  };
  // 0.0005 and 1234567.5 are written out in full, while 1e20 and 1e-7 take an exponent of at least
  // two digits. Infinities carry their sign, the positive one too.
  const std::vector<Case> cases = {
      {25.5, "25.5"},       {-3.125, "-3.125"},   {0, "0"},          {0.0005, "0.0005"},
      {1234567.5, "1234567.5"}, {1e20, "1e+20"}, {1e-7, "1e-07"},
      {std::numeric_limits<double>::infinity(), "+Inf"}, {-std::numeric_limits<double>::infinity(), "-Inf"},
      {std::numeric_limits<double>::quiet_NaN(), "NaN"},
  };
  for (const Case& c : cases) EXPECT_EQ(telemetry_number(c.value), c.text) << c.text;
}

}  // namespace
}  // namespace qrm
