// Tag texts reach the monitor history from the device's values: whatever a
// cell is given, it must read back as the text itself when that text is a
// number in the format of the row, and as an empty cell otherwise, in every
// export, in both time formats, and after rows before it were dropped.
//
// Input: first byte picks the number format (bit 0: German) and the row
// limit; the rest is split at '\n' into cell texts, eight cells a row.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "monitor/monitor_table.h"
#include "platform/number_format.h"
#include "platform/time_format.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qrm;
  if (size == 0) return 0;
  const NumberFormat format = (data[0] & 1) ? NumberFormat::from_locale_name("de_DE") : NumberFormat();
  const std::size_t max_rows = 1 + (data[0] >> 1) % 8;
  std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  constexpr std::size_t kCells = 8;

  MonitorTable table(max_rows);
  table.add_column(kTimeColumn);
  for (std::size_t c = 1; c <= kCells; ++c) table.add_column((c % 2 ? "V" : "_D") + std::to_string(c));
  std::vector<std::vector<std::string>> expected;
  while (!rest.empty()) {
    table.begin_row({2024, 1, 1, 0, 0, static_cast<int>(expected.size() % 60), 0});
    std::vector<std::string> row(kCells + 1);
    for (std::size_t c = 1; c <= kCells && !rest.empty(); ++c) {
      const std::size_t end = rest.find('\n');
      const std::string_view text = rest.substr(0, end);
      rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
      table.set_cell(c, text);
      row[c] = format.parse_double(text) ? std::string(text) : std::string();
    }
    table.end_row(format);
    expected.push_back(std::move(row));
  }
  const std::size_t first = expected.size() - table.row_count();
  for (const TimeFormat time_format : {TimeFormat::kLocal, TimeFormat::kIso}) {
    for (bool all : {false, true}) {
      const ExportColumns columns = table.export_mask(all, time_format);
      for (std::size_t r = 0; r < table.row_count(); ++r) {
        const CivilTime time{2024, 1, 1, 0, 0, static_cast<int>((first + r) % 60), 0};
        std::string want = time_format == TimeFormat::kIso ? format_iso_time(time) : format_row_time(time);
        for (std::size_t c = 1; c <= kCells; ++c)
          if (columns[c]) want += ";" + expected[first + r][c];
        want += "\r\n";
        std::string line;
        table.append_row(line, r, columns);
        if (line != want) std::abort();
      }
    }
  }
  return 0;
}
