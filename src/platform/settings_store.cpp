/*
 * Answers reads from file_, the copy taken at construction, by reload() or after the last
 * successful change, so they can lag behind the disk. Changes all pass through update(), which
 * loads a fresh copy, applies one edit, writes it out and only then makes it the cached copy.
 * Integers and booleans are stored as text and parsed again on each get.
 */
#include "platform/settings_store.h"

#include <utility>

#include "platform/number_format.h"
#include "platform/paths.h"

namespace qrm {

namespace {

// A bare name gives "." and "/x" gives "/", where cutting at the slash would leave an empty folder
// name.
std::string folder_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

SettingsStore::SettingsStore() : SettingsStore(settings_file_path()) {}

SettingsStore::SettingsStore(std::string path) : path_(std::move(path)) { reload(); }

void SettingsStore::reload() { file_ = path_.empty() ? ProfileFile() : ProfileFile::load(path_); }

std::optional<std::string> SettingsStore::get(std::string_view section, std::string_view key) const {
  return file_.value(section, key);
}

std::string SettingsStore::get(std::string_view section, std::string_view key,
                               std::string_view default_value) const {
  return get(section, key).value_or(std::string(default_value));
}

std::optional<std::int64_t> SettingsStore::get_int(std::string_view section, std::string_view key) const {
  const auto text = get(section, key);
  if (!text) return std::nullopt;
  return NumberFormat::invariant().parse_int64(*text);
}

std::optional<bool> SettingsStore::get_bool(std::string_view section, std::string_view key) const {
  const auto number = get_int(section, key);
  // A stored 2 or a text that is no number reads as absent, not as false.
  if (!number || (*number != 0 && *number != 1)) return std::nullopt;
  return *number == 1;
}

template <typename Change>
bool SettingsStore::update(Change change) {
  last_error_.clear();
  if (path_.empty()) {
    last_error_ = "there is no settings file";
    return false;
  }
  if (!create_directories(folder_of(path_), kPrivateFolderMode)) {
    last_error_ = "its folder could not be made";
    return false;
  }
  // A missing file is accepted below, so the first set creates it.
  ProfileFile::LoadStatus status = ProfileFile::LoadStatus::kMissing;
  std::string reason;
  ProfileFile fresh = ProfileFile::load(path_, &status, &reason);
  // A file we could not read whole is never written over.
  if (status != ProfileFile::LoadStatus::kLoaded && status != ProfileFile::LoadStatus::kMissing) {
    last_error_ = std::move(reason);
    return false;
  }
  // When the edit itself returns false, nothing is written and last_error_ stays empty, which sets
  // this case apart from a failed load or write.
  if (!change(fresh)) return false;
  AtomicWriteOptions options;
  options.mode = kPrivateFileMode;
  if (const FileWriteResult written = fresh.write(path_, options); !written) {
    last_error_ = written.reason();
    return false;
  }
  // Replaced only after the write succeeded, so after a failed one get() still answers with the
  // old values.
  file_ = std::move(fresh);
  return true;
}

bool SettingsStore::set(std::string_view section, std::string_view key, std::string_view value) {
  return update([&](ProfileFile& file) { return file.write_string(section, key, value); });
}

bool SettingsStore::set_int(std::string_view section, std::string_view key, std::int64_t value) {
  return set(section, key, std::to_string(value));
}

bool SettingsStore::set_bool(std::string_view section, std::string_view key, bool value) {
  return set(section, key, value ? "1" : "0");
}

bool SettingsStore::erase(std::string_view section, std::string_view key) {
  return update([&](ProfileFile& file) { return file.erase_key(section, key); });
}

}  // namespace qrm
