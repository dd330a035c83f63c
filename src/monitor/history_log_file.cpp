#include "monitor/history_log_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/outside_file.h"

namespace qrm {

namespace {

constexpr mode_t kNewFileMode = 0666;  // less the umask

}  // namespace

HistoryLogFile::~HistoryLogFile() { close(); }

std::string HistoryLogFile::open(const std::string& path) {
  close();
  path_ = path;
  // A FIFO would stop the service cycle in open() until somebody reads it,
  // a device takes lines without keeping them, and only a regular file can
  // be cut back after a failed write: the log is a regular file or nothing.
  if (const OutsideFileError kind = check_write_target(path); kind != OutsideFileError::kNone) {
    return "it " + outside_file_reason(kind);
  }
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                        kNewFileMode);
  if (fd < 0) return std::strerror(errno);
  // The name may have been swapped since it was looked at.
  struct stat info {};
  const bool looked = ::fstat(fd, &info) == 0;
  if (!looked || !S_ISREG(info.st_mode)) {
    const std::string reason = looked ? "it is not a regular file" : std::strerror(errno);
    ::close(fd);
    return reason;
  }
  fd_ = fd;
  size_ = info.st_size;
  last_error_.clear();
  return {};
}

void HistoryLogFile::adopt_new(int fd, const std::string& path) {
  close();
  fd_ = fd;
  path_ = path;
  size_ = 0;
  last_error_.clear();
}

void HistoryLogFile::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool HistoryLogFile::append(std::string_view bytes) {
  if (fd_ < 0) {
    last_error_ = "the file is not open";
    return false;
  }
  std::string_view rest = bytes;
  while (!rest.empty()) {
    const ssize_t n = ::write(fd_, rest.data(), rest.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      last_error_ = std::strerror(errno);
      // A half line would spoil the file for every reader after it.
      if (rest.size() != bytes.size() && ::ftruncate(fd_, size_) != 0)
        last_error_ += std::string("; the half line could not be cut off: ") + std::strerror(errno);
      return false;
    }
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
  size_ += static_cast<std::int64_t>(bytes.size());
  return true;
}

}  // namespace qrm
