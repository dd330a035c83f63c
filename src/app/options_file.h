#pragma once
// "--options-file FILE": the options of one device kept in a file, so a
// service or a station script starts each tool with one argument. One option
// a line with its value on the same line; the value is the rest of the line
// after the option and its blanks, so a path with spaces needs no quotes:
//
//   # channel 2 of the climate chamber
//   /IP 192.168.0.20
//   --log-history /var/log/qrm/chamber two.csv
//   --log-debug
//
// Blank lines and lines starting with '#' are skipped. The file's options
// count as if typed before the command line, and an option the command line
// names itself replaces the file's lines of that option, so the command line
// always wins, for repeatable options too. Unlike the command line, where
// unknown arguments are ignored, a line the tool does not understand stops
// the program: a service must not run for days with a mistyped option.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qrm {

struct OptionsFileLines {
  struct Entry {
    std::string option;
    std::optional<std::string> value;  // for the options that take one
  };
  std::vector<Entry> entries;  // in file order
  // Empty when every line was understood, else "line N: why".
  std::string error;

  // The entries as command-line arguments.
  std::vector<std::string> args() const;
};

OptionsFileLines parse_options_file(std::string_view text);

// Reads the file the last --options-file of `args` names and merges its
// options in front of the command line's (after args[0]). True when there
// is none or it was read; false with `error` naming the file and the line.
bool apply_options_file(std::vector<std::string>& args, std::string& error);

}  // namespace qrm
