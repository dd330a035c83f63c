// The auto-tuning page against a scripted device: the reads of a pass and
// what they show, the status transitions that read the configuration, the
// start and cancel writes, the copy rules per channel, and a link lost in the
// middle of a pass (no fallback value shown, copied or written).

#include "procedures/auto_tuning.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "platform/number_format.h"
#include "protocol/frame_codec.h"
#include "support/param_rig.h"

namespace qrm {
namespace {

// Both channels get a full set of results, channel 2 one higher than channel 1 in each value, so a
// number tells which instance was read: kKp is 38.197 on channel 1 and 39.197 on channel 2. The
// enable and mode labels start in the state that gives no hint on a start. The status is not set
// here; a test that depends on it sets it before its pass.
struct TuneRig : test::ParamRig {
  TuneRig() {
    set_current_number_format(NumberFormat(".", ","));
    form.label("label_PAR_TEC_EN1").set_text("Static ON");
    form.label("label_PAR_TEC1_MODE").set_text("Temperature Controller");
    form.label("label_PAR_TEC_EN2").set_text("Static ON");
    form.label("label_PAR_TEC2_MODE").set_text("Temperature Controller");
    for (std::uint32_t inst : {1u, 2u}) {
      for (const auto& [number, value] : kResults)
        set_float(number, inst, value + static_cast<float>(inst - 1));
    }
  }
  // The scripted device answers with raw 32-bit words, so the float is stored as its bit pattern.
  // The key is the value number plus the instance, and a later call for the same pair replaces the
  // earlier answer.
  void set_float(std::uint16_t number, std::uint32_t inst, float v) {
    dev.value_reads[{number, inst}] = float_bits(v);
  }
  // The status travels as an integer and not as float bits, so it needs its own setter. Calling it
  // between two passes plays a status change on the device.
  void set_status(std::uint32_t inst, std::int32_t status) {
    dev.value_reads[{tune_value::kStatus, inst}] = static_cast<std::uint32_t>(status);
  }
  std::string text(const char* name) { return form.find(name) ? form.find(name)->text() : "<none>"; }
  // Keeps the payloads that start with VS or PS, in sending order, so the ?VR reads of a pass do
  // not appear. An empty result means that no command of these two kinds went out.
  std::vector<std::string> writes() const {
    std::vector<std::string> out;
    for (const std::string& p : dev.payloads)
      if (p.starts_with("VS") || p.starts_with("PS")) out.push_back(p);
    return out;
  }

  // Thirteen values, which together with the status make the fourteen reads of a pass. Some have
  // more digits than their label shows, which keeps shown and copied text apart: 0.2857 is shown
  // as 0.286 but copied as 0.2857.
  static constexpr std::pair<std::uint16_t, float> kResults[] = {
      {tune_value::k2a, 0.8f},        {tune_value::k2d, 40.f},          {tune_value::kKu, 63.66f},
      {tune_value::kTu, 16.8f},       {tune_value::kKp, 38.197f},       {tune_value::kTi, 8.4f},
      {tune_value::kTd, 2.1f},        {tune_value::kSlowKp, 28.64788f}, {tune_value::kSlowTi, 14.f},
      {tune_value::kRamp, 0.2857f},   {tune_value::kProximity, 1.6f},   {tune_value::kDamping, 0.6f},
      {tune_value::kProgress, 42.9f},
  };

  // A flag stands for a pressed button: the test sets it and the next AutoTune_Run serves it. The
  // base class and the members above tuning are built first, so form, par and flags exist when
  // tuning takes them, and the constructor body runs after tuning is built.
  RequestFlags flags;
  int write_config_clicks = 0;
  AutoTuning tuning{form, flags, par, [this] { ++write_config_clicks; }};
};

TEST(AutoTuning, ProgressRule) {
  // The value is cut, not rounded, and held within 0 to 100: 99.99 gives 99, so the bar is not
  // full before the device reports 100. The infinities land on the two ends, and NaN, which has no
  // order, must give 0.
  const std::pair<float, int> kCases[] = {
      {123.9f, 100},
      {-5.f, 0},
      {42.9f, 42},
      {0.99f, 0},
      {100.f, 100},
      {99.99f, 99},
      {std::numeric_limits<float>::quiet_NaN(), 0},
      {std::numeric_limits<float>::infinity(), 100},
      {-std::numeric_limits<float>::infinity(), 0},
      {-0.5f, 0},
  };
  for (const auto& [in, out] : kCases) EXPECT_EQ(tune_progress_value(in), out) << in;
}

TEST(AutoTuning, OnePassReadsFourteenValuesAndShowsThem) {
  TuneRig rig;
  rig.set_status(1, 3);
  rig.tuning.AutoTune_Run();
  // Thirteen results plus the status. A value read twice or left out changes this count even if
  // the labels still look right.
  EXPECT_EQ(rig.dev.count("?VR"), 14);
  EXPECT_EQ(rig.form.progress_bar("progressBar_AutoTune").value(), 42);
  // Each label has its own fixed number of decimals and its unit. Here the text is rounded, unlike
  // the progress bar: 63.66 becomes 63.7, while a progress of 42.9 stays 42.
  const std::pair<const char*, const char*> kLabels[] = {
      {"label_AutoTune_2a", "0.800 °C"},
      {"label_AutoTune_2d", "40.0 %"},
      {"label_AutoTune_Ku", "63.7 %/°C"},
      {"label_AutoTune_Tu", "16.8 s"},
      {"label_AutoTune_Kp", "38.197 %/°C"},
      {"label_AutoTune_Ti", "8.400 s"},
      {"label_AutoTune_Td", "2.100 s"},
      {"label_AutoTune_SlowKp", "28.648 %/°C"},
      {"label_AutoTune_SlowTi", "14.0 s"},
      {"label_AutoTune_RampMaxSpeed", "0.286 °C/s"},
      {"label_AutoTune_RampProxWidth", "1.6 °C"},
      {"label_AutoTuning_DPartDampingValue", "0.600"},
      {"label_AutoTune_Status", "Acquiring Data..."},
  };
  for (const auto& [name, text] : kLabels) EXPECT_EQ(rig.text(name), text) << name;
  // A pass without a pending request must only read.
  EXPECT_TRUE(rig.writes().empty());
}

TEST(AutoTuning, StatusTextsAndTransitionsThatReadTheConfiguration) {
  struct Case {
    std::vector<std::int32_t> statuses;
    int config_reads;
    const char* text;
  };
  // The configuration is read when a status of 1, 2 or 3 is followed directly by 0, 4 or 10. {3,
  // 4, 4} counts once because the second 4 follows a 4, and {3, 5, 4} counts nothing because the
  // unknown 5 has replaced the 3 as the previous status. A single status gives no read, since the
  // previous one is then the initial -1.
  const Case kCases[] = {
      {{3, 4}, 1, "Success. Tuning Complete!"},
      {{3, 4, 4}, 1, "Success. Tuning Complete!"},
      {{0, 4}, 0, "Success. Tuning Complete!"},
      {{1, 0}, 1, "Idle. Press Start to Tune!"},
      {{2, 10}, 1, "Error. Check Error Number!"},
      {{1, 2, 3}, 0, "Acquiring Data..."},
      {{3, 5}, 0, "Acquiring Data..."},
      {{3, 5, 4}, 0, "Success. Tuning Complete!"},
      {{1}, 0, "Ramping to Target Temperature..."},
      {{2}, 0, "Preparing for Acquisition..."},
      {{5}, 0, "N/A"},
  };
  for (const Case& c : kCases) {
    TuneRig rig;
    int reads = 0;
    for (std::int32_t s : c.statuses) {
      rig.set_status(1, s);
      rig.tuning.AutoTune_Run();
      // The rig has nothing that serves this flag, so the test counts it and clears it after each
      // pass; left set, one request would be counted again on the next pass.
      if (rig.flags.gbButton_ReadConfig_Clicked) ++reads;
      rig.flags.gbButton_ReadConfig_Clicked = false;
    }
    EXPECT_EQ(reads, c.config_reads) << ::testing::PrintToString(c.statuses);
    EXPECT_EQ(rig.text("label_AutoTune_Status"), c.text) << ::testing::PrintToString(c.statuses);
    // The last status is remembered even when it has no text of its own, as with 5.
    EXPECT_EQ(rig.tuning.TuningStatusOld(), c.statuses.back());
  }
}

TEST(AutoTuning, HintsInformAndStartIsSentAnyway) {
  struct Case {
    const char* enable;
    const char* mode;
    const char* hint;
  };
  // The mode is judged before the enable: in the last case both are unsuitable and the hint names
  // just the mode. "Live OFF/ON" counts as enabled and gives no hint.
  const Case kCases[] = {
      {"Static ON", "Temperature Controller", ""},
      {"Static OFF", "Temperature Controller", "Please set 'Output Enable' to 'Static ON'"},
      {"Live OFF/ON", "Temperature Controller", ""},
      {"Static OFF", "Static Current/Voltage",
       "Please set 'Output Stage Control Input Selection' to 'Temperature Controller'"},
  };
  for (const Case& c : kCases) {
    TuneRig rig;
    rig.form.label("label_PAR_TEC_EN2").set_text(c.enable);
    rig.form.label("label_PAR_TEC2_MODE").set_text(c.mode);
    // Index 1 is channel 2, which is why the labels above are those of channel 2 and the writes
    // below go to instance 2.
    rig.form.combo_box("comboBox_AutoTune_TEC_Instance").set_selected(1);
    rig.form.combo_box("comboBox_AutoTune_ThermalModelSpeed").set_selected(1);
    rig.flags.gbButton_ATune_Start = true;
    rig.tuning.AutoTune_Run();
    EXPECT_EQ(rig.text("label_ATune_Hint"), c.hint);
    // The model speed must go out before the start, so that the tuning begins with the chosen
    // model. The selected index 1 is also the value written for the speed.
    EXPECT_EQ(rig.writes(), (std::vector<std::string>{value_set_payload(tune_value::kModelSpeed, 2, 1),
                                                      value_set_payload(tune_value::kStart, 2, 1)}));
    EXPECT_FALSE(rig.flags.gbButton_ATune_Start);
  }
}

TEST(AutoTuning, CancelWritesOne) {
  TuneRig rig;
  rig.flags.gbButton_ATune_Stop = true;
  rig.tuning.AutoTune_Run();
  // With no channel chosen by the test, the cancel goes to instance 1. The list holds one write,
  // so the model speed is not sent along.
  EXPECT_EQ(rig.writes(), (std::vector<std::string>{value_set_payload(tune_value::kCancel, 1, 1)}));
}

TEST(AutoTuning, CopyRulesPerChannel) {
  struct Case {
    int channel;
    bool slow, ramp, damping;
    std::vector<std::pair<const char*, const char*>> fields;  // name, text ("" = untouched)
  };
  // The slow values replace KP and TI and force TD to 0: on channel 2 they are 28.64788 + 1 =
  // 29.64788 and 14 + 1 = 15. The ramp box governs the two NOM_RAMP fields and the damping box
  // REGUL_D_PT1, independently of each other. An empty text for the other channel, or for a box
  // that is off, proves that the copy left that field alone.
  const Case kCases[] = {
      {1,
       false,
       true,
       true,
       {{"textBox_PAR_TEMP1_REGUL_KP", "38.197"},
        {"textBox_PAR_TEMP1_REGUL_TI", "8.4"},
        {"textBox_PAR_TEMP1_REGUL_TD", "2.1"},
        {"textBox_PAR_TEMP1_NOM_RAMP_S2", "0.2857"},
        {"textBox_PAR_TEMP1_NOM_RAMP_T", "1.6"},
        {"textBox_PAR_TEMP1_REGUL_D_PT1", "0.6"},
        {"textBox_PAR_TEMP2_REGUL_KP", ""}}},
      {2,
       true,
       true,
       true,
       {{"textBox_PAR_TEMP2_REGUL_KP", "29.64788"},
        {"textBox_PAR_TEMP2_REGUL_TI", "15"},
        {"textBox_PAR_TEMP2_REGUL_TD", "0"},
        {"textBox_PAR_TEMP2_NOM_RAMP_S2", "1.2857"},
        {"textBox_PAR_TEMP2_NOM_RAMP_T", "2.6"},
        {"textBox_PAR_TEMP2_REGUL_D_PT1", "1.6"},
        {"textBox_PAR_TEMP1_REGUL_KP", ""},
        {"textBox_PAR_TEMP1_REGUL_TD", ""}}},
      {1,
       false,
       false,
       false,
       {{"textBox_PAR_TEMP1_REGUL_KP", "38.197"},
        {"textBox_PAR_TEMP1_REGUL_TI", "8.4"},
        {"textBox_PAR_TEMP1_REGUL_TD", "2.1"},
        {"textBox_PAR_TEMP1_NOM_RAMP_S2", ""},
        {"textBox_PAR_TEMP1_NOM_RAMP_T", ""},
        {"textBox_PAR_TEMP1_REGUL_D_PT1", ""}}},
      {2,
       false,
       false,
       true,
       {{"textBox_PAR_TEMP2_REGUL_TD", "3.1"},
        {"textBox_PAR_TEMP2_NOM_RAMP_T", ""},
        {"textBox_PAR_TEMP2_REGUL_D_PT1", "1.6"}}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE("channel " + std::to_string(c.channel) + (c.slow ? " slow" : "") + (c.ramp ? " ramp" : "") +
                 (c.damping ? " damping" : ""));
    TuneRig rig;
    rig.form.combo_box("comboBox_AutoTune_TEC_Instance").set_selected(c.channel - 1);
    rig.form.check_box("checkBox_AutoTuning_UseSlowPI_Values").set_checked(c.slow);
    rig.form.check_box("checkBox_AutoTune_UseRamp").set_checked(c.ramp);
    rig.form.check_box("checkBox_AutoTuning_DPartDampingValue").set_checked(c.damping);
    // With the success status the copy runs without asking, which the empty message log below
    // confirms.
    rig.set_status(static_cast<std::uint32_t>(c.channel), tune_status::kSuccess);
    rig.flags.gbButton_ATune_CopyValues = true;
    rig.tuning.AutoTune_Run();
    for (const auto& [name, text] : c.fields) EXPECT_EQ(rig.form.text_box(name).text(), text) << name;
    // The copy ends by triggering Write Config once, however many fields it filled.
    EXPECT_EQ(rig.write_config_clicks, 1);
    EXPECT_TRUE(rig.form.message_log().empty());
    // The editors are written by Write Config, not here.
    EXPECT_TRUE(rig.writes().empty());
  }
}

TEST(AutoTuning, CopyValuesInTheUsersFormat) {
  TuneRig rig;
  // This must come after the rig is built, because its constructor sets the format with the
  // decimal point.
  set_current_number_format(NumberFormat(",", "."));
  rig.set_status(1, tune_status::kSuccess);
  rig.flags.gbButton_ATune_CopyValues = true;
  rig.tuning.AutoTune_Run();
  EXPECT_EQ(rig.form.text_box("textBox_PAR_TEMP1_REGUL_KP").text(), "38,197");
  EXPECT_EQ(rig.text("label_AutoTune_Ti"), "8,400 s");
  // The number format is shared by the whole process, so it is put back for whatever test runs
  // next.
  set_current_number_format(NumberFormat(".", ","));
}

TEST(AutoTuning, CopyBeforeSuccessAsksAndNoChangesNothing) {
  // The question comes up because the status is still acquiring. Either answer uses up the
  // request; No leaves the editor empty and triggers no Write Config.
  for (MessageAnswer answer : {MessageAnswer::No, MessageAnswer::Yes}) {
    TuneRig rig;
    rig.form.set_message_handler([answer](const MessageBoxRequest&) { return answer; });
    rig.set_status(1, tune_status::kAcquiring);
    rig.flags.gbButton_ATune_CopyValues = true;
    rig.tuning.AutoTune_Run();
    // A fatal check, since the lines below index the first message.
    ASSERT_EQ(rig.form.message_log().size(), 1u);
    EXPECT_EQ(rig.form.message_log()[0].buttons, MessageButtons::YesNo);
    EXPECT_EQ(rig.form.message_log()[0].title, "Auto Tuning");
    const bool yes = answer == MessageAnswer::Yes;
    EXPECT_EQ(rig.form.text_box("textBox_PAR_TEMP1_REGUL_KP").text(), yes ? "38.197" : "");
    EXPECT_EQ(rig.write_config_clicks, yes ? 1 : 0);
    EXPECT_FALSE(rig.flags.gbButton_ATune_CopyValues);
  }
}

TEST(AutoTuning, LinkLostInAPassShowsNoFallbackAndCopiesNothing) {
  // Each read of the pass in turn goes unanswered.
  for (int failing = 0; failing < 14; ++failing) {
    SCOPED_TRACE("read " + std::to_string(failing));
    TuneRig rig;
    rig.set_status(1, tune_status::kSuccess);
    int reads = 0;
    // The counter moves for ?VR payloads alone, because && stops at other commands. From the
    // chosen read on, every later read is dropped too: with failing = 3, reads 0 to 2 are answered
    // and the rest are not.
    rig.dev.drop = [&](const std::string& p) { return p.starts_with("?VR") && reads++ >= failing; };
    rig.flags.gbButton_ATune_CopyValues = true;
    rig.flags.gbButton_ATune_Start = true;
    rig.tuning.AutoTune_Run();
    EXPECT_FALSE(rig.link.gbServiceComOK);
    for (const char* name : {"label_AutoTune_2a", "label_AutoTune_Kp", "label_AutoTuning_DPartDampingValue",
                             "label_AutoTune_Status"}) {
      const std::string t = rig.text(name);
      // A label may keep "N/A" or show the real value if its read came before the loss. "1.000"
      // and "Idle" are the texts that a fallback of 1 or a status of 0 would produce, and none of
      // the real values contains them.
      EXPECT_TRUE(t == "N/A" || (t.find("1.000") == std::string::npos && t.find("Idle") == std::string::npos))
          << name << ": " << t;
    }
    EXPECT_NE(rig.form.progress_bar("progressBar_AutoTune").value(), 1);
    EXPECT_EQ(rig.form.text_box("textBox_PAR_TEMP1_REGUL_KP").text(), "");
    EXPECT_TRUE(rig.writes().empty());
    EXPECT_EQ(rig.write_config_clicks, 0);
    // An interrupted pass must not store a status; otherwise the next complete pass would compare
    // against a value that was not fully received.
    EXPECT_EQ(rig.tuning.TuningStatusOld(), -1);
    // The requests wait for the link to come back.
    EXPECT_TRUE(rig.flags.gbButton_ATune_CopyValues);
    EXPECT_TRUE(rig.flags.gbButton_ATune_Start);
  }
}

TEST(AutoTuning, LinkLostWhileCopyingWritesNoEditor) {
  TuneRig rig;
  rig.set_status(1, tune_status::kSuccess);
  // A complete pass first, so that the page holds real values whose text can be compared after the
  // loss.
  rig.tuning.AutoTune_Run();
  const std::string shown = rig.text("label_AutoTune_Kp");
  int reads = 0;
  // The pass reads 14 values; the copy's fourth read fails.
  rig.dev.drop = [&](const std::string& p) { return p.starts_with("?VR") && reads++ >= 14 + 3; };
  rig.flags.gbButton_ATune_CopyValues = true;
  // The copy reads the values again instead of taking them from the labels. Its first three reads
  // succeed here, yet KP, TI and TD stay empty: all reads must succeed before the first editor is
  // written, or the page would hold a mixed set.
  rig.tuning.AutoTune_Run();
  EXPECT_FALSE(rig.link.gbServiceComOK);
  for (const char* name : {"textBox_PAR_TEMP1_REGUL_KP", "textBox_PAR_TEMP1_REGUL_TI",
                           "textBox_PAR_TEMP1_REGUL_TD", "textBox_PAR_TEMP1_NOM_RAMP_S2"})
    EXPECT_EQ(rig.form.text_box(name).text(), "") << name;
  EXPECT_EQ(rig.write_config_clicks, 0);
  EXPECT_EQ(rig.text("label_AutoTune_Kp"), shown);
}

TEST(AutoTuning, StartUpStateOfThePage) {
  TuneRig rig;
  EXPECT_EQ(rig.form.combo_box("comboBox_AutoTune_TEC_Instance").items(),
            (std::vector<std::string>{"CH 1", "CH 2"}));
  EXPECT_EQ(rig.form.combo_box("comboBox_AutoTune_ThermalModelSpeed").selected_text(), "Fast Model");
  EXPECT_EQ(rig.text("label_AutoTune_Status"), "N/A");
  EXPECT_EQ(rig.text("label_AutoTune_SlowTi"), "N/A");
  // These three defaults decide what a copy does when a test leaves the boxes alone: normal values
  // instead of slow ones, with ramp and damping included.
  EXPECT_FALSE(rig.form.check_box("checkBox_AutoTuning_UseSlowPI_Values").checked());
  EXPECT_TRUE(rig.form.check_box("checkBox_AutoTune_UseRamp").checked());
  EXPECT_TRUE(rig.form.check_box("checkBox_AutoTuning_DPartDampingValue").checked());
  EXPECT_EQ(rig.tuning.TuningStatusOld(), -1);
}

}  // namespace
}  // namespace qrm
