// Feeds arbitrary bytes to the profile reader as the contents of a
// configuration file, then checks that a value written into such a file is
// read back and that saving is stable. The same bytes also go through a real
// file and the bounded reader, as an import reads them, and every value the
// indexed look-up finds must be the one found once the file is taken apart
// into lines for a change.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/private_profile.h"

namespace {

// The names come from the input too, so that odd section and key names are
// tried, up to the first newline.
std::string_view take_line(std::string_view& rest) {
  const std::size_t end = rest.find('\n');
  const std::string_view line = rest.substr(0, end);
  rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
  return line.substr(0, 64);
}

// One file for the whole run, in the temporary folder.
const std::string& scratch_path() {
  static const std::string path = [] {
    const char* folder = std::getenv("TMPDIR");
    return std::string(folder != nullptr && *folder != '\0' ? folder : "/tmp") + "/profile_reader_fuzz_" +
           std::to_string(::getpid()) + ".ini";
  }();
  return path;
}

void check_file_path(std::string_view bytes, const qrm::ProfileFile& parsed) {
  {
    // No sync: the file only has to be there for the read that follows.
    std::ofstream out(scratch_path(), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) return;
  }
  qrm::ProfileFile::LoadStatus status = qrm::ProfileFile::LoadStatus::kMissing;
  std::string reason;
  const qrm::ProfileFile loaded = qrm::ProfileFile::load(scratch_path(), &status, &reason);
  if (status == qrm::ProfileFile::LoadStatus::kLoaded) {
    if (loaded.serialize() != parsed.serialize()) __builtin_trap();
  } else if (reason.empty()) {
    __builtin_trap();  // a refusal always says why
  }
}

void check_index_against_lines(const qrm::ProfileFile& file) {
  std::vector<std::pair<std::string, std::string>> names;
  for (const std::string& s : file.section_names()) {
    for (const std::string& k : file.key_names(s)) names.emplace_back(s, k);
  }
  constexpr std::string_view kOwnSection = "\x01fuzz section";
  qrm::ProfileFile split = file;
  // A change in a section of its own takes the copy apart into lines.
  if (!split.write_string(kOwnSection, "\x01fuzz key", "1")) return;
  for (const auto& [s, k] : names) {
    if (s == kOwnSection) continue;
    if (file.whole_value(s, k) != split.whole_value(s, k)) __builtin_trap();
    if (!file.value(s, k)) __builtin_trap();  // every listed key has a value
  }
  if (file.is_profile_text() && !split.is_profile_text()) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  const std::string section(take_line(rest));
  const std::string key(take_line(rest));

  qrm::ProfileFile file = qrm::ProfileFile::parse(rest);
  (void)file.read_string(section, key, "default");
  (void)file.read_string("SRV_PAR", "labelM_PAR_VER_HW_SERNR", "---", qrm::kProfileValueMaxChars);
  for (const std::string& name : file.section_names()) {
    for (const std::string& k : file.key_names(name)) (void)file.value(name, k);
  }

  check_file_path(rest, file);
  check_index_against_lines(file);

  const std::string saved = file.serialize();
  if (qrm::ProfileFile::parse(saved).serialize() != saved) __builtin_trap();

  constexpr std::string_view kValue =
      "Object:{1000;1;3;6}\xC2\xB0"
      "C";
  if (file.write_string(section, key, kValue)) {
    const qrm::ProfileFile again = qrm::ProfileFile::parse(file.serialize());
    if (again.read_string(section, key, "") != kValue) __builtin_trap();
  }
  return 0;
}
