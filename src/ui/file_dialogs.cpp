/*
 * Holds the fixed tables of file dialogs and of the buttons that open them, and builds a
 * QFileDialog from a row. A button's row names its dialog, and that name finds the settings to
 * pass to make_file_dialog(). The tables are linked by text alone, so a dialog renamed in one must
 * be renamed in the other.
 */
#include "ui/file_dialogs.h"

#include "ui/group_builder.h"

namespace qrm::ui {

namespace {

constexpr FileDialogInfo kDialogs[] = {
    {"openFileDialog_Ini", false, "Configuration file", "", "config file (*.ini)|*.ini"},
    {"saveFileDialog_Ini", true, "Configuration file", "ini", "config file (*.ini)|*.ini"},
    {"saveFileDialog_vupar", true, "Settings Dump File", "vupar", "config file (*.vupar)|*.vupar"},
    {"openFileDialog_hex", false, "Firmware", "", "hex file (*.hex)|*.hex"},
    {"saveFileDialog_CSV", true, "", "csv", "config file (*.csv)|*.csv"},
    {"openFileDialog_LUT", false, "Lookup Table", "", "hex file (*.csv)|*.csv"},
};

// Two buttons share saveFileDialog_CSV, which has no default name, so each proposes its own.
constexpr FileDialogButton kButtons[] = {
    {"button_ImportConfig", "openFileDialog_Ini", ""},
    {"button_ExportConfig", "saveFileDialog_Ini", ""},
    {"button_create_vuparFile", "saveFileDialog_vupar", ""},
    {"button_LoadHex", "openFileDialog_hex", ""},
    {"button_ExportLoggedDataToCSV", "saveFileDialog_CSV", "Monitor History"},
    {"button_DSO_StartLogging", "saveFileDialog_CSV", "Real Time Log"},
    {"button_LUT_LoadCSVFile", "openFileDialog_LUT", ""},
};

}  // namespace

std::span<const FileDialogInfo> file_dialogs() { return kDialogs; }

// Gives nullptr for an unknown name; otherwise the pointer refers to the static table and stays
// valid.
const FileDialogInfo* find_file_dialog(std::string_view name) {
  for (const FileDialogInfo& d : kDialogs)
    if (d.name == name) return &d;
  return nullptr;
}

const FileDialogButton* dialog_button(std::string_view button) {
  for (const FileDialogButton& b : kButtons)
    if (b.button == button) return &b;
  return nullptr;
}

// Qt reads the pattern from the parentheses in the description, so the part after the bar can go.
// Text without a bar is kept whole.
QString name_filter(std::string_view filter) {
  const auto bar = filter.find('|');
  return qstr(bar == std::string_view::npos ? filter : filter.substr(0, bar));
}

QFileDialog* make_file_dialog(const FileDialogInfo& info, QWidget* parent) {
  auto* d = new QFileDialog(parent);
  d->setObjectName(qstr(info.name));
  // Qt's own dialog behaves the same on every desktop and under test.
  d->setOption(QFileDialog::DontUseNativeDialog, true);
  d->setAcceptMode(info.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  // Saving must accept a name that does not exist yet.
  d->setFileMode(info.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  d->setNameFilter(name_filter(info.filter));
  if (!info.default_suffix.empty()) d->setDefaultSuffix(qstr(info.default_suffix));
  if (!info.default_name.empty()) d->selectFile(qstr(info.default_name));
  return d;
}

}  // namespace qrm::ui
