#include "monitor/history_export.h"

namespace qrm {

bool write_history_csv(const MonitorTable& table, ByteSink& sink, bool export_all) {
  const std::vector<bool> exported = table.export_mask(export_all);
  std::string piece;
  piece.reserve(kHistoryExportPiece + 4096);
  table.append_header(piece, exported);
  for (std::size_t row = 0; row < table.row_count(); ++row) {
    table.append_row(piece, row, exported);
    if (piece.size() >= kHistoryExportPiece) {
      if (!sink.write(piece)) return false;
      piece.clear();
    }
  }
  return sink.write(piece);
}

FileReplaceResult write_history_csv(const MonitorTable& table, const std::string& path, bool export_all) {
  return replace_file(path, [&](ByteSink& sink) { return write_history_csv(table, sink, export_all); });
}

}  // namespace qrm
