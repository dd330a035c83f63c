#pragma once
// The monitor history written as it is taken (--log-history): each row goes
// to the end of a CSV file in the normal-export format the moment it is
// recorded, so a run of days needs no window and keeps no rows in memory. A
// new or empty file gets the header line first; rows are added to an
// existing file. A line is written whole or not at all: when the disk refuses
// part of it, the file is cut back to where it was.

#include <cstdint>
#include <string>
#include <string_view>

namespace qrm {

class HistoryLogFile {
 public:
  HistoryLogFile() = default;
  ~HistoryLogFile();
  HistoryLogFile(const HistoryLogFile&) = delete;
  HistoryLogFile& operator=(const HistoryLogFile&) = delete;

  // Opens or creates the file for appending. Empty on success, else the
  // reason (the file is then not open).
  std::string open(const std::string& path);
  // Takes over a file just made under a name of its own (the log's next
  // file), opened for appending.
  void adopt_new(int fd, const std::string& path);
  void close();
  bool is_open() const { return fd_ >= 0; }
  const std::string& path() const { return path_; }
  // True while the file holds nothing yet, so the header must come first.
  bool empty() const { return size_ == 0; }
  std::uint64_t size() const { return static_cast<std::uint64_t>(size_); }

  // Appends the bytes whole. False, with the reason, when they could not be.
  bool append(std::string_view bytes);
  const std::string& last_error() const { return last_error_; }

 private:
  int fd_ = -1;
  std::string path_;
  std::int64_t size_ = 0;
  std::string last_error_;
};

}  // namespace qrm
