#pragma once
// The service cycle: one tick of timer_com advances the active link, checks the
// typed-in values, and — depending on the link state — refreshes the values,
// carries out the requests and steps the long-running procedures, always in
// the same order. Every feature is a hook, bound once when the cycle is built;
// the constructor refuses a set with an empty hook, so no step can silently do
// nothing.

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "form/form_model.h"
#include "params/par_config.h"
#include "form/request_flags.h"
#include "link/link_state.h"
#include "link/transactions.h"
#include "platform/multimedia_timer.h"
#include "platform/timer.h"

namespace qrm {

// The period timer_com has before start-up and after it.
inline constexpr int kTimerComInitialPeriodMs = 100;
inline constexpr int kTimerComStartPeriodMs = 500;
inline constexpr std::uint32_t kNoTimerResolution = 7777;
// Parameter 0x010100A6: 1 while the device is busy with its flash memory.
inline constexpr std::uint32_t kFlashStatusParameter = 0x010100A6;

struct CycleHooks {
  using Step = std::function<void()>;

  // The link state machines.
  Step FTDI_ComManagement;
  Step ETH_ComManagement;
  // The walk over the catalogue.
  std::function<void(WalkMode)> PAR_Config;
  // Entries the last Write walk had to leave unsent.
  std::function<std::size_t()> PAR_SkippedEntries;
  std::function<std::size_t()> PAR_LimitedEntries;  // values the last write limited
  // Firmware update, special functions, procedures.
  Step BootloaderRun;
  Step ServiceSpecialFunctions;
  Step AutoTune_Run;
  Step LUT_Run;
  Step FastGraph_Run;
  Step ControlEvents;
  Step Debug_WriteMonitorDataToFile;
  Step DSO_Run;
  Step SetStateInfo;
  Step RaRoTCP_Run;
  Step CalculateMonitorCHxActualOutputPower;
  // Connection set-up.
  Step ExpObjectRCurrent_Run;
  Step ExpTempLoadDefault_FillDropdown;
  Step UpdateUniqueId;
  // Device commands the cycle uses. Both return true on failure.
  std::function<bool()> JumpToInternalSTM32BootLoader;
  std::function<bool(std::uint32_t id, std::uint8_t instance, std::int32_t& value)> PAR_Get_int;
  // Closes the USB device if one is open and forgets its handle.
  Step close_usb_device;
  // Takes over the link settings and reconnects (start-up, "Set and Reconnect").
  Step ChangeServiceCommunication;
  // Start-up and shutdown work of other subsystems.
  Step ChartInit;
  Step PAR_LimitStoreInitialize;
  Step shutdown_usb;  // reset and close the USB device if one is open
  // The rack address and baud-rate warning run by "Write Config" before it
  // sets its flag; false keeps the flag unset.
  std::function<bool()> WriteConfig_RackGuard;
};

struct LinkAction;

class ServiceCycle {
 public:
  // Throws std::invalid_argument naming the first empty hook.
  ServiceCycle(FormModel& form, LinkState& link, Transactions& transactions, Timer& timer_com,
               MultimediaTimer& mm_timer, CycleHooks hooks);

  const CycleHooks& hooks() const { return hooks_; }
  RequestFlags flags;

  bool gbAutoRestartTimer = true;
  std::uint32_t gucTimerRes = kNoTimerResolution;
  std::string ServiceSWName;
  // Counts the entries into normal service mode (tests and the headless view read it).
  int initialise_service_count = 0;
  // Ticks of the cycle so far: a service's watchdog is fed only while it grows.
  std::uint64_t ticks = 0;

  // Start-up steps after the option scan, and shutdown.
  void start_after_options();
  void shutdown();

  void timer_com_Tick() { CommunicationManagement(); }
  void CommunicationManagement();
  void ServiceEvents();
  void initialise_service();
  void GetFlashStatus();
  bool ResetTheDevice();

  // Handlers of the buttons that only set a flag.
  void bind_request_buttons(class UserInput& input);

 private:
  void walk(WalkMode mode) { hooks_.PAR_Config(mode); }

  const CycleHooks hooks_;

  FormModel& form_;
  LinkState& link_;
  Transactions& transactions_;
  Timer& timer_com_;
  MultimediaTimer& mm_timer_;
  Control& button_ReadConfig_;
  Control& button_WriteConfig_;
  Control& button_Send_vupar_String_;
  Control& button_Reset_;
  Control& button_ExportConfig_;
  Control& button_create_vuparFile_;
  Control& checkBox_DisableSericeCom_;
  Control& label_status_;
  Control& panel_connect_;
  // Device actions that need a link, their buttons bound once.
  std::vector<std::pair<Control*, const LinkAction*>> link_actions_;
  void follow_link_with_device_actions();
};

}  // namespace qrm
