/*
 * Works out folder and file paths from the environment, the password database and /proc/self/exe,
 * and checks or creates folders. No state is kept, so each call looks everything up again. An
 * unknown folder travels as an empty string: join() hands an empty folder on as empty, so an
 * unknown home gives an empty settings path rather than one at the root.
 */
#include "platform/paths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace qrm {

namespace {

std::string join(std::string folder, std::string_view name) {
  if (folder.empty()) return {};
  if (folder.back() != '/') folder.push_back('/');
  folder += name;
  return folder;
}

// The XDG folder named by `variable` if it is absolute, else `fallback`
// below the home folder.
std::string xdg_dir(const char* variable, std::string_view fallback) {
  const char* value = std::getenv(variable);
  if (value != nullptr && value[0] == '/') return join(value, kAppFolderName);
  const std::string home = home_dir();
  if (home.empty()) return {};
  return join(join(home, fallback), kAppFolderName);
}

bool is_dir(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

std::string home_dir() {
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') return home;
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr) {
    // pw_dir points into the local buffer, so its text has to be copied into the returned string
    // here.
    return found->pw_dir;
  }
  return {};
}

std::string config_dir() { return xdg_dir("XDG_CONFIG_HOME", ".config"); }

std::string settings_file_path(std::string_view instance) {
  const std::string folder = config_dir();
  return join(instance.empty() ? folder : join(folder, instance), kSettingsFileName);
}

std::string data_dir() { return xdg_dir("XDG_DATA_HOME", ".local/share"); }

std::string program_path() {
  std::vector<char> buffer(4096);
  const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
  // readlink() shortens a long target without an error and adds no NUL, so a result that fills the
  // buffer counts as unknown.
  if (n <= 0 || static_cast<std::size_t>(n) >= buffer.size()) return {};
  return std::string(buffer.data(), static_cast<std::size_t>(n));
}

std::string program_dir() {
  const std::string path = program_path();
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  // A program at /tool has its slash at 0; substr would give an empty folder.
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string output_dir() {
  const std::string own = program_dir();
  if (!own.empty() && is_writable_dir(own)) return own;
  return data_dir();
}

bool is_writable_dir(const std::string& path) {
  return !path.empty() && is_dir(path) && ::access(path.c_str(), W_OK | X_OK) == 0;
}

bool create_directories(const std::string& path, mode_t mode) {
  if (path.empty()) return false;
  if (is_dir(path)) return true;
  // Walk down from the root, creating what is missing.
  for (std::size_t pos = path.find('/', 1);; pos = path.find('/', pos + 1)) {
    const std::string prefix = path.substr(0, pos);
    // For /a/b/c this tries /a, /a/b and /a/b/c. EEXIST also covers a plain file of that name,
    // which the closing is_dir() turns into false.
    if (!prefix.empty() && ::mkdir(prefix.c_str(), mode) != 0 && errno != EEXIST) return false;
    if (pos == std::string::npos) break;
  }
  return is_dir(path);
}

}  // namespace qrm
