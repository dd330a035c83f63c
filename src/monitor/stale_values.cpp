/*
 * Gathers every catalogue row's label and nine named ones into one list, then enables or disables
 * that whole list when the link state flips.
 */
#include "monitor/stale_values.h"

#include "params/catalogue.h"

namespace qrm {

namespace {

constexpr const char* kDeviceLabels[] = {
    "label_MonitorCH1ActualOutputPower",
    "label_MonitorCH2ActualOutputPower",
    "label_Bar_ObjectTemp1",
    "label_Bar_ActCurrent1",
    "label_Bar_ActVoltage1",
    "label_Bar_ObjectTemp2",
    "label_Bar_ActCurrent2",
    "label_Bar_ActVoltage2",
    "label_ErrorDescription",
};

}  // namespace

StaleValues::StaleValues(FormModel& form) {
  for (const CatalogueRow& row : catalogue()) labels_.push_back(&form.label(row.label));
  for (const char* name : kDeviceLabels) labels_.push_back(&form.label(name));
  // No device has answered yet at start.
  follow_link(false);
}

void StaleValues::follow_link(bool service_link_up) {
  // live_ starts true, so the constructor's follow_link(false) gets past this check; starting at
  // false would leave the labels untouched.
  if (service_link_up == live_) return;
  live_ = service_link_up;
  for (Control* label : labels_) label->set_enabled(live_);
}

}  // namespace qrm
