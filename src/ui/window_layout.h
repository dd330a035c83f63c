#pragma once
// The main window's pages and groups: page names and tab texts in order, and
// for every page its groups in the common three-column grid (channel 1 left,
// channel 2 middle, device-wide right), top to bottom. The parameter groups
// are filled from the catalogue; the other groups by the page classes.

#include <span>
#include <string_view>

namespace qrm::ui {

inline constexpr int kCh1Column = 0;
inline constexpr int kCh2Column = 1;
inline constexpr int kDeviceColumn = 2;
inline constexpr int kWideColumn = -1;  // over all three columns

struct GroupSlot {
  int row;
  int column;
  std::string_view title;
  int row_span = 1;
};

enum class PageContent {
  Groups,     // a grid of groups
  Chart,      // the live chart with its side groups
  FastChart,  // the fast chart with its side groups
  SubPages,   // an inner page control
};

struct PageInfo {
  std::string_view name;    // tabPage_...
  std::string_view text;    // the tab's text
  std::string_view parent;  // the page control holding it
  PageContent content;
  std::span<const GroupSlot> groups;
  std::string_view footnote;  // empty: none
};

inline constexpr std::string_view kMainPageControl = "tabControl1";
inline constexpr std::string_view kExpertPageControl = "tabControl_Expert";
inline constexpr std::string_view kGpioPageControl = "tabControl_GPIO";

// Every page, main pages first in their order, then the sub-pages.
std::span<const PageInfo> window_pages();
const PageInfo* find_page(std::string_view name);

// The main pages' names in order (thirteen; three of them are maker pages).
std::span<const std::string_view> main_page_names();

// The object names of the group boxes that other code addresses by name.
std::string_view named_group(std::string_view page, std::string_view title);

}  // namespace qrm::ui
