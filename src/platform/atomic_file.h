#pragma once
// Replacing a file so that a failed write never leaves it with less than its
// old content or a mix of old and new.
//
// The new content goes to a temporary file in the target's folder, is synced
// and then renamed over the target; a symbolic link is followed, so the link
// stays and the file it names is replaced. The replaced file keeps its
// permission bits; a new file gets 0666 less the umask, or exactly `mode`.
//
// A target that exists but is not a regular file, or that is not writable
// (no write bit, or the user may not write it), is refused and left as it
// was: renaming over a read-only file would defeat what the owner set.
//
// Where the folder does not let us create the temporary file (no right to
// write it) but the file itself is writable, the file is rewritten in place:
// its old content is kept in memory first and written back, with its old
// length, when the new content cannot be written whole. Other failures to
// create the temporary file (no space, no free inodes) fail the write and
// leave the target untouched.

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/outside_file.h"

namespace qrm {

enum class FileWriteError {
  kNone,
  kBadPath,      // empty path or a folder
  kNotRegular,   // the target exists and is not a regular file
  kNotWritable,  // the target exists and may not be written
  kCreate,       // the temporary (or a new) file could not be created
  kWrite,        // the content could not be written whole (disk full)
  kSync,         // the content could not be flushed to the disk
  kRename,       // the temporary file could not replace the target
  kRestore,      // in place: the new content failed and so did putting the old back
};

// The steps a test may make fail, as a disk that is full or broken would.
enum class FileStep { kCreateTemp, kOpenInPlace, kWrite, kSync, kRename };

struct FileFaults {
  // Bytes that still fit on the simulated disk; a write beyond fails with
  // ENOSPC after writing what fits. Writing back the old content in place
  // reuses the blocks the file already had and is not counted.
  std::optional<std::size_t> space;
  // A step that fails outright with `error`.
  std::optional<FileStep> fail;
  int error = 5;  // EIO
};

struct AtomicWriteOptions {
  // Exact permission bits for the written file, whether new or replaced.
  std::optional<mode_t> mode;
  // Failure injection for tests; nullptr in the tool.
  const FileFaults* faults = nullptr;
};

struct FileWriteResult {
  FileWriteError error = FileWriteError::kNone;
  int system_error = 0;   // errno of the failed call, 0 when none
  bool in_place = false;  // written in place (the folder was not writable)
  // kNotRegular: what the target is instead (a FIFO, a device, ...).
  OutsideFileError target_kind = OutsideFileError::kNone;

  bool ok() const { return error == FileWriteError::kNone; }
  explicit operator bool() const { return ok(); }
  // A short reason for the user, e.g. "the file is read-only".
  std::string reason() const;
};

// Where a writer callback puts its bytes. Each write goes out at once (no
// buffering of our own); a false return means the disk refused it, and the
// writer should stop.
class FileSink {
 public:
  virtual ~FileSink() = default;
  virtual bool write(std::string_view bytes) = 0;
};

// The writer returns false to abandon the write (the target then stays as it
// was, and the result is kWrite).
using FileWriter = std::function<bool(FileSink&)>;

FileWriteResult write_file_atomically(const std::string& path, std::string_view content,
                                      const AtomicWriteOptions& options = {});
FileWriteResult write_file_atomically(const std::string& path, const FileWriter& writer,
                                      const AtomicWriteOptions& options = {});

// True when `path` names an existing file that write_file_atomically would
// refuse as not writable.
bool file_is_read_only(const std::string& path);

}  // namespace qrm
