#include "monitor/history_log_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace qrm {

namespace {

constexpr mode_t kNewFileMode = 0666;  // less the umask

}  // namespace

HistoryLogFile::~HistoryLogFile() { close(); }

std::string HistoryLogFile::open(const std::string& path) {
  close();
  path_ = path;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, kNewFileMode);
  if (fd < 0) return std::strerror(errno);
  // Any kind of file will do (a pipe or /dev/stdout too); only a regular
  // file can be cut back after a failed write.
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    const std::string reason = std::strerror(errno);
    ::close(fd);
    return reason;
  }
  fd_ = fd;
  size_ = S_ISREG(info.st_mode) ? info.st_size : 0;
  last_error_.clear();
  return {};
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
