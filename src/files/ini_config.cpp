#include "files/ini_config.h"

#include "platform/number_format.h"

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
  if (chosen.empty()) return true;  // dialog cancelled
  if (chosen.size() > kIniPathMaxLength) {
    form_.message_box(std::string(kExportTitle), "The file name is too long:\n" + std::string(chosen),
                      MessageIcon::Error, MessageButtons::Ok);
    return false;
  }
  if (!set_path(chosen)) return true;

  // A configuration the user believes saved but is not would be lost
  // without a word.
  const auto refuse = [this](std::string_view reason) {
    std::string text = "The configuration file could not be written:\n" + ini_path_;
    if (!reason.empty()) text += "\nbecause " + std::string(reason) + ".";
    form_.message_box(std::string(kExportTitle), text, MessageIcon::Error, MessageButtons::Ok);
    return false;
  };
  // Renaming over a read-only file would undo what its owner set.
  if (file_is_read_only(ini_path_)) return refuse("the file is read-only");

  // Other sections and keys of an existing file stay; only the catalogue's
  // keys get new values. The whole file is written once, at the end. A file
  // that could not be read whole, or is no profile text, is not mixed with
  // ours.
  ProfileFile::LoadStatus status = ProfileFile::LoadStatus::kMissing;
  session_ = ProfileFile::load(ini_path_, &status);
  if (status != ProfileFile::LoadStatus::kLoaded && status != ProfileFile::LoadStatus::kMissing) {
    session_.reset();
    return refuse(ProfileFile::describe(status));
  }
  walk_.PAR_Config(WalkMode::Export);
  const FileWriteResult written = session_->write(ini_path_, write_options_);
  session_.reset();
  if (!written) return refuse(written.reason());
  return true;
}

bool IniConfig::ImportIniConfig(std::string_view chosen) {
  if (!set_path(chosen)) return false;
  ProfileFile::LoadStatus status = ProfileFile::LoadStatus::kMissing;
  session_ = ProfileFile::load(ini_path_, &status);
  if (status != ProfileFile::LoadStatus::kLoaded) {
    session_.reset();
    const std::string_view reason =
        status == ProfileFile::LoadStatus::kMissing ? "it does not exist" : ProfileFile::describe(status);
    form_.message_box(
        std::string(kImportTitle),
        "The configuration file could not be read:\n" + ini_path_ + "\nbecause " + std::string(reason) + ".",
        MessageIcon::Error, MessageButtons::Ok);
    return false;
  }
  imported_keys_ = 0;
  walk_.PAR_Config(WalkMode::Import);
  session_.reset();
  if (imported_keys_ == 0) {
    // Nothing changed; without a word the user would take the editors for
    // the file's settings.
    form_.message_box(std::string(kImportTitle),
                      "The file holds none of the known settings:\n" + ini_path_ + "\nNothing was imported.",
                      MessageIcon::Warning, MessageButtons::Ok);
    return false;
  }
  return true;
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
  // must not reach the device as if it were the file's.
  const bool cut = session_ && session_->value(Group, KeyName).value_or(stored) != stored;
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
