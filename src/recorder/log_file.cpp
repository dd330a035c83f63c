#include "recorder/log_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

namespace qrm {

namespace {

mode_t default_mode() {
  // umask can only be read by setting it; nothing else in the process sets it.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return static_cast<mode_t>(0666 & ~mask);
}

std::string folder_of(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string name_of(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

LogFile::~LogFile() { close(); }

bool LogFile::open(const std::string& path) {
  close();
  if (path.empty() || path.back() == '/') return false;
  std::string target = path;
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    // A link stays a link: the file it names is the one replaced.
    char resolved[PATH_MAX];
    if (!::realpath(path.c_str(), resolved)) return false;
    target = resolved;
  }
  mode_t mode = default_mode();
  if (::stat(target.c_str(), &st) == 0) {
    // No write bit counts even for a user whom the system would let write.
    if (!S_ISREG(st.st_mode) || (st.st_mode & 0222) == 0 || ::access(target.c_str(), W_OK) != 0) return false;
    mode = st.st_mode & 07777;
  } else if (errno != ENOENT) {
    return false;
  }
  std::string tmpl = folder_of(target) + "/." + name_of(target) + ".XXXXXX";
  std::vector<char> name(tmpl.begin(), tmpl.end());
  name.push_back('\0');
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return false;
  ::fchmod(fd, mode);
  fd_ = fd;
  target_ = std::move(target);
  temp_ = name.data();
  mode_ = mode;
  buffer_.clear();
  return true;
}

bool LogFile::flush() {
  if (fd_ < 0) return false;
  std::size_t done = 0;
  bool ok = true;
  while (done < buffer_.size()) {
    const ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  buffer_.clear();
  // A file removed behind our back takes every later line with it.
  struct stat st {};
  if (ok && (::fstat(fd_, &st) != 0 || st.st_nlink == 0)) ok = false;
  return ok;
}

bool LogFile::close() {
  if (fd_ < 0) return true;
  bool ok = flush();
  if (::fsync(fd_) != 0) ok = false;
  if (::close(fd_) != 0) ok = false;
  fd_ = -1;
  // Should the rename fail, the lines stay in the temporary file rather than
  // being thrown away.
  if (::rename(temp_.c_str(), target_.c_str()) != 0) ok = false;
  temp_.clear();
  return ok;
}

}  // namespace qrm
