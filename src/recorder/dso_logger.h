#pragma once
// The "Real Time Data logger": while it runs, every sample set of the
// recorder cache goes to a CSV file as one line, in position order, with the
// connection-lost line once per outage.
//
// The logger never stalls on a set that will not complete (a sample lost on
// the way): once a newer set is complete, the older one is written with empty
// cells for its missing samples. Where positions are missing between two sets
// written (the device no longer held them, or the ring overwrote them before
// they were written), one line "N Sets Lost!" says how many.
//
// With a rotation rule the log goes on in a new file once the file reaches
// a size, or at each full hour or day (platform/log_rotation.h). Every file
// begins with the header, and its first line carries the formula; a set is
// written to exactly one file. The lines taken for a file are flushed to it
// before the next one begins, so a full disk costs the sets of the lines it
// refused, counted in the next file, and a new file that cannot be made
// leaves the lines going to the one being written.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "form/form_model.h"
#include "platform/time_format.h"
#include "recorder/dso_cache.h"
#include "platform/log_rotation.h"
#include "recorder/log_file.h"

namespace qrm {

inline constexpr std::string_view kDsoCsvHeader =
    "DateTime; ms; Time; id; CH1 Object Temp; CH1 Current; CH1 CtrlV; CH2 Object Temp; CH2 Current; CH2 "
    "CtrlV;;Recommended format for Row C: TT.MM.JJ hh:mm:ss.000 or TT.MM.JJ hh:mm:ss,000";
inline constexpr std::string_view kDsoCsvFormula = "=A2+B2/86400000";
inline constexpr std::string_view kDsoCsvEol = "\r\n";
inline constexpr std::string_view kDsoFileNotWritable = "File is not writable.";
inline constexpr std::string_view kDsoMessageTitle = "QRM Service Software";
inline constexpr std::string_view kDsoRotationChoice = "comboBox_DSO_LogRotate";

class DsoLogger {
 public:
  // The time, UTC ms since the epoch.
  using NowClock = std::function<std::int64_t()>;

  using DebugSink = std::function<void(std::string_view)>;

  DsoLogger(FormModel& form, DsoCache& cache, NowClock now, DebugSink debug = {});

  // "Start Logging" with the path chosen; false when the file cannot be
  // written (the message box has been shown).
  bool DSO_CsvStartLogging(const std::string& path);
  void DSO_CsvStopLogging();
  bool logging() const { return file_.is_open(); }
  // The file the lines go to now (with a rotation rule, the newest one).
  const std::string& file_path() const { return file_.path(); }

  // When to start a new file: from the next line on for a log that runs,
  // from its first file for the next "Start Logging". Shown in the choice
  // beside the logger, which sets it too (rotation_picked()).
  void set_rotation(const LogRotation& rule);
  const LogRotation& rotation() const { return rotation_.rule(); }
  void rotation_picked();
  // How times are written (--time-format): the choice beside "Start
  // Logging" starts with it.
  void set_time_format(TimeFormat format) { checkBox_DSO_IsoTimes_.set_checked(format == TimeFormat::kIso); }

  // One streaming step: writes the sets that are ready.
  void DSO_CsvWriteValuesDown();
  // The link is down: writes the connection-lost line, once per outage.
  void DSO_CsvWriteConnectionLost();
  // The link is back; the next outage gets its own line.
  void connection_restored() { connection_lost_written_ = false; }
  // The cache was emptied: the sets it held are gone, for the logger too.
  void cache_cleared() { written_serial_ = cache_.sets_created(); }
  // The device's positions started again: the next set follows no gap.
  void positions_restarted() { last_index_.reset(); }
  // Sets that never reached the file (overwritten before they were written,
  // or refused by a full disk), over the whole run.
  std::uint64_t sets_lost_total() const { return lost_total_; }

  // Set once a write of this run's log failed (disk full, the file
  // removed): what happened, for whoever must say so at the end.
  const std::string& write_failure() const { return write_failure_; }

 private:
  void write_time_fields(std::string& line, std::int64_t utc_ms);
  // One line taken at `utc_ms`: its time fields, the formula where it is
  // due, then `body`, in a new file where the rotation rule says so. False
  // when logging ended on the way (the file was gone).
  bool put_line(std::int64_t utc_ms, std::string_view body);
  // The rotation part of it: a new file where the rule puts that line in
  // one.
  bool rotate_for(std::int64_t utc_ms, std::string_view body);
  void append_line(std::int64_t utc_ms, std::string_view body);
  void append_lost_line();
  std::uint64_t header_bytes() const;
  // Goes on in a new file from a line taken at `utc_ms`; false when logging
  // ended. A new file that cannot be made leaves the lines where they go.
  bool start_next_file(std::int64_t utc_ms);
  // Closes the file and says where an incomplete one was kept.
  bool close_file();
  bool write_set(const sDSO_CachePoint& p);
  bool newer_complete_exists(std::uint64_t serial) const;
  // Ends logging when the file is gone, keeping what reached it.
  void fail();
  void flush();
  void note_failure(const std::string& text);
  // Puts the header first where it has not reached the file yet.
  void begin_line();
  bool write_lost_line();

  FormModel& form_;
  DsoCache& cache_;
  NowClock now_;
  LogFile file_;
  std::string line_;
  // Serial of the last set written (or passed over); the next one is +1.
  std::uint64_t written_serial_ = 0;
  // Sets the ring overwrote before they were written, not yet reported: the
  // line goes out just before the next line written, so one gap is one line.
  std::uint64_t lost_sets_ = 0;
  std::uint64_t lost_total_ = 0;
  // Index of the last set written, to find the gaps.
  std::optional<std::int64_t> last_index_;
  bool connection_lost_written_ = false;
  DebugSink debug_;
  // Sets and lost sets in the lines not yet flushed: when the disk refuses
  // them, they are counted as lost and the count is written once it takes
  // lines again.
  std::uint64_t sets_in_buffer_ = 0;
  std::uint64_t lost_in_buffer_ = 0;
  bool refusing_ = false;
  bool formula_in_buffer_ = false;
  bool header_in_buffer_ = false;
  bool header_pending_ = false;
  std::string write_failure_;
  // The name given; rotated files are named after it.
  std::string base_path_;
  LogRotationSchedule rotation_;
  // A new file could not be made: tried again in the next step, said once.
  bool rotation_failed_this_step_ = false;
  bool rotation_failing_ = false;
  // A file of this run was closed without all its lines.
  bool any_file_incomplete_ = false;
  std::uint64_t sets_in_file_ = 0;
  std::string body_;
  TimeFormat time_format_ = TimeFormat::kLocal;

  Control& button_DSO_StartLogging_;
  Control& button_DSO_StopLogging_;
  Control& label_DSO_NrOfLogEntrys_;
  Control& comboBox_DSO_LogRotate_;
  Control& checkBox_DSO_IsoTimes_;
};

// The two time fields of a UTC time in ms since the epoch, in local time:
// "yyyy-MM-dd HH:mm:ss;fff", or the ISO time with its offset and then the
// milliseconds again ("2026-12-20T14:30:00.123+01:00;123").
std::string format_dso_time(std::int64_t utc_ms, TimeFormat format = TimeFormat::kLocal);

}  // namespace qrm
