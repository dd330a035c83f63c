#pragma once
// The monitor history as a CSV file: a header line of column names, then one
// line per row, oldest first; fields separated by ";" (numbers carry the
// user's decimal separator), no quoting, CR LF after every line, no
// byte-order mark. The normal export leaves out the debug columns. The time
// is written in the local format or as an ISO time with its offset.

#include <string>

#include "monitor/monitor_table.h"
#include "platform/atomic_file.h"
#include "platform/time_format.h"

namespace qrm {

// Replaces the file at `path` whole or not at all (see platform/atomic_file.h).
FileWriteResult write_history_csv(const MonitorTable& table, const std::string& path, bool export_all,
                                  TimeFormat time_format = TimeFormat::kLocal);

// The same bytes into a sink, in pieces of about `kHistoryExportPiece`.
bool write_history_csv(const MonitorTable& table, FileSink& sink, bool export_all,
                       TimeFormat time_format = TimeFormat::kLocal);

inline constexpr std::size_t kHistoryExportPiece = 1 << 20;

}  // namespace qrm
