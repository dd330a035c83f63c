#pragma once
// Sectioned key=value text files in the format and with the update rules of
// the Windows private-profile functions, so that configuration files move
// freely between this tool and the one users had before.
//
// On disk: one byte per character in Latin-1, lines ending in CR LF. In
// memory and at this interface: UTF-8. Characters without a Latin-1 code are
// written as "?"; bytes that are not valid UTF-8 are written as "?" too.
//
// Reading
//  - A section header is a line whose first non-blank character is "[" and
//    that has a "]"; the name is the trimmed text between them, the rest of
//    the line is ignored. A "[" line without "]" is no header.
//  - A line with "=" holds a key (the trimmed text before the first "=") and
//    its value (the trimmed text after it). A line without "=" is a key with
//    an empty value. Lines starting with ";" and blank lines are kept but
//    never match. Lines before the first header belong to no section.
//  - Section and key names compare without regard to letter case (Latin-1
//    letters included). With duplicates the first section of a name is the
//    one used, and within it the first line of a key.
//  - Blanks and tabs around a value are trimmed; then one pair of matching
//    quotes (" or ') around the whole value is removed, as Windows does. A
//    value stops at a NUL byte.
//  - The result holds at most max_chars characters, as a caller's buffer of
//    max_chars + 1 bytes would. A missing key or section gives the default,
//    trailing blanks removed and cut the same way. A file that cannot be read
//    reads as empty.
//  - Any line end is accepted: CR LF, LF or CR alone, and a last line
//    without one. A UTF-8 byte-order mark at the start is skipped.
//  - A FIFO, device, folder or socket is refused without waiting on it.
//  - A file larger than kMaxFileBytes, a UTF-16 file (byte-order mark or
//    every other byte zero) and a binary file (more than one byte in ten of
//    its start a control character) are not loaded: the load status says
//    which.
//
// Writing
//  - An existing key gets its new value on its own line ("key=value", the
//    key spelled as in the file); a missing key goes after the last non-blank
//    line of its section; a missing section is added at the end of the file.
//    Every other line stays as it was; line ends become CR LF.
//  - A value cannot span lines: CR, LF and NUL in a value are written as
//    blanks, so no value can add keys or sections of its own. A section or
//    key that could not be read back (empty, with "=", "]", a line break,
//    or a key starting with ";" or "[") is refused.
//  - The file is replaced as a whole (see atomic_file.h), so a failed write
//    leaves the old file intact; a read-only file is refused. A file that
//    exists but cannot be read is never overwritten.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/atomic_file.h"
#include "platform/outside_file.h"

namespace qrm {

// Values are read into buffers of this many characters (plus the ending zero).
inline constexpr int kProfileValueMaxChars = 119;

class ProfileFile {
 public:
  // kTooLarge, kUtf16 and kNotText: the file was read but is no profile text
  // (above the size limit, UTF-16, binary); it is never written over either.
  enum class LoadStatus { kLoaded, kMissing, kUnreadable, kTooLarge, kUtf16, kNotText };
  // A short reason for the user, e.g. "it is a UTF-16 text"; empty for
  // kLoaded and kMissing.
  static std::string_view describe(LoadStatus status);
  // Largest file that is taken as a profile.
  static constexpr std::size_t kMaxFileBytes = kConfigFileCap;

  ProfileFile() = default;

  // Loads a file once for many reads and updates. A missing or unreadable
  // file gives an empty profile; `status` tells which and `reason` says why
  // for the user ("it is a FIFO", "it is larger than 4 MiB", ...). The path
  // is opened as outside_file.h opens any path from outside: never waited
  // on, regular files only, at most kMaxFileBytes.
  static ProfileFile load(const std::string& path, LoadStatus* status = nullptr, std::string* reason = nullptr);
  // The same from the bytes of a file.
  static ProfileFile parse(std::string_view bytes);

  // The stored value of a key, with the reading rules above but not cut; no
  // value when the section or key is missing.
  std::optional<std::string> value(std::string_view section, std::string_view key) const;
  // The same without stopping at a NUL byte, so a caller can tell a value
  // that a NUL byte shortened.
  std::optional<std::string> whole_value(std::string_view section, std::string_view key) const;
  // The value as the profile read function delivers it (see above).
  std::string read_string(std::string_view section, std::string_view key, std::string_view default_value,
                          int max_chars = kProfileValueMaxChars) const;

  // Sets a key in memory; false when the section or key cannot be written.
  bool write_string(std::string_view section, std::string_view key, std::string_view value);
  // Removes the first line of a key; false when there was none.
  bool erase_key(std::string_view section, std::string_view key);

  // True when every line is blank, a comment, a section header or (below a
  // header) a "key=value" line: a file this format may be written into. A
  // script, a JSON file or a shell profile is not, though each line of it
  // would read as some key.
  bool is_profile_text() const;

  std::vector<std::string> section_names() const;
  std::vector<std::string> key_names(std::string_view section) const;

  // The file's bytes: Latin-1, every line ended by CR LF.
  std::string serialize() const;
  // Writes the file as a whole. The file keeps its permissions; a new file
  // gets 0666 less the umask, or exactly `mode` when it is given.
  bool save(const std::string& path, std::optional<mode_t> mode = std::nullopt) const;
  // The same, saying why a write failed (see atomic_file.h).
  FileWriteResult write(const std::string& path, const AtomicWriteOptions& options) const;

 private:
  enum class LineKind { kOther, kSection, kKey };
  // One line as read, its parts seen in the text it came from.
  struct LineView {
    std::string_view text;  // Latin-1, without the line end
    LineKind kind = LineKind::kOther;
    std::string_view name;   // trimmed section or key name
    std::string_view value;  // trimmed value of a key line
  };
  struct Line {
    std::string text;  // Latin-1, without the line end
    LineKind kind = LineKind::kOther;
    // Where the trimmed name and value lie in the text.
    std::uint32_t name_at = 0, name_length = 0, value_at = 0, value_length = 0;
    std::string_view name() const { return std::string_view(text).substr(name_at, name_length); }
    std::string_view value() const { return std::string_view(text).substr(value_at, value_length); }
  };
  struct Range {
    std::size_t header;  // index of the section's header line
    std::size_t end;     // one past its last line
  };
  // Offsets into text_ of a section header, or of a key line and the header
  // of its section; hash of the names without regard to letter case.
  struct SectionEntry {
    std::uint32_t hash;
    std::uint32_t header;
  };
  struct KeyEntry {
    std::uint32_t hash;
    std::uint32_t line;
    std::uint32_t header;
  };

  static ProfileFile adopt(std::string latin1);
  static LineView view_line(std::string_view text);
  static Line parse_line(std::string text);
  template <typename Visit>
  void each_line(Visit visit) const;
  std::optional<std::string_view> stored_value(std::string_view latin1_section,
                                               std::string_view latin1_key) const;
  void build_index();
  // Turns the text into lines of their own, for a change.
  void take_lines_apart();
  // Puts a line at a place (or at the end), keeping tags_ beside lines_.
  void put_line(std::size_t at, Line line);
  static std::uint32_t tag_of(const Line& line);
  std::optional<Range> find_section(std::string_view latin1_section) const;
  std::optional<std::size_t> find_key(const Range& range, std::string_view latin1_key) const;

  // Until its first change a profile is the text of its file and an index of
  // its sections and keys, so reading even a large file takes little more
  // memory than the file itself and each look-up a few steps.
  // The index is built with the profile, so reading it changes nothing and
  // two threads may read one profile at once.
  std::string text_;
  std::vector<SectionEntry> sections_;
  std::vector<KeyEntry> keys_;
  // After a change: one entry per line, and beside it a tag of its kind and
  // name, so that a search passes over a large file without touching its
  // lines.
  bool split_ = false;
  std::vector<Line> lines_;
  std::vector<std::uint32_t> tags_;
};

// One read or one write, loading (and saving) the file for this call only.
std::string read_profile_string(const std::string& path, std::string_view section, std::string_view key,
                                std::string_view default_value, int max_chars = kProfileValueMaxChars);
bool write_profile_string(const std::string& path, std::string_view section, std::string_view key,
                          std::string_view value);

// Text conversions used on disk.
std::string utf8_to_latin1(std::string_view utf8);
std::string latin1_to_utf8(std::string_view latin1);

}  // namespace qrm
