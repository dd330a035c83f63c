#pragma once
// The window's six file dialogs: which button opens which dialog, its kind,
// default file name, default extension and filter. Filters are written as
// "description|pattern"; the description is what the user sees.

#include <QFileDialog>
#include <span>
#include <string_view>

namespace qrm::ui {

struct FileDialogInfo {
  std::string_view name;  // openFileDialog_Ini, ...
  bool save;
  std::string_view default_name;    // proposed file name
  std::string_view default_suffix;  // empty: none
  std::string_view filter;          // "config file (*.ini)|*.ini"
};

// A button that asks for a file before its work: the dialog it opens and the
// file name it proposes (empty: the dialog's own default).
struct FileDialogButton {
  std::string_view button;
  std::string_view dialog;
  std::string_view proposed_name;
};

std::span<const FileDialogInfo> file_dialogs();
const FileDialogInfo* find_file_dialog(std::string_view name);
const FileDialogButton* dialog_button(std::string_view button);

// A dialog configured from its row; not yet shown.
QFileDialog* make_file_dialog(const FileDialogInfo& info, QWidget* parent);
// "config file (*.ini)|*.ini" -> "config file (*.ini)"
QString name_filter(std::string_view filter);

}  // namespace qrm::ui
