/*
 * Checks how the device type and hardware version select a set of converter flags, and how those
 * flags fill four combo boxes for current source and output pin. The tests place both values in a
 * simulated device and call `ExpObjectRCurrent_Run`, which reads them over the service link, sets
 * the flags and rebuilds the lists. Running it again replaces the earlier result, and a failed
 * read leaves no flags and empty lists.
 */
#include "monitor/hardware_variant.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/param_rig.h"

namespace qrm {
namespace {

using Items = std::vector<std::string>;

// Flags not named in an initialiser stay false, so comparing with these constants also proves that
// no other flag was set.
constexpr VariantFlags kNone{};
constexpr VariantFlags kA3V{.gbIsADS1247A3V = true};
constexpr VariantFlags kA5V{.gbIsADS1247A5V = true};
constexpr VariantFlags k1220{.gbIsADS1220 = true};
constexpr VariantFlags k1220Vps3V{.gbIsADS1220 = true, .gbIsSinkVps3Vef = true};

// Order counts as well as content, because a choice is held as an index. Index 3 is "100uA" in
// this list but "50uA" in the ADS1220 one, which has an extra "10uA" and no "750uA".
const Items kAds1247Source{"", "OFF", "50uA", "100uA", "250uA", "500uA", "750uA", "1000uA", "1500uA"};
const Items kAds1220Source{"", "OFF", "10uA", "50uA", "100uA", "250uA", "500uA", "1000uA", "1500uA"};
const Items kAds1247Out2{"", "OFF", "AIN0 (UB)", "AIN1 (UA)", "AIN2 (IA)", "AIN3"};
const Items kAds1220Out2{"", "OFF", "AIN0 (UB)", "AIN1 (UA)", "AIN2", "AIN3 (IA)", "REFP0 (IB)", "REFN0"};

constexpr const char* kLists[] = {"comboBox_TempMeasCh1_ISource", "comboBox_TempMeasCh2_ISource",
                                  "comboBox_PAR_TOBJ_IOUT21", "comboBox_PAR_TOBJ_IOUT22"};

class HardwareVariantTest : public ::testing::Test, protected test::ParamRig {
 protected:
  // Sets the answers for instance 1. Values travel as unsigned 32-bit words, so a hardware version
  // of -1 is sent as 0xFFFFFFFF and has to be read back as signed to count as below 300.
  void device(std::int32_t type, std::int32_t hardware) {
    dev.value_reads[{kDeviceTypeValue, 1}] = static_cast<std::uint32_t>(type);
    dev.value_reads[{kHardwareVersionValue, 1}] = static_cast<std::uint32_t>(hardware);
  }
  const Items& items(const char* list) { return form.combo_box(list).items(); }

  HardwareVariant variant{form, par};
};

TEST_F(HardwareVariantTest, DeviceTypeAndHardwareVersionDecideTheConverterAndItsLists) {
  struct Case {
    std::int32_t type, hardware;
    VariantFlags flags;
    const Items* source;
    const Items* out2;
  };
  const Items none;
  // For type 7360 the hardware version decides: 299 still gives the 5 V ADS1247 flags, 300 already
  // the ADS1220 ones. Types 7358 and 7362 share the ADS1220 lists and differ in the
  // `gbIsSinkVps3Vef` flag. Types 0 and 7363 are unknown and get no flags and no entries.
  const Case cases[] = {
      {7356, 100, kA3V, &kAds1247Source, &kAds1247Out2},
      {7359, 500, kA3V, &kAds1247Source, &kAds1247Out2},
      {7357, 210, kA3V, &kAds1247Source, &kAds1247Out2},
      {7361, 0, kA3V, &kAds1247Source, &kAds1247Out2},
      {7360, 299, kA5V, &kAds1247Source, &kAds1247Out2},
      {7360, -1, kA5V, &kAds1247Source, &kAds1247Out2},
      {7360, 300, k1220Vps3V, &kAds1220Source, &kAds1220Out2},
      {7360, 301, k1220Vps3V, &kAds1220Source, &kAds1220Out2},
      {7358, 300, k1220, &kAds1220Source, &kAds1220Out2},
      {7362, 100, k1220Vps3V, &kAds1220Source, &kAds1220Out2},
      {0, 300, kNone, &none, &none},
      {7363, 300, kNone, &none, &none},
  };
  // One `variant` serves all rows, so each run must also remove what the previous row left. The
  // unknown types come right after an ADS1220 device and must still end with empty lists.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + " hw " + std::to_string(c.hardware));
    EXPECT_EQ(decide_variant(c.type, c.hardware), c.flags);
    device(c.type, c.hardware);
    variant.ExpObjectRCurrent_Run();
    EXPECT_EQ(variant.flags(), c.flags);
    EXPECT_EQ(items("comboBox_TempMeasCh1_ISource"), *c.source);
    EXPECT_EQ(items("comboBox_TempMeasCh2_ISource"), *c.source);
    EXPECT_EQ(items("comboBox_PAR_TOBJ_IOUT21"), *c.out2);
    EXPECT_EQ(items("comboBox_PAR_TOBJ_IOUT22"), *c.out2);
    // The boxes are enabled once the device has been asked, even when the type is unknown and they
    // hold nothing.
    for (const char* list : kLists) EXPECT_TRUE(form.combo_box(list).enabled()) << list;
  }
  EXPECT_TRUE(link.gbServiceComOK);
}

TEST_F(HardwareVariantTest, ReadsHardwareVersionThenDeviceTypeOnTheServiceChannel) {
  device(7357, 210);
  variant.ExpObjectRCurrent_Run();
  // Exactly two queries go out, and their order matters to the failure test below, which drops the
  // first one and then the second.
  ASSERT_EQ(usb.sent().size(), 2u);
  EXPECT_EQ(usb.sent()[0].payload, "?VR006501");
  EXPECT_EQ(usb.sent()[1].payload, "?VR006401");
  EXPECT_EQ(usb.sent()[0].typ, kServiceChannel);
}

TEST_F(HardwareVariantTest, ListsAreDisabledUntilADeviceHasBeenAsked) {
  for (const char* list : kLists) EXPECT_FALSE(form.combo_box(list).enabled()) << list;
}

TEST_F(HardwareVariantTest, FailedReadDropsTheLinkAndLeavesNoVariant) {
  // First a known device, so that the failure must clear what it had set.
  device(7358, 300);
  variant.ExpObjectRCurrent_Run();
  ASSERT_EQ(variant.flags(), k1220);

  const char* dropped[] = {"?VR0065", "?VR0064"};
  for (const char* prefix : dropped) {
    SCOPED_TRACE(prefix);
    // The previous round's failure cleared `gbServiceComOK`, so the link is restored before the
    // next query is dropped.
    connect();
    std::string p = prefix;
    // `p` is captured by value because `dev.drop` outlives this pass of the loop.
    dev.drop = [p](const std::string& payload) { return payload.starts_with(p); };
    variant.ExpObjectRCurrent_Run();
    EXPECT_FALSE(link.gbServiceComOK);
    EXPECT_EQ(variant.flags(), kNone);
    for (const char* list : kLists) {
      EXPECT_TRUE(items(list).empty()) << list;
      EXPECT_TRUE(form.combo_box(list).enabled()) << list;
    }
  }
}

TEST_F(HardwareVariantTest, ReconnectingRebuildsTheListsAndForgetsTheChoice) {
  device(7358, 300);
  variant.ExpObjectRCurrent_Run();
  // Both indexes exist in the ADS1220 lists: 3 is "50uA" and 7 is "REFN0". The ADS1247 output list
  // ends at index 5, so a leftover 7 would point past its end after a change of device.
  form.combo_box("comboBox_TempMeasCh1_ISource").set_selected(3);
  form.combo_box("comboBox_PAR_TOBJ_IOUT22").set_selected(7);

  // Another device of the same variant: same entries, but no choice left over.
  variant.ExpObjectRCurrent_Run();
  // An index of -1 means that nothing is chosen. The entries are the same as before, so this shows
  // that the choice is dropped even when the variant does not change.
  EXPECT_EQ(form.combo_box("comboBox_TempMeasCh1_ISource").selected(), -1);
  EXPECT_EQ(form.combo_box("comboBox_PAR_TOBJ_IOUT22").selected(), -1);

  device(7357, 210);
  variant.ExpObjectRCurrent_Run();
  EXPECT_EQ(variant.flags(), kA3V);
  EXPECT_EQ(items("comboBox_TempMeasCh2_ISource"), kAds1247Source);
  EXPECT_EQ(items("comboBox_PAR_TOBJ_IOUT21"), kAds1247Out2);
}

}  // namespace
}  // namespace qrm
