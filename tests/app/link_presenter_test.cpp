// The presenter says why attempts fail: on the link panel's tooltip and once
// per change in the debug output, however often the link retries.

#include "app/link_presenter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "form/form_model.h"

namespace qrm {
namespace {

TEST(LinkPresenterAttempts, EachOutcomeIsSaidOnceUntilItChanges) {
  FormModel form;
  LinkPresenter presenter(form);
  Control& panel = form.panel("panel_connect");
  const auto& debug = form.text_box("textBox_debug").lines();

  for (int tick = 0; tick < 50; ++tick) presenter.attempt_failed("Ethernet 10.0.0.5:50000", "refused");
  EXPECT_EQ(panel.tooltip(), "Ethernet 10.0.0.5:50000: refused");
  for (int tick = 0; tick < 50; ++tick) presenter.attempt_failed("Ethernet 10.0.0.5:50000", "timed out");
  EXPECT_EQ(panel.tooltip(), "Ethernet 10.0.0.5:50000: timed out");
  EXPECT_EQ(debug, (std::vector<std::string>{"Ethernet 10.0.0.5:50000: refused",
                                             "Ethernet 10.0.0.5:50000: timed out"}));
  // Beside the panel, without hovering; the status line is not touched.
  EXPECT_EQ(form.label(kConnectReasonLabel).text(), "timed out");
  EXPECT_EQ(form.label("label_status").text(), "");

  // Connected: the old reason goes, and the same failure later is said again.
  presenter.panel_colour(LinkColour::Lime);
  EXPECT_EQ(panel.tooltip(), "");
  EXPECT_EQ(form.label(kConnectReasonLabel).text(), "");
  presenter.attempt_failed("Ethernet 10.0.0.5:50000", "timed out");
  EXPECT_EQ(debug.size(), 3u);
  EXPECT_EQ(panel.tooltip(), "Ethernet 10.0.0.5:50000: timed out");
}

TEST(LinkPresenterAttempts, WithTheDebugOutputOffOnlyTheTooltipTells) {
  FormModel form;
  LinkPresenter presenter(form);
  form.check_box("checkBox_EnableDebugOutput").set_checked(false);
  presenter.attempt_failed("USB /dev/ttyUSB0", "busy: another program uses it");
  EXPECT_EQ(form.panel("panel_connect").tooltip(), "USB /dev/ttyUSB0: busy: another program uses it");
  EXPECT_EQ(form.label(kConnectReasonLabel).text(), "busy");
  EXPECT_TRUE(form.text_box("textBox_debug").lines().empty());
}

}  // namespace
}  // namespace qrm
