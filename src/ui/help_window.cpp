#include "ui/help_window.h"

#include <QListWidget>
#include <QVBoxLayout>

#include "params/display_format.h"
#include "ui/app_icon.h"
#include "ui/group_builder.h"

namespace qrm::ui {

namespace {
constexpr int kWidth = 771;
constexpr int kHeight = 275;
}  // namespace

HelpWindow::HelpWindow(QWidget* parent) : QDialog(parent), list_(new QListWidget) {
  setObjectName(QStringLiteral("DisplayFormatStringInstructions"));
  setWindowTitle(qstr(kDisplayHelpTitle));
  setWindowIcon(app_icon());
  // Not maximisable; shown beside the main window, never blocking it.
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint);
  setModal(false);
  list_->setObjectName(QStringLiteral("listBox_DisplayFormatStringInstructions"));
  for (std::string_view line : kDisplayFormatHelpLines) list_->addItem(qstr(line));
  // The lines can be read but not selected.
  list_->setEnabled(false);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(list_);
  resize(kWidth, kHeight);
}

}  // namespace qrm::ui
