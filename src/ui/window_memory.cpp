/*
 * Stores the window's place and page in the settings, reads them back, and fits a rectangle to a
 * screen. Loading checks only that the numbers are plausible, so fit_into_screen is the step that
 * brings a loaded geometry onto the present desktop.
 */
#include "ui/window_memory.h"

#include <algorithm>

namespace qrm::ui {

namespace {

// A remembered size below this is no window anyone meant to keep.
constexpr int kSmallestRemembered = 100;
// Far beyond any desktop: a larger number in the file is damage, not a place.
constexpr std::int64_t kLargestCoordinate = 100000;

std::optional<int> coordinate(const SettingsStore& settings, std::string_view key) {
  const std::optional<std::int64_t> v = settings.get_int(kWindowSection, key);
  // The range is tested on the 64-bit value, before the cast to int could change it. Negative
  // positions pass, since a screen may lie left of or above the primary one.
  if (!v || *v < -kLargestCoordinate || *v > kLargestCoordinate) return std::nullopt;
  return static_cast<int>(*v);
}

}  // namespace

std::optional<WindowPlacement> load_window_placement(const SettingsStore& settings) {
  const std::optional<int> x = coordinate(settings, kWindowXKey);
  const std::optional<int> y = coordinate(settings, kWindowYKey);
  const std::optional<int> w = coordinate(settings, kWindowWidthKey);
  const std::optional<int> h = coordinate(settings, kWindowHeightKey);
  // All four numbers are needed; one missing or implausible value drops the whole placement, page
  // included.
  if (!x || !y || !w || !h || *w < kSmallestRemembered || *h < kSmallestRemembered) return std::nullopt;
  WindowPlacement placement;
  placement.geometry = QRect(*x, *y, *w, *h);
  placement.page = settings.get(kWindowSection, kWindowPageKey, "");
  return placement;
}

bool save_window_placement(SettingsStore& settings, const WindowPlacement& placement) {
  const QRect& g = placement.geometry;
  bool ok = settings.set_int(kWindowSection, kWindowXKey, g.x());
  // The call stands before "&& ok" so that a failed write does not skip the later ones.
  ok = settings.set_int(kWindowSection, kWindowYKey, g.y()) && ok;
  ok = settings.set_int(kWindowSection, kWindowWidthKey, g.width()) && ok;
  ok = settings.set_int(kWindowSection, kWindowHeightKey, g.height()) && ok;
  ok = settings.set(kWindowSection, kWindowPageKey, placement.page) && ok;
  return ok;
}

QRect fit_into_screen(const QRect& geometry, const QRect& available, const QSize& frame_reserve) {
  const int width = std::min(geometry.width(), available.width() - frame_reserve.width());
  const int height = std::min(geometry.height(), available.height() - frame_reserve.height());
  const int outer_width = width + frame_reserve.width();
  const int outer_height = height + frame_reserve.height();
  // The size was cut first, so the upper bound is never below the lower one, as std::clamp
  // requires. With 1920 available from 0, a reserve of 16 and a width of 800, x = 1800 becomes
  // 1104.
  const int x =
      std::clamp(geometry.x(), available.left(), available.left() + available.width() - outer_width);
  const int y =
      std::clamp(geometry.y(), available.top(), available.top() + available.height() - outer_height);
  return QRect(x, y, width, height);
}

}  // namespace qrm::ui
