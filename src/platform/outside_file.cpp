/*
 * Reads a file named from outside into memory up to a size cap, and sorts paths into regular files
 * and the kinds that are refused. Path text is checked first, then the file type by name, then the
 * type and size again on the opened descriptor, and only then are bytes read in pieces. Failures
 * become an error code, in some cases with the system's errno, and one function turns these into a
 * phrase for the user.
 */
#include "platform/outside_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace qrm {
namespace {

constexpr std::size_t kChunk = std::size_t{1} << 16;

OutsideFileError error_of_mode(mode_t mode) {
  if (S_ISREG(mode)) return OutsideFileError::kNone;
  if (S_ISDIR(mode)) return OutsideFileError::kDirectory;
  if (S_ISFIFO(mode)) return OutsideFileError::kFifo;
  if (S_ISCHR(mode) || S_ISBLK(mode)) return OutsideFileError::kDevice;
  if (S_ISSOCK(mode)) return OutsideFileError::kSocket;
  // Only lstat can report a link; stat and fstat describe the target.
  if (S_ISLNK(mode)) return OutsideFileError::kSymlink;
  return OutsideFileError::kNotRegular;
}

OutsideFileError error_of_errno(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      // ENOTDIR means that a part of the path is not a directory, so nothing can exist under that
      // name.
      return OutsideFileError::kMissing;
    case EACCES:
    case EPERM:
      return OutsideFileError::kNoAccess;
    case ELOOP:
      // open reports ELOOP when O_NOFOLLOW meets a link as the last part of the path, and also
      // when links lead in a circle.
      return OutsideFileError::kSymlink;
    case EISDIR:
      return OutsideFileError::kDirectory;
    default:
      return OutsideFileError::kRead;
  }
}

OutsideFileError check_path_text(const std::string& path) {
  if (path.empty()) return OutsideFileError::kBadPath;
  // The system calls take c_str() and would stop at the NUL, so they would act on a shorter path
  // than the one given.
  if (holds_nul(path)) return OutsideFileError::kNulInPath;
  return OutsideFileError::kNone;
}

// Owns the descriptor and closes it on every way out of the reader. A negative value stands for a
// failed open and is not closed; copying is barred because two owners would close the same number
// twice.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

// Uses a larger unit only when it divides evenly, so the text is exact: 65536 gives "64 KiB", but
// 1536 gives "1536 bytes".
std::string describe_size(std::size_t bytes) {
  constexpr std::size_t kKiB = 1024;
  constexpr std::size_t kMiB = kKiB * 1024;
  if (bytes >= kMiB && bytes % kMiB == 0) return std::to_string(bytes / kMiB) + " MiB";
  if (bytes >= kKiB && bytes % kKiB == 0) return std::to_string(bytes / kKiB) + " KiB";
  return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

// The cap matters only for kTooLarge and the system error only for kRead; other errors ignore
// both.
std::string outside_file_reason(OutsideFileError error, int system_error, std::size_t cap) {
  switch (error) {
    case OutsideFileError::kNone:
      return {};
    case OutsideFileError::kBadPath:
      return "no file name was given";
    case OutsideFileError::kNulInPath:
      return "the path holds a NUL byte";
    case OutsideFileError::kMissing:
      return "does not exist";
    case OutsideFileError::kNoAccess:
      return "may not be read";
    case OutsideFileError::kDirectory:
      return "is a directory";
    case OutsideFileError::kFifo:
      return "is a FIFO";
    case OutsideFileError::kDevice:
      return "is a device";
    case OutsideFileError::kSocket:
      return "is a socket";
    case OutsideFileError::kSymlink:
      return "is a symbolic link";
    case OutsideFileError::kNotRegular:
      return "is not a regular file";
    case OutsideFileError::kTooLarge:
      return "is larger than " + describe_size(cap);
    case OutsideFileError::kRead:
      return system_error != 0 ? "could not be read (" + std::string(std::strerror(system_error)) + ")"
                               : "could not be read";
    case OutsideFileError::kCancelled:
      return "reading was stopped";
  }
  return "could not be read";
}

std::string OutsideReadResult::reason() const { return outside_file_reason(error, system_error, cap); }

OutsideFileError classify_outside_path(const std::string& path) {
  if (const OutsideFileError bad = check_path_text(path); bad != OutsideFileError::kNone) return bad;
  struct stat info {};
  // stat follows links, so a link is judged by its target and a dangling one counts as missing.
  if (::stat(path.c_str(), &info) != 0) return error_of_errno(errno);
  return error_of_mode(info.st_mode);
}

OutsideFileError check_write_target(const std::string& path) {
  const OutsideFileError kind = classify_outside_path(path);
  // A missing file is acceptable for writing, since the write can create it; other kinds are
  // passed on unchanged.
  return kind == OutsideFileError::kMissing ? OutsideFileError::kNone : kind;
}

OutsideReadResult read_outside_file(const std::string& path, const OutsideReadOptions& options) {
  OutsideReadResult result;
  result.cap = options.cap;
  // Gives up the bytes read so far and their memory, but keeps cap for reason(), and size and mode
  // if already known. The result is moved out, so the caller must return it at once.
  auto fail = [&result](OutsideFileError error, int system_error = 0) {
    result.error = error;
    result.system_error = system_error;
    result.bytes.clear();
    result.bytes.shrink_to_fit();
    return std::move(result);
  };
  if (const OutsideFileError bad = check_path_text(path); bad != OutsideFileError::kNone) return fail(bad);

  // Look before opening: opening some devices has effects of its own (a
  // serial port's modem lines), and a FIFO must not be opened at all.
  struct stat seen {};
  const int looked = options.no_follow ? ::lstat(path.c_str(), &seen) : ::stat(path.c_str(), &seen);
  if (looked != 0) return fail(error_of_errno(errno), errno);
  if (const OutsideFileError kind = error_of_mode(seen.st_mode); kind != OutsideFileError::kNone) {
    return fail(kind);
  }

  // The name may have been swapped for something else since; O_NONBLOCK keeps
  // open() from waiting on a FIFO, and fstat judges what was really opened.
  int flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  // If the name has become a link since the lstat, open now fails with ELOOP, which is reported as
  // kSymlink.
  if (options.no_follow) flags |= O_NOFOLLOW;
  const Descriptor fd(::open(path.c_str(), flags));
  if (fd.get() < 0) return fail(error_of_errno(errno), errno);
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return fail(OutsideFileError::kRead, errno);
  if (const OutsideFileError kind = error_of_mode(info.st_mode); kind != OutsideFileError::kNone) {
    return fail(kind);
  }
  result.size = static_cast<std::uint64_t>(info.st_size);
  result.mode = static_cast<std::uint32_t>(info.st_mode);
  // Refused before any memory is reserved, so a huge file costs nothing.
  if (result.size > options.cap) return fail(OutsideFileError::kTooLarge);

  // One byte more than the file's size: the read that finds its end then
  // fits as well, and the string never grows to twice the file.
  result.bytes.reserve(static_cast<std::size_t>(result.size) + 1);
  for (;;) {
    // Checked before each read, so a stop takes effect after at most one more piece. Relaxed order
    // is enough because no other data is passed along with the flag.
    if (options.stop != nullptr && options.stop->load(std::memory_order_relaxed)) {
      return fail(OutsideFileError::kCancelled);
    }
    // Never more than one byte past the cap, which is enough to tell a file
    // that grew beyond it; and within the room reserved while there is some.
    const std::size_t room = options.cap + 1 - result.bytes.size();
    const std::size_t reserved = result.bytes.capacity() - result.bytes.size();
    std::size_t want = room < kChunk ? room : kChunk;
    // For a 100-byte file with exactly 101 bytes reserved, the first read asks for 101 and gets
    // 100; the next asks for the last byte, gets 0 and ends the loop without growing the string.
    if (reserved > 0 && reserved < want) want = reserved;
    const std::size_t old_size = result.bytes.size();
    // read needs existing bytes to write into, so the string is enlarged first and cut back to
    // what arrived.
    result.bytes.resize(old_size + want);
    const ssize_t got = ::read(fd.get(), result.bytes.data() + old_size, want);
    if (got < 0) {
      result.bytes.resize(old_size);
      // An interrupted read has delivered nothing, so it is repeated, passing the stop check
      // again.
      if (errno == EINTR) continue;
      return fail(OutsideFileError::kRead, errno);
    }
    result.bytes.resize(old_size + static_cast<std::size_t>(got));
    if (got == 0) break;
    // The size from fstat is only a snapshot; this catches a file that grew past the cap while
    // being read.
    if (result.bytes.size() > options.cap) return fail(OutsideFileError::kTooLarge);
  }
  return result;
}

}  // namespace qrm
