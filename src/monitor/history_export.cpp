/*
 * Streams the monitor table as CSV text through a reusable buffer, so memory use does not grow
 * with the number of rows. The path overload wraps the sink overload in an atomic file write, and
 * a false return from the sink ends the export.
 */
#include "monitor/history_export.h"

#include <vector>

namespace qrm {

bool write_history_csv(const MonitorTable& table, FileSink& sink, bool export_all, TimeFormat time_format) {
  const ExportColumns exported = table.export_mask(export_all, time_format);
  std::string header;
  table.append_header(header, exported);
  if (!sink.write(header)) return false;
  // Rows are written straight into one buffer, handed on whenever it is full.
  std::vector<char> piece(kHistoryExportPiece);
  std::size_t used = 0;
  for (std::size_t row = 0; row < table.row_count(); ++row) {
    const std::size_t bound = table.row_text_bound(row);
    // write_row is given no buffer size, so the row's upper bound must fit before it is called.
    if (used + bound > piece.size()) {
      if (used > 0 && !sink.write({piece.data(), used})) return false;
      used = 0;
      // A single row larger than the buffer enlarges it.
      if (bound > piece.size()) piece.resize(bound);
    }
    used = static_cast<std::size_t>(table.write_row(piece.data() + used, row, exported) - piece.data());
  }
  // Sends the last, partly filled piece.
  return used == 0 || sink.write({piece.data(), used});
}

FileWriteResult write_history_csv(const MonitorTable& table, const std::string& path, bool export_all,
                                  TimeFormat time_format) {
  return write_file_atomically(
      path, [&](FileSink& sink) { return write_history_csv(table, sink, export_all, time_format); });
}

}  // namespace qrm
