/*
 * Feeds a table of help texts and widths to wrap_help_text and compares each result with the exact
 * expected layout, blanks and line ends included.
 */
#include "platform/help_text.h"

#include <gtest/gtest.h>

#include <sstream>

namespace qrm {
namespace {

TEST(HelpText, WrapsOptionsAndParagraphsAtTheWidth) {
  struct Case {
    const char* name;
    const char* text;
    std::size_t width;
    const char* wrapped;
  };
  // In the second case "three" would end at column 23, past 20, so it moves under the continuation
  // column 6; there "five" would reach 21 and wraps again. The long name keeps its text column 15
  // at width 32 but falls back to column 8 at width 26. The degree sign's literal is split before
  // the C because C is a hex digit and would be read as part of the escape.
  const Case kCases[] = {
      {"short text stays as written", "Usage: x [options]\n\nGroup:\n  --a N     the a\n", 80,
       "Usage: x [options]\n\nGroup:\n  --a N     the a\n"},
      {"an option wraps under its continuation column",
       "  --a N   one two three four\n      five\n", 20,
       "  --a N   one two\n      three four\n      five\n"},
      {"without continuation lines, under its own text", "  --long-name  alpha beta gamma delta\n", 32,
       "  --long-name  alpha beta gamma\n               delta\n"},
      {"a text column too far right wraps under a column of its own", "  --long-name  alpha beta gamma\n", 26,
       "  --long-name  alpha beta\n        gamma\n"},
      {"a hand-wrapped option is filled again", "  --a  one\n       two\n       three\n", 40,
       "  --a  one two three\n"},
      {"a paragraph is joined and wrapped; a heading stands alone",
       "Runs (one two\nthree four five):\n  --b  x\n", 12, "Runs (one\ntwo three\nfour five):\n  --b  x\n"},
      {"a word longer than the width is not split", "  --c  abcdefghijklmnopqrstuvwxyz\n", 10,
       "  --c  abcdefghijklmnopqrstuvwxyz\n"},
      {"a name one blank before its text column", "  --d X text of d\n        and more\n", 20,
       "  --d X text of d\n        and more\n"},
      {"an option without text", "  --e\n", 40, "  --e\n"},
      {"a character of several bytes is one column", "  --t  20 \xC2\xB0""C 30 \xC2\xB0""C\n", 16,
       "  --t  20 \xC2\xB0""C 30\n       \xC2\xB0""C\n"},
  };
  for (const Case& c : kCases) EXPECT_EQ(wrap_help_text(c.text, c.width), c.wrapped) << c.name;
}

}  // namespace
}  // namespace qrm
