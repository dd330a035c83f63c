/*
 * Writes new content to a uniquely named temporary file beside the target, then renames it into
 * place. The order is fixed: examine the target, create the temporary, set its permissions, let
 * the writer fill it, flush, close, rename, and finally flush the folder. Failures after creation
 * remove the temporary again. Using the same folder matters because rename cannot move a file
 * between file systems.
 */
#include "monitor/file_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace qrm {

namespace {

constexpr mode_t kNewFileMode = 0666;  // less the umask, as open() applies it
constexpr mode_t kPermissionBits = 07777;
constexpr mode_t kAnyWriteBit = 0222;
constexpr int kTempNameTries = 100;

FileReplaceResult failure(int error, std::string_view step) {
  // The text always contains at least the separator, so ok(), which tests for an empty reason, is
  // false for these results.
  return {error, std::string(step) + ": " + std::strerror(error)};
}

class FdSink final : public ByteSink {
 public:
  explicit FdSink(int fd) : fd_(fd) {}
  bool write(std::string_view bytes) override {
    // write() may accept only part of the data. If it takes 4 of 10 bytes, the loop drops those 4
    // and offers the other 6.
    while (!bytes.empty()) {
      const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
      if (n < 0) {
        // A signal interrupted the call before any byte was written, so the same bytes are offered
        // again.
        if (errno == EINTR) continue;
        error_ = errno;
        return false;
      }
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }
  int error() const { return error_; }

 private:
  int fd_;
  int error_ = 0;
};

std::string folder_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  // "a.csv" gives ".", "/a.csv" gives "/" and "/x/a.csv" gives "/x".
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string name_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file a symbolic link names, so the link stays and its file is replaced.
std::string resolved_target(const std::string& path) {
  struct stat link_info {};
  if (::lstat(path.c_str(), &link_info) != 0 || !S_ISLNK(link_info.st_mode)) return path;
  char resolved[PATH_MAX];
  if (::realpath(path.c_str(), resolved) == nullptr) return path;
  return resolved;
}

}  // namespace

FileReplaceResult replace_file(const std::string& requested, const std::function<bool(ByteSink&)>& writer) {
  if (requested.empty() || requested.back() == '/') return {EINVAL, "no file name"};
  const std::string path = resolved_target(requested);

  std::optional<mode_t> keep_mode;
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0) {
    if (!S_ISREG(info.st_mode)) return {EISDIR, "not a regular file"};
    // The write bits decide, not access(): a privileged user may write any
    // file, but renaming over a read-only one would undo what its owner set.
    if ((info.st_mode & kAnyWriteBit) == 0 || ::access(path.c_str(), W_OK) != 0) {
      return {EACCES, "the file is read-only"};
    }
    keep_mode = info.st_mode & kPermissionBits;
  } else if (errno != ENOENT) {
    return failure(errno, "cannot examine the file");
  }

  // Shared by all calls in the process, so simultaneous replacements get different names; the
  // process id separates processes.
  static std::atomic<unsigned> counter{0};
  const std::string folder = folder_of(path);
  std::string temp;
  int fd = -1;
  for (int i = 0; i < kTempNameTries && fd < 0; ++i) {
    temp = folder + "/." + name_of(path) + "." + std::to_string(::getpid()) + "." +
           std::to_string(counter.fetch_add(1)) + ".tmp";
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kNewFileMode);
    // Only a name already taken is worth another try; other errors would recur with the next name.
    if (fd < 0 && errno != EEXIST) return failure(errno, "cannot create a file in " + folder);
  }
  if (fd < 0) return failure(EEXIST, "cannot create a file in " + folder);

  // The caller passes errno as an argument, so it is saved before close and unlink can overwrite
  // it.
  auto abandon = [&](int error, std::string_view step) {
    ::close(fd);
    ::unlink(temp.c_str());
    return failure(error, step);
  };
  // open() reduced the mode by the umask, so the old bits are set explicitly.
  if (keep_mode && ::fchmod(fd, *keep_mode) != 0) return abandon(errno, "cannot keep the permissions");
  FdSink sink(fd);
  // A writer that gives up without a disk error leaves error() at 0, which is reported as EIO.
  if (!writer(sink)) return abandon(sink.error() != 0 ? sink.error() : EIO, "cannot write the file");
  // Flushing before the rename keeps a crash from leaving the target's name on incomplete content.
  if (::fsync(fd) != 0) return abandon(errno, "cannot flush the file");
  // abandon is not used here, because it would close the descriptor a second time.
  if (::close(fd) != 0) {
    const int error = errno;
    ::unlink(temp.c_str());
    return failure(error, "cannot close the file");
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    const int error = errno;
    ::unlink(temp.c_str());
    return failure(error, "cannot replace the file");
  }
  // The rename itself reaches the disk with the folder.
  if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    (void)::fsync(dir);
    ::close(dir);
  }
  return {};
}

}  // namespace qrm
