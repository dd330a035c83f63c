/*
 * Checks that DebugLog keeps a text box readable and bounded under floods of lines. Lines go
 * through the log into the box; a run of equal lines is shown a few times and then only counted,
 * and the count is written when another line arrives or the run grows long. Old lines are dropped
 * from the front, which the form must pass on to its view as a reset.
 */
#include "form/debug_log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qrm {
namespace {

using Lines = std::vector<std::string>;

TEST(DebugLog, RepeatsOfTheSameLineAreCountedInOneLine) {
  FormModel form;
  Control& box = form.text_box("textBox_debug");
  DebugLog log(box);
  for (int i = 0; i < 650; ++i) log.add("FT_Open failed");
  log.add("Query Timeout!");
  log.add("Query Timeout!");
  log.add("FT_Open failed");
  // The first kShownRepeats lines stay, the rest become one count line, written before the line
  // that ends the run.
  Lines expected(DebugLog::kShownRepeats, "FT_Open failed");
  expected.push_back(DebugLog::repeat_line(650 - DebugLog::kShownRepeats));
  expected.insert(expected.end(), {"Query Timeout!", "Query Timeout!", "FT_Open failed"});
  EXPECT_EQ(box.lines(), expected);
  EXPECT_EQ(log.pending_repeats(), 0u);
  // One such line is already there, so this makes kShownRepeats + 1 in a row and leaves exactly
  // one pending.
  for (std::size_t i = 0; i < DebugLog::kShownRepeats; ++i) log.add("FT_Open failed");
  EXPECT_EQ(log.pending_repeats(), 1u);
  log.add("other");
  EXPECT_EQ(box.lines().back(), "other");
  EXPECT_EQ(box.lines()[box.lines().size() - 2], "(repeated 1 time)");
}

TEST(DebugLog, AnEndlessRunStillShowsItsCountNowAndThen) {
  FormModel form;
  Control& box = form.text_box("textBox_debug");
  DebugLog log(box);
  // An hour of a port that keeps failing at 650 lines a second.
  for (int i = 0; i < 650 * 3600; ++i) log.add("FT_Open failed");
  EXPECT_LE(box.lines().size(), DebugLog::kMaxLines);
  // The count starts again after each report, so the last one names kRepeatReport and not the
  // total of 2,340,000.
  EXPECT_EQ(box.lines().back(), DebugLog::repeat_line(DebugLog::kRepeatReport));
}

TEST(DebugLog, KeepsTheNewestLinesOnly) {
  FormModel form;
  Control& box = form.text_box("textBox_debug");
  DebugLog log(box);
  for (int i = 0; i < 25000; ++i) log.add("line " + std::to_string(i));
  EXPECT_LE(box.lines().size(), DebugLog::kMaxLines);
  // The lower bound leaves room for dropping old lines in blocks of up to a tenth.
  EXPECT_GE(box.lines().size(), DebugLog::kMaxLines * 9 / 10);
  EXPECT_EQ(box.lines().back(), "line 24999");
  EXPECT_EQ(box.lines().front(), "line " + std::to_string(25000 - box.lines().size()));

  // The view is told to start again after a drop, and gets what is left.
  std::vector<ControlChange> seen;
  form.set_change_sink([&](std::vector<ControlChange> changes) { seen = std::move(changes); });
  // Takes the changes made so far out of the way, so that the next publication holds only what
  // follows.
  form.publish();
  for (int i = 0; i < 2000; ++i) log.add("more " + std::to_string(i));
  form.publish();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_TRUE(seen[0].lines_reset);
  EXPECT_EQ(seen[0].state.lines, box.lines());
}

TEST(DebugLog, AnEmptiedBoxStartsAfresh) {
  FormModel form;
  Control& box = form.text_box("textBox_debug");
  DebugLog log(box);
  log.add("a");
  // The box is cleared directly, not through the log.
  box.clear_lines();
  log.add("a");
  EXPECT_EQ(box.lines(), (Lines{"a"}));
}

}  // namespace
}  // namespace qrm
