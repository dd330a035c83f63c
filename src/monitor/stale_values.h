#pragma once
// Values of a device that is no longer there must not look live. While the
// service link is down, every label that shows a value read from the device
// (the catalogue's actual-value labels, the output power and the status
// strip's summaries) is disabled, which the window draws greyed; they come
// back as the link does. The texts stay, so the last known values can still
// be read, and the live chart leaves its gap as before.

#include <vector>

#include "form/form_model.h"

namespace qrm {

class StaleValues {
 public:
  explicit StaleValues(FormModel& form);

  // Called every tick; changes the labels only when the link changed.
  void follow_link(bool service_link_up);
  bool shown_live() const { return live_; }

 private:
  std::vector<Control*> labels_;
  bool live_ = true;
};

}  // namespace qrm
