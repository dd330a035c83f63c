// What headless mode prints on standard error: one line per event with the
// level in front, the debug box's new lines only, status floods counted,
// the panel colour only when asked for, and one hint after "Connected".

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "app/headless.h"
#include "app/log_line.h"
#include "app/repeat_collapse.h"

namespace qrm {
namespace {

// Runs the given printing function on a stream in memory and returns what it wrote, so output
// meant for standard error can be compared as a string.
template <typename Print>
std::string captured(Print print_to) {
  char* buffer = nullptr;
  std::size_t size = 0;
  std::FILE* out = open_memstream(&buffer, &size);
  print_to(out);
  // The buffer pointer and size are only sure to be up to date after a flush or close, so the
  // stream is closed before the text is copied. The buffer then belongs to the caller, hence the
  // free.
  std::fclose(out);
  std::string text(buffer, size);
  std::free(buffer);
  return text;
}

// The second argument carries the printer's memory from call to call: lines already shown, repeats
// counted, hint given. A test that follows a sequence must pass the same object each time; a new
// one starts afresh.
std::string print(const std::vector<ControlChange>& changes, HeadlessPrinted& printed) {
  return captured([&](std::FILE* out) { print_headless_changes(changes, out, printed); });
}

// With reset false the lines are additions to the box; with reset true they are its whole content,
// published again.
ControlChange debug_lines(std::vector<std::string> lines, bool reset) {
  ControlChange c;
  c.state.kind = ControlKind::TextBox;
  c.state.name = "textBox_debug";
  c.state.lines = std::move(lines);
  c.lines_reset = reset;
  return c;
}

ControlChange status(std::string text) {
  ControlChange c;
  c.state.kind = ControlKind::Label;
  c.state.name = "label_status";
  c.state.text = std::move(text);
  return c;
}

ControlChange panel(Color color) {
  ControlChange c;
  c.state.kind = ControlKind::Panel;
  c.state.name = "panel_connect";
  c.state.back = color;
  return c;
}

// The search moves on by one character after a hit, so overlapping hits count as well: "aa" is
// found twice in "aaa".
std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The bounded debug box drops its oldest lines and republishes the rest;
// headless mode must print only what is new, not the kept lines again.
TEST(HeadlessPrint, ADebugBoxThatDroppedItsOldestLinesPrintsOnlyTheNewOnes) {
  HeadlessPrinted printed;
  const std::string first = print({debug_lines({"a", "b", "c"}, false)}, printed);
  EXPECT_EQ(count(first, "[debug] debug: "), 3u);
  // The box has dropped "a" and sends b, c, d, e as its full content. The first two were printed
  // by the call before, so two lines remain.
  const std::string after_trim = print({debug_lines({"b", "c", "d", "e"}, true)}, printed);
  EXPECT_EQ(count(after_trim, "debug: "), 2u) << after_trim;
  // The text of a printed debug line is followed by a bracket. Matching up to it makes sure that
  // the line ends after "d" and isn't a longer one.
  EXPECT_NE(after_trim.find("[debug] debug: d ["), std::string::npos);
  EXPECT_NE(after_trim.find("[debug] debug: e ["), std::string::npos);
  // Lines that only grew are printed as they come.
  EXPECT_EQ(count(print({debug_lines({"f"}, false)}, printed), "debug: "), 1u);
}

TEST(HeadlessPrint, EveryLineHasItsLevelInFrontAndStaysOneLine) {
  // A line break inside a text would split one event into two lines, so both newline and carriage
  // return become blanks; that is where the blank before the final newline in the second case
  // comes from. For the journal the syslog priority goes in front, 4 for a warning and 7 for
  // debug.
  const struct {
    LogLevel level;
    std::string text;
    bool journal;
    std::string line;
  } cases[] = {
      {LogLevel::kInfo, "status: Connected", false, "[info] status: Connected\n"},
      {LogLevel::kError, "message: Error: two\nlines\r", false, "[error] message: Error: two lines \n"},
      {LogLevel::kWarning, "w", true, "<4>[warning] w\n"},
      {LogLevel::kDebug, "debug: x", true, "<7>[debug] debug: x\n"},
      {LogLevel::kNotice, "remote: up", false, "[notice] remote: up\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(log_line(c.level, c.text, c.journal), c.line);

  // The icon of a message box decides the level, and title and text are joined by a colon. The
  // line break in the second text becomes a blank here too.
  const std::string messages = captured([](std::FILE* out) {
    print_headless_message({"Error", "Read Configuration Error", MessageIcon::Error, MessageButtons::Ok}, out);
    print_headless_message({"Note", "a\nb", MessageIcon::Warning, MessageButtons::Ok}, out);
  });
  EXPECT_EQ(messages, "[error] message: Error: Read Configuration Error\n[warning] message: Note: a b\n");
}

// The journal hands its stream over in JOURNAL_STREAM; only the stream it
// names gets the journal's priority marks, not a pipe or file in its place.
TEST(HeadlessPrint, TheJournalsMarkGoesOnlyToTheStreamTheJournalGave) {
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  struct stat info {};
  ASSERT_EQ(::fstat(::fileno(file), &info), 0);
  // The variable holds device and inode number in decimal with a colon between, so a stream is
  // recognised by comparing these with its own fstat result.
  const std::string own = std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino);
  // After the stream's own pair come an empty value, the right device with another inode, and a
  // text without a colon. None of these may count as the journal.
  for (const auto& [value, journal] : std::vector<std::pair<std::string, bool>>{
           {own, true}, {"", false}, {std::to_string(info.st_dev) + ":1", false}, {"nonsense", false}}) {
    setenv("JOURNAL_STREAM", value.c_str(), 1);
    EXPECT_EQ(stream_is_journal(file), journal) << value;
  }
  // The environment belongs to the whole process, so a value left behind would reach the tests
  // that run later.
  unsetenv("JOURNAL_STREAM");
  EXPECT_FALSE(stream_is_journal(file));
  std::fclose(file);
}

TEST(HeadlessPrint, PanelColoursOnlyWhenVerbose) {
  for (const bool verbose : {false, true}) {
    HeadlessPrinted printed;
    printed.verbose = verbose;
    const std::string out = print({panel(colors::kLime), status("Connected")}, printed);
    EXPECT_EQ(count(out, "[debug] panel: lime\n"), verbose ? 1u : 0u) << out;
    // The status line is expected in both rounds; being verbose adds the colour and takes nothing
    // away.
    EXPECT_EQ(count(out, "[info] status: Connected\n"), 1u);
  }
}

TEST(HeadlessPrint, OneWatchHintAfterTheFirstConnected) {
  HeadlessPrinted printed;
  // The hint has to be asked for. The same state serves both calls below, so the second
  // "Connected", after the communication error, must not bring it again.
  printed.watch_hint = true;
  std::string out = print({status("Scanning USB: ..."), status("Connected")}, printed);
  out += print({status("Communication error with Device"), status("Connected")}, printed);
  EXPECT_EQ(count(out, "hint: --watch"), 1u) << out;
  EXPECT_LT(out.find("status: Connected"), out.find("hint: --watch"));

  // A fresh state has the hint switched off.
  HeadlessPrinted watching;  // --watch given, or a procedure run
  EXPECT_EQ(count(print({status("Connected")}, watching), "hint:"), 0u);
}

// The retry loop of an absent port: three status texts over and over.
TEST(HeadlessPrint, AStatusFloodIsPrintedTwiceThenCounted) {
  HeadlessPrinted printed;
  const std::vector<std::string> loop = {"Scanning USB: ...", "Scanning USB: 1/1 not present",
                                         "No compatible device free"};
  std::string out;
  // Each text goes in with a call of its own, so the cycle of three must be recognised across
  // calls, from what the state remembers.
  for (int round = 0; round < 500; ++round)
    for (const std::string& text : loop) out += print({status(text)}, printed);
  EXPECT_EQ(count(out, "status: Scanning USB: ...\n"), 2u) << out;
  EXPECT_EQ(count(out, "status: No compatible device free\n"), 2u);
  out = print({status("Scanning USB: ..."), status("Connected")}, printed);
  // Of 500 rounds two were printed, which leaves 498 to report. The "Scanning" line could have
  // begun another round, so it is held until "Connected" breaks the cycle; then come the count,
  // the held line and the new one, in that order.
  EXPECT_EQ(out,
            "[info] status: (the last 3 lines repeated 498 times)\n"
            "[info] status: Scanning USB: ...\n"
            "[info] status: Connected\n");
}

TEST(RepeatCollapse, RunsOfOneToFourLinesAreCountedAndNothingIsLost) {
  using Lines = std::vector<std::string>;
  // Two rounds are printed before counting starts. Five times "a" gives two lines and a count of
  // 3; four rounds of "a", "b" give two printed and two counted. In the round cut short, the third
  // is counted as 1 and the lone "a" of the fourth is given back once "x" shows that the round
  // won't be completed.
  const struct {
    const char* name;
    Lines in;
    Lines out;  // after a quiet period
  } cases[] = {
      {"distinct lines pass", {"a", "b", "c", "d"}, {"a", "b", "c", "d"}},
      {"one line repeated", {"a", "a", "a", "a", "a", "b"}, {"a", "a", "(repeated 3 times)", "b"}},
      {"a line seen twice is no run", {"a", "b", "a", "c"}, {"a", "b", "a", "c"}},
      // A reconnect says "Connected" again; printed at once, never held.
      {"a second Connected", {"Connecting", "Connected", "Reading Parameter", "Connected"},
       {"Connecting", "Connected", "Reading Parameter", "Connected"}},
      {"a pair repeated", {"a", "b", "a", "b", "a", "b", "a", "b", "c"},
       {"a", "b", "a", "b", "(the last 2 lines repeated 2 times)", "c"}},
      {"a round cut short", {"a", "b", "a", "b", "a", "b", "a", "x"},
       {"a", "b", "a", "b", "(the last 2 lines repeated 1 time)", "a", "x"}},
      {"the last line is given back when quiet", {"a", "b", "a", "b", "a"}, {"a", "b", "a", "b", "a"}},
      {"a cycle of four", {"a", "b", "c", "d", "a", "b", "c", "d", "a", "b", "c", "d", "e"},
       {"a", "b", "c", "d", "a", "b", "c", "d", "(the last 4 lines repeated 1 time)", "e"}},
      {"a cycle of five is no run", {"a", "b", "c", "d", "e", "a", "b", "c", "d", "e", "a"},
       {"a", "b", "c", "d", "e", "a", "b", "c", "d", "e", "a"}},
  };
  for (const auto& c : cases) {
    RepeatCollapse collapse;
    Lines out;
    // One added line can yield none, when it is held or counted, or several, when a run ends and
    // the count and held lines come out before it.
    for (const std::string& line : c.in)
      for (std::string& printed : collapse.add(line)) out.push_back(std::move(printed));
    // The first call marks the start of the quiet period, the second ends it.
    for (int i = 0; i < 2; ++i)
      for (std::string& printed : collapse.idle()) out.push_back(std::move(printed));
    EXPECT_EQ(out, c.out) << c.name;
  }
}

TEST(RepeatCollapse, ALongRunReportsItsCountNowAndThen) {
  RepeatCollapse collapse;
  std::vector<std::string> out;
  // The first two lines are printed and the others fill exactly two reporting periods. Each report
  // gives the repeats since the one before, so both show the same number and not a growing total.
  for (std::size_t i = 0; i < 2 + 2 * RepeatCollapse::kRepeatReport; ++i)
    for (std::string& printed : collapse.add("same")) out.push_back(std::move(printed));
  const std::vector<std::string> expected = {"same", "same",
                                             RepeatCollapse::repeat_line(1, RepeatCollapse::kRepeatReport),
                                             RepeatCollapse::repeat_line(1, RepeatCollapse::kRepeatReport)};
  EXPECT_EQ(out, expected);
}

}  // namespace
}  // namespace qrm
