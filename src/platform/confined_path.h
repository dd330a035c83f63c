#pragma once
// A path somebody else named, taken relative to a folder it must not leave
// (the remote server's --remote-files folder).
//
// Checking a name and then opening it by name leaves a gap: whoever can write
// in the folder could swap a folder on the way for a symbolic link to
// elsewhere between the check and the open. So the check does not hand back a
// name to be resolved again. The folder that will hold the file is opened
// here, with the kernel resolving every part of the way beneath the root
// (openat2 with RESOLVE_BENEATH: "..", absolute links and links that climb
// out all fail), and the caller reads or writes through that open folder
// ("/proc/self/fd/N/name"), which no later rename of the names on the way can
// redirect. A symbolic link as the last part is resolved the same way, and
// the file it leads to is used instead; a link that leads out, or to nothing,
// is refused. Where the kernel lacks openat2 the walk goes part by part and
// refuses every symbolic link on the way.

#include <string>
#include <string_view>

namespace qrm {

class ConfinedPath {
 public:
  enum class Error {
    kNone,
    kOutside,        // absolute, "..", or a symbolic link that leads out
    kMissingFolder,  // the root or a folder on the way does not exist
    kSystem,         // another failure of the system calls (errno in system_error())
  };

  // How the way is resolved: by the kernel beneath the root, or part by part
  // with no symbolic link allowed (what kernels without openat2 get; tests
  // choose it to check that walk too).
  enum class Walk { kKernel, kPartByPart };

  // `relative` is the client's text. The result holds its folder open.
  static ConfinedPath open(const std::string& root, std::string_view relative, Walk walk = Walk::kKernel);

  ConfinedPath(ConfinedPath&& other) noexcept;
  ConfinedPath& operator=(ConfinedPath&& other) noexcept;
  ConfinedPath(const ConfinedPath&) = delete;
  ConfinedPath& operator=(const ConfinedPath&) = delete;
  ~ConfinedPath();

  bool ok() const { return error_ == Error::kNone; }
  Error error() const { return error_; }
  int system_error() const { return system_error_; }
  // The name to open while this object lives: through the open folder.
  const std::string& path() const { return path_; }
  // The same place as the user knows it: root "/" the client's parts.
  const std::string& shown() const { return shown_; }
  // The open folder's own prefix of path() ("/proc/self/fd/N").
  std::string folder_path() const;
  // For a reader: opens the file itself (without following a link that has
  // taken its name since the check, which is refused as kOutside) and makes
  // path() name that open file, so the read gets exactly it. A missing file
  // is left to the reader to report.
  Error pin_file();

 private:
  ConfinedPath() = default;
  Error error_ = Error::kSystem;
  int system_error_ = 0;
  int folder_fd_ = -1;
  int file_fd_ = -1;
  std::string leaf_;
  std::string path_;
  std::string shown_;
};

}  // namespace qrm
