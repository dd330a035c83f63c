#pragma once
// Configuration files: a complete picture of a device's settings as the tool
// shows them. Export writes every catalogue row's actual value (the label
// texts); import reads the file back into the editors of the number, choice
// and text rows without sending anything, so the user can look at them and
// then write them with "Write Config". Both are walks of the catalogue in
// which every row calls IniFile.
//
// The file: section [SRV_PAR] for value, number and choice rows, [BIG_PAR]
// for the display texts; one "label name=value" line per row; numbers in the
// fixed format ("." and no group separators) whatever the user's format is.

#include <optional>
#include <string>
#include <string_view>

#include "form/form_model.h"
#include "params/par_config.h"
#include "platform/atomic_file.h"
#include "platform/private_profile.h"

namespace qrm {

inline constexpr std::string_view kExportTitle = "Export Config";
inline constexpr std::string_view kImportTitle = "Import Config";
// The path buffer holds 1023 characters and its closing zero byte.
inline constexpr std::size_t kIniPathMaxLength = 1023;
// Shorter names come from a dialog that was not really answered.
inline constexpr std::size_t kIniPathMinLength = 2;
// A value read from the file keeps at most this many characters.
inline constexpr int kIniValueMaxChars = kProfileValueMaxChars;
// What ReadIniFile returns when the file gives no characters.
inline constexpr std::string_view kIniReadError = "ERROR";

// How an import or export ended, for callers that report it in words of
// their own (the remote server) instead of the user's boxes.
struct ConfigFileResult {
  enum class Outcome {
    kDone,
    kSkipped,       // no name, or one too short to be a dialog's answer
    kBadName,       // the name is too long
    kMissing,       // import: the file does not exist
    kNotRead,       // import: the file could not be read (reason says why)
    kNoKnownKeys,   // import: none of the known settings is in the file
    kNotProfile,    // export: the existing file is no configuration file
    kNotWritten,    // export: the file could not be written (reason says why)
  };
  Outcome outcome = Outcome::kDone;
  // Why, in the words of the user's box: "it is a FIFO", "the file is read-only".
  std::string reason;

  bool ok() const { return outcome == Outcome::kDone || outcome == Outcome::kSkipped; }
};

class IniConfig {
 public:
  // Installs its row hook in the walk.
  IniConfig(FormModel& form, ParConfig& walk);

  // The chosen file (empty: the dialog was cancelled). A name shorter than 2
  // characters does nothing. Export returns false when the file could not be
  // written; the user has then been told in an "Export Config" box. A file
  // that is read-only or no profile text is refused and left as it was.
  // Import tells the user in an "Import Config" box when the file is no
  // profile text or holds none of the known keys; a value it had to cut is
  // marked in its editor and not written until corrected.
  bool ExportIniConfig(std::string_view chosen);
  // True when the file was there and read; a missing or unreadable file
  // leaves the editors as they were.
  bool ImportIniConfig(std::string_view chosen);

  // The same walks without any box; the result says how they ended.
  ConfigFileResult export_config(std::string_view chosen);
  ConfigFileResult import_config(std::string_view chosen);

  // One row's file access in mode 5 (import) or 6 (export).
  void IniFile(WalkMode Mode, std::string_view Group, std::string_view KeyName, std::string_view Default,
               Control& ValRead, Control* ValSave);
  // The stored value of a key, or "ERROR" when the file gives no characters.
  std::string ReadIniFile(std::string_view Group, std::string_view KeyName, std::string_view Default);

  const std::string& ini_path() const { return ini_path_; }
  // How the export writes its file (tests inject failures here).
  void set_write_options(const AtomicWriteOptions& options) { write_options_ = options; }

 private:
  bool set_path(std::string_view chosen);
  std::string read_value(std::string_view group, std::string_view key, std::string_view def) const;

  FormModel& form_;
  ParConfig& walk_;
  std::string ini_path_;
  // The file, loaded once for the walk that uses it and saved at its end.
  std::optional<ProfileFile> session_;
  AtomicWriteOptions write_options_;
  // Keys of the import that gave a value.
  int imported_keys_ = 0;
};

}  // namespace qrm
