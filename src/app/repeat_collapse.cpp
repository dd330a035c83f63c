#include "app/repeat_collapse.h"

#include <algorithm>

namespace qrm {

std::string RepeatCollapse::repeat_line(std::size_t cycle_length, std::size_t rounds) {
  const std::string times = std::to_string(rounds) + (rounds == 1 ? " time)" : " times)");
  if (cycle_length == 1) return "(repeated " + times;
  return "(the last " + std::to_string(cycle_length) + " lines repeated " + times;
}

std::vector<std::string> RepeatCollapse::add(std::string_view line) {
  quiet_ = false;
  std::vector<std::string> out;
  if (!cycle_.empty()) {
    if (cycle_[held_] == line) {
      if (++held_ < cycle_.size()) return out;
      held_ = 0;
      if (++rounds_ >= kRepeatReport) {
        out.push_back(repeat_line(cycle_.size(), rounds_));
        rounds_ = 0;
      }
      return out;
    }
    end_run(out);
  }
  // A cycle of length p shows as the last 2p lines being two copies of the
  // same p lines, with the new line starting a third.
  const std::size_t n = printed_.size();
  for (std::size_t p = 1; p <= kLongestCycle && 2 * p <= n; ++p) {
    if (printed_[n - p] != line) continue;
    if (!std::equal(printed_.end() - static_cast<std::ptrdiff_t>(p), printed_.end(),
                    printed_.end() - static_cast<std::ptrdiff_t>(2 * p)))
      continue;
    cycle_.assign(printed_.end() - static_cast<std::ptrdiff_t>(p), printed_.end());
    held_ = p == 1 ? 0 : 1;
    rounds_ = p == 1 ? 1 : 0;
    return out;
  }
  out.emplace_back(line);
  remember(line);
  return out;
}

std::vector<std::string> RepeatCollapse::idle() {
  std::vector<std::string> out;
  if (quiet_ && !cycle_.empty()) end_run(out);
  quiet_ = true;
  return out;
}

void RepeatCollapse::end_run(std::vector<std::string>& out) {
  if (rounds_ > 0) out.push_back(repeat_line(cycle_.size(), rounds_));
  // The held lines are the start of a round that did not finish: printed as
  // they came, they are what the status line showed last.
  for (std::size_t i = 0; i < held_; ++i) {
    out.push_back(cycle_[i]);
    remember(cycle_[i]);
  }
  cycle_.clear();
  held_ = 0;
  rounds_ = 0;
  // What was printed before the run would find the same cycle again at once.
  printed_.clear();
  for (const std::string& l : out) remember(l);
}

void RepeatCollapse::remember(std::string_view line) {
  printed_.emplace_back(line);
  while (printed_.size() > 2 * kLongestCycle) printed_.pop_front();
}

}  // namespace qrm
