/*
 * Drives the service cycle by hand and checks which steps a tick runs, in what order and under
 * which link state. The fixture replaces the steps of the core with hooks that write their names
 * into one shared list, and tick() returns that list for a single pass. Tests set link flags and
 * request flags, run a tick, and then look at the list, the form and the messages sent over a fake
 * link. A manual clock moves time forward where the timer itself is under test.
 */
#include "app/service_cycle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/service_core.h"
#include "support/fake_link.h"
#include "support/manual_clock.h"

namespace qrm {
namespace {

using test::FakeLink;
using test::ManualClock;

// Stands in for the system timer service: it reports the limits a test sets and notes each period
// that is begun or ended, so that the pairs can be compared.
class FakeMultimediaTimer final : public MultimediaTimer {
 public:
  bool caps_ok = true;
  TimeCaps caps{1, 1000000};
  std::vector<std::string> calls;
  bool timeGetDevCaps(TimeCaps& out) override {
    out = caps;
    return caps_ok;
  }
  void timeBeginPeriod(std::uint32_t p) override { calls.push_back("begin " + std::to_string(p)); }
  void timeEndPeriod(std::uint32_t p) override { calls.push_back("end " + std::to_string(p)); }
};

// A core with every cycle hook recording its name, on a manual clock, with a
// scripted USB link.
class CycleFixture : public ::testing::Test {
 protected:
  // The core calls record_hooks while it is being built, before link and calls exist. The hooks
  // may therefore capture the fixture there but must not run yet. The fake link comes after the
  // core because it needs the core's decoder.
  CycleFixture()
      : core(clock, mm, [this](CycleHooks& h) { record_hooks(h); }), link(core.transactions().decoder()) {
    core.transactions().set_usb_port(&link);
    link.set_clock(&clock);
  }

  void record_hooks(CycleHooks& h) {
    // Makes a hook that only notes its name. It keeps the pointer and not a copy, which works
    // because the names are literals that last for the whole program.
    auto record = [this](const char* name) { return [this, name] { calls.emplace_back(name); }; };
    h.FTDI_ComManagement = record("FTDI_ComManagement");
    h.ETH_ComManagement = record("ETH_ComManagement");
    // This hook and the next two go through members of the fixture, so a test can swap the
    // behaviour after the core has already taken its hooks.
    h.PAR_Config = [this](WalkMode mode) { par_config(static_cast<int>(mode)); };
    h.JumpToInternalSTM32BootLoader = [this] { return jump_to_boot_loader(); };
    h.close_usb_device = [this] { close_usb_device(); };
    h.BootloaderRun = [this] {
      calls.emplace_back("BootloaderRun");
      // Clearing the flag here imitates an update that finishes within this very tick.
      if (update_ends) core.cycle().flags.gbButton_Bootloader = false;
    };
    h.ServiceSpecialFunctions = record("ServiceSpecialFunctions");
    h.AutoTune_Run = record("AutoTune_Run");
    h.LUT_Run = record("LUT_Run");
    h.FastGraph_Run = record("FastGraph_Run");
    h.ControlEvents = record("ControlEvents");
    h.Debug_WriteMonitorDataToFile = record("Debug_WriteMonitorDataToFile");
    h.DSO_Run = record("DSO_Run");
    h.SetStateInfo = record("SetStateInfo");
    h.RaRoTCP_Run = record("RaRoTCP_Run");
    h.CalculateMonitorCHxActualOutputPower = record("CalculateMonitorCHxActualOutputPower");
    // Answers the flash status query with the value the test has chosen, and notes it under a
    // readable name of its own.
    h.PAR_Get_int = [this](std::uint32_t, std::uint8_t, std::int32_t& value) {
      calls.emplace_back("GetFlashStatus");
      value = flash_value;
      return false;
    };
  }

  // Sets all three link flags, which together let the service steps run. Tests of a partial link
  // set the flags one by one instead.
  void service_mode() {
    LinkState& l = core.link();
    l.FTDI_Connected = l.gbServiceComOK = l.gbBootloaderComOK = true;
  }

  // Runs one pass directly, without the timer. The list is emptied first, so the result holds the
  // steps of this pass only.
  std::vector<std::string> tick() {
    calls.clear();
    core.cycle().CommunicationManagement();
    return calls;
  }

  // Steps a test may swap while it runs; the core's hooks call them.
  std::function<void(int)> par_config = [this](int mode) {
    calls.push_back("PAR_Config " + std::to_string(mode));
  };
  // True means that the jump failed, so by default a jump request does not stop the cycle.
  std::function<bool()> jump_to_boot_loader = [] { return true; };
  std::function<void()> close_usb_device = [] {};

  ManualClock clock;
  FakeMultimediaTimer mm;
  ServiceCore core;
  FakeLink link;
  std::vector<std::string> calls;
  std::int32_t flash_value = 0;
  bool update_ends = false;
};

// These steps close the tick in the same order whether there is a link or not.
const std::vector<std::string> kAlways = {"DSO_Run", "SetStateInfo", "RaRoTCP_Run",
                                          "CalculateMonitorCHxActualOutputPower"};

std::vector<std::string> join(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST_F(CycleFixture, StartUpSetsPeriodHidesMakerPagesAndTakesFinestTimer) {
  // The lowest period the system offers here is 0, which cannot be requested, so the core is
  // expected to ask for 1.
  mm.caps = {0, 16};
  core.start({"qrm-service"});
  EXPECT_EQ(core.timer_com().interval(), 500);
  EXPECT_TRUE(core.timer_com().enabled());
  EXPECT_EQ(core.cycle().gucTimerRes, 1u);
  EXPECT_EQ(mm.calls, std::vector<std::string>{"begin 1"});
  const auto& pages = core.form().page_set("tabControl1").items();
  // The pages for the maker are hidden at start, which leaves ten with the advanced page as the
  // last.
  ASSERT_EQ(pages.size(), 10u);
  EXPECT_EQ(pages.back(), "tabPage_Advanced");
  EXPECT_EQ(core.cycle().ServiceSWName, "QRM Service Software ");
  EXPECT_EQ(core.form().combo_box(kConnectionChoice).selected_text(), "USB");
  EXPECT_EQ(core.form().combo_box("comboBox_FastChartNrOfPoints").selected_text(), "100");

  // The first tick comes 500 ms after start-up, not before.
  clock.advance(499);
  core.loop().run_ready();
  EXPECT_TRUE(calls.empty());
  clock.advance(1);
  core.loop().run_ready();
  EXPECT_EQ(calls.front(), "FTDI_ComManagement");

  core.shutdown();
  // The period that was begun must be ended with the same value, as the system timer counts
  // requests in pairs.
  EXPECT_EQ(mm.calls.back(), "end 1");
}

// Without known limits no period is begun. The special value kNoTimerResolution records this, so
// that shutdown does not end a period that was never requested.
TEST_F(CycleFixture, TimerCapsFailureRequestsNothingAndEndsNothing) {
  mm.caps_ok = false;
  core.start({"qrm-service"});
  EXPECT_EQ(core.cycle().gucTimerRes, kNoTimerResolution);
  core.shutdown();
  EXPECT_TRUE(mm.calls.empty());
}

TEST_F(CycleFixture, LinkDownRunsOnlyTheLinkTheCheckAndTheAlwaysSteps) {
  EXPECT_EQ(tick(), join({"FTDI_ComManagement", "PAR_Config 8"}, kAlways));
  EXPECT_FALSE(core.form().button("button_ReadConfig").enabled());
  // The connection kind alone decides which of the two link handlers runs first.
  core.link().ConETH = true;
  EXPECT_EQ(tick().front(), "ETH_ComManagement");
}

// Fixes the full order of a tick in service mode. A new step has to be added to this list at its
// proper place.
TEST_F(CycleFixture, ServiceModeRunsEveryStepInOrder) {
  service_mode();
  EXPECT_EQ(tick(), join({"FTDI_ComManagement", "PAR_Config 8", "PAR_Config 4", "ServiceSpecialFunctions",
                          "AutoTune_Run", "LUT_Run", "GetFlashStatus", "FastGraph_Run", "ControlEvents",
                          "Debug_WriteMonitorDataToFile"},
                         kAlways));
  for (const char* name : {"button_ReadConfig", "button_WriteConfig", "button_Send_vupar_String"})
    EXPECT_TRUE(core.form().button(name).enabled()) << name;
  EXPECT_TRUE(core.timer_com().enabled());
}

TEST_F(CycleFixture, DisabledServiceCommunicationSkipsDevicePolling) {
  service_mode();
  // Leaves out the steps that talk to the device, from the second walk to the fast graph, while
  // the control events and the data file still run.
  core.form().check_box("checkBox_DisableSericeCom").set_checked(true);
  core.cycle().flags.gbButton_ReadConfig_Clicked = true;
  EXPECT_EQ(
      tick(),
      join({"FTDI_ComManagement", "PAR_Config 8", "ControlEvents", "Debug_WriteMonitorDataToFile"}, kAlways));
  // The request waits for polling to come back.
  EXPECT_TRUE(core.cycle().flags.gbButton_ReadConfig_Clicked);
}

TEST_F(CycleFixture, UpdateOnlyModeRunsTheUpdateButNoServiceSteps) {
  // The service flag stays false here: the device can be updated but does not answer service
  // requests.
  core.link().FTDI_Connected = core.link().gbBootloaderComOK = true;
  core.cycle().flags.gbButton_Bootloader = true;
  EXPECT_EQ(tick(), join({"FTDI_ComManagement", "PAR_Config 8", "BootloaderRun"}, kAlways));
}

// An update in progress is paced by the link: the tick after one that
// stepped it follows at once. Without a link, or once the update has ended,
// the timer waits its period.
TEST_F(CycleFixture, RunningUpdateMakesTheNextTickFollowAtOnce) {
  struct Case {
    const char* what;
    bool link_up;
    bool update_ends_in_tick;
    bool at_once;
  };
  const Case cases[] = {
      {"update running", true, false, true},
      {"update waiting for a link", false, false, false},
      {"update ended in this tick", true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LinkState& l = core.link();
    l.FTDI_Connected = l.gbServiceComOK = l.gbBootloaderComOK = c.link_up;
    core.cycle().flags.gbButton_Bootloader = true;
    update_ends = c.update_ends_in_tick;
    // Sets a period other than zero, so that a wait of zero can only come from the tick.
    core.timer_com().set_interval(100);
    tick();
    EXPECT_EQ(core.loop().ms_until_next_timer() == 0, c.at_once);
    core.cycle().flags.gbButton_Bootloader = false;
  }
}

// Device actions wait for a device: off without a link, and a request left
// over when the link goes is dropped with a debug line, not carried out on
// the next device that connects.
TEST_F(CycleFixture, DeviceActionsNeedALinkAndPendingOnesAreDroppedWhenItGoes) {
  const char* buttons[] = {"button_Reset", "button_JumpToInternalBootloader", "button_ParRead",
                           "button_ResetDevice", "button_VuParCom_ReadLimit"};
  // Without a link the first tick has to switch the buttons off, and the tick in service mode
  // below switches them on again.
  tick();
  for (const char* b : buttons) EXPECT_FALSE(core.form().button(b).enabled()) << b;

  service_mode();
  tick();
  for (const char* b : buttons) EXPECT_TRUE(core.form().button(b).enabled()) << b;

  core.form().check_box("checkBox_EnableDebugOutput").set_checked(true);
  // Clicked, then the link is lost before the request was carried out.
  core.input().click("button_Reset");
  core.input().click("button_JumpToInternalBootloader");
  core.input().click("button_ParRead");
  LinkState& l = core.link();
  // The link goes after the clicks and before the next tick, so all three requests are still
  // pending when the tick finds no device.
  l.FTDI_Connected = l.gbServiceComOK = l.gbBootloaderComOK = false;
  tick();
  EXPECT_FALSE(core.cycle().flags.gbButton_Reset);
  EXPECT_FALSE(core.cycle().flags.gbButton_SetJumpToInternalSTM32Bootloader_Clicked);
  EXPECT_FALSE(core.cycle().flags.gbButton_ReadParameter);
  for (const char* b : buttons) EXPECT_FALSE(core.form().button(b).enabled()) << b;
  const auto& debug = core.form().text_box("textBox_debug").lines();
  EXPECT_NE(std::find(debug.begin(), debug.end(), "No link: request of button_Reset dropped"), debug.end());

  // The next device to connect is not reset.
  service_mode();
  calls.clear();
  tick();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "ResetTheDevice"), 0);
  // A reset travels over the link as a message, so an empty list of sent messages shows that the
  // old request did not survive.
  EXPECT_TRUE(link.sent().empty());
}

// The button follows the status read in each tick, so it comes back by itself once the flash is no
// longer busy.
TEST_F(CycleFixture, FlashBusyDisablesResetButton) {
  service_mode();
  flash_value = 1;
  tick();
  EXPECT_FALSE(core.form().button("button_Reset").enabled());
  flash_value = 0;
  tick();
  EXPECT_TRUE(core.form().button("button_Reset").enabled());
}

// Both requests are made before one tick. The read runs first with walk 0, then the write with
// walks 2 and 1.
TEST_F(CycleFixture, ConfigurationRequestsAndTheirFailureBoxes) {
  service_mode();
  tick();  // the buttons follow the service link
  core.input().click("button_ReadConfig");
  core.input().click("button_WriteConfig");
  // A walk that loses the link shows the box of its request.
  par_config = [this](int mode) {
    calls.push_back("PAR_Config " + std::to_string(mode));
    // Fails in the last walk only, so the read has already succeeded and the one box shown must be
    // that of the write.
    if (mode == 1) core.link().gbServiceComOK = false;
  };
  const auto order = tick();
  const std::vector<std::string> expected{"PAR_Config 8", "PAR_Config 4", "PAR_Config 0", "PAR_Config 2",
                                          "PAR_Config 1"};
  std::vector<std::string> walks;
  // Keeps only the walks, so that steps added elsewhere in the tick do not disturb this check.
  std::copy_if(order.begin(), order.end(), std::back_inserter(walks),
               [](const std::string& s) { return s.rfind("PAR_Config", 0) == 0; });
  EXPECT_EQ(walks, expected);
  ASSERT_EQ(core.form().message_log().size(), 1u);
  EXPECT_EQ(core.form().message_log()[0].title, "Error");
  EXPECT_EQ(core.form().message_log()[0].text, "Write Configuration Error");
  // Both requests are used up although one failed. A flag left set would repeat the request in the
  // next tick.
  EXPECT_FALSE(core.cycle().flags.gbButton_ReadConfig_Clicked);
  EXPECT_FALSE(core.cycle().flags.gbButton_WriteConfig_Clicked);
}

TEST_F(CycleFixture, ResetSendsRsQuietlyWithShortProfile) {
  service_mode();
  // Starts from the normal timeout, so the 100 found below must come from the reset.
  core.transactions().CommSetTimeout(STimeout_Normal);
  core.cycle().flags.gbButton_Reset = true;
  // The device does not answer, as can be expected from one that restarts. The cycle has to take
  // this as a reset in progress and not as a fault.
  link.script({test::silence()});
  tick();
  ASSERT_FALSE(link.sent().empty());
  EXPECT_EQ(link.sent()[0].payload, "RS");
  EXPECT_EQ(core.transactions().FTDI_QueryTimeout, 100u);
  // The drop is quiet: no error text, no red panel, the device stays open.
  EXPECT_TRUE(core.link().RaRoTCP_ResetIsPending);
  EXPECT_FALSE(core.link().FTDI_Connected);
  EXPECT_NE(core.form().label("label_status").text(), "Communication error with Device");
  EXPECT_EQ(link.closes(), 0);
  // One try only while a reset is pending.
  EXPECT_EQ(link.sent().size(), 1u);
}

TEST_F(CycleFixture, SuccessfulBootLoaderJumpStopsTheCycleForGood) {
  // Starts the timer for real, as the check that it is stopped would otherwise show little.
  core.start({"qrm-service"});
  service_mode();
  bool closed = false;
  // False reports success, the opposite of the fixture's default.
  jump_to_boot_loader = [] { return false; };
  close_usb_device = [&closed] { closed = true; };
  core.cycle().flags.gbButton_SetJumpToInternalSTM32Bootloader_Clicked = true;
  tick();
  EXPECT_TRUE(closed);
  EXPECT_EQ(core.form().label("label_status").text(),
            "STM32 is now in Bootloader Mode. Please restart the Service Software to reconnect.");
  EXPECT_EQ(core.form().panel("panel_connect").back(), colors::kBlack);
  EXPECT_FALSE(core.link().FTDI_Connected);
  EXPECT_FALSE(core.timer_com().enabled());
  calls.clear();
  // One minute is 120 periods of 500 ms, so a timer that was still running would have left steps
  // in the list.
  clock.advance(60'000);
  core.loop().run_ready();
  EXPECT_TRUE(calls.empty());
}

// The request is used up even though the jump failed, and the cycle keeps running so that the link
// stays in use.
TEST_F(CycleFixture, FailedBootLoaderJumpChangesNothingMore) {
  service_mode();
  jump_to_boot_loader = [] { return true; };
  core.cycle().flags.gbButton_SetJumpToInternalSTM32Bootloader_Clicked = true;
  tick();
  EXPECT_FALSE(core.cycle().flags.gbButton_SetJumpToInternalSTM32Bootloader_Clicked);
  EXPECT_TRUE(core.cycle().gbAutoRestartTimer);
  EXPECT_TRUE(core.timer_com().enabled());
}

// Called directly and not through tick(), so the list holds just the two walks. The limits have to
// be read before the values. A reset that was pending counts as finished once the device is
// connected again.
TEST_F(CycleFixture, InitialiseServiceReadsLimitsThenValuesAndEnablesFileButtons) {
  core.link().RaRoTCP_ResetIsPending = true;
  core.cycle().initialise_service();
  EXPECT_EQ(calls, (std::vector<std::string>{"PAR_Config 9", "PAR_Config 0"}));
  EXPECT_EQ(core.form().label("label_status").text(), "Connected");
  EXPECT_EQ(core.form().panel("panel_connect").back(), colors::kLime);
  EXPECT_TRUE(core.form().button("button_ExportConfig").enabled());
  EXPECT_TRUE(core.form().button("button_create_vuparFile").enabled());
  EXPECT_FALSE(core.link().RaRoTCP_ResetIsPending);
}

TEST_F(CycleFixture, RequestButtonsOnlySetTheirFlags) {
  for (const RequestButton& entry : kRequestButtons) {
    // Enabled by hand, because no tick with a link has run that would do it.
    core.form().button(entry.button).set_enabled(true);
    core.input().click(entry.button);
    // Each table entry holds a pointer to its flag, which .* applies to the flags of this core. No
    // tick follows, so the flag stays set and nothing is sent.
    EXPECT_TRUE(core.cycle().flags.*entry.flag) << entry.button;
  }
  EXPECT_TRUE(link.sent().empty());
}

TEST_F(CycleFixture, EveryHandledControlExistsWithoutAWindow) {
  // Headless mode and the remote interface have no window to create controls,
  // so the core must create every control it reacts to.
  for (const std::string& name : core.input().handled_controls())
    EXPECT_NE(core.form().find(name), nullptr) << name;
}

// The constructor checks the hooks once, so a missing step is found at the start and not in the
// middle of a cycle. The exception has to name the hook.
TEST(CycleHooks, AnEmptyHookIsRefusedWhenTheCoreIsBuilt) {
  ManualClock clock;
  FakeMultimediaTimer mm;
  try {
    ServiceCore core(clock, mm, [](CycleHooks& h) { h.LUT_Run = nullptr; });
    ADD_FAILURE() << "a core with an empty hook was built";
  } catch (const std::invalid_argument& e) {
    EXPECT_NE(std::string(e.what()).find("LUT_Run"), std::string::npos) << e.what();
  }
}

// The core is only built here, with no start and no tick, so these states must come from its
// constructor.
TEST(CoreStartState, ButtonsThatNeedAChosenFileStartDisabledWithoutAWindow) {
  ManualClock clock;
  FakeMultimediaTimer mm;
  ServiceCore core(clock, mm);
  for (const char* name : {"button_UpdateDevice", "button_LUT_Download"}) {
    const Control* c = core.form().find(name);
    // Stops the test if the control is missing, since the next line uses the pointer.
    ASSERT_NE(c, nullptr) << name;
    EXPECT_FALSE(c->enabled()) << name;
  }
  // Page captions come from the core as well.
  EXPECT_EQ(core.form().label("label_FastChart_PointsInCache").text(), "Points in cache: 0");
  EXPECT_TRUE(core.form().check_box("checkBox_FastChart_ObjTemp1").checked());
}

}  // namespace
}  // namespace qrm
