/*
 * Checks how device words become pin labels and how button flags become device requests. A test
 * puts a text into the rig's form or raises a flag in RequestFlags, calls the matching
 * OptionDisplays method, and compares the labels or the payloads the device recorded. Click and
 * walk share the flags: serving a request clears its flag, so a second pass sends nothing.
 */
#include "params/option_displays.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/param_rig.h"

namespace qrm {
namespace {

class OptionDisplaysTest : public ::testing::Test, protected test::ParamRig {
 protected:
  std::vector<std::string> pins() {
    std::vector<std::string> out;
    for (int i = 1; i <= 8; ++i)
      out.push_back(form.label("label_PAR_PBC_GPIO" + std::to_string(i) + "_InputState").text());
    return out;
  }

  RequestFlags flags;
  OptionDisplays options{form, flags, par};
};

TEST_F(OptionDisplaysTest, InputStateWordShowsOneDigitPerPin) {
  using V = std::vector<std::string>;
  const V unknown(8, "?");
  struct Case {
    const char* word;
    V pins;
  };
  // Bit 0 belongs to pin 1: 5 is binary 101, so pins 1 and 3 read 1. Bits above the eighth do not
  // count (256 gives all 0), and a text that is no whole non-negative number turns every pin to
  // "?".
  const Case cases[] = {
      {"5", {"1", "0", "1", "0", "0", "0", "0", "0"}},
      {"256", V(8, "0")},
      {"255", V(8, "1")},
      {"129", {"1", "0", "0", "0", "0", "0", "0", "1"}},
      {"?", unknown},
      {"NA", unknown},
      {"Typ Err", unknown},
      {"-1", unknown},
      {"1.5", unknown},
  };
  EXPECT_EQ(pins(), unknown);  // first texts
  for (const Case& c : cases) {
    form.label("label_PAR_PBC_RES_InputState").set_text(c.word);
    options.ServiceCom_UpdatePbcResxPins();
    EXPECT_EQ(pins(), c.pins) << c.word;
  }
}

TEST_F(OptionDisplaysTest, OneShotRequestsAreServedOnceAndConsumed) {
  flags.gbButton_AdsSelfTest1_Start = true;  // two clicks before the walk: one request
  flags.gbButton_AdsSelfTest2_Start = true;
  flags.gbButton_SinkFilterReset_Start = true;
  options.ChekAdsSelfTestTriggerButtons();
  options.ChekSinkFilterResetButton();
  options.ChekAdsSelfTestTriggerButtons();
  options.ChekSinkFilterResetButton();
  EXPECT_EQ(dev.payloads,
            (std::vector<std::string>{"VS17A30100000001", "VS17A30200000001", "PS010100E20100000001"}));
  EXPECT_FALSE(flags.gbButton_AdsSelfTest1_Start || flags.gbButton_AdsSelfTest2_Start ||
               flags.gbButton_SinkFilterReset_Start);
}

TEST_F(OptionDisplaysTest, RequestWithoutLinkIsConsumedWithoutTraffic) {
  // The flag has to drop even while the link is down; if it stayed up, the reset would go out
  // after a reconnect, long after the click.
  link.FTDI_Connected = link.gbServiceComOK = false;
  flags.gbButton_SinkFilterReset_Start = true;
  options.ChekSinkFilterResetButton();
  EXPECT_FALSE(flags.gbButton_SinkFilterReset_Start);
  EXPECT_TRUE(dev.payloads.empty());
}

TEST_F(OptionDisplaysTest, SerialGuardWithoutAFileNeverMatches) {
  form.label("labelM_PAR_VER_HW_SERNR").set_text("123");
  EXPECT_FALSE(options.IsSerialNumberEqual());
  // Answers only the serial number's key, so a match shows that this entry was looked up.
  options.ReadIniFile = [](std::string_view, std::string_view key, std::string_view) {
    return key == "labelM_PAR_VER_HW_SERNR" ? std::string("123") : std::string("ERROR");
  };
  EXPECT_TRUE(options.IsSerialNumberEqual());
}

}  // namespace
}  // namespace qrm
