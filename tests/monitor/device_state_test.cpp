/*
 * Checks how the device state, the output power and the channel readouts reach the labels of the
 * form. The tests put values into a simulated device or into label texts, call one method of
 * `DeviceState`, and compare the text, tag and background colour that result. Calls within a test
 * build on each other, since some outcomes depend on what the label showed before or on whether an
 * earlier failed read dropped the link.
 */
#include "monitor/device_state.h"

#include <gtest/gtest.h>

#include "platform/number_format.h"
#include "support/param_rig.h"

namespace qrm {
namespace {

class DeviceStateTest : public ::testing::Test, protected test::ParamRig {
 protected:
  // The number format is shared by the whole process and one test switches it to German. Setting
  // it both here and in the destructor keeps test order from mattering.
  DeviceStateTest() { set_current_number_format(NumberFormat::from_locale_name("en_US")); }
  ~DeviceStateTest() override { set_current_number_format(NumberFormat::from_locale_name("en_US")); }
  Control& label(std::string_view n) { return form.label(n); }

  DeviceState state{form, link, par};
};

TEST_F(DeviceStateTest, IndicatorFollowsTheReportedState) {
  struct Case {
    std::int32_t state;
    const char* text;
    Color back;
  };
  // State 255 has an empty text on grey, the same look as a missing link, whereas 7 gets a text of
  // its own on black.
  const Case cases[] = {
      {0, "Init", {135, 206, 235}}, {1, "Ready", {255, 165, 0}},      {2, "Run", {0, 255, 0}},
      {3, "Error", {255, 0, 0}},    {4, "Bootloader", {255, 255, 0}}, {5, "Resetting...", {135, 206, 235}},
      {7, "Unknow", {0, 0, 0}},     {255, "", {128, 128, 128}},
  };
  for (const Case& c : cases) {
    dev.device_state = c.state;
    state.SetStateInfo();
    EXPECT_EQ(label("label_DriverStatus").text(), c.text) << c.state;
    EXPECT_EQ(label("label_DriverStatus").tag(), c.text);
    EXPECT_EQ(label("label_DriverStatus").back(), c.back);
  }
}

TEST_F(DeviceStateTest, NoLinkShowsEmptyGreyWithoutTraffic) {
  dev.device_state = 2;
  // Brings up "Run" first, so that the empty grey label below is a real change. The recorded
  // payloads are then cleared, so the check for no traffic covers just the second call.
  state.SetStateInfo();
  link.FTDI_Connected = link.gbServiceComOK = link.gbBootloaderComOK = false;
  dev.payloads.clear();
  state.SetStateInfo();
  EXPECT_EQ(label("label_DriverStatus").text(), "");
  EXPECT_EQ(label("label_DriverStatus").tag(), "");
  EXPECT_EQ(label("label_DriverStatus").back(), colors::kGrey);
  EXPECT_TRUE(dev.payloads.empty());
  // Update-only mode still asks the device.
  link.FTDI_Connected = link.gbBootloaderComOK = true;
  dev.device_state = 4;
  state.SetStateInfo();
  EXPECT_EQ(label("label_DriverStatus").text(), "Bootloader");
}

TEST_F(DeviceStateTest, FailedQueryKeepsTheIndicator) {
  dev.device_state = 1;
  state.SetStateInfo();
  // Drops the state query alone. The label keeps "Ready" from the last good answer, while the
  // failure shows up in `gbServiceComOK`.
  dev.drop = [](const std::string& p) { return p == "?DS"; };
  state.SetStateInfo();
  EXPECT_EQ(label("label_DriverStatus").text(), "Ready");
  EXPECT_FALSE(link.gbServiceComOK);
}

TEST_F(DeviceStateTest, OutputPowerIsTheProductOfTheShownTexts) {
  struct Case {
    const char* locale;
    const char* current;
    const char* voltage;
    const char* power;
  };
  // The factors are read back from the label texts in the current number format and the product is
  // shown with one decimal: 1.25 * 1.25 = 1.5625 gives "1.6", and "1,25" times "2,00" gives "2,5"
  // in German. A factor that is not a number, such as "NA" or "Typ Err", makes the power "NA".
  const Case cases[] = {
      {"en_US", "-1.50", "2.00", "-3.0"}, {"en_US", "1.25", "1.25", "1.6"},
      {"de_DE", "1,25", "2,00", "2,5"},   {"en_US", "NA", "2.00", "NA"},
      {"en_US", "1.00", "Typ Err", "NA"},
  };
  for (const Case& c : cases) {
    set_current_number_format(NumberFormat::from_locale_name(c.locale));
    label("label_PAR_TEC1_Act_I").set_text(c.current);
    label("label_PAR_TEC1_Act_U").set_text(c.voltage);
    label("label_PAR_TEC2_Act_I").set_text("2.00");
    label("label_PAR_TEC2_Act_U").set_text("3.00");
    state.CalculateMonitorCHxActualOutputPower();
    EXPECT_EQ(label("label_MonitorCH1ActualOutputPower").text(), c.power) << c.current << " " << c.voltage;
  }
  // Channel 2 is computed on its own ("2.00" in a German format is 200).
  EXPECT_EQ(label("label_MonitorCH2ActualOutputPower").text(), "6.0");
}

TEST_F(DeviceStateTest, SpecialFunctionsCopyReadoutsAndColourByStability) {
  label("label_PAR_OBJ1_TEMPERATURE").set_text("25.000");
  label("label_PAR_TEC2_Act_I").set_text("1.50");
  label("label_PAR_TEC2_Act_U").set_text("NA");
  label("label_PAR_TOBJ_SENS_TYPE1").set_text("Pt100");
  // Stability state 2 colours the object temperature lime and state 1 orange. The second argument
  // is the channel.
  dev.set_raw(kStabilityStateParameter, 1, 2);
  dev.set_raw(kStabilityStateParameter, 2, 1);
  state.ServiceSpecialFunctions();
  EXPECT_EQ(label("label_Bar_ObjectTemp1").text(), "25.000 \u00B0C");
  EXPECT_EQ(label("label_Bar_ActCurrent2").text(), "1.50 A");
  // The unit is appended even when the readout holds no number.
  EXPECT_EQ(label("label_Bar_ActVoltage2").text(), "NA V");
  EXPECT_EQ(label("label_ObjectSensorType1").text(), "Pt100");
  EXPECT_EQ(label("label_SinkSensorType2").text(), "NTC");
  EXPECT_EQ(label("label_Bar_ObjectTemp1").back(), colors::kLime);
  EXPECT_EQ(label("label_Bar_ObjectTemp2").back(), colors::kOrange);

  // State 3 keeps the colour; state 0 and a failed read give the default.
  dev.set_raw(kStabilityStateParameter, 1, 3);
  dev.set_raw(kStabilityStateParameter, 2, 0);
  state.ServiceSpecialFunctions();
  EXPECT_EQ(label("label_Bar_ObjectTemp1").back(), colors::kLime);
  EXPECT_EQ(label("label_Bar_ObjectTemp2").back(), colors::kControl);
  // Channel 2 now holds state 2, which would turn it lime if it were read. Channel 1 still holds
  // state 3 and is lime from before, so its default colour shows that a failed read does not keep
  // the colour as state 3 does.
  dev.set_raw(kStabilityStateParameter, 2, 2);
  dev.drop = [](const std::string& p) { return p.starts_with("?PR0102008401"); };
  state.ServiceSpecialFunctions();
  EXPECT_EQ(label("label_Bar_ObjectTemp1").back(), colors::kControl);
  EXPECT_EQ(label("label_Bar_ObjectTemp2").back(), colors::kControl);  // link dropped; read of 2 fails too
}

}  // namespace
}  // namespace qrm
