/*
 * Formats an event as a single line and writes it to a stream. print_log_line() asks
 * stream_is_journal() whether the stream needs the priority mark, lets log_line() build the text,
 * then writes and flushes it.
 */
#include "app/log_line.h"

#include <sys/stat.h>

#include <cstdlib>

namespace qrm {

std::string_view log_level_name(LogLevel level) {
  switch (level) {
    case LogLevel::kError:
      return "error";
    case LogLevel::kWarning:
      return "warning";
    case LogLevel::kNotice:
      return "notice";
    case LogLevel::kInfo:
      return "info";
    case LogLevel::kDebug:
      return "debug";
  }
  // Reached only by a number outside the enumerators, cast to LogLevel.
  return "info";
}

std::string log_line(LogLevel level, std::string_view text, bool journal) {
  std::string line;
  // 16 covers the longest frame: "<4>[warning] " and the line end take 14.
  line.reserve(text.size() + 16);
  if (journal) {
    line.push_back('<');
    line += std::to_string(static_cast<int>(level));
    line.push_back('>');
  }
  line.push_back('[');
  line += log_level_name(level);
  line += "] ";
  // Replaced one for one, so "\r\n" becomes two blanks.
  for (const char c : text) line.push_back(c == '\n' || c == '\r' ? ' ' : c);
  line.push_back('\n');
  return line;
}

bool stream_is_journal(std::FILE* out) {
  const char* stream = std::getenv("JOURNAL_STREAM");
  if (stream == nullptr || out == nullptr) return false;
  struct stat info {};
  if (::fstat(::fileno(out), &info) != 0) return false;
  // The variable holds "device:inode" in decimal, such as "8:1234". Comparing it, not just testing
  // that it is set, matters because a redirected stream still inherits the variable.
  const std::string expected =
      std::to_string(static_cast<unsigned long long>(info.st_dev)) + ":" +
      std::to_string(static_cast<unsigned long long>(info.st_ino));
  return expected == stream;
}

void print_log_line(std::FILE* out, LogLevel level, std::string_view text) {
  // Asked each time: cheap next to the write, and right after a redirection.
  const std::string line = log_line(level, text, stream_is_journal(out));
  std::fwrite(line.data(), 1, line.size(), out);
  std::fflush(out);
}

}  // namespace qrm
