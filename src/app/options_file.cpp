/*
 * Turns the lines of an options file into arguments and puts them in front of the ones already
 * typed. apply_options_file finds the path in args, hands the bytes it read to parse_options_file,
 * drops the entries whose option was typed as well, and flattens the rest with
 * OptionsFileLines::args. Parsing stops at the first bad line and hands back its error with no
 * entries. Each failure returns before args is changed, so the caller then still holds what it
 * passed in.
 */
#include "app/options_file.h"

#include <algorithm>
#include <set>

#include "app/startup_options.h"
#include "platform/outside_file.h"

namespace qrm {

namespace {

constexpr std::string_view kOptionsFileOption = "--options-file";

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string_view trim(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  // A file written on Windows ends its lines with CR.
  while (!text.empty() && (is_blank(text.back()) || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

// Names an option without letting a long or odd line flood the message.
std::string shown(std::string_view text) {
  constexpr std::size_t kShownMax = 60;
  std::string out;
  for (const char c : text.substr(0, kShownMax)) {
    // Without the cast, bytes from 0x80 up are negative where char is signed, so they would test
    // below 0x20 and UTF-8 letters would turn into '?'.
    const auto byte = static_cast<unsigned char>(c);
    out.push_back(byte < 0x20 || byte == 0x7F ? '?' : c);
  }
  if (text.size() > kShownMax) out += "...";
  return out;
}

}  // namespace

std::vector<std::string> OptionsFileLines::args() const {
  std::vector<std::string> out;
  for (const Entry& entry : entries) {
    out.push_back(entry.option);
    if (entry.value) out.push_back(*entry.value);
  }
  return out;
}

OptionsFileLines parse_options_file(std::string_view text) {
  OptionsFileLines out;
  std::size_t number = 0;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view raw = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    // Counted before blank and comment lines are skipped, so the number in a message is the one an
    // editor shows.
    ++number;
    const std::string_view line = trim(raw);
    if (line.empty() || line.front() == '#') continue;
    const auto fail = [&](const std::string& why) {
      out.entries.clear();
      out.error = "line " + std::to_string(number) + ": " + why;
      return out;
    };
    if (line.find('\0') != std::string_view::npos) return fail("holds a NUL byte");
    // For "--log-history /var/log/qrm/chamber two.csv" this is 13, and the value keeps its inner
    // space. A line without a blank gives its full length, and so an empty value.
    const std::size_t blank = std::find_if(line.begin(), line.end(), is_blank) - line.begin();
    const std::string_view name = line.substr(0, blank);
    const std::string_view value = trim(line.substr(blank));
    const StartupOptionSpec* spec = find_startup_option(name);
    if (spec == nullptr) return fail("unknown option " + shown(name));
    if (name == kOptionsFileOption) return fail("an options file cannot name another one");
    if (spec->takes_value && value.empty()) return fail(std::string(name) + " wants a value");
    if (!spec->takes_value && !value.empty())
      return fail(std::string(name) + " takes no value, but the line has '" + shown(value) + "'");
    OptionsFileLines::Entry entry{std::string(name), std::nullopt};
    if (spec->takes_value) entry.value = std::string(value);
    out.entries.push_back(std::move(entry));
  }
  return out;
}

bool apply_options_file(std::vector<std::string>& args, std::string& error) {
  error.clear();
  std::optional<std::string> path;
  std::set<std::string, std::less<>> named;  // the options the command line names
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (find_startup_option(args[i]) != nullptr) named.insert(args[i]);
    if (args[i] != kOptionsFileOption) continue;
    if (i + 1 >= args.size()) {
      error = "--options-file wants a file";
      return false;
    }
    path = args[i + 1];
  }
  if (!path) return true;
  const OutsideReadResult read = read_outside_file(*path, {.cap = kConfigFileCap});
  if (!read) {
    error = "the options file " + *path + " cannot be read: " + read.reason();
    return false;
  }
  OptionsFileLines lines = parse_options_file(read.bytes);
  if (!lines.error.empty()) {
    error = "options file " + *path + ", " + lines.error;
    return false;
  }
  // Comes after parsing, so a line that lacks its value is still an error when the command line
  // names the same option. An entry holds option and value together, so both go at once.
  std::erase_if(lines.entries, [&](const OptionsFileLines::Entry& e) { return named.contains(e.option); });
  const std::vector<std::string> from_file = lines.args();
  args.insert(args.begin() + (args.empty() ? 0 : 1), from_file.begin(), from_file.end());
  return true;
}

}  // namespace qrm
