#include "form/debug_log.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace qrm {

std::string debug_time_stamp(std::chrono::system_clock::time_point at) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(at);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count() % 1000;
  std::tm local{};
  ::localtime_r(&seconds, &local);
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", local.tm_hour, local.tm_min, local.tm_sec,
                static_cast<int>(ms < 0 ? ms + 1000 : ms));
  return text;
}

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
