#include "recorder/log_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace qrm {

namespace {

// A new log gets this less the umask, which the kernel applies. Reading the
// umask ourselves would mean setting it for a moment, and a file another
// thread made meanwhile (an export from the window) would miss it.
constexpr mode_t kNewLogMode = 0666;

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

// "run.csv" -> "run.incomplete.csv", then "run.incomplete-2.csv", ...: the
// first name beside the target that is free.
std::string free_name_for_incomplete(const std::string& target) {
  const std::string folder = folder_of(target);
  const std::string name = name_of(target);
  const auto dot = name.rfind('.');
  const std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
  const std::string ext = dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot);
  for (int n = 1; n < 1000; ++n) {
    // Built by appending: GCC 12 warns falsely about overlapping copies in
    // a chain of string additions in a Release build.
    std::string candidate = folder;
    candidate.append("/").append(stem).append(".incomplete");
    if (n > 1) candidate.append("-").append(std::to_string(n));
    candidate.append(ext);
    struct stat st {};
    if (::lstat(candidate.c_str(), &st) != 0 && errno == ENOENT) return candidate;
  }
  return {};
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
  if (::stat(target.c_str(), &st) != 0) {
    if (errno != ENOENT) return false;
    // A new file is written under its own name from the first line on, so it
    // can be followed while it grows and a crash loses at most the last
    // unflushed lines; there is no older file to protect.
    const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kNewLogMode);
    if (fd < 0) return false;
    fd_ = fd;
    target_ = std::move(target);
    temp_.clear();
    reset_state();
    return true;
  }
  // The older file is replaced only by a whole log, which takes its
  // permission bits. No write bit counts even for a user whom the system
  // would let write.
  if (!S_ISREG(st.st_mode) || (st.st_mode & 0222) == 0 || ::access(target.c_str(), W_OK) != 0) return false;
  const mode_t mode = st.st_mode & 07777;
  std::string tmpl = folder_of(target) + "/." + name_of(target) + ".XXXXXX";
  std::vector<char> name(tmpl.begin(), tmpl.end());
  name.push_back('\0');
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return false;
  ::fchmod(fd, mode);
  fd_ = fd;
  target_ = std::move(target);
  temp_ = name.data();
  reset_state();
  return true;
}

void LogFile::adopt_new(int fd, const std::string& path) {
  close();
  fd_ = fd;
  target_ = path;
  temp_.clear();
  reset_state();
}

void LogFile::reset_state() {
  buffer_.clear();
  size_ = 0;
  lost_lines_ = false;
  last_error_.clear();
  kept_path_.clear();
}

LogFile::Flush LogFile::flush() {
  if (fd_ < 0) return Flush::kGone;
  std::size_t done = 0;
  int error = 0;
  while (done < buffer_.size()) {
    const ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = n < 0 ? errno : ENOSPC;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  buffer_.clear();
  // A file removed behind our back takes every later line with it.
  struct stat st {};
  if (::fstat(fd_, &st) != 0 || st.st_nlink == 0) {
    last_error_ = "the file was removed";
    return Flush::kGone;
  }
  if (error != 0) {
    // A half line would spoil the file for every reader after it; the next
    // write goes on from the end of the last whole one.
    last_error_ = std::strerror(error);
    if (::ftruncate(fd_, size_) != 0 || ::lseek(fd_, size_, SEEK_SET) != size_) {
      last_error_ += ", and the file could not be cut back to its last whole line";
    }
    lost_lines_ = true;
    return Flush::kRefused;
  }
  size_ += static_cast<off_t>(done);
  return Flush::kOk;
}

bool LogFile::close() {
  if (fd_ < 0) return true;
  bool ok = flush() == Flush::kOk;
  if (::fsync(fd_) != 0) ok = false;
  if (::close(fd_) != 0) ok = false;
  fd_ = -1;
  if (!temp_.empty()) {
    // An older file is replaced only by a whole log; an incomplete one is
    // kept beside it. Should the rename fail, the lines stay in the
    // temporary file rather than being thrown away.
    if (ok && !lost_lines_) {
      if (::rename(temp_.c_str(), target_.c_str()) != 0) ok = false;
    } else {
      kept_path_ = free_name_for_incomplete(target_);
      if (kept_path_.empty() || ::rename(temp_.c_str(), kept_path_.c_str()) != 0) kept_path_ = temp_;
      ok = false;
    }
  }
  temp_.clear();
  return ok && !lost_lines_;
}

}  // namespace qrm
