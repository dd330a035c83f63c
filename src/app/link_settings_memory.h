#pragma once
// The link fields of the page "Maintenance" that users expect to find again
// at the next start: connection kind, device address, IP address and the two
// baud rates. They are saved when "Set and Reconnect" is pressed and restored
// before the command line is read, so the command line still overrides them.
// What was restored is named, so start-up can say which remembered setting
// it uses; --forget-link clears them.

#include <string>

#include "form/form_model.h"

namespace qrm {

class SettingsStore;

inline constexpr const char* kLinkSettingsSection = "Link";

void save_link_settings(const FormModel& form, SettingsStore& settings);
// Returns what it restored, e.g. "Connection=Ethernet, IPAddress=10.0.0.7";
// empty when nothing was remembered.
std::string restore_link_settings(FormModel& form, const SettingsStore& settings);
// Removes every remembered link setting; false when the file could not be
// written.
bool forget_link_settings(SettingsStore& settings);

}  // namespace qrm
