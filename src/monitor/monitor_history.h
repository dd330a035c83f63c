#pragma once
// The monitor history of the group "Monitor Data Logger" (page
// "Maintenance"): every counted second of its 500 ms timer it may take one
// row of all monitor values, which the user can export to CSV or clear.
//
// The timer counts changes of the local clock's seconds field; every
// `logging interval` counted seconds a row is taken: the time, then the tag
// of every read-only numeric catalogue row as the last refresh left it,
// handed over by the walk in its record mode. Nothing is sent to the device.
//
// While the service link is down a row keeps its time but no values: the
// labels then hold what was last read, and repeating that would pass old
// values off as measurements.
//
// The table keeps at most a set number of rows (oldest dropped, said once in
// the debug output and in the row count). With a history log file the rows
// also go to that file as they are taken; headless mode then keeps none in
// memory. With a rotation rule the rows go on in a new file, named with the
// time of its first row, once the file reaches a size or at each full hour
// or day; each file begins with the header, and a row goes to one file only.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "form/form_model.h"
#include "link/link_state.h"
#include "monitor/history_log_file.h"
#include "monitor/monitor_table.h"
#include "params/par_config.h"
#include "platform/log_rotation.h"
#include "platform/time_format.h"
#include "platform/wall_clock.h"

namespace qrm {

class UserInput;

inline constexpr std::string_view kHistoryExportTitle = "Data Export";
inline constexpr std::string_view kHistoryExportFailed = "Target File is not writable!";
inline constexpr std::int32_t kMinLoggingInterval = 1;
// The row limit in the user's settings file.
inline constexpr std::string_view kHistorySection = "MonitorHistory";
inline constexpr std::string_view kHistoryMaxRowsKey = "MaxRows";
inline constexpr std::string_view kHistoryRotationChoice = "comboBox_MonitorLogRotate";

class MonitorHistory {
 public:
  using DebugSink = std::function<void(std::string_view)>;

  MonitorHistory(FormModel& form, const LinkState& link, ParConfig& walk, const WallClock& clock,
                 DebugSink debug);

  // The buttons "Set", "Clear Data".
  void bind(UserInput& input);

  // --- the Part's procedures -----------------------------------------------------
  // One tick of timer_SaveMoniData.
  void CSV_SaveMonitorData_Run();
  // One value of the row being filled (the walk's record mode).
  void CSV_SaveMonitorValueToMonitorTable(std::string_view ColumnName, std::string_view value);
  // "Set": the interval from textBox_MonitorLoggingInterval.
  void CSV_ChangeLogInterval();
  // "Clear Data": all rows go, the columns stay.
  void CSV_ClearData();
  // The path chosen in the save dialog of "Export Logged Monitor Data to CSV
  // File"; checkBox_ExportAllValuesToCSV adds the debug columns,
  // checkBox_ExportIsoTimes writes ISO times. True when the file was written.
  bool ExportCSV(const std::string& path);
  // Writes the table; false (after the message box) when it failed.
  bool CSV_DataTableToCSVFile(const MonitorTable& dt, const std::string& Path, bool ExportAll);

  // --- settings and start-up options ------------------------------------------
  // The interval as "Set" takes it from a text (not an integer: 1; below 1: 1).
  void set_logging_interval_text(std::string_view text);
  std::int32_t logging_interval() const { return logging_interval_; }
  // How times are written (--time-format): the export's choice starts with
  // it, and a history log opened after it keeps it for the whole file.
  void set_time_format(TimeFormat format);
  void set_max_rows(std::size_t max_rows) { TMonitor_.set_max_rows(max_rows); }
  // Appends every row to this file as it is taken; false when it cannot be
  // opened (said in the debug output; `error` gets the reason).
  bool open_history_log(const std::string& path, bool keep_rows, std::string* error = nullptr);
  // When the history log starts a new file: from the next row on, and for
  // the first file when set before open_history_log(). The choice beside
  // the logger shows it and sets it.
  void set_rotation(const LogRotation& rule);
  const LogRotation& rotation() const { return log_rotation_.rule(); }
  // The file the rows go to now.
  const std::string& history_log_path() const { return history_log_.path(); }

  const MonitorTable& table() const { return TMonitor_; }
  std::int32_t LastSecond() const { return LastSecond_; }
  std::int32_t LogInterval() const { return LogInterval_; }

 private:
  void take_row(const CivilTime& now);
  void log_row(const CivilTime& now);
  // Goes on in a new file from a row taken at `now`; a file that cannot be
  // made leaves the rows going to the one being written.
  void start_next_log_file(const CivilTime& now);
  void show_row_count();

  FormModel& form_;
  const LinkState& link_;
  ParConfig& walk_;
  const WallClock& clock_;
  DebugSink debug_;
  Control& label_MonitorLoggingInterval_;
  Control& textBox_MonitorLoggingInterval_;
  Control& label_Logger_AnzEntries_;
  Control& checkBox_ExportAllValuesToCSV_;
  Control& comboBox_MonitorLogRotate_;
  Control& checkBox_ExportIsoTimes_;

  MonitorTable TMonitor_;
  std::int32_t LastSecond_ = -1;
  std::int32_t LogInterval_ = 0;
  std::int32_t logging_interval_ = kMinLoggingInterval;
  // Where the walk's next value goes: the column after the last one, which
  // is where the catalogue order puts it.
  std::size_t next_column_ = 1;
  bool filling_ = false;
  bool row_has_values_ = false;
  bool rows_dropped_ = false;

  HistoryLogFile history_log_;
  bool keep_rows_ = true;
  TimeFormat time_format_ = TimeFormat::kLocal;
  // One file, one time format: fixed when the log opens.
  TimeFormat log_time_format_ = TimeFormat::kLocal;
  bool log_failing_ = false;
  std::uint64_t rows_logged_ = 0;
  ExportColumns log_columns_;
  std::string log_line_;
  std::string row_line_;
  std::string header_line_;
  // The name given; rotated files are named after it.
  std::string log_base_path_;
  LogRotationSchedule log_rotation_;
  bool rotation_failing_ = false;
  std::uint64_t rows_in_file_ = 0;
};

}  // namespace qrm
