#include "app/link_presenter.h"

#include "platform/clock.h"

namespace qrm {

namespace {

Color colour_of(LinkColour colour) {
  switch (colour) {
    case LinkColour::Red:
      return colors::kRed;
    case LinkColour::Lime:
      return colors::kLime;
    case LinkColour::Orange:
      return colors::kOrange;
    case LinkColour::Black:
      return colors::kBlack;
  }
  return colors::kRed;
}

}  // namespace

LinkPresenter::LinkPresenter(FormModel& form)
    : form_(form),
      label_status_(form.label("label_status")),
      panel_connect_(form.panel("panel_connect")),
      label_connect_reason_(form.label(kConnectReasonLabel)),
      textBox_debug_(form.text_box("textBox_debug")),
      checkBox_EnableDebugOutput_([&form]() -> Control& {
        // The debug output is switched on at start; a window that built the
        // check box already decided for itself.
        const bool is_new = form.find("checkBox_EnableDebugOutput") == nullptr;
        Control& box = form.check_box("checkBox_EnableDebugOutput");
        if (is_new) box.set_checked(true);
        return box;
      }()),
      checkBox_DisableSericeCom_(form.check_box("checkBox_DisableSericeCom")),
      checkBox_Enable_SetAddress_(form.check_box("checkBox_Enable_SetAddress")),
      textBox_InitialComSpeed_(form.text_box("textBox_InitialComSpeed")),
      textBox_HiComSpeed_(form.text_box("textBox_HiComSpeed")),
      label_Ethernet_IP_(form.label("label_Ethernet_IP")),
      label_Bar_ObjectTemp1_(form.label("label_Bar_ObjectTemp1")),
      label_Bar_ObjectTemp2_(form.label("label_Bar_ObjectTemp2")) {}

void LinkPresenter::status_text(std::string_view text) { label_status_.set_text(text); }

void LinkPresenter::panel_colour(LinkColour colour) {
  panel_connect_.set_back(colour_of(colour));
  // A device answers: the reason of the last failed attempt no longer holds.
  if (colour == LinkColour::Lime || colour == LinkColour::Orange) {
    last_outcome_.clear();
    panel_connect_.set_tooltip("");
    label_connect_reason_.set_text("");
    label_connect_reason_.set_tooltip("");
  }
}

void LinkPresenter::attempt_failed(std::string_view endpoint, std::string_view reason) {
  // The link retries many times a second; each outcome is said once, until
  // it changes.
  std::string outcome = std::string(endpoint) + ": " + std::string(reason);
  if (outcome == last_outcome_) return;
  last_outcome_ = std::move(outcome);
  panel_connect_.set_tooltip(last_outcome_);
  // Readable without hovering, beside the panel: the reason's first words
  // ("refused", "permission denied"); the status line keeps its own text.
  label_connect_reason_.set_text(reason.substr(0, reason.find(':')));
  label_connect_reason_.set_tooltip(last_outcome_);
  if (debug_output_enabled()) debug_log_.add(last_outcome_);
}

void LinkPresenter::debug_line(std::string_view text) { debug_log_.add(text); }

void LinkPresenter::link_lost() {
  // ResetGraphicalElementsUponComError: the readouts lose their state colour.
  label_Bar_ObjectTemp1_.set_back(colors::kControl);
  label_Bar_ObjectTemp2_.set_back(colors::kControl);
}

void LinkPresenter::error_message(std::string_view title, std::string_view text) {
  form_.message_box(std::string(title), std::string(text), MessageIcon::Error, MessageButtons::Ok);
}

void LinkPresenter::still_waiting() {
  if (!publish_ || clock_ == nullptr) return;
  const std::int64_t now = clock_->now_ms();
  if (now - last_publish_ms_ < kBusyPublishPeriodMs) return;
  last_publish_ms_ = now;
  publish_();
}

bool LinkPresenter::service_communication_disabled() const { return checkBox_DisableSericeCom_.checked(); }

bool LinkPresenter::set_address_enabled() const { return checkBox_Enable_SetAddress_.checked(); }

bool LinkPresenter::debug_output_enabled() const { return checkBox_EnableDebugOutput_.checked(); }

std::string LinkPresenter::initial_speed() const { return textBox_InitialComSpeed_.text(); }

std::string LinkPresenter::high_speed() const { return textBox_HiComSpeed_.text(); }

std::string LinkPresenter::ethernet_endpoint() const { return label_Ethernet_IP_.text(); }

}  // namespace qrm
