#pragma once
// Confirmations of finished user actions in the status line. The status line
// also carries the link's own texts and its failures; a confirmation takes
// its place only over a text that reports nothing wrong, so an error stays
// in view until something newer replaces it.

#include <string>
#include <string_view>

#include "form/form_model.h"

namespace qrm {

inline constexpr std::string_view kConfirmConfigWritten = "Configuration written";
inline constexpr std::string_view kConfirmConfigRead = "Configuration read";
inline constexpr std::string_view kConfirmConfigSavedTo = "Configuration saved to ";
inline constexpr std::string_view kConfirmConfigLoadedFrom = "Configuration loaded from ";
inline constexpr std::string_view kConfirmDumpSavedTo = "Settings dump saved to ";
inline constexpr std::string_view kConfirmHistorySavedTo = "Monitor history saved to ";

// Whether a confirmation may replace this status text.
bool status_may_be_replaced(std::string_view status);

// Shows `text` in the status line unless that line holds a failure. Returns
// whether it was shown.
bool confirm_in_status_line(Control& label_status, std::string_view text);

// The same for a confirmation that names a file: prefix + path.
bool confirm_in_status_line(Control& label_status, std::string_view prefix, std::string_view path);

}  // namespace qrm
