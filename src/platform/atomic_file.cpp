/*
 * Writes a file by filling a temporary sibling, syncing it and renaming it over the target.
 * Control starts in write_file_atomically, which resolves links, refuses unsuitable targets and
 * then hands a DescriptorSink to the caller's writer. When the folder refuses the temporary file
 * but the target exists, write_in_place takes over and uses put_back to undo a failed write. Both
 * routes share run_writer, and FileFaults can make their steps fail. The order write, sync, rename
 * matters: renaming first could leave the name on content that a crash then loses.
 */
#include "platform/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <string>

namespace qrm {

namespace {

constexpr mode_t kNewFileMode = 0666;
constexpr mode_t kWriteBits = 0222;
constexpr mode_t kPermissionBits = 07777;

std::string folder_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  // Keeps the root as "/" for a path such as "/a", where cutting at the slash would leave an empty
  // string.
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string base_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file a path names, through any symbolic links; the path itself when it
// does not exist yet.
std::string resolve(const std::string& path) {
  // realpath allocates the result when given a null buffer, so it must be freed here. Any failure
  // of realpath, not just a missing file, yields the path as given.
  if (char* resolved = ::realpath(path.c_str(), nullptr)) {
    std::string target = resolved;
    std::free(resolved);
    return target;
  }
  return path;
}

bool write_bits_missing(const struct stat& st) { return (st.st_mode & kWriteBits) == 0; }

// Writes to one descriptor, counting against the simulated space.
class DescriptorSink final : public FileSink {
 public:
  DescriptorSink(int fd, const FileFaults* faults) : fd_(fd), faults_(faults) {}

  bool write(std::string_view bytes) override {
    if (failed_) return false;
    // An injected write fault fails before a single byte goes out, unlike the space limit below,
    // which lets through what fits.
    if (faults_ != nullptr && faults_->fail == FileStep::kWrite) return fail(faults_->error);
    std::size_t allowed = bytes.size();
    bool short_of_space = false;
    if (faults_ != nullptr && faults_->space) {
      // With space 10 and 8 bytes already written, left is 2: a 5-byte write puts out 2 bytes and
      // then fails with ENOSPC. The comparison keeps the unsigned subtraction from wrapping.
      const std::size_t left = *faults_->space > written_ ? *faults_->space - written_ : 0;
      if (allowed > left) {
        allowed = left;
        short_of_space = true;
      }
    }
    if (!write_all(bytes.substr(0, allowed))) return false;
    if (short_of_space) return fail(ENOSPC);
    return true;
  }

  bool failed() const { return failed_; }
  int error() const { return error_; }
  std::size_t written() const { return written_; }

 private:
  bool write_all(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        return fail(errno);
      }
      // A write that takes nothing would otherwise make this loop spin for ever, so it counts as a
      // full disk.
      if (n == 0) return fail(ENOSPC);
      // Counts what the descriptor accepted, even when a later part fails; write_in_place uses the
      // total as the new file length.
      written_ += static_cast<std::size_t>(n);
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }

  bool fail(int error) {
    // The failure sticks: later writes return false at once, so bytes cannot land after a gap and
    // the first error is the one reported.
    failed_ = true;
    error_ = error;
    return false;
  }

  int fd_;
  const FileFaults* faults_;
  std::size_t written_ = 0;
  bool failed_ = false;
  int error_ = 0;
};

// Sets `error` only when the fault applies, so callers can tell an injected failure (non-zero
// error) from a real one (errno).
bool injected(const AtomicWriteOptions& options, FileStep step, int& error) {
  if (options.faults == nullptr || options.faults->fail != step) return false;
  error = options.faults->error;
  return true;
}

FileWriteResult failure(FileWriteError error, int system_error) {
  FileWriteResult result;
  result.error = error;
  result.system_error = system_error;
  return result;
}

// Runs the writer; the sink's error or kWrite when the writer gave up.
FileWriteResult run_writer(const FileWriter& writer, DescriptorSink& sink) {
  const bool completed = writer(sink);
  // The sink is asked first, so a writer that ignores a false return and reports success still
  // ends in failure. System error 0 marks a writer that gave up by itself.
  if (sink.failed()) return failure(FileWriteError::kWrite, sink.error());
  if (!completed) return failure(FileWriteError::kWrite, 0);
  return {};
}

bool read_whole(int fd, std::string& out) {
  out.clear();
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return true;
    out.append(buffer, static_cast<std::size_t>(n));
  }
}

// Uses explicit offsets because the failed write left the descriptor's position somewhere in the
// file. If the old content was 100 bytes and 150 were written, all 100 go back and the truncation
// drops the other 50.
bool put_back(int fd, const std::string& old_content) {
  std::size_t done = 0;
  while (done < old_content.size()) {
    const ssize_t n =
        ::pwrite(fd, old_content.data() + done, old_content.size() - done, static_cast<off_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return ::ftruncate(fd, static_cast<off_t>(old_content.size())) == 0 && ::fsync(fd) == 0;
}

// The folder does not let us create a file, but the target is writable:
// rewrite it in place, with its old content ready to go back.
FileWriteResult write_in_place(const std::string& target, const FileWriter& writer,
                               const AtomicWriteOptions& options) {
  int error = 0;
  if (injected(options, FileStep::kOpenInPlace, error)) return failure(FileWriteError::kCreate, error);
  // The target was a regular file when it was looked at; if it has been
  // swapped for a FIFO since, O_NONBLOCK keeps open() from waiting on it and
  // fstat refuses it.
  const int fd = ::open(target.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return failure(FileWriteError::kCreate, errno);
  struct stat opened {};
  if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
    ::close(fd);
    FileWriteResult refused = failure(FileWriteError::kNotRegular, 0);
    refused.target_kind = classify_outside_path(target);
    return refused;
  }
  std::string old_content;
  // Reading moved the position to the end; without the seek the new content would be appended to
  // the old.
  if (!read_whole(fd, old_content) || ::lseek(fd, 0, SEEK_SET) != 0) {
    // close may change errno, so it is saved first.
    const int saved = errno;
    ::close(fd);
    return failure(FileWriteError::kCreate, saved);
  }
  DescriptorSink sink(fd, options.faults);
  FileWriteResult result = run_writer(writer, sink);
  // Cuts off the old tail when the new content is shorter: 60 bytes over 100 would otherwise leave
  // 40 old ones behind.
  if (result.ok() && ::ftruncate(fd, static_cast<off_t>(sink.written())) != 0) {
    result = failure(FileWriteError::kWrite, errno);
  }
  if (result.ok()) {
    if (injected(options, FileStep::kSync, error) || ::fsync(fd) != 0) {
      result = failure(FileWriteError::kSync, error != 0 ? error : errno);
    }
  }
  // Without a requested mode nothing is needed, since the same file keeps its bits. A failure here
  // also sends the old content back.
  if (result.ok() && options.mode && ::fchmod(fd, *options.mode) != 0) {
    result = failure(FileWriteError::kWrite, errno);
  }
  // Only the error kind changes to kRestore; system_error still holds the cause of the first
  // failure.
  if (!result.ok() && !put_back(fd, old_content)) result.error = FileWriteError::kRestore;
  ::close(fd);
  result.in_place = true;
  return result;
}

// For target "/data/cfg" in process 41 the first name is "/data/.cfg.tmp41_0". Sharing the
// target's folder keeps the rename within one file system, and the atomic counter separates
// threads writing the same target.
std::string temporary_name(const std::string& target) {
  static std::atomic<unsigned> counter{0};
  return folder_of(target) + "/." + base_of(target) + ".tmp" + std::to_string(::getpid()) + "_" +
         std::to_string(counter++);
}

}  // namespace

std::string FileWriteResult::reason() const {
  switch (error) {
    case FileWriteError::kNone:
      return {};
    case FileWriteError::kBadPath:
      return "the name is not a file name";
    case FileWriteError::kNotRegular:
      // "it is a FIFO" says more than "not a regular file" where it is known.
      if (target_kind != OutsideFileError::kNone && target_kind != OutsideFileError::kMissing) {
        return "it " + outside_file_reason(target_kind);
      }
      return "it is not a regular file";
    case FileWriteError::kNotWritable:
      return "the file is read-only";
    case FileWriteError::kCreate:
      return "the file could not be created";
    case FileWriteError::kWrite:
      // An exhausted quota (EDQUOT) reads as a full disk, because the user meets the same limit.
      return system_error == ENOSPC || system_error == EDQUOT ? "the disk is full"
                                                              : "the content could not be written";
    case FileWriteError::kSync:
      return "the content could not be saved to the disk";
    case FileWriteError::kRename:
      return "the new file could not replace the old one";
    case FileWriteError::kRestore:
      return "the file could not be written and its old content could not be put back";
  }
  return {};
}

bool file_is_read_only(const std::string& path) {
  const std::string target = resolve(path);
  struct stat st {};
  // A file that cannot be looked up counts as not read-only, which leaves the write itself to
  // report the trouble.
  if (::stat(target.c_str(), &st) != 0) return false;
  return write_bits_missing(st) || ::access(target.c_str(), W_OK) != 0;
}

FileWriteResult write_file_atomically(const std::string& path, std::string_view content,
                                      const AtomicWriteOptions& options) {
  // The lambda holds only a view, which is enough because the writer runs before this call
  // returns.
  return write_file_atomically(
      path, [content](FileSink& sink) { return sink.write(content); }, options);
}

FileWriteResult write_file_atomically(const std::string& path, const FileWriter& writer,
                                      const AtomicWriteOptions& options) {
  if (path.empty() || path.back() == '/') return failure(FileWriteError::kBadPath, EINVAL);
  const std::string target = resolve(path);
  struct stat existing {};
  // Any stat failure counts as "does not exist"; creating the temporary file then brings out the
  // real error.
  const bool exists = ::stat(target.c_str(), &existing) == 0;
  if (exists && S_ISDIR(existing.st_mode)) return failure(FileWriteError::kBadPath, EISDIR);
  if (exists && !S_ISREG(existing.st_mode)) {
    FileWriteResult refused = failure(FileWriteError::kNotRegular, 0);
    refused.target_kind = check_write_target(target);
    return refused;
  }
  // Root may write anything; a file without write bits is still meant to stay.
  if (exists && (write_bits_missing(existing) || ::access(target.c_str(), W_OK) != 0)) {
    return failure(FileWriteError::kNotWritable, EACCES);
  }

  const std::string temporary = temporary_name(target);
  int error = 0;
  int fd = -1;
  if (injected(options, FileStep::kCreateTemp, error)) {
    // Puts the injected error where a real open would, so both take the same branch: EACCES with
    // an existing target leads to write_in_place.
    errno = error;
  } else {
    // O_EXCL makes a leftover file or link of that name an error instead of something to write
    // through.
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kNewFileMode);
  }
  if (fd < 0) {
    const int create_error = errno;
    const bool folder_refused = create_error == EACCES || create_error == EPERM;
    // Only an existing target can be rewritten in place; a new one would need the entry that the
    // folder has just refused.
    if (exists && folder_refused) return write_in_place(target, writer, options);
    return failure(FileWriteError::kCreate, create_error);
  }

  FileWriteResult result;
  if (options.mode) {
    // fchmod ignores the umask, so the bits come out exact. It runs before any content is written,
    // so the content of a 0600 file does not sit under wider bits meanwhile.
    if (::fchmod(fd, *options.mode) != 0) result = failure(FileWriteError::kCreate, errno);
  } else if (exists) {
    if (::fchmod(fd, existing.st_mode & kPermissionBits) != 0)
      result = failure(FileWriteError::kCreate, errno);
  }
  if (result.ok()) {
    DescriptorSink sink(fd, options.faults);
    result = run_writer(writer, sink);
  }
  if (result.ok() && (injected(options, FileStep::kSync, error) || ::fsync(fd) != 0)) {
    result = failure(FileWriteError::kSync, error != 0 ? error : errno);
  }
  // Some file systems report a failed write only at close. The close runs in every case, but an
  // earlier error keeps precedence.
  if (::close(fd) != 0 && result.ok()) result = failure(FileWriteError::kSync, errno);
  if (result.ok()) {
    error = 0;
    if (injected(options, FileStep::kRename, error) || ::rename(temporary.c_str(), target.c_str()) != 0) {
      result = failure(FileWriteError::kRename, error != 0 ? error : errno);
    }
  }
  // Covers each failure since the temporary file was created, the rename included; the target has
  // not been touched.
  if (!result.ok()) {
    ::unlink(temporary.c_str());
    return result;
  }
  // The rename itself reaches the disk with the folder's entry.
  const int folder = ::open(folder_of(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // Errors here do not change the result, since the target has already been replaced.
  if (folder >= 0) {
    (void)::fsync(folder);
    ::close(folder);
  }
  return result;
}

}  // namespace qrm
