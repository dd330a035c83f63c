#pragma once
// A log file written while something runs, which replaces its target only
// when it is closed: the lines go to a temporary file in the target's folder
// and the temporary file is renamed over the target on close, so an older
// file of the same name stays whole until the new log is complete. A failed
// write ends the log; close() still puts what was written in place.
//
// A target that exists but is not a regular file, or may not be written, is
// refused and left alone. A replaced file keeps its permission bits.

#include <sys/types.h>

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
  bool is_open() const { return fd_ >= 0; }
  const std::string& path() const { return target_; }

  // Buffers text; it reaches the disk on flush().
  void append(std::string_view text) { buffer_.append(text); }
  // Writes the buffer. False when it could not be written whole (disk full,
  // the file was removed); what did reach the file stays.
  bool flush();
  // Flushes, syncs and renames the file over the target. False when any of
  // it failed; the file is closed either way.
  bool close();

 private:
  int fd_ = -1;
  std::string target_;
  std::string temp_;
  std::string buffer_;
  mode_t mode_ = 0;
};

}  // namespace qrm
