// Feeds arbitrary bytes to the profile reader as the contents of a
// configuration file, then checks that a value written into such a file is
// read back and that saving is stable.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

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
