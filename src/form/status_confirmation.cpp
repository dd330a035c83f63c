#include "form/status_confirmation.h"

#include <array>

namespace qrm {

namespace {

// The texts of a healthy link, as its state machines write them.
constexpr std::array<std::string_view, 5> kHealthyTexts = {
    "", "Connected", "Device DataLink connected", "Scanning USB: ...", "Connecting Ehernet: ...",
};

// Texts of finished actions, good or bad: a newer action's text replaces them.
constexpr std::array<std::string_view, 10> kConfirmations = {
    kConfirmConfigWritten,    kConfirmConfigRead,  kConfirmConfigSavedTo,  kConfirmConfigLoadedFrom,
    kConfirmDumpSavedTo,      kConfirmHistorySavedTo, kFailedConfigSaveTo, kFailedConfigLoadFrom,
    kFailedDumpSaveTo,        kFailedHistorySaveTo,
};

}  // namespace

bool status_may_be_replaced(std::string_view status) {
  for (std::string_view healthy : kHealthyTexts) {
    if (status == healthy) return true;
  }
  for (std::string_view confirmation : kConfirmations) {
    if (status.starts_with(confirmation)) return true;
  }
  return false;
}

bool confirm_in_status_line(Control& label_status, std::string_view text) {
  if (!status_may_be_replaced(label_status.text())) return false;
  label_status.set_text(text);
  return true;
}

bool confirm_in_status_line(Control& label_status, std::string_view prefix, std::string_view path) {
  std::string text;
  text.reserve(prefix.size() + path.size());
  text.append(prefix).append(path);
  return confirm_in_status_line(label_status, text);
}

void report_failure_in_status_line(Control& label_status, std::string_view prefix, std::string_view path) {
  std::string text;
  text.reserve(prefix.size() + path.size());
  text.append(prefix).append(path);
  label_status.set_text(text);
}

std::string config_written_text(std::size_t skipped, std::size_t limited) {
  std::string text(kConfirmConfigWritten);
  // The write leaves what it cannot send in its editor; saying "written"
  // alone would hide that these entries never reached the device.
  if (skipped > 0) text += " except " + std::to_string(skipped) + " entries marked red";
  // A value outside the limits is written as the nearest one the device
  // takes: the device holds something else than was typed.
  if (limited > 0)
    text += "; " + std::to_string(limited) + (limited == 1 ? " value" : " values") +
            " limited to the device's range";
  return text;
}

}  // namespace qrm
