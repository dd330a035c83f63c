#pragma once
// Shows the link on the window's controls and reads the link's settings from
// them: the status line, the link indicator, the debug output, the
// object-temperature readouts, and the check boxes and fields of the
// Maintenance, Control and Debug pages. The links themselves know nothing of
// the window.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "form/debug_log.h"
#include "form/form_model.h"
#include "link/link_config.h"
#include "link/link_events.h"

namespace qrm {

class Clock;

// Our own label beside the link indicator: why the last attempt failed.
inline constexpr const char* kConnectReasonLabel = "label_connect_reason";

class LinkPresenter final : public LinkEvents, public LinkConfig {
 public:
  explicit LinkPresenter(FormModel& form);

  // What keeps a viewer up to date while a long exchange blocks the cycle
  // (the core publishes the form); called at most every kBusyPublishPeriodMs.
  void set_busy_publisher(Clock* clock, std::function<void()> publish) {
    clock_ = clock;
    publish_ = std::move(publish);
  }
  static constexpr std::int64_t kBusyPublishPeriodMs = 250;

  // LinkEvents
  void status_text(std::string_view text) override;
  void panel_colour(LinkColour colour) override;
  void debug_line(std::string_view text) override;
  void link_lost() override;
  void error_message(std::string_view title, std::string_view text) override;
  void still_waiting() override;
  void attempt_failed(std::string_view endpoint, std::string_view reason) override;

  // LinkConfig
  bool service_communication_disabled() const override;
  bool set_address_enabled() const override;
  bool debug_output_enabled() const override;
  std::string initial_speed() const override;
  std::string high_speed() const override;
  std::string ethernet_endpoint() const override;

 private:
  FormModel& form_;
  Control& label_status_;
  Control& panel_connect_;
  Control& label_connect_reason_;  // the last failure's reason, beside the panel
  Control& textBox_debug_;
  DebugLog debug_log_{textBox_debug_};
  Control& checkBox_EnableDebugOutput_;
  Control& checkBox_DisableSericeCom_;
  Control& checkBox_Enable_SetAddress_;
  Control& textBox_InitialComSpeed_;
  Control& textBox_HiComSpeed_;
  Control& label_Ethernet_IP_;
  Control& label_Bar_ObjectTemp1_;
  Control& label_Bar_ObjectTemp2_;
  Clock* clock_ = nullptr;
  std::function<void()> publish_;
  std::int64_t last_publish_ms_ = 0;
  std::string last_outcome_;  // of the failed attempts, as said last; empty once connected
};

}  // namespace qrm
