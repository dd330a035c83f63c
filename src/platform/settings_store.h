#pragma once
// The tool's own settings between runs (last link settings, the access code's
// hash), kept in a profile file in the user's configuration folder. Each set
// reads the file afresh, changes one key and writes the file back, so two
// running tools do not undo each other's other settings. The folder is made
// private (0700) when it is created and the file is always written 0600.
// Numbers are stored in the fixed format of configuration files.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/private_profile.h"

namespace qrm {

class SettingsStore {
 public:
  // The user's settings file (see paths.h).
  SettingsStore();
  explicit SettingsStore(std::string path);

  const std::string& path() const { return path_; }

  // Reads the file again (the store keeps what it read last).
  void reload();

  std::optional<std::string> get(std::string_view section, std::string_view key) const;
  std::string get(std::string_view section, std::string_view key, std::string_view default_value) const;
  std::optional<std::int64_t> get_int(std::string_view section, std::string_view key) const;
  std::optional<bool> get_bool(std::string_view section, std::string_view key) const;

  // False when the file could not be written (or the name is not storable);
  // the old file is then unchanged.
  bool set(std::string_view section, std::string_view key, std::string_view value);
  bool set_int(std::string_view section, std::string_view key, std::int64_t value);
  bool set_bool(std::string_view section, std::string_view key, bool value);
  // False also when there was no such key; the file is then not written.
  bool erase(std::string_view section, std::string_view key);

  // Why the last failed set or erase could not change the file ("it is a
  // FIFO", "the disk is full"); empty after a success or a missing key.
  const std::string& last_error() const { return last_error_; }

 private:
  template <typename Change>
  bool update(Change change);

  std::string path_;
  ProfileFile file_;
  std::string last_error_;
};

}  // namespace qrm
