#pragma once
// A log file written while something runs. A new file is written under its
// own name as the lines come, so it can be followed while it grows. An
// existing file is replaced only when the log is closed: the lines go to a
// temporary file in the target's folder, renamed over the target on close, so
// the older file stays whole until the new log is complete.
//
// Lines are written whole or not at all: a write the disk refuses part way
// is cut back to the end of the last whole line, and the caller may try
// again later. A log that lost lines that way never replaces an older file:
// on close it is kept beside it under a name of its own.
//
// A target that exists but is not a regular file, or may not be written, is
// refused and left alone. A replaced file keeps its permission bits.

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace qrm {

class LogFile {
 public:
  LogFile() = default;
  ~LogFile();
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;

  // False when the target may not be written or the temporary file cannot be
  // made.
  bool open(const std::string& path);
  // Takes over a file just made under a name of its own (a log's next
  // file): it is written under that name as the lines come.
  void adopt_new(int fd, const std::string& path);
  bool is_open() const { return fd_ >= 0; }
  // The whole lines in the file and the text waiting for flush().
  std::uint64_t bytes() const { return static_cast<std::uint64_t>(size_) + buffer_.size(); }
  const std::string& path() const { return target_; }

  // Buffers text; it reaches the disk on flush().
  void append(std::string_view text) { buffer_.append(text); }
  enum class Flush { kOk, kRefused, kGone };
  // Writes the buffer. kRefused: the disk took it not whole (full, an I/O
  // error); the file is cut back to the lines before it and the buffer is
  // dropped. kGone: the file was removed, nothing more can reach it.
  Flush flush();
  // True once a refused flush dropped lines since the file was opened.
  bool lost_lines() const { return lost_lines_; }
  // The reason of the last refused or failed write.
  const std::string& last_error() const { return last_error_; }
  // Flushes, syncs and puts the file in place: over the target when the log
  // is whole, else beside it (kept_path()). False when any of it failed; the
  // file is closed either way.
  bool close();
  // Where an incomplete log replacing an older file was kept; empty when it
  // went where it was asked to.
  const std::string& kept_path() const { return kept_path_; }

 private:
  void reset_state();

  int fd_ = -1;
  std::string target_;
  std::string temp_;
  std::string buffer_;
  off_t size_ = 0;  // bytes of whole lines in the file
  bool lost_lines_ = false;
  std::string last_error_;
  std::string kept_path_;
};

}  // namespace qrm
