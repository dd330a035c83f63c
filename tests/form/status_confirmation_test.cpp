/*
 * Checks the rules for writing the outcome of a configuration action into the status line, which
 * the connection also uses. A confirmation replaces a text only if that text is harmless to lose,
 * and its return value tells whether it did; a failure report takes the line over from an earlier
 * success. The wording for skipped and limited values is checked separately.
 */
#include "form/status_confirmation.h"

#include <gtest/gtest.h>

namespace qrm {
namespace {

// Saved and not saved texts are recognised whatever path follows them. The start alone is not
// enough for Connected: the variant with disabled service functions is kept, as are the running
// Reading and Writing texts.
TEST(StatusConfirmation, ReplacesHealthyTextsAndEarlierConfirmationsButNeverAFailure) {
  const struct {
    const char* status;
    bool replaced;
  } cases[] = {
      {"", true},
      {"Connected", true},
      {"Device DataLink connected", true},
      {"Scanning USB: ...", true},
      {"Connecting Ehernet: ...", true},
      {"Configuration written", true},
      {"Configuration saved to /home/u/a.ini", true},
      {"Configuration not saved to /home/u/a.ini", true},
      {"Communication error with Device", false},
      {"Device DataLink Error", false},
      {"No compatible device free", false},
      {"Connected: Service functions disabled!", false},
      {"Reading Parameter", false},
      {"Writing Parameter", false},
  };
  for (const auto& c : cases) {
    // A new form per case, so no text is left from the case before.
    FormModel form;
    Control& status = form.label("label_status");
    status.set_text(c.status);
    EXPECT_EQ(confirm_in_status_line(status, kConfirmConfigSavedTo, "/tmp/x.ini"), c.replaced) << c.status;
    // A refused confirmation must leave the old text exactly as it was.
    EXPECT_EQ(status.text(), c.replaced ? std::string("Configuration saved to /tmp/x.ini") : c.status)
        << c.status;
  }
}

TEST(StatusConfirmation, AFailedActionTakesTheLineOverAnEarlierSuccess) {
  FormModel form;
  Control& status = form.label("label_status");
  ASSERT_TRUE(confirm_in_status_line(status, kConfirmConfigSavedTo, "/tmp/a.ini"));
  report_failure_in_status_line(status, kFailedConfigSaveTo, "/tmp/b.ini");
  EXPECT_EQ(status.text(), "Configuration not saved to /tmp/b.ini");
}

// The two counts add their parts independently, skipped entries first; a zero count adds nothing,
// and a single limited value is written in the singular.
TEST(StatusConfirmation, WrittenNamesWhatWasLeftOutAndWhatWasLimited) {
  const struct {
    std::size_t skipped, limited;
    const char* text;
  } cases[] = {
      {0, 0, "Configuration written"},
      {0, 1, "Configuration written; 1 value limited to the device's range"},
      {0, 3, "Configuration written; 3 values limited to the device's range"},
      {2, 0, "Configuration written except 2 entries marked red"},
      {1, 4, "Configuration written except 1 entries marked red; 4 values limited to the device's range"},
  };
  for (const auto& c : cases) EXPECT_EQ(config_written_text(c.skipped, c.limited), c.text);
}

}  // namespace
}  // namespace qrm
