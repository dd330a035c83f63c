/*
 * Reads and edits INI-style text held as Latin-1, while names and values cross the interface as
 * UTF-8. A loaded file is checked for being text and then kept whole, with sorted hash tables of
 * sections and keys that point into it by offset. The first edit takes the text apart into lines
 * with a parallel array of tags, and from then on lookups scan those instead. Both forms follow
 * the same rule: names ignore letter case, and the first section and the first key of a name win.
 * Saving joins the lines again and hands them to an atomic write.
 */
#include "platform/private_profile.h"

#include "platform/outside_file.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <tuple>
#include <utility>

namespace qrm {

namespace {

// How much of a file's start is looked at to tell text from other files.
constexpr std::size_t kSniffBytes = 4096;
// More control characters than one in this many: not a text.
constexpr std::size_t kBinaryControlShare = 10;
constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kLineEnd = "\r\n";

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string_view trim_blanks(std::string_view s) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
  return s;
}

// Letter case folding in Latin-1: A-Z and the accented capitals except the
// multiplication sign.
unsigned char fold(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return static_cast<unsigned char>(c + 32);
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<unsigned char>(c + 32);
  return c;
}

// Compares byte by byte, which works because both sides are Latin-1, one byte a character. The
// lookups use it to confirm a hash match, since different names can share a hash.
bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (fold(static_cast<unsigned char>(a[i])) != fold(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

// Removes one pair of matching quotes around the whole value.
std::string_view strip_quotes(std::string_view value) {
  // The size check keeps a lone quote from counting as both ends of a pair. Only the outer pair
  // goes, and a value such as "abc' with unlike ends stays as it is.
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

// Calls visit(line, offset) for every line of a text: any line end (CR LF,
// LF or CR alone) ends one, and a last line needs none.
template <typename Visit>
void each_text_line(std::string_view bytes, Visit visit) {
  std::size_t start = 0;
  while (start < bytes.size()) {
    // Without a further line end the search gives npos, which min() turns into the text's size, so
    // the last line is still visited.
    const std::size_t end = std::min(bytes.find_first_of("\r\n", start), bytes.size());
    visit(bytes.substr(start, end - start), start);
    start = end;
    // CR LF must be stepped over as one end, or each such line would be followed by an empty one.
    // The text a CR LF LF b gives three lines: a, an empty one and b.
    if (start < bytes.size() && bytes[start] == '\r') {
      ++start;
      if (start < bytes.size() && bytes[start] == '\n') ++start;
    } else if (start < bytes.size()) {
      ++start;  // a lone LF
    }
  }
}

// FNV-1a over the letters folded to one case.
constexpr std::uint32_t kHashStart = 2166136261u;
constexpr std::uint32_t kHashPrime = 16777619u;

std::uint32_t fold_into_hash(std::uint32_t hash, std::string_view text) {
  for (const char c : text) hash = (hash ^ fold(static_cast<unsigned char>(c))) * kHashPrime;
  return hash;
}

std::uint32_t folded_hash(std::string_view name) { return fold_into_hash(kHashStart, name); }

// A key under its section: a line break cannot be part of either name.
std::uint32_t key_hash(std::uint32_t section_hash, std::string_view key) {
  // This is one more hash step, for a line feed between the names. Section ab with key c and
  // section a with key bc thus feed different bytes into the hash.
  return fold_into_hash((section_hash ^ '\n') * kHashPrime, key);
}

// The index keeps offsets in 32 bits.
constexpr std::size_t kMaxIndexedBytes = 0xFFFFFFFFu;
// A line's tag keeps 30 bits of its name's hash beside its kind.
constexpr std::uint32_t kTagHashBits = (1u << 30) - 1;

// Ends the text at its first NUL and then at max_chars. The limit counts Latin-1 characters before
// the conversion, so no UTF-8 sequence is split, but the result can have more bytes than
// max_chars: four letters "über" cut to 2 give "üb", which is three bytes.
std::string cut(std::string_view latin1, int max_chars) {
  latin1 = latin1.substr(0, std::min(latin1.find('\0'), latin1.size()));
  if (max_chars <= 0) return {};
  return latin1_to_utf8(latin1.substr(0, static_cast<std::size_t>(max_chars)));
}

bool name_is_writable(std::string_view name) {
  // The length 3 is given because the literal holds a NUL, at which a plain conversion to
  // string_view would stop.
  return !name.empty() && name.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

// The path comes from outside (a dialog, a remote client, the command
// line): it is read only as a bounded regular file, never waited on.
bool read_file(const std::string& path, std::string& bytes, ProfileFile::LoadStatus& status,
               std::string& reason) {
  // Only the cap is set here, so a symbolic link as the last part of the path is followed and no
  // stop flag is watched.
  OutsideReadResult read = read_outside_file(path, OutsideReadOptions{ProfileFile::kMaxFileBytes});
  switch (read.error) {
    case OutsideFileError::kNone:
      bytes = std::move(read.bytes);
      status = ProfileFile::LoadStatus::kLoaded;
      return true;
    case OutsideFileError::kMissing:
      status = ProfileFile::LoadStatus::kMissing;
      break;
    case OutsideFileError::kTooLarge:
      status = ProfileFile::LoadStatus::kTooLarge;
      break;
    default:
      status = ProfileFile::LoadStatus::kUnreadable;
      break;
  }
  // The reasons begin with a verb, so "is a FIFO" becomes "it is a FIFO".
  reason = "it " + read.reason();
  return false;
}

// UTF-16 (with a byte-order mark, or a zero in every other byte) or binary
// (many control characters), judged from the start of the file.
ProfileFile::LoadStatus classify(std::string_view bytes) {
  if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF")) return ProfileFile::LoadStatus::kUtf16;
  const std::string_view start = bytes.substr(0, kSniffBytes);
  // Zeros are counted apart for even and odd offsets: plain letters in little-endian UTF-16 have
  // theirs at odd offsets, in big-endian at even ones.
  std::size_t zeros[2] = {0, 0};
  std::size_t controls = 0;
  for (std::size_t i = 0; i < start.size(); ++i) {
    const auto c = static_cast<unsigned char>(start[i]);
    if (c == 0) ++zeros[i % 2];
    const bool line_or_tab = c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
    if ((c < 0x20 && !line_or_tab) || c == 0x7F) ++controls;
  }
  // Nine tenths of one half must be zero. With the full 4096 bytes half is 2048, so 1844 zeros at
  // even or at odd offsets are enough. Fewer than four bytes are not judged this way.
  const std::size_t half = start.size() / 2;
  // ASCII in UTF-16 has a zero in nearly every other byte.
  if (half >= 2 && (zeros[0] * 10 >= half * 9 || zeros[1] * 10 >= half * 9)) {
    return ProfileFile::LoadStatus::kUtf16;
  }
  // In 4096 bytes 410 control characters are too many and 409 are not. Zero bytes count among
  // them, and an empty file passes as text.
  if (controls * kBinaryControlShare > start.size()) return ProfileFile::LoadStatus::kNotText;
  return ProfileFile::LoadStatus::kLoaded;
}

}  // namespace

// Decodes one character at a time and writes one byte for each. The bytes C3 A4 give 3 from the
// lead, then (3 << 6) | 0x24 = 0xE4. A valid character above 0xFF becomes a single question mark.
std::string utf8_to_latin1(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  std::size_t i = 0;
  while (i < utf8.size()) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    if (lead < 0x80) {
      out.push_back(static_cast<char>(lead));
      ++i;
      continue;
    }
    int length = 0;
    char32_t code = 0;
    // Leads C0 and C1 could only begin overlong forms, so they fall through with length 0 and
    // count as invalid, as does a stray continuation byte.
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
      code = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      code = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      code = lead & 0x07u;
    }
    // The length is compared with the remaining bytes before the loop, so a sequence cut off at
    // the end of the text is never read past it.
    bool valid = length > 0 && i + static_cast<std::size_t>(length) <= utf8.size();
    for (int k = 1; valid && k < length; ++k) {
      const auto next = static_cast<unsigned char>(utf8[i + static_cast<std::size_t>(k)]);
      valid = (next & 0xC0u) == 0x80u;
      code = (code << 6) | (next & 0x3Fu);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not characters.
    valid = valid && !(length == 3 && code < 0x800) && !(length == 4 && code < 0x10000) &&
            !(code >= 0xD800 && code <= 0xDFFF) && code <= 0x10FFFF;
    if (!valid) {
      out.push_back('?');
      // Only the bad lead is skipped, so what follows gets its own chance: C3 followed by the
      // letter a gives a question mark and then a.
      ++i;
      continue;
    }
    out.push_back(code <= 0xFF ? static_cast<char>(code) : '?');
    i += static_cast<std::size_t>(length);
  }
  return out;
}

std::string latin1_to_utf8(std::string_view latin1) {
  std::string out;
  out.reserve(latin1.size());
  for (const char c : latin1) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      out.push_back(c);
    } else {
      // 0xE4 becomes C3 A4: its top two bits go into the first byte, the lower six into the
      // second. No Latin-1 character needs more than two bytes.
      out.push_back(static_cast<char>(0xC0 | (byte >> 6)));
      out.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
    }
  }
  return out;
}

// Sorts one line into section, key or neither, without copying. The views in the result point into
// the given text, so they last only as long as it does. Both the index and the split form rely on
// this one reading of a line.
ProfileFile::LineView ProfileFile::view_line(std::string_view text) {
  LineView line;
  line.text = text;
  const std::string_view content = trim_blanks(text);
  if (content.empty() || content.front() == ';') return line;
  if (content.front() == '[') {
    // The name ends at the first closing bracket and whatever follows it is ignored. A line that
    // opens a bracket and never closes it is neither a section nor a key, even if it holds an
    // equals sign.
    const std::size_t close = content.find(']');
    if (close != std::string_view::npos) {
      line.kind = LineKind::kSection;
      line.name = trim_blanks(content.substr(1, close - 1));
    }
    return line;
  }
  // The first equals sign divides the line, so a=b=c is key a with value b=c. A line without one
  // is a key with an empty value, because substr() with npos takes the whole line.
  const std::size_t equals = content.find('=');
  const std::string_view key = trim_blanks(content.substr(0, equals));
  if (key.empty()) return line;
  line.kind = LineKind::kKey;
  line.name = key;
  if (equals != std::string_view::npos) line.value = trim_blanks(content.substr(equals + 1));
  return line;
}

// Records offsets instead of views because the line is moved about in a vector, and a short string
// carries its characters along inside the object. The text is therefore moved into its place first
// and read afterwards. For "a = 5" the name is at 0 and the value at 4, each of length 1.
ProfileFile::Line ProfileFile::parse_line(std::string text) {
  Line line;
  line.text = std::move(text);
  const LineView view = view_line(line.text);
  const auto at = [&line](std::string_view part) {
    // An empty part may be a default view with no data pointer, from which no offset could be
    // computed.
    return part.empty() ? 0u : static_cast<std::uint32_t>(part.data() - line.text.data());
  };
  line.kind = view.kind;
  line.name_at = at(view.name);
  line.name_length = static_cast<std::uint32_t>(view.name.size());
  line.value_at = at(view.value);
  line.value_length = static_cast<std::uint32_t>(view.value.size());
  return line;
}

// The kind in the top two bits, the folded name's hash in the others.
std::uint32_t ProfileFile::tag_of(const Line& line) {
  // Sections and keys have a nonzero kind in the top bits, so 0 can never match a wanted tag.
  if (line.kind == LineKind::kOther) return 0;
  const std::uint32_t kind = line.kind == LineKind::kSection ? 1u : 2u;
  return (kind << 30) | (folded_hash(line.name()) & kTagHashBits);
}

// Inserts into both arrays at the same index; tags_[i] must describe lines_[i], or the searches
// miss lines. The tag is taken before the line is moved away.
void ProfileFile::put_line(std::size_t at, Line line) {
  const std::uint32_t tag = tag_of(line);
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), std::move(line));
  tags_.insert(tags_.begin() + static_cast<std::ptrdiff_t>(at), tag);
}

template <typename Visit>
void ProfileFile::each_line(Visit visit) const {
  // After the split text_ is empty and the lines hold the content; before it, each line is read
  // afresh from text_.
  if (split_) {
    for (const Line& line : lines_) visit(LineView{line.text, line.kind, line.name(), line.value()});
    return;
  }
  each_text_line(text_, [&visit](std::string_view line, std::size_t) { visit(view_line(line)); });
}

// Takes over text that is already Latin-1 and picks its form: indexed as a rule, split at once
// when an offset would not fit the index.
ProfileFile ProfileFile::adopt(std::string latin1) {
  ProfileFile file;
  file.text_ = std::move(latin1);
  // Offsets into the text are kept in 32 bits; no profile comes near that.
  if (file.text_.size() > kMaxIndexedBytes) {
    file.take_lines_apart();
  } else {
    file.build_index();
  }
  return file;
}

ProfileFile ProfileFile::parse(std::string_view bytes) {
  // An editor that saved the file as UTF-8 marks it so; its characters are
  // then taken as UTF-8 rather than one byte each, and the mark itself is
  // no part of the first line (which would hide the first section).
  if (bytes.starts_with(kUtf8Mark)) return adopt(utf8_to_latin1(bytes.substr(kUtf8Mark.size())));
  return adopt(std::string(bytes));
}

ProfileFile ProfileFile::load(const std::string& path, LoadStatus* status, std::string* reason) {
  std::string bytes;
  std::string why;
  LoadStatus result = LoadStatus::kMissing;
  bool ok = read_file(path, bytes, result, why);
  if (ok) {
    result = classify(bytes);
    ok = result == LoadStatus::kLoaded;
    // For a loaded file describe() gives an empty text, so the caller's reason is cleared on
    // success.
    why = std::string(describe(result));
  }
  if (status != nullptr) *status = result;
  if (reason != nullptr) *reason = std::move(why);
  if (!ok) return ProfileFile();
  // Marked text needs the conversion in parse(); otherwise the buffer is moved on, which spares a
  // copy of the whole file.
  if (std::string_view(bytes).starts_with(kUtf8Mark)) return parse(bytes);
  return adopt(std::move(bytes));
}

void ProfileFile::build_index() {
  if (split_) return;
  std::size_t line_count = 0;
  each_text_line(text_, [&line_count](std::string_view, std::size_t) { ++line_count; });
  // The number of lines is an upper bound for the keys, so the table does not have to grow while
  // it is filled.
  keys_.reserve(line_count);
  // Stays empty until the first section header. Keys above it belong to no section and are left
  // out, so no lookup finds them.
  std::optional<std::uint32_t> header;
  std::uint32_t section_hash = 0;
  each_text_line(text_, [&](std::string_view text, std::size_t offset) {
    const LineView line = view_line(text);
    const auto at = static_cast<std::uint32_t>(offset);
    if (line.kind == LineKind::kSection) {
      header = at;
      section_hash = folded_hash(line.name);
      sections_.push_back({section_hash, at});
    } else if (line.kind == LineKind::kKey && header) {
      keys_.push_back({key_hash(section_hash, line.name), at, *header});
    }
  });
  // Sorted by hash and then by place, so the first match of a name is the
  // one nearest the top, as the reading rules want.
  std::sort(sections_.begin(), sections_.end(),
            [](const SectionEntry& a, const SectionEntry& b) { return std::tie(a.hash, a.header) < std::tie(b.hash, b.header); });
  std::sort(keys_.begin(), keys_.end(),
            [](const KeyEntry& a, const KeyEntry& b) { return std::tie(a.hash, a.line) < std::tie(b.hash, b.line); });
  // Shrinking copies the index once more; only worth it when much is spare.
  if (keys_.size() < keys_.capacity() / 2) keys_.shrink_to_fit();
  sections_.shrink_to_fit();
}

// Gives the raw value, quotes included, as a view into text_ or into a stored line. A later edit
// can invalidate it, so the callers copy what they need at once. Both names must already be
// trimmed Latin-1.
std::optional<std::string_view> ProfileFile::stored_value(std::string_view latin1_section,
                                                          std::string_view latin1_key) const {
  if (split_) {
    const auto range = find_section(latin1_section);
    if (!range) return std::nullopt;
    const auto line = find_key(*range, latin1_key);
    if (!line) return std::nullopt;
    return lines_[*line].value();
  }
  const auto line_at = [this](std::uint32_t offset) {
    const std::string_view rest = std::string_view(text_).substr(offset);
    return view_line(rest.substr(0, std::min(rest.find_first_of("\r\n"), rest.size())));
  };
  const std::uint32_t section_hash = folded_hash(latin1_section);
  // The comparison looks at the hash alone, so the range holds all sections of that hash in file
  // order. The search after it drops other names that happen to share the hash and stops at the
  // topmost real match.
  const auto sections = std::equal_range(
      sections_.begin(), sections_.end(), SectionEntry{section_hash, 0},
      [](const SectionEntry& a, const SectionEntry& b) { return a.hash < b.hash; });
  const auto section = std::find_if(sections.first, sections.second, [&](const SectionEntry& e) {
    return equal_ignoring_case(line_at(e.header).name, latin1_section);
  });
  if (section == sections.second) return std::nullopt;
  const auto keys = std::equal_range(keys_.begin(), keys_.end(), KeyEntry{key_hash(section_hash, latin1_key), 0, 0},
                                     [](const KeyEntry& a, const KeyEntry& b) { return a.hash < b.hash; });
  for (auto key = keys.first; key != keys.second; ++key) {
    // Repeated sections of one name give their keys equal hashes, and the header offset tells them
    // apart. With [A] x=1 followed by a second [A] y=2, asking for y in A finds nothing.
    if (key->header != section->header) continue;
    const LineView line = line_at(key->line);
    if (equal_ignoring_case(line.name, latin1_key)) return line.value;
  }
  return std::nullopt;
}

// Changes from the indexed text to single lines that can be edited. There is no way back, and a
// second call does nothing, so every edit may start with it.
void ProfileFile::take_lines_apart() {
  if (split_) return;
  std::size_t line_count = 0;
  each_text_line(text_, [&line_count](std::string_view, std::size_t) { ++line_count; });
  lines_.reserve(line_count);
  tags_.reserve(line_count);
  each_text_line(text_, [this](std::string_view text, std::size_t) {
    lines_.push_back(parse_line(std::string(text)));
    tags_.push_back(tag_of(lines_.back()));
  });
  split_ = true;
  // Swapping with a temporary gives the memory back, where clear() could keep it reserved. The
  // offsets in both tables are meaningless once the text is gone.
  std::string().swap(text_);
  std::vector<SectionEntry>().swap(sections_);
  std::vector<KeyEntry>().swap(keys_);
}

std::string_view ProfileFile::describe(LoadStatus status) {
  switch (status) {
    case LoadStatus::kLoaded:
    case LoadStatus::kMissing:
      return {};
    case LoadStatus::kUnreadable:
      return "it cannot be read";
    case LoadStatus::kTooLarge: {
      // Static, so that the returned view still points at living text after the call.
      static const std::string text = "it is larger than " + describe_size(kMaxFileBytes);
      return text;
    }
    case LoadStatus::kUtf16:
      return "it is a UTF-16 text, not a single-byte text";
    case LoadStatus::kNotText:
      return "it is not a text file";
  }
  return {};
}

// Works on the split form only. The range starts at the header and ends before the next section
// header or at the end of the file: for the lines [A], x=1, [B] it is 0 to 2.
std::optional<ProfileFile::Range> ProfileFile::find_section(std::string_view latin1_section) const {
  const std::uint32_t wanted = (1u << 30) | (folded_hash(latin1_section) & kTagHashBits);
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    // The tag rules out nearly all lines by one integer comparison; the names are compared only
    // when it matches.
    if (tags_[i] != wanted || !equal_ignoring_case(lines_[i].name(), latin1_section)) continue;
    std::size_t end = i + 1;
    while (end < tags_.size() && (tags_[end] >> 30) != 1u) ++end;
    return Range{i, end};
  }
  return std::nullopt;
}

std::optional<std::size_t> ProfileFile::find_key(const Range& range, std::string_view latin1_key) const {
  const std::uint32_t wanted = (2u << 30) | (folded_hash(latin1_key) & kTagHashBits);
  for (std::size_t i = range.header + 1; i < range.end; ++i) {
    if (tags_[i] == wanted && equal_ignoring_case(lines_[i].name(), latin1_key)) return i;
  }
  return std::nullopt;
}

std::optional<std::string> ProfileFile::value(std::string_view section, std::string_view key) const {
  const auto stored = stored_value(trim_blanks(utf8_to_latin1(section)), trim_blanks(utf8_to_latin1(key)));
  if (!stored) return std::nullopt;
  // INT_MAX sets no practical length limit, but the value still ends at its first NUL.
  // whole_value() differs in keeping what comes after one.
  return cut(strip_quotes(*stored), INT_MAX);
}

std::optional<std::string> ProfileFile::whole_value(std::string_view section, std::string_view key) const {
  const auto stored = stored_value(trim_blanks(utf8_to_latin1(section)), trim_blanks(utf8_to_latin1(key)));
  if (!stored) return std::nullopt;
  return latin1_to_utf8(strip_quotes(*stored));
}

// Stricter than the lookups, so that ordinary prose is turned down: content above the first header
// fails, and so does a line below it without an equals sign. An empty text, or one of blank lines
// and semicolon comments, passes. each_line() cannot stop early, so after a failure the remaining
// lines are merely skipped.
bool ProfileFile::is_profile_text() const {
  bool below_header = false;
  bool profile = true;
  each_line([&](const LineView& line) {
    const std::string_view content = trim_blanks(line.text);
    if (!profile || content.empty() || content.front() == ';') return;
    if (line.kind == LineKind::kSection) {
      below_header = true;
      return;
    }
    // "#" starts a comment in many profile files, but also every shell
    // script; above the first header it does not make a profile.
    if (below_header && content.front() == '#') return;
    if (!below_header || line.kind != LineKind::kKey || content.find('=') == std::string_view::npos) {
      profile = false;
    }
  });
  return profile;
}

std::string ProfileFile::read_string(std::string_view section, std::string_view key,
                                     std::string_view default_value, int max_chars) const {
  // A key that is present with an empty value counts as found and gives an empty string, not the
  // default.
  if (const auto stored = stored_value(trim_blanks(utf8_to_latin1(section)), trim_blanks(utf8_to_latin1(key)))) {
    return cut(strip_quotes(*stored), max_chars);
  }
  std::string fallback = utf8_to_latin1(default_value);
  while (!fallback.empty() && fallback.back() == ' ') fallback.pop_back();
  return cut(fallback, max_chars);
}

// Replaces the key's first line in the first section of that name, or adds what is missing. Names
// are checked before anything changes, so a refused call leaves the profile as it was.
bool ProfileFile::write_string(std::string_view section, std::string_view key, std::string_view value) {
  const std::string section_name(trim_blanks(utf8_to_latin1(section)));
  const std::string key_name(trim_blanks(utf8_to_latin1(key)));
  if (!name_is_writable(section_name) || section_name.find(']') != std::string::npos) return false;
  // Such a name would not read back as written: the key would end at its equals sign, and a
  // leading semicolon or bracket would make the line a comment or a header.
  if (!name_is_writable(key_name) || key_name.find('=') != std::string::npos || key_name.front() == ';' ||
      key_name.front() == '[') {
    return false;
  }
  take_lines_apart();
  // A line break inside the value would start a new line in the file, and reading stops at a NUL,
  // so each of them becomes a space.
  std::string stored = utf8_to_latin1(value);
  std::replace_if(
      stored.begin(), stored.end(), [](char c) { return c == '\r' || c == '\n' || c == '\0'; }, ' ');

  const auto range = find_section(section_name);
  if (!range) {
    put_line(lines_.size(), parse_line("[" + section_name + "]"));
    put_line(lines_.size(), parse_line(key_name + "=" + stored));
    return true;
  }
  if (const auto line = find_key(*range, key_name)) {
    // The file's own spelling of the key is kept, but not the blanks around the equals sign:
    // writing 19 to "Baud = 96" under the name baud gives "Baud=19".
    lines_[*line] = parse_line(std::string(lines_[*line].name()) + "=" + stored);
    tags_[*line] = tag_of(lines_[*line]);
    return true;
  }
  // The new key goes after the last line that is not blank, so the gap before the next section
  // stays. With [A], x=1, a blank line and [B], it is inserted at 2.
  std::size_t insert_at = range->header + 1;
  for (std::size_t i = range->header + 1; i < range->end; ++i) {
    if (!trim_blanks(lines_[i].text).empty()) insert_at = i + 1;
  }
  put_line(insert_at, parse_line(key_name + "=" + stored));
  return true;
}

bool ProfileFile::erase_key(std::string_view section, std::string_view key) {
  take_lines_apart();
  const auto range = find_section(trim_blanks(utf8_to_latin1(section)));
  if (!range) return false;
  const auto line = find_key(*range, trim_blanks(utf8_to_latin1(key)));
  if (!line) return false;
  // Line and tag go together to keep the arrays in step. Only the first match is removed, so a
  // repeated key further down becomes the one that is read.
  lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(*line));
  tags_.erase(tags_.begin() + static_cast<std::ptrdiff_t>(*line));
  return true;
}

std::vector<std::string> ProfileFile::section_names() const {
  std::vector<std::string> names;
  each_line([&names](const LineView& line) {
    if (line.kind != LineKind::kSection) return;
    const bool seen = std::any_of(names.begin(), names.end(), [&](const std::string& n) {
      // The names collected so far are UTF-8 and are turned back for the comparison; every Latin-1
      // character survives that round trip.
      return equal_ignoring_case(utf8_to_latin1(n), line.name);
    });
    if (!seen) names.push_back(latin1_to_utf8(line.name));
  });
  return names;
}

std::vector<std::string> ProfileFile::key_names(std::string_view section) const {
  const std::string wanted(trim_blanks(utf8_to_latin1(section)));
  std::vector<std::string> latin1_names;
  // Only the first section of the name counts, and in it the first line of
  // each key.
  bool seen_section = false;
  bool inside = false;
  each_line([&](const LineView& line) {
    if (line.kind == LineKind::kSection) {
      // Any header ends the section being listed, and seen_section keeps a later one of the same
      // name from opening it again, which matches what the lookups can find.
      inside = !seen_section && equal_ignoring_case(line.name, wanted);
      seen_section = seen_section || inside;
      return;
    }
    if (!inside || line.kind != LineKind::kKey) return;
    const bool seen = std::any_of(latin1_names.begin(), latin1_names.end(),
                                  [&](const std::string& n) { return equal_ignoring_case(n, line.name); });
    if (!seen) latin1_names.emplace_back(line.name);
  });
  std::vector<std::string> names;
  names.reserve(latin1_names.size());
  for (const std::string& n : latin1_names) names.push_back(latin1_to_utf8(n));
  return names;
}

// Goes over the lines twice, first to add up the size and then to fill the buffer. Each line gets
// CR LF whatever ended it before, the last one too: a LF b becomes six bytes. No UTF-8 mark is
// written, as the text is Latin-1.
std::string ProfileFile::serialize() const {
  std::size_t size = 0;
  each_line([&size](const LineView& line) { size += line.text.size() + kLineEnd.size(); });
  std::string bytes;
  bytes.reserve(size);
  each_line([&bytes](const LineView& line) {
    bytes += line.text;
    bytes += kLineEnd;
  });
  return bytes;
}

bool ProfileFile::save(const std::string& path, std::optional<mode_t> mode) const {
  AtomicWriteOptions options;
  options.mode = mode;
  return write(path, options).ok();
}

FileWriteResult ProfileFile::write(const std::string& path, const AtomicWriteOptions& options) const {
  return write_file_atomically(path, serialize(), options);
}

std::string read_profile_string(const std::string& path, std::string_view section, std::string_view key,
                                std::string_view default_value, int max_chars) {
  // A file that is missing or refused loads as an empty profile, so the caller gets the default.
  return ProfileFile::load(path).read_string(section, key, default_value, max_chars);
}

bool write_profile_string(const std::string& path, std::string_view section, std::string_view key,
                          std::string_view value) {
  ProfileFile::LoadStatus status = ProfileFile::LoadStatus::kMissing;
  ProfileFile file = ProfileFile::load(path, &status);
  // A file that exists but was refused has also loaded as empty, and saving would replace its
  // content with this one key. A missing file may go on and is created by the save.
  if (status != ProfileFile::LoadStatus::kLoaded && status != ProfileFile::LoadStatus::kMissing) return false;
  return file.write_string(section, key, value) && file.save(path);
}

}  // namespace qrm
