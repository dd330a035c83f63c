#pragma once
// Display format strings: the texts the device shows on its display lines.
// Text outside curly brackets is shown as written; a placeholder
// "{id;instance;fractional digits;number of digits[;argument type;argument id]}"
// is replaced by a live value, and "{ERRMSG}" / "{ERRINF}" by error details.
// The device refuses a malformed text, so the tool checks it before sending.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "form/form_model.h"

namespace qrm {

// The device keeps each text in a 232-byte buffer that ends with a zero
// byte, so at most 231 characters fit.
inline constexpr std::size_t kDisplayTextBufferSize = 232;
inline constexpr std::size_t kDisplayTextMaxLength = kDisplayTextBufferSize - 1;

// Returns true when the text is rejected, false when it is accepted.
// maxLength is the text's length in characters; positions at or beyond the
// end of `text` read as zero bytes, as in the zero-filled buffer the device
// receives.
bool check_DisplayString(std::string_view text, std::size_t maxLength);
inline bool check_DisplayString(std::string_view text) { return check_DisplayString(text, text.size()); }

// The help window's list, line by line ("" is an empty line).
inline constexpr std::array<std::string_view, 17> kDisplayFormatHelpLines = {
    "Examples:",
    "  CH1 Object Temperature: Object:\t{1000;1;3;6}\u00B0C \tText shown on display:   22.132\u00B0C",
    "  CH2 Object Temperature: Object:\t{1000;2;3;6;1;F}\u00B0F \tText shown on display:   68.003\u00B0F",
    "  CH1 Target Temperature: Nominal:\t{1010;1;1;5;1;K} K\tText shown on display:   288.15 K",
    "  TEC Error Message:\t\t{ERRMSG}\tDisplay shows description of current Error",
    "  TEC Error Information:\t\t{ERRINF}\tDisplay shows Error Number, Error Instance and Error Parameter.",
    "",
    "Description: ",
    "Text outside of curly brackets {} is displayed unaltered. Text inside those brackets is used to "
    "describe parameters and must follow this syntax:",
    "{Parameter ID;Instance;Fractional Points;Number of Digits;Argument Type (optional);Argument ID "
    "(optional)}",
    "",
    "Parameter ID:\tParameter ID\t\t\t\t\tValue Range: 0 - 65535",
    "Instance:\t\tInstance, Instance = 1 for Channel 1 and = 2 for Channel 2\tValue Range: 1 - 255",
    "Fractional Digits:\tNumber of digits that will be shown after the decimal point\tValue Range: 0 - 6",
    "Number of Digits:\tTotal number of digits that will be shown\t\t\tValue Range: 0 - 13",
    "Argument Type:\tOptional argument type, Type 1 = Temp Format\t\tValue Range: 0 - 1",
    "Argument ID:\tArgument ID used in combination with Argument type\tTemp Format: C = Celsius "
    "(Default), F = Fahrenheit, K = Kelvin",
};

inline constexpr std::string_view kDisplayHelpTitle = "Display Format String Instructions";
inline constexpr std::string_view kDisplayHelpLink = "linkLabel_DisplayShowInstructions";

// The twelve "→" buttons beside the display text editors: each copies the
// actual text of its line into the editor, so the text can be edited rather
// than retyped.
class DisplayCopyButtons {
 public:
  explicit DisplayCopyButtons(FormModel& form);

  // Copies label to editor for the named button; false for an unknown name.
  bool click(std::string_view button);
  std::size_t size() const { return bindings_.size(); }

 private:
  void bind(FormModel& form, std::string_view button, int walk);

  struct Binding {
    std::string button;
    Control& label;
    Control& editor;
  };
  std::vector<Binding> bindings_;
};

}  // namespace qrm
