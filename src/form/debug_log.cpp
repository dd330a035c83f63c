#include "form/debug_log.h"

#include <algorithm>

namespace qrm {

DebugLog::DebugLog(Control& box, std::size_t max_lines)
    : box_(box), max_lines_(std::max<std::size_t>(max_lines, 2)) {}

std::string DebugLog::repeat_line(std::size_t count) {
  return "(repeated " + std::to_string(count) + (count == 1 ? " time)" : " times)");
}

void DebugLog::add(std::string_view line) {
  // Someone emptied the box: what it showed last is gone.
  if (box_.lines().empty()) {
    last_.clear();
    repeats_ = 0;
    run_ = 0;
  }
  const bool repeat = !box_.lines().empty() && line == last_;
  if (repeat && run_ < kShownRepeats) {
    append(line);
    ++run_;
    return;
  }
  if (repeat) {
    if (++repeats_ >= kRepeatReport) report_repeats();
    return;
  }
  report_repeats();
  append(line);
  last_.assign(line);
  run_ = 1;
}

void DebugLog::report_repeats() {
  if (repeats_ == 0) return;
  const std::size_t count = repeats_;
  repeats_ = 0;
  append(repeat_line(count));
}

void DebugLog::append(std::string_view line) {
  box_.append_line(line);
  // Dropping a tenth at a time: the view is sent the whole box again only
  // then, not for every line once the box is full.
  if (box_.lines().size() > max_lines_) {
    const std::size_t keep = max_lines_ - max_lines_ / 10;
    box_.drop_oldest_lines(box_.lines().size() - keep);
  }
}

}  // namespace qrm
