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
constexpr int kListWidth = 732;
constexpr int kListHeight = 238;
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
  // The lines can be read but not selected or edited. The list stays
  // enabled, as a disabled one could not be scrolled to the ends of the
  // longer lines.
  list_->setSelectionMode(QAbstractItemView::NoSelection);
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list_->setFocusPolicy(Qt::NoFocus);
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  list_->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  for (int i = 0; i < list_->count(); ++i) list_->item(i)->setFlags(Qt::ItemIsEnabled);
  list_->setFixedSize(kListWidth, kListHeight);
  auto* layout = new QVBoxLayout(this);
  const int left = (kWidth - kListWidth) / 2;
  const int top = (kHeight - kListHeight) / 2;
  layout->setContentsMargins(left, top, kWidth - kListWidth - left, kHeight - kListHeight - top);
  layout->addWidget(list_);
  setFixedSize(kWidth, kHeight);
}

}  // namespace qrm::ui
