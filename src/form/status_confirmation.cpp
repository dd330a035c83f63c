#include "form/status_confirmation.h"

#include <array>

namespace qrm {

namespace {

// The texts of a healthy link, as its state machines write them.
constexpr std::array<std::string_view, 5> kHealthyTexts = {
    "", "Connected", "Device DataLink connected", "Scanning USB: ...", "Connecting Ehernet: ...",
};

constexpr std::array<std::string_view, 6> kConfirmations = {
    kConfirmConfigWritten,    kConfirmConfigRead,  kConfirmConfigSavedTo,
    kConfirmConfigLoadedFrom, kConfirmDumpSavedTo, kConfirmHistorySavedTo,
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

}  // namespace qrm
