#pragma once
// One event, one line, the level in front: what headless mode prints on
// standard error, so a terminal user, a log file and the journal all read it.
//
//   [info] status: Connected
//   [debug] debug: Query Timeout! [14:02:05.123]
//   [error] message: Error: Read Configuration Error
//
// When standard error is the journal (a systemd service), the line also
// starts with the journal's own priority mark ("<6>"), which the journal
// takes off and keeps as the entry's priority, so `journalctl -p warning`
// finds the warnings and errors. No colour is ever written.

#include <cstdio>
#include <string>
#include <string_view>

namespace qrm {

// The syslog numbers, as the journal reads them.
enum class LogLevel : int { kError = 3, kWarning = 4, kNotice = 5, kInfo = 6, kDebug = 7 };

std::string_view log_level_name(LogLevel level);
// "[info] text", or "<6>[info] text" for the journal; the line end included.
// Line breaks inside the text become blanks, so one event stays one line.
std::string log_line(LogLevel level, std::string_view text, bool journal);
// True when `out` is the stream the journal gave this process (JOURNAL_STREAM
// names its device and inode).
bool stream_is_journal(std::FILE* out);
// Writes log_line() to `out` and flushes it.
void print_log_line(std::FILE* out, LogLevel level, std::string_view text);

}  // namespace qrm
