#pragma once
// The small window that explains the display format strings. It is created
// with the main window and lives as long as it; closing it only hides it, so
// the link shows the same window again.

#include <QDialog>

class QListWidget;

namespace qrm::ui {

class HelpWindow : public QDialog {
  Q_OBJECT
 public:
  explicit HelpWindow(QWidget* parent = nullptr);
  QListWidget* list() const { return list_; }

 private:
  QListWidget* list_;
};

}  // namespace qrm::ui
