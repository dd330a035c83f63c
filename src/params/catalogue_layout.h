#pragma once
// Layout of the two catalogue groups that are grids rather than lists of
// caption / actual / new lines, and of the action buttons that sit in the
// "New" column of a few value rows. Rows are referred to by walk number
// (find_row_by_walk); the window builds these groups from this data.

#include <array>
#include <span>
#include <string_view>

namespace qrm {

// Group "Display Configuration": the display type line, then one block per
// display line 1 to 4 (instance = line number).
struct DisplayLineBlock {
  int line;                   // 1 to 4
  std::string_view heading;   // "Line 1: Display Format Argument String"
  int default_text_walk;      // "Default Text"
  int alternative_mode_walk;  // "Alternative Mode"
  int alternative_text_walk;  // "Alternative Text"
  int startup_text_walk;      // "Startup Text"
  // Beside each text editor: a button that copies the actual text into it.
  std::string_view copy_default_text_button;
  std::string_view copy_alternative_text_button;
  std::string_view copy_startup_text_button;
};

inline constexpr int kDisplayTypeWalk = 252;
inline constexpr std::string_view kCopyTextButtonText = "→";
std::span<const DisplayLineBlock> display_layout();

// Group "GPIO Configuration (GPIO1 ... GPIO8)": one line per pin
// (instance = pin number), with (actual, new) column pairs and a narrow
// input-state column.
struct GpioGridLine {
  int pin;                             // 1 to 8
  std::string_view caption;            // "GPIO1"
  int function_walk;                   // column "Function"
  int channel_walk;                    // column "Channel"
  int level_assignment_walk;           // column "Level Assignment"
  int hardware_configuration_walk;     // column "Hardware Configuration"
  std::string_view input_state_label;  // column "IN", first text "?"
};

inline constexpr std::array<std::string_view, 5> kGpioGridHeadings = {
    "Function", "Channel", "Level Assignment", "Hardware Configuration", "IN"};
std::span<const GpioGridLine> gpio_layout();

// Under the grid: the input-state word row, its caption and a trailing note.
inline constexpr int kGpioInputStateWalk = 307;
inline constexpr std::string_view kGpioInputStateCaption = "Read Input States";
inline constexpr std::string_view kGpioInputStateNote = "(Par ID 52103)  --->--->  ^";
inline constexpr std::string_view kGpioInputStateInitialText = "?";

// A button in the "New" column of a value row; a click requests a one-shot
// action on the device.
struct RowActionButton {
  int walk;
  std::string_view name;
  std::string_view text;
};

std::span<const RowActionButton> row_action_buttons();

}  // namespace qrm
