#pragma once
// Replacing a file whole or not at all: the new content goes to a temporary
// file in the target's folder, is flushed to the disk and renamed over the
// target only when every byte was written. A failure (disk full, folder
// missing) leaves an earlier file as it was. A target that exists but is
// read-only, or is not a regular file, is refused and left alone; a replaced
// file keeps its permission bits, a new one gets 0666 less the umask.

#include <functional>
#include <string>
#include <string_view>

namespace qrm {

// Where a writer puts its bytes; each write goes out at once. False means
// the disk refused the bytes and the writer should stop.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  virtual bool write(std::string_view bytes) = 0;
};

struct FileReplaceResult {
  int system_error = 0;  // errno of the failed step; 0 on success
  std::string reason;    // for the debug output, e.g. "the file is read-only"

  bool ok() const { return reason.empty(); }
};

// The writer returns false to abandon the file.
FileReplaceResult replace_file(const std::string& path, const std::function<bool(ByteSink&)>& writer);

}  // namespace qrm
