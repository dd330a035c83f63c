/*
 * Checks the preset list that fills the temperature measurement settings of both channels. A
 * connection feeds a device type and hardware version to the fake device, lets the variant be
 * worked out from them and then has the preset list rebuilt from the variant's flags. A preset is
 * picked by its text and copied into the form, and the controls of each channel are read back and
 * compared as text. All steps share one form, so a case in a loop starts from whatever the case
 * before it left there.
 */
#include "monitor/measurement_presets.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "monitor/hardware_variant.h"
#include "params/par_config.h"
#include "platform/number_format.h"
#include "support/param_rig.h"

namespace qrm {
namespace {

using Names = std::vector<std::string>;

// What one channel shows after a preset was loaded: the six choices by their
// entry text, then the two resistors and the sink supply.
struct Expected {
  const char* gain;
  const char* bypass;
  const char* source;
  const char* out2;
  const char* measurement;
  const char* sensor;
  const char* rs;
  const char* rp;
  const char* vps;
};

class MeasurementPresetsTest : public ::testing::Test, protected test::ParamRig {
 protected:
  // The current number format outlives a test, so it is set on entry and again on exit. Otherwise
  // the de_DE test would leave "3,3" where the others expect "3.3".
  MeasurementPresetsTest() { set_current_number_format(NumberFormat::from_locale_name("en_US")); }
  ~MeasurementPresetsTest() override { set_current_number_format(NumberFormat::from_locale_name("en_US")); }

  // A connection to a device of this type: the variant, then the presets.
  void connect_to(std::int32_t type, std::int32_t hardware) {
    connect();
    dev.value_reads[{kDeviceTypeValue, 1}] = static_cast<std::uint32_t>(type);
    dev.value_reads[{kHardwareVersionValue, 1}] = static_cast<std::uint32_t>(hardware);
    // The variant has to run first: the presets are built from its flags, which would still
    // describe the previous device.
    variant.ExpObjectRCurrent_Run();
    presets.ExpTempLoadDefault_FillDropdown();
  }
  // Returns false when no entry has this text, leaving the selection as it was; callers assert on
  // it so that a load never runs with a stale choice.
  bool choose(std::string_view name) {
    Control& list = form.combo_box("comboBox_ExpertTempLoadDefault");
    for (std::size_t i = 0; i < list.items().size(); ++i) {
      if (list.items()[i] == name) {
        list.set_selected(static_cast<int>(i));
        return true;
      }
    }
    return false;
  }
  std::string combo(const std::string& name) { return form.combo_box(name).selected_text(); }
  std::string text(const std::string& name) { return form.text_box(name).text(); }

  void expect_channel(int ch, const Expected& e) {
    SCOPED_TRACE("channel " + std::to_string(ch));
    const std::string n = std::to_string(ch);
    // Lists are compared by entry text rather than by index, so a preset that points at the
    // neighbouring entry shows up in readable form.
    EXPECT_EQ(combo("comboBox_TempMeasCh" + n + "PGAGain"), e.gain);
    EXPECT_EQ(combo("comboBox_PAR_TOBJ_PGA_BYPASS" + n), e.bypass);
    EXPECT_EQ(combo("comboBox_TempMeasCh" + n + "_ISource"), e.source);
    EXPECT_EQ(combo("comboBox_PAR_TOBJ_IOUT2" + n), e.out2);
    EXPECT_EQ(combo("comboBox_PAR_TOBJ_MEAS_TYPE" + n), e.measurement);
    EXPECT_EQ(combo("comboBox_PAR_TOBJ_SENS_TYPE" + n), e.sensor);
    EXPECT_EQ(text("textBox_PAR_VU_TOBJ_RV" + n), e.rs);
    EXPECT_EQ(text("textBox_PAR_TOBJ_RP" + n), e.rp);
    EXPECT_EQ(text("textBox_PAR_TSINK_VPS" + n), e.vps);
    // These five values are the same for each preset loaded here, so they are fixed in the check
    // instead of being repeated in Expected.
    EXPECT_EQ(text("textBox_PAR_TO" + n + "_ADCADJ_A0"), "0");
    EXPECT_EQ(text("textBox_PAR_TS" + n + "_ADCADJ_A0"), "0");
    EXPECT_EQ(text("textBox_PAR_TO" + n + "_ADCADJ_A1"), "1");
    EXPECT_EQ(text("textBox_PAR_TS" + n + "_ADCADJ_A1"), "1");
    EXPECT_EQ(text("textBox_PAR_VU_TSINK_RV" + n), "5600");
  }

  // The walk gives the catalogue's editors their entries, as in the tool.
  ParConfig walk{form, link, par};
  // Must stay declared before presets, whose initializer takes this object's flags; members are
  // built in declaration order.
  HardwareVariant variant{form, par};
  MeasurementPresets presets{form, variant.flags()};
};

TEST_F(MeasurementPresetsTest, EachVariantOffersItsPresetsInOrder) {
  // The shorter list lacks NTC18K and NTC39K, which moves the later entries up by two: VIN1 is at
  // index 7 in the first list and at 5 in the second.
  const Names a3v{"PT100", "PT1000", "NTC18K", "NTC39K", "NTC56K", "NTC1M", "NTC", "VIN1"};
  const Names a5v{"PT100", "PT1000", "NTC56K", "NTC1M", "NTC", "VIN1"};
  struct Case {
    std::int32_t type, hardware;
    Names names;
  };
  // Type 7360 changes lists between hardware 299 and 300, so both sides of that boundary are here.
  // Type 0 yields no presets at all.
  const Case cases[] = {
      {7357, 210, a3v}, {7360, 299, a5v}, {7360, 300, a3v}, {7358, 100, a3v}, {0, 0, {}},
  };
  EXPECT_FALSE(form.group("groupBox_ExpertTempLoadDefault").enabled());
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + " hw " + std::to_string(c.hardware));
    connect_to(c.type, c.hardware);
    EXPECT_EQ(form.combo_box("comboBox_ExpertTempLoadDefault").items(), c.names);
    EXPECT_EQ(presets.ExpTempDefaults().size(), c.names.size());
    // Holds for type 0 too: the group is enabled by the connection, even when the list is empty.
    EXPECT_TRUE(form.group("groupBox_ExpertTempLoadDefault").enabled());
  }
}

TEST_F(MeasurementPresetsTest, LoadingAPresetFillsBothChannelsAndSendsNothing) {
  struct Case {
    std::int32_t type, hardware;
    const char* preset;
    Expected expected;
  };
  // The same preset name can mean different values. VIN1 on type 7360 with hardware 300 uses the
  // bypass, AIN3 and a supply of 3, while type 7361 gets no bypass, AIN2 and 3.3.
  const Case cases[] = {
      {7357, 210, "PT100", {"8", "Disabled", "1000uA", "OFF", "Resistance", "Pt100", "1500", "0", "3.3"}},
      {7356,
       210,
       "NTC1M",
       {"1 or 8", "Disabled", "50uA", "OFF", "Resistance", "NTC", "39000", "39000", "3.3"}},
      {7361, 210, "VIN1", {"1", "Disabled", "1500uA", "AIN2 (IA)", "Voltage", "Voltage", "10", "0", "3.3"}},
      {7360, 299, "PT1000", {"2", "Disabled", "500uA", "OFF", "Resistance", "Pt1000", "3600", "0", "3.3"}},
      {7360,
       299,
       "NTC56K",
       {"1 or 8 or 32", "Disabled", "50uA", "OFF", "Resistance", "NTC", "56000", "0", "3.3"}},
      {7360, 300, "VIN1", {"1", "Enabled", "1500uA", "AIN3 (IA)", "Voltage", "Voltage", "10", "0", "3"}},
      {7362,
       100,
       "NTC18K",
       {"1 or 8 or 32", "Disabled", "50uA", "OFF", "Resistance", "NTC", "18000", "0", "3"}},
      {7358, 100, "PT100", {"8", "Disabled", "1500uA", "OFF", "Resistance", "Pt100", "1500", "0", "3.3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + " hw " + std::to_string(c.hardware) + " " + c.preset);
    connect_to(c.type, c.hardware);
    ASSERT_TRUE(choose(c.preset));
    // Taken after connecting, so traffic from the connection itself does not count against the
    // load.
    const std::size_t sent = usb.sent().size();
    presets.ExpTempLoadDefault_CopySettings();
    expect_channel(1, c.expected);
    expect_channel(2, c.expected);
    EXPECT_EQ(usb.sent().size(), sent);
  }
}

TEST_F(MeasurementPresetsTest, EveryPresetSelectsAnExistingEntryInEveryList) {
  // A table value past the end of its list would leave that list unselected
  // and the preset silently incomplete.
  const std::pair<std::int32_t, std::int32_t> devices[] = {{7357, 210}, {7360, 299}, {7360, 300}};
  std::vector<Control*> lists;
  for (const char* ch : {"1", "2"}) {
    const std::string n = ch;
    for (const std::string& name : {"comboBox_TempMeasCh" + n + "PGAGain", "comboBox_PAR_TOBJ_PGA_BYPASS" + n,
                                    "comboBox_TempMeasCh" + n + "_ISource", "comboBox_PAR_TOBJ_IOUT2" + n,
                                    "comboBox_PAR_TOBJ_MEAS_TYPE" + n, "comboBox_PAR_TOBJ_SENS_TYPE" + n}) {
      lists.push_back(&form.combo_box(name));
    }
  }
  for (const auto& [type, hardware] : devices) {
    connect_to(type, hardware);
    const Names names = form.combo_box("comboBox_ExpertTempLoadDefault").items();
    for (std::size_t i = 0; i < names.size(); ++i) {
      SCOPED_TRACE(std::to_string(type) + " hw " + std::to_string(hardware) + " " + names[i]);
      // Clears what the previous preset selected; without this a list the current preset fails to
      // set would still hold a valid index and pass.
      for (Control* list : lists) list->set_selected(-1);
      form.combo_box("comboBox_ExpertTempLoadDefault").set_selected(static_cast<int>(i));
      presets.ExpTempLoadDefault_CopySettings();
      // Index 0 fails as well as -1: no preset is expected to pick the first entry of a list.
      for (const Control* list : lists) EXPECT_GE(list->selected(), 1) << list->name();
    }
  }
}

TEST_F(MeasurementPresetsTest, SinkSupplyIsWrittenInTheUsersNumberFormat) {
  // Has to precede the load, because the supply is turned into text at that moment. The fixture's
  // destructor puts the format back.
  set_current_number_format(NumberFormat::from_locale_name("de_DE"));
  connect_to(7357, 210);
  ASSERT_TRUE(choose("NTC"));
  presets.ExpTempLoadDefault_CopySettings();
  EXPECT_EQ(text("textBox_PAR_TSINK_VPS1"), "3,3");
  EXPECT_EQ(text("textBox_PAR_TSINK_VPS2"), "3,3");
}

TEST_F(MeasurementPresetsTest, LoadWithoutASelectionOrWithoutAVariantChangesNothing) {
  struct Case {
    const char* what;
    std::int32_t type;
  };
  // With type 7357 the list is filled but nothing is chosen; with type 0 the list is empty, so
  // there is nothing to choose.
  const Case cases[] = {{"no selection", 7357}, {"no variant", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    connect_to(c.type, 210);
    // The marker text and the index below are values that a load would overwrite, for instance
    // with a resistor value.
    form.text_box("textBox_PAR_VU_TOBJ_RV1").set_text("typed");
    form.combo_box("comboBox_TempMeasCh1PGAGain").set_selected(2);
    presets.ExpTempLoadDefault_CopySettings();
    EXPECT_EQ(text("textBox_PAR_VU_TOBJ_RV1"), "typed");
    EXPECT_EQ(combo("comboBox_TempMeasCh1PGAGain"), "2");
    EXPECT_EQ(text("textBox_PAR_TSINK_VPS2"), "");
  }
}

TEST_F(MeasurementPresetsTest, ReconnectingToAnotherTypeRebuildsThePresets) {
  connect_to(7360, 300);
  ASSERT_TRUE(choose("VIN1"));
  connect_to(7360, 299);
  // The rebuild drops the selection. Index 7 from the longer list would lie past the end of the
  // six entries offered now.
  EXPECT_EQ(form.combo_box("comboBox_ExpertTempLoadDefault").selected(), -1);
  ASSERT_TRUE(choose("VIN1"));  // index 5 now, not 7
  presets.ExpTempLoadDefault_CopySettings();
  // These are the values for hardware 299. Presets left over from hardware 300 would show
  // "Enabled", "AIN3 (IA)" and "3" instead.
  expect_channel(1, {"1", "Disabled", "1500uA", "AIN2 (IA)", "Voltage", "Voltage", "10", "0", "3.3"});
}

}  // namespace
}  // namespace qrm
