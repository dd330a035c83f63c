#include "files/ini_config.h"

#include <algorithm>

#include "platform/number_format.h"
#include "platform/outside_file.h"

namespace qrm {

IniConfig::IniConfig(FormModel& form, ParConfig& walk) : form_(form), walk_(walk) {
  walk_.IniFile = [this](WalkMode mode, std::string_view group, std::string_view key, std::string_view def,
                         Control& label, Control* editor) { IniFile(mode, group, key, def, label, editor); };
}

bool IniConfig::set_path(std::string_view chosen) {
  if (chosen.size() < kIniPathMinLength || chosen.size() > kIniPathMaxLength) return false;
  ini_path_.assign(chosen);
  return true;
}

bool IniConfig::ExportIniConfig(std::string_view chosen) {
  const ConfigFileResult result = export_config(chosen);
  switch (result.outcome) {
    case ConfigFileResult::Outcome::kDone:
    case ConfigFileResult::Outcome::kSkipped:
      return true;
    case ConfigFileResult::Outcome::kBadName:
      form_.message_box(std::string(kExportTitle), "The file name is too long:\n" + std::string(chosen),
                        MessageIcon::Error, MessageButtons::Ok);
      return false;
    default: {
      // A configuration the user believes saved but is not would be lost
      // without a word.
      std::string text = "The configuration file could not be written:\n" + ini_path_;
      if (!result.reason.empty()) text += "\nbecause " + result.reason + ".";
      form_.message_box(std::string(kExportTitle), text, MessageIcon::Error, MessageButtons::Ok);
      return false;
    }
  }
}

ConfigFileResult IniConfig::export_config(std::string_view chosen) {
  using Outcome = ConfigFileResult::Outcome;
  if (chosen.empty()) return {Outcome::kSkipped, {}};  // dialog cancelled
  if (chosen.size() > kIniPathMaxLength) return {Outcome::kBadName, "the file name is too long"};
  if (!set_path(chosen)) return {Outcome::kSkipped, {}};

  // Writing to a FIFO or a device would wait or never end; renaming over it
  // would replace something that is not ours.
  if (const OutsideFileError kind = check_write_target(ini_path_); kind != OutsideFileError::kNone) {
    return {Outcome::kNotWritten, "it " + outside_file_reason(kind)};
  }
  // Renaming over a read-only file would undo what its owner set.
  if (file_is_read_only(ini_path_)) return {Outcome::kNotWritten, "the file is read-only"};

  // Other sections and keys of an existing file stay; only the catalogue's
  // keys get new values. The whole file is written once, at the end. A file
  // that could not be read whole, or is no profile text, is not mixed with
  // ours: settings appended to a script or a shell profile would spoil it.
  ProfileFile::LoadStatus status = ProfileFile::LoadStatus::kMissing;
  std::string reason;
  session_ = ProfileFile::load(ini_path_, &status, &reason);
  if (status != ProfileFile::LoadStatus::kLoaded && status != ProfileFile::LoadStatus::kMissing) {
    session_.reset();
    return {Outcome::kNotRead, reason};
  }
  if (!session_->is_profile_text()) {
    session_.reset();
    return {Outcome::kNotProfile, "it is not a configuration file"};
  }
  walk_.PAR_Config(WalkMode::Export);
  const FileWriteResult written = session_->write(ini_path_, write_options_);
  session_.reset();
  if (!written) return {Outcome::kNotWritten, written.reason()};
  return {Outcome::kDone, {}};
}

bool IniConfig::ImportIniConfig(std::string_view chosen) {
  const ConfigFileResult result = import_config(chosen);
  switch (result.outcome) {
    case ConfigFileResult::Outcome::kDone:
      return true;
    case ConfigFileResult::Outcome::kSkipped:
    case ConfigFileResult::Outcome::kBadName:
      return false;
    case ConfigFileResult::Outcome::kNoKnownKeys:
      // Nothing changed; without a word the user would take the editors for
      // the file's settings.
      form_.message_box(std::string(kImportTitle),
                        "The file holds none of the known settings:\n" + ini_path_ + "\nNothing was imported.",
                        MessageIcon::Warning, MessageButtons::Ok);
      return false;
    default:
      form_.message_box(std::string(kImportTitle),
                        "The configuration file could not be read:\n" + ini_path_ + "\nbecause " +
                            result.reason + ".",
                        MessageIcon::Error, MessageButtons::Ok);
      return false;
  }
}

ConfigFileResult IniConfig::import_config(std::string_view chosen) {
  using Outcome = ConfigFileResult::Outcome;
  if (chosen.size() > kIniPathMaxLength) return {Outcome::kBadName, "the file name is too long"};
  if (!set_path(chosen)) return {Outcome::kSkipped, {}};
  ProfileFile::LoadStatus status = ProfileFile::LoadStatus::kMissing;
  std::string reason;
  session_ = ProfileFile::load(ini_path_, &status, &reason);
  if (status != ProfileFile::LoadStatus::kLoaded) {
    session_.reset();
    return {status == ProfileFile::LoadStatus::kMissing ? Outcome::kMissing : Outcome::kNotRead, reason};
  }
  imported_keys_ = 0;
  walk_.PAR_Config(WalkMode::Import);
  session_.reset();
  if (imported_keys_ == 0) return {Outcome::kNoKnownKeys, "it holds none of the known settings"};
  return {Outcome::kDone, {}};
}

std::string IniConfig::read_value(std::string_view group, std::string_view key, std::string_view def) const {
  if (session_) return session_->read_string(group, key, def, kIniValueMaxChars);
  return read_profile_string(ini_path_, group, key, def, kIniValueMaxChars);
}

std::string IniConfig::ReadIniFile(std::string_view Group, std::string_view KeyName,
                                   std::string_view Default) {
  std::string value = read_value(Group, KeyName, Default);
  if (value.empty()) return std::string(kIniReadError);
  return value;
}

void IniConfig::IniFile(WalkMode Mode, std::string_view Group, std::string_view KeyName,
                        std::string_view Default, Control& ValRead, Control* ValSave) {
  const bool text_section = Group == kIniSectionText;
  if (Mode == WalkMode::Export) {
    std::string value = ValRead.text();
    const bool choice = ValSave != nullptr && ValSave->kind() == ControlKind::ComboBox;
    if (!choice && !text_section) {
      // Numbers go to the file in the fixed format, so a file written with
      // one regional format reads back with any other.
      if (const std::optional<double> number = current_number_format().parse_double(value)) {
        value = NumberFormat::invariant().format_general(*number, NumberFormat::kDoubleDigits);
      }
    }
    if (session_) {
      (void)session_->write_string(Group, KeyName, value);
    } else {
      (void)write_profile_string(ini_path_, Group, KeyName, value);
    }
    return;
  }

  if (Mode != WalkMode::Import || ValSave == nullptr) return;
  const std::string stored = read_value(Group, KeyName, Default);
  if (stored.empty()) return;  // missing key, missing file or empty value: keep the editor
  ++imported_keys_;
  // The value buffer holds 119 characters; a longer value arrives cut and
  // must not reach the device as if it were the file's. A NUL byte would cut
  // it as well ("1<NUL>.5" reads as 1): such a value is no number at all.
  const std::optional<std::string> whole = session_ ? session_->whole_value(Group, KeyName) : std::nullopt;
  const bool nul = whole && holds_nul(*whole);
  const bool cut = session_ && session_->value(Group, KeyName).value_or(stored) != stored;
  if (nul) {
    // A choice matches none of its items then; an editor shows the value
    // with the NUL as "?" and keeps it from being written.
    if (ValSave->kind() == ControlKind::ComboBox) return;
    std::string shown = whole->substr(0, std::min<std::size_t>(whole->size(), kIniValueMaxChars));
    std::replace(shown.begin(), shown.end(), '\0', '?');
    ValSave->set_text(shown);
    walk_.mark_cut_on_import(*ValSave);
    return;
  }
  if (text_section) {
    // "?" is what a text label shows before the first read; a file exported
    // then carries no text, and importing it must not put "?" on the display.
    if (stored == "?") return;
    ValSave->set_text(stored);
    if (cut) walk_.mark_cut_on_import(*ValSave);
  } else if (ValSave->kind() == ControlKind::TextBox) {
    if (cut) {
      ValSave->set_text(stored);
      walk_.mark_cut_on_import(*ValSave);
    } else if (const std::optional<double> number = NumberFormat::invariant().parse_double(stored)) {
      ValSave->set_text(current_number_format().format_general(*number, NumberFormat::kDoubleDigits));
    }
  } else if (ValSave->kind() == ControlKind::ComboBox) {
    const auto& items = ValSave->items();
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (items[i] == stored) {
        ValSave->set_selected(static_cast<int>(i));
        break;
      }
    }
  }
}

}  // namespace qrm
