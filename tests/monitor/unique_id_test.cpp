/*
 * Tests how the device's reply to the ID request becomes the grouped text on a label, and what a
 * missing or malformed reply does to display and link. Each test puts a reply into the simulated
 * device, calls UpdateUniqueId and then reads the label's text and tag together with the link
 * flag. The rig's state carries over between the cases of a test.
 */
#include "monitor/unique_id.h"

#include <gtest/gtest.h>

#include "support/param_rig.h"

namespace qrm {
namespace {

// The rig is a base class, so its form and tx exist before the unique_id member binds to them.
class UniqueIdTest : public ::testing::Test, protected test::ParamRig {
 protected:
  Control& label() { return form.label("label_UniqueId"); }
  UniqueId unique_id{form, tx};
};

TEST_F(UniqueIdTest, ShowsSixGroupsOfFourUpperCaseDigitsInTextAndTag) {
  struct Case {
    const char* reply;
    const char* shown;
  };
  const Case cases[] = {
      {"00123A4F00001C2D000100FF", "0012-3A4F-0000-1C2D-0001-00FF"},
      {"00123a4f00001c2d000100ff", "0012-3A4F-0000-1C2D-0001-00FF"},
      {"FFFF00000000000000000001"
       "77",
       "FFFF-0000-0000-0000-0000-0001"},  // only the first 24 digits count
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    dev.unique_id = c.reply;
    unique_id.UpdateUniqueId();
    EXPECT_EQ(label().text(), c.shown);
    EXPECT_EQ(label().tag(), c.shown);
  }
  EXPECT_EQ(usb.sent().back().payload, "?ID");
  EXPECT_EQ(usb.sent().back().typ, kServiceChannel);
  EXPECT_TRUE(link.gbServiceComOK);
}

TEST_F(UniqueIdTest, OnlyAMissingAnswerDropsTheLinkAndKeepsTheDisplay) {
  // A reply short of its digits, or with a character that is no hex digit,
  // is still the device's answer: those characters read as 0.
  struct Case {
    const char* what;
    const char* reply;  // empty: unanswered
    bool link_kept;
    const char* shown;
  };
  const Case cases[] = {
      {"no reply", "", false, "0012-3A4F-0000-1C2D-0001-00FF"},
      {"too short", "00123A4F00001C2D000100F", true, "0012-3A4F-0000-1C2D-0001-00F0"},
      {"not hex", "00123A4F0000-C2D000100FF", true, "0012-3A4F-0000-0C2D-0001-00FF"},
  };
  EXPECT_EQ(label().text(), "NA");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The unanswered case drops the link, so it is restored for each case.
    connect();
    dev.unique_id = "00123A4F00001C2D000100FF";
    // A good read first puts a known ID on display, which the unanswered case must leave standing.
    unique_id.UpdateUniqueId();
    dev.unique_id = c.reply;
    unique_id.UpdateUniqueId();
    EXPECT_EQ(link.gbServiceComOK, c.link_kept);
    EXPECT_EQ(label().text(), c.shown);
    EXPECT_EQ(label().tag(), c.shown);
  }
}

}  // namespace
}  // namespace qrm
