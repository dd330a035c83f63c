#pragma once
// The monitor history table "TMonitor": a "Time" column and one column per
// recorded monitor value, rows in time order. Every cell reads back as the
// text it was given (the label's tag as the refresh walk left it), or empty
// when that text is not a number in the user's format.
//
// A day at one row per second is 86,400 rows of 107 cells, so cells are not
// kept as strings. Each row is a run of small tokens in a shared byte arena:
// a plain decimal text ("-12.345" with the row's decimal separator) becomes
// its sign, digits and decimal count, at most five bytes, and reads back
// byte for byte as it came in; any other number text is kept as it stands.
// The time is kept as its calendar fields with its milliseconds and offset,
// so it reads back in either time format. A row keeps the tokens of the
// normal columns first and those of the debug columns after them, so the
// normal export reads only what it writes. Rows beyond the row limit drop the
// oldest ones.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/number_format.h"
#include "platform/time_format.h"
#include "platform/wall_clock.h"

namespace qrm {

inline constexpr std::string_view kTimeColumn = "Time";
// About 11.5 days at one row per second.
inline constexpr std::size_t kDefaultHistoryMaxRows = 1'000'000;

// Columns whose name begins with "_" hold debug values and are left out of
// the normal export.
inline bool is_debug_column(std::string_view name) { return !name.empty() && name.front() == '_'; }

// "2024-03-07 14:05:09".
std::string format_row_time(const CivilTime& time);

// What an export writes: one flag per column, the end of the last column
// written, and how the time is written.
struct ExportColumns {
  std::vector<std::uint8_t> flags;
  std::size_t end = 0;
  bool any_debug = false;   // a debug column is among them
  bool all_normal = false;  // every normal column is among them
  TimeFormat time_format = TimeFormat::kLocal;

  bool operator[](std::size_t column) const { return flags[column] != 0; }
  std::size_t size() const { return flags.size(); }
};

class MonitorTable {
 public:
  explicit MonitorTable(std::size_t max_rows = kDefaultHistoryMaxRows);

  // --- columns: created on first use, never removed ---------------------------
  std::size_t column_count() const { return columns_.size(); }
  std::span<const std::string> columns() const { return columns_; }
  std::optional<std::size_t> find_column(std::string_view name) const;
  // The index of the column of that name, added at the end if missing.
  std::size_t add_column(std::string_view name);

  // --- filling one row -------------------------------------------------------
  // Starts the row; its cells start empty.
  void begin_row(const CivilTime& time);
  // Sets a cell of the row being filled (column 0, the time, is not a cell).
  void set_cell(std::size_t column, std::string_view text);
  // Stores the row: texts that are not numbers in `format` become empty
  // cells. Returns true when the oldest row was dropped to make room.
  bool end_row(const NumberFormat& format);

  // --- rows ----------------------------------------------------------------------
  std::size_t row_count() const { return rows_.size(); }
  std::size_t max_rows() const { return max_rows_; }
  // At least 1; rows beyond a lower limit are dropped, oldest first.
  void set_max_rows(std::size_t max_rows);
  // Removes every row; the columns stay.
  void clear_rows();

  // Appends the header line or one row as a CSV line (";" between fields,
  // CR LF at the end). `exported` holds one flag per column (see
  // export_mask); a row stored before a column existed has that cell empty.
  void append_header(std::string& out, const ExportColumns& exported) const;
  void append_row(std::string& out, std::size_t row, const ExportColumns& exported) const;
  ExportColumns export_mask(bool export_all, TimeFormat time_format = TimeFormat::kLocal) const;
  // The same into a raw buffer of at least row_text_bound(row) bytes;
  // returns the end of what was written.
  char* write_row(char* out, std::size_t row, const ExportColumns& exported) const;
  std::size_t row_text_bound(std::size_t row) const;
  // One cell of one row as text (tests; export uses append_row).
  std::string cell_text(std::size_t row, std::size_t column) const;

  // Bytes held by the arena, rows and pending cells (capacity, not size).
  std::size_t memory_bytes() const;

 private:
  struct Row {
    std::uint64_t time;          // packed calendar fields
    std::uint32_t chunk;         // arena chunk id
    std::uint32_t offset;        // first token in the chunk
    std::uint32_t debug_offset;  // where the debug columns' tokens begin
    std::uint16_t cells;         // cells stored (columns 1 to cells)
    std::uint8_t separator;      // index into separators_
  };
  struct Chunk {
    std::uint32_t id;
    std::vector<std::uint8_t> bytes;
  };

  std::uint8_t separator_index(const std::string& separator);
  void encode_cell(std::string_view text, const NumberFormat& format, std::string_view separator,
                   bool plain_decimals);
  void store_row_bytes(Row& row);
  void drop_oldest();
  const std::uint8_t* row_tokens(const Row& row) const;
  std::size_t row_bytes(std::size_t row) const;

  std::vector<std::string> columns_;
  std::vector<std::uint8_t> debug_;       // per column: a debug column
  std::vector<std::size_t> normal_upto_;  // normal columns among 1 to c-1, for c = 0 to count
  std::unordered_map<std::string, std::size_t> column_index_;
  std::size_t max_rows_;

  std::deque<Row> rows_;
  std::deque<Chunk> chunks_;
  std::uint32_t next_chunk_id_ = 0;
  std::vector<std::string> separators_;

  // The row being filled.
  CivilTime pending_time_;
  std::vector<std::string> pending_;
  std::vector<bool> pending_set_;
  std::vector<std::uint8_t> row_bytes_;
};

}  // namespace qrm
