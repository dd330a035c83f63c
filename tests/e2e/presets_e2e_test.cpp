// The hardware variant and the measurement presets against the real
// simulator: a device of the newer 7360 hardware gets the ADS1220 lists and
// presets, its unique id shows, and a preset written with Write Config is
// accepted by the device and read back (the tool's core in this process,
// over loopback TCP).

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/service_core.h"
#include "platform/number_format.h"
#include "support/sim_process.h"
#include "support/test_env.h"

namespace qrm {
namespace {

using namespace std::chrono_literals;

bool run_until(ServiceCore& core, const std::function<bool()>& done,
               std::chrono::milliseconds timeout = 15s) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    core.loop().run_ready();
    if (done()) return true;
    std::this_thread::sleep_for(1ms);
  }
  return done();
}

TEST(PresetsEndToEnd, NewerHardwareGetsItsListsPresetsAndIdAndAPresetIsWrittenToTheDevice) {
  set_current_number_format(NumberFormat::from_locale_name("en_US"));
  const std::string ip = test::unique_loopback();
  test::SimProcess sim({"--listen", ip + ":50000", "--device-type", "7360", "--hw-version", "300",
                        "--unique-id", "0A0B-0C0D-0E0F-1011-1213-1415"});
  ASSERT_TRUE(sim.ok());
  ServiceCore core;
  core.start({"qrm-service", "/IP", ip});
  FormModel& form = core.form();
  ASSERT_TRUE(run_until(
      core, [&] { return core.cycle().initialise_service_count > 0 && core.link().gbServiceComOK; }));

  EXPECT_TRUE(core.hardware_variant().flags().gbIsADS1220);
  EXPECT_TRUE(core.hardware_variant().flags().gbIsSinkVps3Vef);
  EXPECT_EQ(form.combo_box("comboBox_PAR_TOBJ_IOUT22").items().size(), 8u);
  EXPECT_EQ(form.combo_box("comboBox_ExpertTempLoadDefault").items().size(), 8u);
  EXPECT_EQ(form.label("label_UniqueId").text(), "0A0B-0C0D-0E0F-1011-1213-1415");

  ASSERT_TRUE(core.input().select("comboBox_ExpertTempLoadDefault", 7));  // "VIN1"
  ASSERT_TRUE(core.input().click("button_ExpertTempLoadDefault"));
  core.cycle().flags.gbButton_WriteConfig_Clicked = true;
  ASSERT_TRUE(run_until(core, [&] { return !core.cycle().flags.gbButton_WriteConfig_Clicked; }));
  EXPECT_TRUE(core.link().gbServiceComOK);
  EXPECT_TRUE(form.message_log().empty());

  // What the device took, as the labels show it after the write.
  struct Shown {
    const char* label;
    const char* text;
  };
  const Shown shown[] = {
      {"label_TempMeasCh1PGAGain", "1"},        {"label_PAR_TOBJ_PGA_BYPASS2", "Enabled"},
      {"label_TempMeasCh2_ISource", "1500uA"},  {"label_PAR_TOBJ_IOUT21", "AIN3 (IA)"},
      {"label_PAR_TOBJ_MEAS_TYPE1", "Voltage"}, {"label_PAR_TOBJ_SENS_TYPE2", "Voltage"},
      {"label_PAR_VU_TOBJ_RV1", "10"},          {"label_PAR_TSINK_VPS2", "3"},
  };
  for (const Shown& s : shown) EXPECT_EQ(form.label(s.label).text(), s.text) << s.label;
  core.shutdown();
  sim.stop();
}

}  // namespace
}  // namespace qrm
