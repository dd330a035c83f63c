#include "form/status_confirmation.h"

#include <gtest/gtest.h>

namespace qrm {
namespace {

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
      {"Communication error with Device", false},
      {"Device DataLink Error", false},
      {"No compatible device free", false},
      {"Connected: Service functions disabled!", false},
      {"Reading Parameter", false},
      {"Writing Parameter", false},
  };
  for (const auto& c : cases) {
    FormModel form;
    Control& status = form.label("label_status");
    status.set_text(c.status);
    EXPECT_EQ(confirm_in_status_line(status, kConfirmConfigSavedTo, "/tmp/x.ini"), c.replaced) << c.status;
    EXPECT_EQ(status.text(), c.replaced ? std::string("Configuration saved to /tmp/x.ini") : c.status)
        << c.status;
  }
}

}  // namespace
}  // namespace qrm
