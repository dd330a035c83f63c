#pragma once
// Confirmations of finished user actions in the status line. The status line
// also carries the link's own texts and its failures; a confirmation takes
// its place only over a text that reports nothing wrong, so an error stays
// in view until something newer replaces it. A failed action always takes
// the line, so an older success never stands for a newer failure; a later
// success may replace it again.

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

inline constexpr std::string_view kFailedConfigSaveTo = "Configuration not saved to ";
inline constexpr std::string_view kFailedConfigLoadFrom = "Configuration not loaded from ";
inline constexpr std::string_view kFailedDumpSaveTo = "Settings dump not saved to ";
inline constexpr std::string_view kFailedHistorySaveTo = "Monitor history not saved to ";

// Whether a confirmation may replace this status text.
bool status_may_be_replaced(std::string_view status);

// Shows `text` in the status line unless that line holds a failure. Returns
// whether it was shown.
bool confirm_in_status_line(Control& label_status, std::string_view text);

// The same for a confirmation that names a file: prefix + path.
bool confirm_in_status_line(Control& label_status, std::string_view prefix, std::string_view path);

// Shows that an action on the file `path` failed: prefix + path, always.
void report_failure_in_status_line(Control& label_status, std::string_view prefix, std::string_view path);

// "Configuration written", with what the walk left unsent (entries that stay
// red in their editors) and how many values it limited to the device's range.
std::string config_written_text(std::size_t skipped, std::size_t limited);

}  // namespace qrm
