#pragma once
// A logger's choice of when to start a new file, as the window shows it
// beside the logger: "None", "Hourly", "Daily" and a few sizes. A size that
// no entry names (one given with --log-rotate) gets an entry of its own.

#include "form/form_model.h"
#include "platform/log_rotation.h"

namespace qrm {

// Fills the choice list where it is empty and selects the rule.
void show_log_rotation(Control& choice, const LogRotation& rule);
// The rule of the selected entry; no rotation when none is selected.
LogRotation picked_log_rotation(const Control& choice);

}  // namespace qrm
