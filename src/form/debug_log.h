#pragma once
// The debug output box as a bounded log: it keeps the newest lines only, and
// a line that repeats the one before is counted instead of added again, so a
// loop that reports the same failure hundreds of times a second neither
// floods the box nor grows the memory without end.
//
// The box only ever gains lines at its end (the view appends what is new);
// a run of repeats is therefore shown as its first kShownRepeats lines (a
// retry or two stays visible as it happened) and, once the run ends or every
// kRepeatReport further repeats, one line "(repeated N times)".

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "form/form_model.h"

namespace qrm {

// The local time of a debug line as shown in front of it: "14:02:05.123".
// The log keeps its lines without it; the displays add it as they show them.
std::string debug_time_stamp(std::chrono::system_clock::time_point at);

class DebugLog {
 public:
  static constexpr std::size_t kMaxLines = 10000;
  static constexpr std::size_t kRepeatReport = 1000;
  static constexpr std::size_t kShownRepeats = 8;

  explicit DebugLog(Control& box, std::size_t max_lines = kMaxLines);

  void add(std::string_view line);
  // Repeats counted but not yet reported.
  std::size_t pending_repeats() const { return repeats_; }

  static std::string repeat_line(std::size_t count);

 private:
  void append(std::string_view line);
  void report_repeats();

  Control& box_;
  std::size_t max_lines_;
  std::string last_;
  std::size_t repeats_ = 0;  // counted, not shown
  std::size_t run_ = 0;      // lines of the current run shown
};

}  // namespace qrm
