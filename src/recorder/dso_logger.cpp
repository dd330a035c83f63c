#include "recorder/dso_logger.h"

#include <algorithm>
#include <cstdio>

#include <unistd.h>

#include "form/log_rotation_choice.h"
#include "platform/number_format.h"

namespace qrm {

namespace {

constexpr std::string_view kConnectionLost = "Connection Lost!";
constexpr std::string_view kSetsLost = " Sets Lost!";

}  // namespace

std::string format_dso_time(std::int64_t utc_ms, TimeFormat format) {
  const CivilTime t = local_time_at(utc_ms);
  char text[64];
  std::size_t length = 0;
  if (format == TimeFormat::kIso) {
    length = static_cast<std::size_t>(write_iso_time(text, t) - text);
  } else {
    length = static_cast<std::size_t>(std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d",
                                                    t.year, t.month, t.day, t.hour, t.minute, t.second));
  }
  std::string fields(text, std::min(length, sizeof text - 1));
  std::snprintf(text, sizeof text, ";%03d", t.millisecond);
  return fields + text;
}

DsoLogger::DsoLogger(FormModel& form, DsoCache& cache, NowClock now, DebugSink debug)
    : form_(form),
      cache_(cache),
      now_(std::move(now)),
      debug_(std::move(debug)),
      button_DSO_StartLogging_(form.button("button_DSO_StartLogging")),
      button_DSO_StopLogging_(form.button("button_DSO_StopLogging")),
      label_DSO_NrOfLogEntrys_(form.label("label_DSO_NrOfLogEntrys")),
      comboBox_DSO_LogRotate_(form.combo_box(kDsoRotationChoice)),
      checkBox_DSO_IsoTimes_(form.check_box("checkBox_DSO_IsoTimes")) {
  checkBox_DSO_IsoTimes_.set_text(std::string(kIsoTimesCaption));
  button_DSO_StartLogging_.set_text("Start Logging");
  button_DSO_StopLogging_.set_text("Stop Logging");
  button_DSO_StartLogging_.set_enabled(true);
  button_DSO_StopLogging_.set_enabled(false);
  label_DSO_NrOfLogEntrys_.set_text("0");
  show_log_rotation(comboBox_DSO_LogRotate_, rotation_.rule());
}

void DsoLogger::set_rotation(const LogRotation& rule) {
  rotation_.set_rule(rule);
  show_log_rotation(comboBox_DSO_LogRotate_, rule);
}

void DsoLogger::rotation_picked() { rotation_.set_rule(picked_log_rotation(comboBox_DSO_LogRotate_)); }

bool DsoLogger::DSO_CsvStartLogging(const std::string& path) {
  if (file_.is_open()) DSO_CsvStopLogging();
  const std::int64_t now = now_();
  bool opened = false;
  if (rotation_.rotating()) {
    // Even the first file is named with its start time, so a new run never
    // touches the files of an earlier one.
    std::string created, error;
    const int fd = create_rotated_log(path, civil_of_local_ms(local_ms_at(now)), 0, created, error);
    if (fd >= 0) {
      file_.adopt_new(fd, created);
      opened = true;
    } else if (debug_) {
      debug_("the recorder log beside " + path + " cannot be made: " + error);
    }
  } else {
    opened = file_.open(path);
  }
  if (!opened) {
    form_.message_box(std::string(kDsoMessageTitle), std::string(kDsoFileNotWritable), MessageIcon::Error);
    return false;
  }
  base_path_ = path;
  rotation_.file_started(local_ms_at(now));
  rotation_failing_ = false;
  any_file_incomplete_ = false;
  sets_in_file_ = 0;
  if (rotation_.rotating() && debug_) debug_("the recorder log begins in " + file_.path());
  // One file, one time format: the choice counts when logging starts.
  time_format_ = checkBox_DSO_IsoTimes_.checked() ? TimeFormat::kIso : TimeFormat::kLocal;
  header_pending_ = true;
  begin_line();
  cache_.csvFormulaPending = true;
  cache_.csvLineCount = 0;
  // Only sets that arrive from now on are written.
  cache_.csvIndex = cache_.writeIndex;
  written_serial_ = cache_.sets_created();
  lost_sets_ = 0;
  // The sets from the newest one stored on are written; a gap after it
  // counts as lost.
  last_index_ = cache_.newest_index();
  connection_lost_written_ = false;
  sets_in_buffer_ = lost_in_buffer_ = 0;
  refusing_ = false;
  write_failure_.clear();
  button_DSO_StartLogging_.set_enabled(false);
  button_DSO_StopLogging_.set_enabled(true);
  flush();
  return file_.is_open();
}

void DsoLogger::DSO_CsvStopLogging() {
  if (file_.is_open() && lost_sets_ > 0) (void)write_lost_line();
  if (file_.is_open()) {
    close_file();
    if (any_file_incomplete_)
      form_.message_box(std::string(kDsoMessageTitle), std::string(kDsoFileNotWritable), MessageIcon::Error);
  }
  button_DSO_StartLogging_.set_enabled(true);
  button_DSO_StopLogging_.set_enabled(false);
}

bool DsoLogger::close_file() {
  const std::string target = file_.path();
  const bool whole = file_.close();
  if (!file_.kept_path().empty()) {
    note_failure("the recorder log " + target + " was not written whole; it is kept as " + file_.kept_path() +
                 " and " + target + " is left as it was");
  }
  if (!whole) any_file_incomplete_ = true;
  return whole;
}

void DsoLogger::note_failure(const std::string& text) {
  if (debug_) debug_(text);
  if (!write_failure_.empty()) write_failure_ += "; ";
  write_failure_ += text;
}

void DsoLogger::fail() {
  note_failure("the recorder log " + file_.path() + " cannot be written: " + file_.last_error());
  file_.close();
  button_DSO_StartLogging_.set_enabled(true);
  button_DSO_StopLogging_.set_enabled(false);
  form_.message_box(std::string(kDsoMessageTitle), std::string(kDsoFileNotWritable), MessageIcon::Error);
}

void DsoLogger::flush() {
  switch (file_.flush()) {
    case LogFile::Flush::kOk:
      sets_in_file_ += sets_in_buffer_;
      if (refusing_ && debug_) debug_("the recorder log " + file_.path() + " is written again");
      refusing_ = false;
      break;
    case LogFile::Flush::kRefused:
      // The lines are gone from the file; what they held is counted and
      // written as one line once the disk takes lines again.
      lost_sets_ += sets_in_buffer_ + lost_in_buffer_;
      lost_total_ += sets_in_buffer_;  // the lost ones among them are counted already
      cache_.csvLineCount -= static_cast<std::int32_t>(sets_in_buffer_);
      if (formula_in_buffer_) cache_.csvFormulaPending = true;
      header_pending_ = header_pending_ || header_in_buffer_;
      if (!refusing_) {
        note_failure("the recorder log " + file_.path() + " cannot be written: " + file_.last_error() +
                     "; the sets are counted and logging goes on when it can");
      }
      refusing_ = true;
      break;
    case LogFile::Flush::kGone:
      fail();
      break;
  }
  sets_in_buffer_ = lost_in_buffer_ = 0;
  formula_in_buffer_ = header_in_buffer_ = false;
}

void DsoLogger::begin_line() {
  // The file starts with its header, even when the disk refused it at first.
  if (!header_pending_) return;
  file_.append(kDsoCsvHeader);
  file_.append(kDsoCsvEol);
  header_pending_ = false;
  header_in_buffer_ = true;
}

void DsoLogger::write_time_fields(std::string& line, std::int64_t utc_ms) {
  line += format_dso_time(utc_ms, time_format_);
  line += ';';
  // The formula joins the local date and its milliseconds into one
  // spreadsheet time; an ISO time is one already, with nothing to add.
  if (cache_.csvFormulaPending && time_format_ == TimeFormat::kLocal) {
    line += kDsoCsvFormula;
    formula_in_buffer_ = true;
  }
  line += ';';
}

std::uint64_t DsoLogger::header_bytes() const {
  return header_pending_ ? 0 : kDsoCsvHeader.size() + kDsoCsvEol.size();
}

bool DsoLogger::rotate_for(std::int64_t utc_ms, std::string_view body) {
  if (!rotation_.rotating()) return true;
  // While the disk refuses lines the file does not grow: a size reached by
  // lines that never get there would start one empty file after another.
  if (refusing_ && rotation_.rule().kind == LogRotationKind::kSize) return true;
  const std::uint64_t bytes = format_dso_time(utc_ms, time_format_).size() + 2 +
                              (cache_.csvFormulaPending && time_format_ == TimeFormat::kLocal
                                   ? kDsoCsvFormula.size()
                                   : 0) +
                              body.size() +
                              kDsoCsvEol.size();
  if (!rotation_.due(local_ms_at(utc_ms), file_.bytes(), header_bytes(), bytes)) return true;
  return start_next_file(utc_ms);
}

bool DsoLogger::put_line(std::int64_t utc_ms, std::string_view body) {
  if (!rotate_for(utc_ms, body)) return false;
  append_line(utc_ms, body);
  return true;
}

void DsoLogger::append_line(std::int64_t utc_ms, std::string_view body) {
  begin_line();
  line_.clear();
  write_time_fields(line_, utc_ms);
  line_ += body;
  line_ += kDsoCsvEol;
  file_.append(line_);
}

bool DsoLogger::start_next_file(std::int64_t utc_ms) {
  if (rotation_failed_this_step_) return true;
  const std::int64_t local_ms = local_ms_at(utc_ms);
  std::string created, error;
  const int fd = create_rotated_log(base_path_, civil_of_local_ms(local_ms), 0, created, error);
  if (fd < 0) {
    // The lines go on in the file being written, none is lost; the next
    // step tries again.
    rotation_failed_this_step_ = true;
    if (!rotation_failing_ && debug_) {
      debug_("the recorder log cannot go on in a new file beside " + base_path_ + ": " + error +
             "; the lines go on in " + file_.path());
    }
    rotation_failing_ = true;
    return true;
  }
  rotation_failing_ = false;
  // The lines taken so far belong to the file they were taken for.
  flush();
  if (!file_.is_open()) {
    ::close(fd);
    ::unlink(created.c_str());
    return false;
  }
  const std::string previous = file_.path();
  const std::uint64_t sets = sets_in_file_;
  close_file();
  file_.adopt_new(fd, created);
  rotation_.file_started(local_ms);
  sets_in_file_ = 0;
  header_pending_ = true;
  cache_.csvFormulaPending = true;
  if (debug_) {
    debug_("the recorder log goes on in " + created + " after " + std::to_string(sets) + " sets in " +
           previous);
  }
  // Sets the disk refused for the file before are missing ahead of the
  // line that starts this one.
  if (lost_sets_ > 0) append_lost_line();
  return true;
}

bool DsoLogger::write_set(const sDSO_CachePoint& p) {
  const NumberFormat format = current_number_format();
  body_ = std::to_string(p.id);
  for (std::size_t c = 0; c < kDsoChannels; ++c) {
    body_ += ';';
    // A sample that never arrived is an empty cell, not a number.
    if (p.valid[c]) body_ += format.format_general(p.value[c]);
  }
  return put_line(p.time, body_);
}

bool DsoLogger::newer_complete_exists(std::uint64_t serial) const {
  if (cache_.completeCount <= 0) return false;
  return cache_.at(DsoCache::wrap(std::int64_t{cache_.endIndex} - 1)).serial > serial;
}

void DsoLogger::DSO_CsvWriteValuesDown() {
  if (!file_.is_open()) {
    cache_.csvIndex = cache_.writeIndex;
    written_serial_ = cache_.sets_created();
    return;
  }
  label_DSO_NrOfLogEntrys_.set_text(std::to_string(cache_.csvLineCount));
  rotation_failed_this_step_ = false;
  const std::uint64_t created = cache_.sets_created();
  const std::uint64_t held = cache_.wrapped ? kDsoCacheSize : static_cast<std::uint64_t>(cache_.writeIndex);
  const std::uint64_t oldest_held = created - held + 1;
  if (written_serial_ + 1 < oldest_held) {
    // The ring overwrote sets before they were written; the gap in the
    // positions written says how many.
    written_serial_ = oldest_held - 1;
    cache_.csvIndex = DsoCache::wrap(std::int64_t{cache_.writeIndex} - static_cast<std::int64_t>(held));
  }
  while (written_serial_ < created) {
    const sDSO_CachePoint& p = cache_.at(cache_.csvIndex);
    if (!p.complete() && !(p.timeSet && newer_complete_exists(p.serial))) break;
    cache_.csvIndex = DsoCache::wrap(std::int64_t{cache_.csvIndex} + 1);
    ++written_serial_;
    // A set asked for again after an outage is written once.
    if (last_index_ && p.index <= *last_index_) continue;
    if (last_index_ && p.index > *last_index_ + 1) {
      lost_sets_ += static_cast<std::uint64_t>(p.index - *last_index_ - 1);
      lost_total_ += static_cast<std::uint64_t>(p.index - *last_index_ - 1);
    }
    last_index_ = p.index;
    if (lost_sets_ > 0 && !write_lost_line()) return;
    if (!write_set(p)) return;
    ++sets_in_buffer_;
    ++cache_.csvLineCount;
    cache_.csvFormulaPending = false;
  }
  flush();
}

bool DsoLogger::write_lost_line() {
  const std::string body = std::to_string(lost_sets_) + std::string(kSetsLost);
  // A new file begun for it writes the count itself.
  if (!rotate_for(now_(), body)) return false;
  if (lost_sets_ > 0) append_lost_line();
  return true;
}

void DsoLogger::append_lost_line() {
  std::string body = std::to_string(lost_sets_);
  body += kSetsLost;
  append_line(now_(), body);
  cache_.csvFormulaPending = false;
  lost_in_buffer_ += lost_sets_;
  lost_sets_ = 0;
}

void DsoLogger::DSO_CsvWriteConnectionLost() {
  if (!file_.is_open() || connection_lost_written_) return;
  rotation_failed_this_step_ = false;
  if (!put_line(now_(), kConnectionLost)) return;
  cache_.csvFormulaPending = false;
  connection_lost_written_ = true;
  flush();
}

}  // namespace qrm
