#pragma once
// The parameter catalogue: one ordered table that binds every device
// parameter the window shows or edits to its controls. It is the single source
// for the walk (PAR_Config), the configuration-file keys, the remote names and
// the generated parameter groups of the window.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace qrm {

enum class RowKind : std::uint8_t {
  Value,   // read-only device value: label only
  Number,  // numeric setting: label + text box
  Choice,  // enumerated setting: label + choice list
  Text,    // text setting (display format strings): label + text box
};

struct CatalogueRow {
  int walk;  // 1 to 377, walk order
  RowKind kind;
  std::uint32_t id;          // parameter id; text rows: value number 6024 to 6026
  std::uint32_t instance;    // 1 to 8
  std::string_view label;    // actual-value label name; also the configuration key
  std::string_view editor;   // text box / choice list name; empty on value rows
  double scale;              // value and number rows
  int decimals;              // value and number rows; -1 = general format
  int offset;                // choice rows: device value = offset + index - 1
  std::string_view page;     // tab page name, e.g. "tabPage_Monitor"
  std::string_view group;    // group title as shown, e.g. "CH1 Temperature Measurement"
  std::string_view caption;  // caption left of the label; empty where the group title names it
  std::span<const std::string_view> choices;  // choice rows: entries from index 1 on
  std::string_view history_name;              // monitor history column name where one is given, else empty
  std::string_view initial_text;              // "NA" or "?"
  int group_order;                            // position of the group on its page, top to bottom and left
                                              // to right; tells apart two groups of the same title
};

// All 377 rows in walk order (row i has walk number i + 1).
std::span<const CatalogueRow> catalogue();

// Walk sections.
inline constexpr int kHardwareSectionFirst = 182;  // hardware-dependent measurement settings
inline constexpr int kHardwareSectionLast = 207;
inline constexpr int kVuSectionFirst = 350;  // page "VU"
inline constexpr int kVuSectionLast = 364;
inline constexpr int kDeviceAddressRow = 365;
inline constexpr int kTextSectionFirst = 366;  // display format strings
inline constexpr int kTextSectionLast = 377;
inline constexpr int kCatalogueRows = 377;

// The history column name of a value row: its accessible name where it has
// one, else "_" followed by the label name.
std::string history_column_name(const CatalogueRow& row);

// The row with the given walk number, or nullptr outside 1 to 377.
const CatalogueRow* find_row_by_walk(int walk);

// The row whose actual-value label (and so configuration key and remote name)
// or whose editor has exactly this name, or nullptr. Names are case-sensitive.
// Both look-ups are binary searches in an index built at compile time.
const CatalogueRow* find_row_by_label(std::string_view label);
const CatalogueRow* find_row_by_editor(std::string_view editor);

}  // namespace qrm
