/*
 * Opens a relative path so that the result lies beneath a root folder, and keeps it as descriptors
 * instead of a name that could later lead elsewhere. ConfinedPath::open walks to the folder with
 * openat2, or part by part where the kernel call is unavailable, then examines the last part
 * separately. Callers use path_, which goes through /proc/self/fd and works only while the object
 * holds its descriptors. pin_file can afterwards fix the file itself in the same way.
 */
#include "platform/confined_path.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <optional>
#include <utility>
#include <vector>

namespace qrm {

namespace {

// An open descriptor that closes itself.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  // Taking -1 in exchange leaves one owner, so the descriptor is closed once.
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  ~Fd() { reset(); }
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

// Opening this name reaches the object the descriptor holds, even if its folder has since been
// renamed or moved.
std::string fd_path(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

std::optional<std::string> real_path_of(int fd) {
  std::array<char, 4096> buffer{};
  const ssize_t n = ::readlink(fd_path(fd).c_str(), buffer.data(), buffer.size());
  // readlink cuts long results silently, so a full buffer may hold a truncated path and is
  // refused.
  if (n <= 0 || static_cast<std::size_t>(n) >= buffer.size()) return std::nullopt;
  return std::string(buffer.data(), static_cast<std::size_t>(n));
}

// Drops empty and "." parts, so "a//./b/" gives "a" and "b". A ".." is kept, for open() to refuse.
std::vector<std::string> parts_of(std::string_view text) {
  std::vector<std::string> parts;
  std::size_t from = 0;
  while (from <= text.size()) {
    const std::size_t slash = std::min(text.find('/', from), text.size());
    const std::string_view part = text.substr(from, slash - from);
    if (!part.empty() && part != ".") parts.emplace_back(part);
    from = slash + 1;
  }
  return parts;
}

std::string joined(const std::vector<std::string>& parts, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) {
    if (!out.empty()) out += '/';
    out += parts[i];
  }
  // No parts means the starting folder itself, which openat2 needs as "." because it rejects an
  // empty path.
  return out.empty() ? std::string(".") : out;
}

using Error = ConfinedPath::Error;

Error error_of(int err) {
  switch (err) {
    case EXDEV:  // a step that would leave the root
    case ELOOP:  // a link where none may be, or a loop of links
      return Error::kOutside;
    case ENOENT:
    case ENOTDIR:
      return Error::kMissingFolder;
    default:
      return Error::kSystem;
  }
}

struct Opened {
  Fd fd;
  Error error = Error::kNone;
  int system_error = 0;
};

Opened failed(Error error, int err) { return Opened{Fd(), error, err}; }

// The kernel's walk beneath `root`; nothing when it has no openat2.
std::optional<Opened> open_beneath_by_kernel(int root, const std::string& relative, int flags) {
  open_how how{};
  how.flags = static_cast<std::uint64_t>(flags | O_CLOEXEC);
  // The kernel checks each step, including those through symbolic links, and fails with EXDEV when
  // one would leave the root. Links inside the root remain usable in this walk.
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  const long fd = ::syscall(SYS_openat2, root, relative.c_str(), &how, sizeof how);
  if (fd >= 0) return Opened{Fd(static_cast<int>(fd))};
  const int err = errno;
  // ENOSYS: an older kernel; EPERM: a sandbox that filters calls it does not know.
  if (err == ENOSYS || err == EPERM) return std::nullopt;
  return failed(error_of(err), err);
}

// Part by part, refusing every symbolic link.
Opened open_beneath_part_by_part(int root, const std::vector<std::string>& parts, std::size_t count,
                                 int flags) {
  // Works on a duplicate, so the caller's root stays open while `current` is replaced; with no
  // parts, the duplicate is the result.
  Fd current(::fcntl(root, F_DUPFD_CLOEXEC, 0));
  if (current.get() < 0) return failed(Error::kSystem, errno);
  for (std::size_t i = 0; i < count; ++i) {
    struct stat st {};
    if (::fstatat(current.get(), parts[i].c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
      return failed(error_of(errno), errno);
    // Checked separately because O_PATH with O_NOFOLLOW can open a link itself instead of failing.
    if (S_ISLNK(st.st_mode)) return failed(Error::kOutside, ELOOP);
    const bool last = i + 1 == count;
    // Folders on the way need only O_PATH, which requires no read permission on them; the caller's
    // flags apply to the last part.
    const int part_flags = last ? flags : O_PATH | O_DIRECTORY;
    Fd next(::openat(current.get(), parts[i].c_str(), part_flags | O_NOFOLLOW | O_CLOEXEC));
    if (next.get() < 0) return failed(error_of(errno), errno);
    // The move closes the previous folder, so the descriptors in use do not grow with the depth.
    current = std::move(next);
  }
  return Opened{std::move(current)};
}

// `walk` is changed in place: once the kernel call proves unavailable, later calls skip it, and
// open() can see that links are now refused.
Opened open_beneath(int root, const std::vector<std::string>& parts, std::size_t count, int flags,
                    ConfinedPath::Walk& walk) {
  if (walk == ConfinedPath::Walk::kKernel) {
    if (std::optional<Opened> opened = open_beneath_by_kernel(root, joined(parts, count), flags))
      return std::move(*opened);
    walk = ConfinedPath::Walk::kPartByPart;
  }
  return open_beneath_part_by_part(root, parts, count, flags);
}

}  // namespace

ConfinedPath::ConfinedPath(ConfinedPath&& other) noexcept
    : error_(other.error_),
      system_error_(other.system_error_),
      folder_fd_(std::exchange(other.folder_fd_, -1)),
      file_fd_(std::exchange(other.file_fd_, -1)),
      leaf_(std::move(other.leaf_)),
      path_(std::move(other.path_)),
      shown_(std::move(other.shown_)) {}

ConfinedPath& ConfinedPath::operator=(ConfinedPath&& other) noexcept {
  if (this != &other) {
    // Releases its own descriptors before taking over the others, which would otherwise leak.
    if (folder_fd_ >= 0) ::close(folder_fd_);
    if (file_fd_ >= 0) ::close(file_fd_);
    error_ = other.error_;
    system_error_ = other.system_error_;
    folder_fd_ = std::exchange(other.folder_fd_, -1);
    file_fd_ = std::exchange(other.file_fd_, -1);
    leaf_ = std::move(other.leaf_);
    path_ = std::move(other.path_);
    shown_ = std::move(other.shown_);
  }
  return *this;
}

ConfinedPath::~ConfinedPath() {
  if (folder_fd_ >= 0) ::close(folder_fd_);
  if (file_fd_ >= 0) ::close(file_fd_);
}

ConfinedPath::Error ConfinedPath::pin_file() {
  // Does nothing after a failure, for the root itself (no leaf) or when already pinned, so
  // repeated calls are harmless.
  if (!ok() || leaf_.empty() || file_fd_ >= 0) return error_;
  Fd file(::openat(folder_fd_, leaf_.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  if (file.get() < 0) {
    // A file that does not exist yet is no error; path_ still goes through the folder, so the file
    // can be created there.
    if (errno == ENOENT) return error_;
    system_error_ = errno;
    error_ = Error::kSystem;
    return error_;
  }
  struct stat st {};
  // open() saw no link here, so a link now means the entry was changed since, and it is refused.
  if (::fstat(file.get(), &st) != 0 || S_ISLNK(st.st_mode)) {
    error_ = Error::kOutside;
    return error_;
  }
  file_fd_ = file.release();
  // From here path_ names the opened file itself, so replacing the entry in the folder no longer
  // changes what it leads to.
  path_ = fd_path(file_fd_);
  return error_;
}

std::string ConfinedPath::folder_path() const { return folder_fd_ >= 0 ? fd_path(folder_fd_) : std::string(); }

ConfinedPath ConfinedPath::open(const std::string& root, std::string_view relative, Walk walk) {
  ConfinedPath out;
  std::string shown_root = root;
  while (shown_root.size() > 1 && shown_root.back() == '/') shown_root.pop_back();
  // Root "/srv/" with "a/b" is shown as "/srv/a/b", and root "/" gives "/a/b" without a doubled
  // slash.
  out.shown_ = shown_root + (shown_root.ends_with('/') ? "" : "/") + std::string(relative);
  auto fail = [&out](Error error, int err) {
    out.error_ = error;
    out.system_error_ = err;
    return std::move(out);
  };

  if (relative.starts_with('/')) return fail(Error::kOutside, 0);
  std::vector<std::string> parts = parts_of(relative);
  // Refuses ".." even where it would stay inside, as in "a/../b", so both walks get plain downward
  // steps.
  for (const std::string& part : parts)
    if (part == "..") return fail(Error::kOutside, 0);

  // The root is the caller's choice, so links in its own path are followed. For the same reason a
  // link loop there becomes kSystem below, not kOutside.
  const Fd root_fd(::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (root_fd.get() < 0)
    return fail(error_of(errno) == Error::kMissingFolder ? Error::kMissingFolder : Error::kSystem, errno);

  // A link as the last part is followed once, to a file that must lie
  // beneath the root as well; the walk then starts again from its real name.
  for (int round = 0; round < 2; ++round) {
    // The last part is left out of the walk, because it may be missing or a link and needs its own
    // check.
    const std::size_t folder_parts = parts.empty() ? 0 : parts.size() - 1;
    Opened folder = open_beneath(root_fd.get(), parts, folder_parts, O_PATH | O_DIRECTORY, walk);
    if (folder.error != Error::kNone) return fail(folder.error, folder.system_error);
    // An empty path or "." means the root itself; leaf_ stays empty and path_ names the folder.
    if (parts.empty()) {
      out.folder_fd_ = folder.fd.release();
      out.path_ = fd_path(out.folder_fd_);
      out.error_ = Error::kNone;
      return out;
    }
    const std::string& leaf = parts.back();
    struct stat st {};
    const bool exists = ::fstatat(folder.fd.get(), leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (!exists && errno != ENOENT) return fail(Error::kSystem, errno);
    // A missing leaf is accepted, so that a new file can be written under this name.
    if (!exists || !S_ISLNK(st.st_mode)) {
      out.folder_fd_ = folder.fd.release();
      out.leaf_ = leaf;
      out.path_ = fd_path(out.folder_fd_) + "/" + leaf;
      out.error_ = Error::kNone;
      return out;
    }
    // A link found in the second round appeared after the first one was resolved. The part-by-part
    // walk refuses links altogether.
    if (round > 0 || walk == Walk::kPartByPart) return fail(Error::kOutside, ELOOP);
    // Where the link leads, resolved beneath the root; a link to nothing is
    // refused too, since writing through it would create a file wherever it
    // points.
    Opened target = open_beneath(root_fd.get(), parts, parts.size(), O_PATH, walk);
    if (target.error != Error::kNone)
      return fail(target.error == Error::kSystem ? Error::kSystem : Error::kOutside, target.system_error);
    const std::optional<std::string> real_root = real_path_of(root_fd.get());
    const std::optional<std::string> real_target = real_path_of(target.fd.get());
    if (!real_root || !real_target) return fail(Error::kSystem, errno);
    // The closing slash matters: with root "/srv/app", a target in "/srv/app2" must not pass as
    // beneath it.
    const std::string prefix = *real_root == "/" ? "/" : *real_root + "/";
    if (!real_target->starts_with(prefix)) return fail(Error::kOutside, 0);
    // With root "/srv/app" and target "/srv/app/v2/x", the next round walks "v2" and "x", which
    // reach the file without the link.
    parts = parts_of(std::string_view(*real_target).substr(prefix.size()));
    // Nothing is left when the root is "/" and the link leads to it, so there is no file to name.
    if (parts.empty()) return fail(Error::kOutside, 0);
  }
  return fail(Error::kOutside, ELOOP);
}

}  // namespace qrm
