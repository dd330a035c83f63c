#pragma once
// Keeps a flood of repeating lines from standard error. A link that fails
// and retries at once walks the status line through the same few texts
// hundreds of times a second ("Scanning USB: ...", "... Device not free",
// "No compatible device free", and again). Once such a run of one to
// kLongestCycle lines has been printed twice in a row, its further rounds
// are counted instead of printed, and one line tells how many there were:
//
//   (repeated 812 times)                   a single line
//   (the last 3 lines repeated 812 times)  a cycle of three
//
// The count is printed when the run ends, and every kRepeatReport rounds
// while it lasts. A line of the cycle held back when the run ends is not
// lost: it follows the count. And since the last line must be seen even
// when nothing comes after it (the link settles on "Connected"), idle()
// gives back what is held once a quiet period passed without a new line.

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace qrm {

class RepeatCollapse {
 public:
  static constexpr std::size_t kLongestCycle = 4;
  static constexpr std::size_t kRepeatReport = 1000;

  // The lines to print now for a new line: none while it repeats a cycle,
  // else the count of an ended run, the held-back lines and the line itself.
  std::vector<std::string> add(std::string_view line);
  // Called now and then: when no line came since the last call, whatever is
  // held back (with the count), so the last line of a run is never kept.
  std::vector<std::string> idle();

  static std::string repeat_line(std::size_t cycle_length, std::size_t rounds);

 private:
  void end_run(std::vector<std::string>& out);
  void remember(std::string_view line);

  std::deque<std::string> printed_;  // the last 2 * kLongestCycle lines printed
  std::vector<std::string> cycle_;   // the run being counted; empty when none
  std::size_t held_ = 0;             // lines of the current round held back
  std::size_t rounds_ = 0;           // whole rounds counted, not yet reported
  bool quiet_ = true;                // no line since the last idle()
};

}  // namespace qrm
