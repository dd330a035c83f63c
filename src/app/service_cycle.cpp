/*
 * Runs one timer tick of the service program as a fixed sequence over hooks, which are bound once
 * at construction. A tick stops the timer, lets the active link advance, adjusts the buttons to
 * the link state, checks the typed-in values, then carries out requests and steps the procedures,
 * and finally turns the timer back on. Button clicks only set request flags; a later tick takes
 * the flag down and does the work, so device traffic for them stays inside the cycle. The link
 * flags in LinkState decide which steps run, and a step can change them for the steps after it.
 */
#include "app/service_cycle.h"

#include <algorithm>
#include <stdexcept>

#include "form/status_confirmation.h"
#include "form/user_input.h"

namespace qrm {

// Device actions that only make sense with a device on the line. Without a
// link their buttons are off, and a request still pending when the link goes
// is dropped: carried out later it would act on whichever device connects
// next. The firmware update is not listed: it waits for a device on purpose.
struct LinkAction {
  const char* button;
  // A pointer to member, so one table row can serve both to test the request and to clear it.
  bool RequestFlags::*flag;
  bool boot_loader_link_will_do;  // also allowed with only the boot loader answering
};

namespace {

// Only the Reset row accepts a boot loader link. The tick carries out Reset inside its outer link
// check, which the boot loader also passes, while ServiceEvents needs the full service link.
constexpr LinkAction kLinkActions[] = {
    {"button_Reset", &RequestFlags::gbButton_Reset, true},
    {"button_JumpToInternalBootloader", &RequestFlags::gbButton_SetJumpToInternalSTM32Bootloader_Clicked,
     false},
    {"button_ParRead", &RequestFlags::gbButton_ReadParameter, false},
    {"button_SetAsFloat32Param", &RequestFlags::gbButton_SetAsFloatParameter, false},
    {"button_SetAsint32Param", &RequestFlags::gbButton_SetAsintParameter, false},
    {"button_ResetDevice", &RequestFlags::gbButton_SendReset, false},
    {"button_VuParCom_ReadLimit", &RequestFlags::gbButton_ReadLimit, false},
};

// Every hook with its name, so an unbound one can be named.
const CycleHooks& checked(const CycleHooks& h) {
  const std::pair<const char*, bool> bound[] = {
      {"FTDI_ComManagement", bool(h.FTDI_ComManagement)},
      {"ETH_ComManagement", bool(h.ETH_ComManagement)},
      {"PAR_Config", bool(h.PAR_Config)},
      {"PAR_SkippedEntries", bool(h.PAR_SkippedEntries)},
      {"BootloaderRun", bool(h.BootloaderRun)},
      {"ServiceSpecialFunctions", bool(h.ServiceSpecialFunctions)},
      {"AutoTune_Run", bool(h.AutoTune_Run)},
      {"LUT_Run", bool(h.LUT_Run)},
      {"FastGraph_Run", bool(h.FastGraph_Run)},
      {"ControlEvents", bool(h.ControlEvents)},
      {"Debug_WriteMonitorDataToFile", bool(h.Debug_WriteMonitorDataToFile)},
      {"DSO_Run", bool(h.DSO_Run)},
      {"SetStateInfo", bool(h.SetStateInfo)},
      {"RaRoTCP_Run", bool(h.RaRoTCP_Run)},
      {"CalculateMonitorCHxActualOutputPower", bool(h.CalculateMonitorCHxActualOutputPower)},
      {"ExpObjectRCurrent_Run", bool(h.ExpObjectRCurrent_Run)},
      {"ExpTempLoadDefault_FillDropdown", bool(h.ExpTempLoadDefault_FillDropdown)},
      {"UpdateUniqueId", bool(h.UpdateUniqueId)},
      {"JumpToInternalSTM32BootLoader", bool(h.JumpToInternalSTM32BootLoader)},
      {"PAR_Get_int", bool(h.PAR_Get_int)},
      {"close_usb_device", bool(h.close_usb_device)},
      {"ChangeServiceCommunication", bool(h.ChangeServiceCommunication)},
      {"ChartInit", bool(h.ChartInit)},
      {"PAR_LimitStoreInitialize", bool(h.PAR_LimitStoreInitialize)},
      {"shutdown_usb", bool(h.shutdown_usb)},
      {"WriteConfig_RackGuard", bool(h.WriteConfig_RackGuard)},
  };
  // Stops at the first empty entry in table order, so the exception names a single hook even if
  // several are unbound.
  for (const auto& [name, ok] : bound)
    if (!ok) throw std::invalid_argument(std::string("service cycle hook not bound: ") + name);
  return h;
}

}  // namespace

// The hook check runs in the initialiser of hooks_, ahead of the control look-ups, so a refused
// set throws before the form is touched. The controls are kept as references, so the form must
// outlive the cycle.
ServiceCycle::ServiceCycle(FormModel& form, LinkState& link, Transactions& transactions, Timer& timer_com,
                           MultimediaTimer& mm_timer, CycleHooks hooks)
    : hooks_(checked(hooks)),
      form_(form),
      link_(link),
      transactions_(transactions),
      timer_com_(timer_com),
      mm_timer_(mm_timer),
      button_ReadConfig_(form.button("button_ReadConfig")),
      button_WriteConfig_(form.button("button_WriteConfig")),
      button_Send_vupar_String_(form.button("button_Send_vupar_String")),
      button_Reset_(form.button("button_Reset")),
      button_ExportConfig_(form.button("button_ExportConfig")),
      button_create_vuparFile_(form.button("button_create_vuparFile")),
      checkBox_DisableSericeCom_(form.check_box("checkBox_DisableSericeCom")),
      label_status_(form.label("label_status")),
      panel_connect_(form.panel("panel_connect")) {
  // These three follow the service link; the two file buttons wait for the
  // first connection.
  button_ReadConfig_.set_enabled(false);
  button_WriteConfig_.set_enabled(false);
  button_Send_vupar_String_.set_enabled(false);
  button_ExportConfig_.set_enabled(false);
  button_create_vuparFile_.set_enabled(false);
  panel_connect_.set_back(colors::kRed);
  for (const LinkAction& action : kLinkActions) {
    Control& button = form.button(action.button);
    button.set_enabled(false);
    // The stored pointers lead into the form and into the static table; neither is owned here.
    link_actions_.emplace_back(&button, &action);
  }
}

// Must run after the link step and before any request is carried out, so that a request whose link
// has just gone is dropped in the same tick. With only the boot loader answering, Reset stays
// enabled and keeps its flag, while a pending ReadLimit request is cleared and logged.
void ServiceCycle::follow_link_with_device_actions() {
  for (const auto& [button, action] : link_actions_) {
    const bool up = link_.gbServiceComOK || (action->boot_loader_link_will_do && link_.gbBootloaderComOK);
    button->set_enabled(up);
    if (!up && flags.*(action->flag)) {
      flags.*(action->flag) = false;
      transactions_.DebugMsg(std::string("No link: request of ") + action->button + " dropped");
    }
  }
}

void ServiceCycle::start_after_options() {
  // The link settings are taken over; this also sets the 500 ms period and
  // starts timer_com.
  hooks_.ChangeServiceCommunication();

  // This value marks that no resolution was requested; shutdown compares against it to know
  // whether there is a timeBeginPeriod to undo.
  gucTimerRes = kNoTimerResolution;
  TimeCaps caps;
  if (mm_timer_.timeGetDevCaps(caps)) {
    // Takes the finest period the system offers, but at least 1 ms and at most wPeriodMax: a
    // reported minimum of 0 gives 1, a minimum of 5 gives 5.
    gucTimerRes = std::min(std::max(caps.wPeriodMin, 1u), caps.wPeriodMax);
    mm_timer_.timeBeginPeriod(gucTimerRes);
  }

  timer_com_.start();

  // The maker pages come back only after a login.
  Control& pages = form_.page_set("tabControl1");
  // Edits a copy of the page list and sets it back whole; the order of the remaining pages is
  // kept, and a name that is absent changes nothing.
  std::vector<std::string> shown = pages.items();
  for (const char* hidden : {"tabPage_Debug", "tabPage_VU", "tabPage_Control"})
    shown.erase(std::remove(shown.begin(), shown.end(), hidden), shown.end());
  pages.set_items(shown);

  hooks_.ChartInit();
  form_.combo_box("comboBox_AutoTune_TEC_Instance").set_selected(0);
  form_.combo_box("comboBox_FastChartNrOfPoints").set_selected(0);
  hooks_.PAR_LimitStoreInitialize();
}

void ServiceCycle::shutdown() {
  // timeEndPeriod has to be given the same period as the matching timeBeginPeriod, which is why
  // gucTimerRes must not change in between.
  if (gucTimerRes != kNoTimerResolution) mm_timer_.timeEndPeriod(gucTimerRes);
  hooks_.shutdown_usb();
}

void ServiceCycle::CommunicationManagement() {
  // The timer rests for the whole tick, so a slow device exchange cannot pile up further ticks;
  // the last line of the method decides whether it runs again.
  timer_com_.stop();
  ++ticks;

  if (link_.ConETH)
    hooks_.ETH_ComManagement();
  else
    hooks_.FTDI_ComManagement();

  const bool service = link_.gbServiceComOK;
  follow_link_with_device_actions();
  button_ReadConfig_.set_enabled(service);
  button_WriteConfig_.set_enabled(service);
  button_Send_vupar_String_.set_enabled(service);

  walk(WalkMode::Check);

  // The link flags are read again here and below instead of reusing the value taken for the
  // buttons, because the steps in between may have changed them.
  if (link_.gbServiceComOK || link_.gbBootloaderComOK) {
    if (flags.gbButton_Bootloader) {
      hooks_.BootloaderRun();
      // While an update runs the link always has its next message to send:
      // the next tick follows at once, paced by the link, not by the timer.
      if (flags.gbButton_Bootloader) timer_com_.follow_at_once();
    }
    if (flags.gbButton_Reset) {
      // Cleared before the command goes out, so a reset that fails is not repeated on the next
      // tick.
      flags.gbButton_Reset = false;
      link_.RaRoTCP_ResetIsPending = true;
      transactions_.CommSetTimeout(STimeout_Short);
      ResetTheDevice();
    }
    if (link_.gbServiceComOK) {
      // Ticking this box halts the value traffic and the procedures, but ControlEvents and the
      // monitor data file below still get their turn.
      if (!checkBox_DisableSericeCom_.checked()) {
        walk(WalkMode::Refresh);
        ServiceEvents();
        hooks_.ServiceSpecialFunctions();
        hooks_.AutoTune_Run();
        hooks_.LUT_Run();
        GetFlashStatus();
        hooks_.FastGraph_Run();
      }
      hooks_.ControlEvents();
      hooks_.Debug_WriteMonitorDataToFile();
    }
  }

  // These four steps run on every tick, with or without a link.
  hooks_.DSO_Run();
  hooks_.SetStateInfo();
  hooks_.RaRoTCP_Run();
  hooks_.CalculateMonitorCHxActualOutputPower();

  // Stays off once ServiceEvents has put the device into the STM32 boot loader, which ends the
  // cycle.
  timer_com_.set_enabled(gbAutoRestartTimer);
}

void ServiceCycle::ServiceEvents() {
  if (flags.gbButton_ReadConfig_Clicked) {
    flags.gbButton_ReadConfig_Clicked = false;
    walk(WalkMode::ReadAll);
    // The walk returns no result, so a failed read is recognised by the service link having gone
    // down during it. Writing uses the same test.
    if (!link_.gbServiceComOK) {
      form_.message_box("Error", "Read Configuration Error", MessageIcon::Error);
    } else {
      confirm_in_status_line(label_status_, kConfirmConfigRead);
    }
  }
  if (flags.gbButton_WriteConfig_Clicked) {
    flags.gbButton_WriteConfig_Clicked = false;
    walk(WalkMode::Close);
    walk(WalkMode::Write);
    if (!link_.gbServiceComOK) {
      form_.message_box("Error", "Write Configuration Error", MessageIcon::Error);
    } else {
      confirm_in_status_line(label_status_,
                             config_written_text(hooks_.PAR_SkippedEntries(), hooks_.PAR_LimitedEntries()));
    }
  }
  if (flags.gbButton_SetJumpToInternalSTM32Bootloader_Clicked) {
    flags.gbButton_SetJumpToInternalSTM32Bootloader_Clicked = false;
    // True means failure: the link and the timer are then left as they were, and the request is
    // not retried.
    if (hooks_.JumpToInternalSTM32BootLoader()) return;
    hooks_.close_usb_device();
    label_status_.set_text(
        "STM32 is now in Bootloader Mode. Please restart the Service Software to reconnect.");
    gbAutoRestartTimer = false;
    panel_connect_.set_back(colors::kBlack);
    link_.gbServiceComOK = false;
    link_.gbBootloaderComOK = false;
    link_.FTDI_Connected = false;
  }
}

void ServiceCycle::initialise_service() {
  ++initialise_service_count;
  panel_connect_.set_back(colors::kLime);
  label_status_.set_text("Connected");
  hooks_.ExpObjectRCurrent_Run();
  hooks_.ExpTempLoadDefault_FillDropdown();
  walk(WalkMode::ReadLimits);
  walk(WalkMode::ReadAll);
  hooks_.UpdateUniqueId();
  button_ExportConfig_.set_enabled(true);
  button_create_vuparFile_.set_enabled(true);
  // Cleared last, so a reset counts as pending until the values have been read from the device
  // again.
  link_.RaRoTCP_ResetIsPending = false;
}

// Relies on running after follow_link_with_device_actions, which has just enabled the Reset button
// for this tick. A status of 1 turns it off again; a failed read leaves it as it is.
void ServiceCycle::GetFlashStatus() {
  std::int32_t value = 0;
  if (hooks_.PAR_Get_int(kFlashStatusParameter, 1, value)) return;
  button_Reset_.set_enabled(value != 1);
}

// Returns true on failure, like the device hooks, after reporting the error to the transactions.
bool ServiceCycle::ResetTheDevice() {
  if (transactions_.Service_Set(link_.ServiceSWAddress, "RS") != kSetOk) {
    transactions_.CommError();
    return true;
  }
  return false;
}

void ServiceCycle::bind_request_buttons(UserInput& input) {
  for (const RequestButton& entry : kRequestButtons) {
    form_.button(entry.button);
    bool RequestFlags::*flag = entry.flag;
    input.on_click(entry.button, [this, flag] { flags.*flag = true; });
  }
  // Bound separately because the guard has to agree first. It runs at the click, not in the tick,
  // and a refusal leaves no request behind.
  input.on_click("button_WriteConfig", [this] {
    if (!hooks_.WriteConfig_RackGuard()) return;
    flags.gbButton_WriteConfig_Clicked = true;
  });
}

}  // namespace qrm
