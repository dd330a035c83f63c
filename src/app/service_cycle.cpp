#include "app/service_cycle.h"

#include <algorithm>

#include "form/user_input.h"

namespace qrm {

// Device actions that only make sense with a device on the line. Without a
// link their buttons are off, and a request still pending when the link goes
// is dropped: carried out later it would act on whichever device connects
// next. The firmware update is not listed: it waits for a device on purpose.
struct LinkAction {
  const char* button;
  bool RequestFlags::*flag;
  bool boot_loader_link_will_do;  // also allowed with only the boot loader answering
};

namespace {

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

}  // namespace

ServiceCycle::ServiceCycle(FormModel& form, LinkState& link, Transactions& transactions, Timer& timer_com,
                           MultimediaTimer& mm_timer)
    : form_(form),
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
    link_actions_.emplace_back(&button, &action);
  }
}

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
  if (hooks.ChangeServiceCommunication) {
    hooks.ChangeServiceCommunication();
  } else {
    timer_com_.set_interval(kTimerComStartPeriodMs);
    timer_com_.start();
  }

  gucTimerRes = kNoTimerResolution;
  TimeCaps caps;
  if (mm_timer_.timeGetDevCaps(caps)) {
    gucTimerRes = std::min(std::max(caps.wPeriodMin, 1u), caps.wPeriodMax);
    mm_timer_.timeBeginPeriod(gucTimerRes);
  }

  timer_com_.start();

  // The maker pages come back only after a login.
  Control& pages = form_.page_set("tabControl1");
  std::vector<std::string> shown = pages.items();
  for (const char* hidden : {"tabPage_Debug", "tabPage_VU", "tabPage_Control"})
    shown.erase(std::remove(shown.begin(), shown.end(), hidden), shown.end());
  pages.set_items(shown);

  call(hooks.ChartInit);
  form_.combo_box("comboBox_AutoTune_TEC_Instance").set_selected(0);
  form_.combo_box("comboBox_FastChartNrOfPoints").set_selected(0);
  call(hooks.PAR_LimitStoreInitialize);
}

void ServiceCycle::shutdown() {
  if (gucTimerRes != kNoTimerResolution) mm_timer_.timeEndPeriod(gucTimerRes);
  call(hooks.shutdown_usb);
}

void ServiceCycle::CommunicationManagement() {
  timer_com_.stop();

  if (link_.ConETH)
    call(hooks.ETH_ComManagement);
  else
    call(hooks.FTDI_ComManagement);

  const bool service = link_.gbServiceComOK;
  follow_link_with_device_actions();
  button_ReadConfig_.set_enabled(service);
  button_WriteConfig_.set_enabled(service);
  button_Send_vupar_String_.set_enabled(service);

  walk(8);

  if (link_.gbServiceComOK || link_.gbBootloaderComOK) {
    if (flags.gbButton_Bootloader) call(hooks.BootloaderRun);
    if (flags.gbButton_Reset) {
      flags.gbButton_Reset = false;
      link_.RaRoTCP_ResetIsPending = true;
      transactions_.CommSetTimeout(STimeout_Short);
      ResetTheDevice();
    }
    if (link_.gbServiceComOK) {
      if (!checkBox_DisableSericeCom_.checked()) {
        walk(4);
        ServiceEvents();
        call(hooks.ServiceSpecialFunctions);
        call(hooks.AutoTune_Run);
        call(hooks.LUT_Run);
        GetFlashStatus();
        call(hooks.FastGraph_Run);
      }
      call(hooks.ControlEvents);
      call(hooks.Debug_WriteMonitorDataToFile);
    }
  }

  call(hooks.DSO_Run);
  call(hooks.SetStateInfo);
  call(hooks.RaRoTCP_Run);
  call(hooks.CalculateMonitorCHxActualOutputPower);

  timer_com_.set_enabled(gbAutoRestartTimer);
}

void ServiceCycle::ServiceEvents() {
  if (flags.gbButton_ReadConfig_Clicked) {
    flags.gbButton_ReadConfig_Clicked = false;
    walk(0);
    if (!link_.gbServiceComOK) form_.message_box("Error", "Read Configuration Error", MessageIcon::Error);
  }
  if (flags.gbButton_WriteConfig_Clicked) {
    flags.gbButton_WriteConfig_Clicked = false;
    walk(2);
    walk(1);
    if (!link_.gbServiceComOK) form_.message_box("Error", "Write Configuration Error", MessageIcon::Error);
  }
  if (flags.gbButton_SetJumpToInternalSTM32Bootloader_Clicked) {
    flags.gbButton_SetJumpToInternalSTM32Bootloader_Clicked = false;
    const bool failed = hooks.JumpToInternalSTM32BootLoader ? hooks.JumpToInternalSTM32BootLoader() : true;
    if (failed) return;
    call(hooks.close_usb_device);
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
  call(hooks.ExpObjectRCurrent_Run);
  call(hooks.ExpTempLoadDefault_FillDropdown);
  walk(9);
  walk(0);
  call(hooks.UpdateUniqueId);
  button_ExportConfig_.set_enabled(true);
  button_create_vuparFile_.set_enabled(true);
  link_.RaRoTCP_ResetIsPending = false;
}

void ServiceCycle::GetFlashStatus() {
  if (!hooks.PAR_Get_int) return;
  std::int32_t value = 0;
  if (hooks.PAR_Get_int(kFlashStatusParameter, 1, value)) return;
  button_Reset_.set_enabled(value != 1);
}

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
  input.on_click("button_WriteConfig", [this] {
    if (hooks.WriteConfig_RackGuard && !hooks.WriteConfig_RackGuard()) return;
    flags.gbButton_WriteConfig_Clicked = true;
  });
}

}  // namespace qrm
