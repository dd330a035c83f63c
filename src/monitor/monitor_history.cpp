/*
 * Samples monitor values at a set interval into an in-memory table and, when a history log is
 * open, into a CSV file too. A timer tick that completes the interval begins a row, then runs the
 * walk in record mode. The walk hands each value back through CSV_SaveMonitorValueToMonitorTable,
 * and the row is closed, logged and counted on the form. Logging reads the row back from the
 * table, so the table must hold it until the log step is done. User actions change the interval,
 * clear the rows or export the table without touching the log file.
 */
#include "monitor/monitor_history.h"

#include <fcntl.h>

#include <algorithm>

#include "form/log_rotation_choice.h"
#include "form/user_input.h"
#include "monitor/history_export.h"
#include "platform/number_format.h"

namespace qrm {

namespace {

constexpr std::string_view kRowsDroppedNote = " (oldest rows dropped)";

// Parses with the number format current at the call. Text that is no integer gives an empty
// result, which both callers turn into the minimum interval.
std::optional<std::int32_t> interval_from_text(std::string_view text) {
  return current_number_format().parse_int32(text);
}

}  // namespace

// The form, link, walk and clock are held by reference and must outlive this object. The debug
// sink may be empty, so it is tested before each call.
MonitorHistory::MonitorHistory(FormModel& form, const LinkState& link, ParConfig& walk,
                               const WallClock& clock, DebugSink debug)
    : form_(form),
      link_(link),
      walk_(walk),
      clock_(clock),
      debug_(std::move(debug)),
      label_MonitorLoggingInterval_(form.label("label_MonitorLoggingInterval")),
      textBox_MonitorLoggingInterval_(form.text_box("textBox_MonitorLoggingInterval")),
      label_Logger_AnzEntries_(form.label("label_Logger_AnzEntries")),
      checkBox_ExportAllValuesToCSV_(form.check_box("checkBox_ExportAllValuesToCSV")),
      comboBox_MonitorLogRotate_(form.combo_box(kHistoryRotationChoice)),
      checkBox_ExportIsoTimes_(form.check_box("checkBox_ExportIsoTimes")) {
  label_MonitorLoggingInterval_.set_text(std::to_string(logging_interval_));
  label_Logger_AnzEntries_.set_text("0");
  form.button("button_SetMonitorlogIntervall").set_text("Set");
  form.button("button_ClearMonitorData").set_text("Clear Data");
  form.button("button_ExportLoggedDataToCSV").set_text("Export Logged Monitor Data to CSV File");
  checkBox_ExportAllValuesToCSV_.set_text("Export all Monitor Values to CSV File (Debug)");
  show_log_rotation(comboBox_MonitorLogRotate_, log_rotation_.rule());
  // The rule is the history log's; without one open it would do nothing.
  comboBox_MonitorLogRotate_.set_enabled(false);
  checkBox_ExportIsoTimes_.set_text(std::string(kIsoTimesCaption));
}

void MonitorHistory::set_time_format(TimeFormat format) {
  time_format_ = format;
  checkBox_ExportIsoTimes_.set_checked(format == TimeFormat::kIso);
}

// The handlers capture this, so the object must stay at its address for as long as the input can
// call them.
void MonitorHistory::bind(UserInput& input) {
  input.on_click("button_SetMonitorlogIntervall", [this] { CSV_ChangeLogInterval(); });
  input.on_click("button_ClearMonitorData", [this] { CSV_ClearData(); });
  input.on_change(kHistoryRotationChoice,
                  [this] { log_rotation_.set_rule(picked_log_rotation(comboBox_MonitorLogRotate_)); });
}

void MonitorHistory::set_rotation(const LogRotation& rule) {
  log_rotation_.set_rule(rule);
  show_log_rotation(comboBox_MonitorLogRotate_, rule);
}

// LastSecond_ is -1 only before the first tick, as a clock second is never negative. The time
// column is added then, ahead of the first walk, so that it becomes column 0.
void MonitorHistory::CSV_SaveMonitorData_Run() {
  const CivilTime now = clock_.local_now();
  if (LastSecond_ == -1) TMonitor_.add_column(kTimeColumn);
  // Several ticks can fall in one second; only the first of them counts.
  if (now.second == LastSecond_) return;
  LastSecond_ = now.second;
  ++LogInterval_;
  // With an interval of 3, new seconds 10, 11 and 12 bring the count to 1, 2 and 3; the third
  // takes a row and the count restarts at 0.
  if (LogInterval_ < logging_interval_) return;
  LogInterval_ = 0;
  take_row(now);
}

void MonitorHistory::take_row(const CivilTime& now) {
  TMonitor_.begin_row(now);
  // Column 0 is the row's time, so the walk's values start at 1.
  next_column_ = 1;
  filling_ = true;
  // Read once before the walk, so a link change during it cannot leave a row half filled.
  row_has_values_ = link_.gbServiceComOK;
  walk_.PAR_Config(WalkMode::Record);
  filling_ = false;
  if (TMonitor_.end_row(current_number_format()) && !rows_dropped_) {
    rows_dropped_ = true;
    if (debug_) {
      debug_("Monitor history holds its maximum of " + std::to_string(TMonitor_.max_rows()) +
             " rows; the oldest rows are dropped from now on.");
    }
  }
  // Must come before the rows are cleared below, because log_row reads the newest row from the
  // table.
  if (history_log_.is_open()) log_row(now);
  if (!keep_rows_) TMonitor_.clear_rows();
  show_row_count();
}

// Tries the expected column first and looks the name up only on a mismatch. With columns time, A,
// B a fill expects A at 1; if B comes instead, add_column returns its existing index 2 and 3 is
// expected next. An unknown name gets a new column at the end.
void MonitorHistory::CSV_SaveMonitorValueToMonitorTable(std::string_view ColumnName, std::string_view value) {
  std::size_t column = next_column_;
  const auto columns = TMonitor_.columns();
  if (column >= columns.size() || columns[column] != ColumnName) column = TMonitor_.add_column(ColumnName);
  next_column_ = column + 1;
  // Outside a row's fill there is no row to store into; the column stays.
  if (filling_ && row_has_values_) TMonitor_.set_cell(column, value);
}

void MonitorHistory::show_row_count() {
  // Without kept rows the table is emptied after each row, so the count shown is that of rows
  // written to the log.
  if (!keep_rows_) {
    label_Logger_AnzEntries_.set_text(std::to_string(rows_logged_));
    return;
  }
  std::string text = std::to_string(TMonitor_.row_count());
  if (rows_dropped_) text += kRowsDroppedNote;
  label_Logger_AnzEntries_.set_text(text);
}

void MonitorHistory::CSV_ChangeLogInterval() {
  const auto typed = interval_from_text(textBox_MonitorLoggingInterval_.text());
  // "0" is an integer, so the box is emptied and the interval becomes 1; "abc" also gives 1 but
  // stays in the box.
  if (typed) textBox_MonitorLoggingInterval_.set_text("");
  // The running count is left as it is: if it already reaches the new
  // interval, the next counted second takes a row.
  logging_interval_ = std::max(typed.value_or(kMinLoggingInterval), kMinLoggingInterval);
  label_MonitorLoggingInterval_.set_text(std::to_string(logging_interval_));
}

void MonitorHistory::set_logging_interval_text(std::string_view text) {
  logging_interval_ = std::max(interval_from_text(text).value_or(kMinLoggingInterval), kMinLoggingInterval);
  label_MonitorLoggingInterval_.set_text(std::to_string(logging_interval_));
}

void MonitorHistory::CSV_ClearData() {
  TMonitor_.clear_rows();
  // The count shown is refreshed with the next row; a later overflow is
  // reported again.
  rows_dropped_ = false;
}

bool MonitorHistory::ExportCSV(const std::string& path) {
  return CSV_DataTableToCSVFile(TMonitor_, path, checkBox_ExportAllValuesToCSV_.checked());
}

bool MonitorHistory::CSV_DataTableToCSVFile(const MonitorTable& dt, const std::string& Path, bool ExportAll) {
  // The check box decides here, not time_format_, so a user's choice for the export leaves the
  // log's format alone.
  const TimeFormat time_format = checkBox_ExportIsoTimes_.checked() ? TimeFormat::kIso : TimeFormat::kLocal;
  const FileWriteResult result = write_history_csv(dt, Path, ExportAll, time_format);
  if (result.ok()) return true;
  if (debug_) debug_("Monitor history export to " + Path + " failed: " + result.reason());
  form_.message_box(std::string(kHistoryExportTitle), std::string(kHistoryExportFailed), MessageIcon::Error,
                    MessageButtons::Ok);
  return false;
}

bool MonitorHistory::open_history_log(const std::string& path, bool keep_rows, std::string* error) {
  const CivilTime now = clock_.local_now();
  std::string reason;
  if (log_rotation_.rotating()) {
    // Even the first file is named with its start time: the files of an
    // earlier run are never touched.
    std::string created;
    const int fd = create_rotated_log(path, now, O_APPEND, created, reason);
    if (fd >= 0) history_log_.adopt_new(fd, created);
  } else {
    reason = history_log_.open(path);
  }
  // An empty reason means success on both paths above. The log settings below are assigned only
  // after this test.
  if (!reason.empty()) {
    if (debug_) debug_("History log " + path + " cannot be opened: " + reason);
    if (error) *error = reason;
    return false;
  }
  log_base_path_ = path;
  comboBox_MonitorLogRotate_.set_enabled(true);
  log_rotation_.file_started(local_ms_of(now));
  rotation_failing_ = false;
  rows_in_file_ = 0;
  if (log_rotation_.rotating() && debug_) debug_("History log begins in " + history_log_.path() + ".");
  keep_rows_ = keep_rows;
  log_time_format_ = time_format_;
  // An empty mask never matches the table's column count, so the next row rebuilds it, with the
  // time format just fixed.
  log_columns_ = {};
  log_failing_ = false;
  return true;
}

void MonitorHistory::log_row(const CivilTime& now) {
  // Also keeps row_count() - 1 below from wrapping around on an empty table.
  if (TMonitor_.row_count() == 0) return;
  // The header names the columns the first row created; later rows have the
  // same columns, as the catalogue does not change while the tool runs.
  if (log_columns_.size() != TMonitor_.column_count())
    log_columns_ = TMonitor_.export_mask(false, log_time_format_);
  // The row is formatted before the rotation check because the check needs its length.
  row_line_.clear();
  TMonitor_.append_row(row_line_, TMonitor_.row_count() - 1, log_columns_);
  if (log_rotation_.rotating()) {
    header_line_.clear();
    TMonitor_.append_header(header_line_, log_columns_);
    if (log_rotation_.due(local_ms_of(now), history_log_.size(), header_line_.size(), row_line_.size()))
      start_next_log_file(now);
  }
  log_line_.clear();
  // Tested after a possible rotation, so a new file gets its header in the same append as its
  // first row, while a file that already has content gets no second one.
  if (history_log_.empty()) TMonitor_.append_header(log_line_, log_columns_);
  log_line_ += row_line_;
  // A row that fails is not counted and not tried again.
  if (history_log_.append(log_line_)) {
    ++rows_logged_;
    ++rows_in_file_;
    if (log_failing_ && debug_) debug_("History log " + history_log_.path() + " is written again.");
    log_failing_ = false;
    return;
  }
  // Said once per failing stretch, not once a second.
  if (!log_failing_ && debug_) {
    debug_("History log " + history_log_.path() +
           ": a row could not be written: " + history_log_.last_error());
  }
  log_failing_ = true;
}

void MonitorHistory::start_next_log_file(const CivilTime& now) {
  std::string created, error;
  const int fd = create_rotated_log(log_base_path_, now, O_APPEND, created, error);
  if (fd < 0) {
    // Tried again with the next row; said once per failing stretch.
    if (!rotation_failing_ && debug_) {
      debug_("History log cannot go on in a new file beside " + log_base_path_ + ": " + error +
             "; the rows go on in " + history_log_.path() + ".");
    }
    rotation_failing_ = true;
    return;
  }
  rotation_failing_ = false;
  // Path and row count are copied first, since adopting the new file and resetting the counter
  // replace both before the message is built.
  const std::string previous = history_log_.path();
  const std::uint64_t rows = rows_in_file_;
  history_log_.adopt_new(fd, created);
  log_rotation_.file_started(local_ms_of(now));
  rows_in_file_ = 0;
  if (debug_) {
    debug_("History log goes on in " + created + " after " + std::to_string(rows) + " rows in " + previous +
           ".");
  }
}

}  // namespace qrm
