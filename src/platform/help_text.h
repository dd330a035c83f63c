#pragma once
// The layout of a program's --help text: written as it reads best in the
// source (an option line, its description, continuation lines indented under
// the description), it is wrapped to a terminal's width when printed, so a
// new option's long line never spills past 80 columns and nobody re-wraps
// the neighbours' lines by hand.
//
// Lines that start in column 0 and follow each other are one paragraph; a
// line ending in ":" is a heading and stands alone. A line "  NAME ...  TEXT"
// starts an option: TEXT begins after the first run of two or more blanks
// past the name (or, for a name that fills its column, at the column of the
// line below), and every more deeply indented line that follows continues
// it. Its text is wrapped under the column of the first continuation line
// (or under TEXT itself when there is none); words are never split.

#include <cstddef>
#include <string>
#include <string_view>

namespace qrm {

inline constexpr std::size_t kHelpWidth = 80;

// Columns a line takes on a terminal: one per character of its UTF-8 text.
std::size_t help_columns(std::string_view line);

std::string wrap_help_text(std::string_view text, std::size_t width = kHelpWidth);

}  // namespace qrm
