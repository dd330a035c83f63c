#include "params/display_format.h"

#include <cstdint>
#include <string>

#include "params/catalogue.h"
#include "params/catalogue_layout.h"

namespace qrm {

namespace {

// Every placeholder must be closed within the first 100 characters: the
// device only looks that far for the closing bracket.
constexpr std::size_t kLastBracketPosition = 99;
constexpr std::uint32_t kMaxFractionalDigits = 6;
constexpr std::uint32_t kMaxNumberOfDigits = 13;

// The text as the device's zero-filled buffer holds it.
class TextBuffer {
 public:
  explicit TextBuffer(std::string_view text) : text_(text) {}
  char at(std::size_t pos) const { return pos < text_.size() ? text_[pos] : '\0'; }

 private:
  std::string_view text_;
};

bool is_c_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// One "%u" conversion as the C library performs it: leading white space, an
// optional sign, decimal digits; a value too large for the library's long
// becomes all ones, and the result keeps its low 32 bits.
bool scan_unsigned(const TextBuffer& buf, std::size_t& pos, std::uint32_t& out) {
  while (is_c_space(buf.at(pos))) ++pos;
  bool negative = false;
  if (buf.at(pos) == '+' || buf.at(pos) == '-') {
    negative = buf.at(pos) == '-';
    ++pos;
  }
  if (buf.at(pos) < '0' || buf.at(pos) > '9') return false;
  std::uint64_t value = 0;
  bool overflow = false;
  for (char c = buf.at(pos); c >= '0' && c <= '9'; c = buf.at(++pos)) {
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (value > (UINT64_MAX - digit) / 10) overflow = true;
    if (!overflow) value = value * 10 + digit;
  }
  if (overflow) {
    value = UINT64_MAX;
  } else if (negative) {
    value = ~value + 1;
  }
  out = static_cast<std::uint32_t>(value);
  return true;
}

struct PlaceholderFields {
  int count = 0;
  std::uint32_t number[5] = {};
};

// Reads like "%u;%u;%u;%u;%u;%c" and returns how many fields were read.
PlaceholderFields scan_placeholder(const TextBuffer& buf, std::size_t pos) {
  PlaceholderFields f;
  for (int i = 0; i < 5; ++i) {
    if (i > 0) {
      if (buf.at(pos) != ';') return f;
      ++pos;
    }
    if (!scan_unsigned(buf, pos, f.number[i])) return f;
    ++f.count;
  }
  if (buf.at(pos) != ';') return f;
  ++pos;
  if (buf.at(pos) == '\0') return f;  // the text ends: no character to read
  ++f.count;
  return f;
}

constexpr std::string_view kErrorMessagePlaceholder = "{ERRMSG}";
constexpr std::string_view kErrorInfoPlaceholder = "{ERRINF}";

}  // namespace

bool check_DisplayString(std::string_view text, std::size_t maxLength) {
  const TextBuffer buf(text);
  if (text.starts_with(kErrorMessagePlaceholder) || text.starts_with(kErrorInfoPlaceholder)) {
    return false;
  }
  bool error = false;
  std::size_t p = 0;
  while (p < maxLength) {
    if (buf.at(p) != '{') {
      ++p;
      continue;
    }
    ++p;  // the character after "{"
    const PlaceholderFields fields = scan_placeholder(buf, p);
    if (fields.count != 4 && fields.count != 6) error = true;

    std::size_t next = p;  // no closing bracket: go on after the "{"
    // A "{" so late that its "}" cannot lie within the window is never closed.
    if (p >= kLastBracketPosition) error = true;
    if (p < kLastBracketPosition) {
      for (std::size_t q = p + 1; q <= kLastBracketPosition; ++q) {
        const char c = buf.at(q);
        if (c == '}') {
          next = q + 1;
          break;
        }
        if (c == '{') error = true;
        if (q == kLastBracketPosition) error = true;
      }
    }
    if (fields.number[2] > kMaxFractionalDigits || fields.number[3] > kMaxNumberOfDigits) {
      error = true;
    }
    p = next;
  }
  return error;
}

DisplayCopyButtons::DisplayCopyButtons(FormModel& form) {
  for (const DisplayLineBlock& block : display_layout()) {
    bind(form, block.copy_default_text_button, block.default_text_walk);
    bind(form, block.copy_alternative_text_button, block.alternative_text_walk);
    bind(form, block.copy_startup_text_button, block.startup_text_walk);
  }
}

void DisplayCopyButtons::bind(FormModel& form, std::string_view button, int walk) {
  const CatalogueRow* row = find_row_by_walk(walk);
  if (row == nullptr) return;
  form.button(button).set_text(kCopyTextButtonText);
  bindings_.push_back({std::string(button), form.label(row->label), form.text_box(row->editor)});
}

bool DisplayCopyButtons::click(std::string_view button) {
  for (const Binding& b : bindings_) {
    if (b.button == button) {
      b.editor.set_text(b.label.text());
      return true;
    }
  }
  return false;
}

}  // namespace qrm
