#pragma once
// Opening a path that somebody else chose: an import, a lookup table, a HEX
// image, the settings file, the old file an export reads.
//
// Such a path may name a FIFO (open() would wait for a writer and freeze the
// service cycle), a device (/dev/zero never ends), a directory, a socket, or
// a file far larger than anything the tool reads. So the path is opened
// non-blocking, the descriptor (not the name) is examined with fstat, and
// anything but a regular file is refused with its reason before a byte is
// read. A regular file is read in bounded chunks up to the caller's cap; a
// file over the cap is refused from its size, not after reading it whole,
// and a file that grows while it is read stops at the cap as well.
//
// A path holding a NUL byte is refused: the C calls would read it only up
// to the NUL and so open a different file than the one named.

#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qrm {

// Largest files each kind of reader accepts. A real configuration file is
// about 12 KB; a 1 MiB flash image is about 2.8 MB of Intel HEX.
inline constexpr std::size_t kConfigFileCap = std::size_t{4} << 20;
inline constexpr std::size_t kLookupTableFileCap = std::size_t{16} << 20;
inline constexpr std::size_t kHexFileCap = std::size_t{64} << 20;

enum class OutsideFileError {
  kNone,
  kBadPath,     // empty
  kNulInPath,   // the path holds a NUL byte
  kMissing,     // no such file (or a folder on the way is missing)
  kNoAccess,    // the user may not read it
  kDirectory,
  kFifo,
  kDevice,      // character or block device
  kSocket,
  kSymlink,     // a symbolic link where the caller asked for none
  kNotRegular,  // anything else that is not a regular file
  kTooLarge,    // larger than the cap
  kRead,        // a read failed part way
  kCancelled,   // the caller's stop flag was raised during the read
};

struct OutsideReadOptions {
  std::size_t cap = kConfigFileCap;
  // Refuse a symbolic link as the last part of the path.
  bool no_follow = false;
  // Checked between chunks, so a stop request ends even a long read at once.
  const std::atomic<bool>* stop = nullptr;
};

struct OutsideReadResult {
  OutsideFileError error = OutsideFileError::kNone;
  int system_error = 0;    // errno of the failed call, 0 when none
  std::uint64_t size = 0;  // the file's size as fstat saw it
  std::uint32_t mode = 0;  // its type and permission bits, likewise (a secret's reader checks them)
  std::size_t cap = 0;     // the cap the read was made with
  std::string bytes;

  bool ok() const { return error == OutsideFileError::kNone; }
  explicit operator bool() const { return ok(); }
  // A short reason for the user: "is a FIFO", "is larger than 4 MiB", ...
  std::string reason() const;
};

OutsideReadResult read_outside_file(const std::string& path, const OutsideReadOptions& options = {});

// What kind of thing `path` names, without opening it (so a FIFO cannot
// block): kNone for a regular file, kMissing when nothing is there, or the
// reason it is not a regular file. Symbolic links are followed.
OutsideFileError classify_outside_path(const std::string& path);

// For writers of a path from outside: kNone when the path is free or names
// a regular file, else why the target must not be written.
OutsideFileError check_write_target(const std::string& path);

// The reason text for an error, as OutsideReadResult::reason() gives it.
std::string outside_file_reason(OutsideFileError error, int system_error = 0,
                                std::size_t cap = 0);

// A size in the units the reasons use: "4 MiB", "512 KiB", "17 bytes".
std::string describe_size(std::size_t bytes);

inline bool holds_nul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

}  // namespace qrm
