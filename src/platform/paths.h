#pragma once
// Where the tool keeps its files. Settings go to the user's configuration
// folder; logs and recordings to the program's own folder when it may write
// there (as on a bench PC with the tool unpacked in a folder of its own), and
// otherwise to the user's data folder. The folders follow the XDG base
// directory rules, so tests point XDG_CONFIG_HOME and XDG_DATA_HOME at a
// temporary folder.

#include <sys/types.h>

#include <string>
#include <string_view>

namespace qrm {

inline constexpr std::string_view kAppFolderName = "qrm-service";
inline constexpr std::string_view kSettingsFileName = "settings.ini";
// Folders holding the settings are private: they keep the access code's hash.
inline constexpr mode_t kPrivateFolderMode = 0700;
inline constexpr mode_t kPrivateFileMode = 0600;

// The user's home: $HOME, else the password database; empty when unknown.
std::string home_dir();
// $XDG_CONFIG_HOME/qrm-service, else $HOME/.config/qrm-service. A relative
// XDG value is ignored, as the XDG rules ask.
std::string config_dir();
// config_dir()/settings.ini; with an instance name, config_dir()/NAME/settings.ini,
// so tools started for different devices keep their settings apart.
std::string settings_file_path(std::string_view instance = {});
// $XDG_DATA_HOME/qrm-service, else $HOME/.local/share/qrm-service.
std::string data_dir();
// The running program file (from /proc/self/exe); empty if unknown.
std::string program_path();
// The folder of the running program (from /proc/self/exe); empty if unknown.
std::string program_dir();
// The program's folder when it is writable, else the data folder.
std::string output_dir();

// An existing folder this process may create files in.
bool is_writable_dir(const std::string& path);
// Creates the folder and any missing parents, the new ones with `mode`.
// True when the folder exists afterwards.
bool create_directories(const std::string& path, mode_t mode);

}  // namespace qrm
