#pragma once
// Where the main window was and which page it showed, kept in the user's
// settings file (section [Window]) from one run to the next. Only the view's
// own arrangement is kept here, never a link setting, so the demo may keep
// it too.

#include <QRect>
#include <optional>
#include <string>
#include <string_view>

#include "platform/settings_store.h"

namespace qrm::ui {

inline constexpr std::string_view kWindowSection = "Window";
inline constexpr std::string_view kWindowXKey = "X";
inline constexpr std::string_view kWindowYKey = "Y";
inline constexpr std::string_view kWindowWidthKey = "Width";
inline constexpr std::string_view kWindowHeightKey = "Height";
inline constexpr std::string_view kWindowPageKey = "Page";

struct WindowPlacement {
  // Top left corner of the frame, and the size inside the frame.
  QRect geometry;
  // The control name of the page shown ("tabPage_Chart"); empty for none.
  std::string page;
};

// What the settings hold; nothing when no whole, plausible geometry is there.
std::optional<WindowPlacement> load_window_placement(const SettingsStore& settings);
// False when the file could not be written (the old file stays whole).
bool save_window_placement(SettingsStore& settings, const WindowPlacement& placement);

// The geometry moved and cut so the window with its frame lies inside the
// screen's free area: a screen that became smaller, or a window left half
// outside it, must not open the window out of reach.
QRect fit_into_screen(const QRect& geometry, const QRect& available, const QSize& frame_reserve);

}  // namespace qrm::ui
