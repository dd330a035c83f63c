#include "monitor/stale_values.h"

#include <gtest/gtest.h>

#include "params/catalogue.h"

namespace qrm {
namespace {

// Every device value greys while the link is down and comes back with it;
// the texts are kept, and controls that are not device values stay as they are.
TEST(StaleValues, DeviceValuesGreyWhileTheLinkIsDown) {
  FormModel form;
  StaleValues stale(form);
  const char* kValues[] = {"label_PAR_OBJ1_TEMPERATURE", "label_PAR_TEC2_Act_U", "label_Bar_ObjectTemp1",
                           "label_MonitorCH2ActualOutputPower", catalogue().back().label.data()};
  form.label("label_PAR_OBJ1_TEMPERATURE").set_text("25.000");
  for (const char* name : kValues) EXPECT_FALSE(form.label(name).enabled()) << name << " looks live at start";
  struct Step {
    bool link;
    bool live;
  };
  constexpr Step kSteps[] = {{true, true}, {true, true}, {false, false}, {true, true}};
  for (const Step& s : kSteps) {
    stale.follow_link(s.link);
    for (const char* name : kValues) EXPECT_EQ(form.label(name).enabled(), s.live) << name;
  }
  EXPECT_EQ(form.label("label_PAR_OBJ1_TEMPERATURE").text(), "25.000");
  EXPECT_TRUE(form.label("label_status").enabled());
  EXPECT_TRUE(form.button("button_ImportConfig").enabled());
}

}  // namespace
}  // namespace qrm
