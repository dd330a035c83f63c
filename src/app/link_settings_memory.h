#pragma once
// The link fields of the page "Maintenance" that users expect to find again
// at the next start: connection kind, device address, IP address and the two
// baud rates. They are saved when "Set and Reconnect" is pressed and restored
// before the command line is read, so the command line still overrides them.

#include "form/form_model.h"

namespace qrm {

class SettingsStore;

inline constexpr const char* kLinkSettingsSection = "Link";

void save_link_settings(const FormModel& form, SettingsStore& settings);
void restore_link_settings(FormModel& form, const SettingsStore& settings);

}  // namespace qrm
