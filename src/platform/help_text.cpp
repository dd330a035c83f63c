#include "platform/help_text.h"

#include <vector>

namespace qrm {

namespace {

constexpr std::size_t kOptionIndent = 2;

std::size_t indent_of(std::string_view line) {
  const std::size_t at = line.find_first_not_of(' ');
  return at == std::string_view::npos ? line.size() : at;
}

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    lines.push_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// A line's text, trimmed, after the words so far. Blanks inside it stay as
// they are ("default \"6270-QRM SW G01     \"").
void append_words(std::string_view text, std::string& words) {
  const std::size_t start = text.find_first_not_of(' ');
  if (start == std::string_view::npos) return;
  const std::size_t end = text.find_last_not_of(' ') + 1;
  if (!words.empty()) words.push_back(' ');
  words.append(text.substr(start, end - start));
}

// `head` is the start of the first line (option name, or nothing), `words`
// the text to fill in after it, later lines indented by `indent`.
void fill(std::string_view head, std::string_view words, std::size_t indent, std::size_t width,
          std::string& out) {
  std::string line(head);
  bool line_has_words = false;
  std::size_t at = 0;
  while (at < words.size()) {
    std::size_t end = words.find(' ', at);
    if (end == std::string_view::npos) end = words.size();
    const std::string_view word = words.substr(at, end - at);
    const std::size_t needed = help_columns(line) + (line_has_words ? 1 : 0) + help_columns(word);
    if (line_has_words && needed > width) {
      out += line + '\n';
      line.assign(indent, ' ');
      line_has_words = false;
    }
    if (line_has_words) line.push_back(' ');
    line.append(word);
    line_has_words = true;
    at = end + 1;
  }
  out += line + '\n';
}

}  // namespace

std::size_t help_columns(std::string_view line) {
  std::size_t columns = 0;
  for (const char c : line)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++columns;
  return columns;
}

std::string wrap_help_text(std::string_view text, std::size_t width) {
  const std::vector<std::string_view> lines = split_lines(text);
  std::string out;
  for (std::size_t i = 0; i < lines.size();) {
    const std::string_view line = lines[i];
    const std::size_t indent = indent_of(line);
    if (line.empty() || indent == line.size()) {
      out += '\n';
      ++i;
    } else if (indent == 0) {
      std::string words;
      do {
        append_words(lines[i], words);
        ++i;
      } while (words.back() != ':' && i < lines.size() && !lines[i].empty() && indent_of(lines[i]) == 0);
      fill("", words, 0, width, out);
    } else if (indent == kOptionIndent) {
      // The option's own text ends at the first run of two blanks.
      std::size_t text_at = line.find("  ", indent);
      text_at = text_at == std::string_view::npos ? line.size() : line.find_first_not_of(' ', text_at);
      if (text_at == std::string_view::npos) text_at = line.size();
      // A name that fills its column to one blank before the text: the
      // continuation lines show where the text begins.
      if (text_at == line.size() && i + 1 < lines.size()) {
        const std::size_t below = indent_of(lines[i + 1]);
        if (below > kOptionIndent && below < line.size() && line[below - 1] == ' ' && line[below] != ' ')
          text_at = below;
      }
      std::string words;
      append_words(line.substr(text_at), words);
      std::size_t continuation = text_at;
      for (++i; i < lines.size() && !lines[i].empty() && indent_of(lines[i]) > kOptionIndent &&
                indent_of(lines[i]) < lines[i].size();
           ++i) {
        if (continuation == text_at) continuation = indent_of(lines[i]);
        append_words(lines[i], words);
      }
      // A description column too far right for the width wraps under a
      // column of its own.
      if (continuation >= width / 2) continuation = kOptionIndent * 4;
      if (text_at == line.size()) {
        // The text starts on the next line.
        out += std::string(line) + '\n';
        if (!words.empty()) fill(std::string(continuation, ' '), words, continuation, width, out);
      } else {
        fill(line.substr(0, text_at), words, continuation, width, out);
      }
    } else {
      fill(std::string(indent, ' '), [&] {
        std::string words;
        append_words(line, words);
        return words;
      }(), indent, width, out);
      ++i;
    }
  }
  if (!text.empty() && text.back() != '\n' && !out.empty()) out.pop_back();
  return out;
}

}  // namespace qrm
