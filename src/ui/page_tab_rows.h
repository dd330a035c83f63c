#pragma once
// The tabs of a page control in as many rows as they need. While every tab
// fits beside the others, the page control's own tab bar shows them; when
// they do not (thirteen pages after the maker login, a large font, a narrow
// screen), that bar is hidden and this widget shows one button per page in
// two or more rows, so no page hides behind scroll arrows.

#include <QButtonGroup>
#include <QTabWidget>
#include <QWidget>
#include <vector>

class QGridLayout;
class QToolButton;

namespace qrm::ui {

class PageTabRows : public QWidget {
  Q_OBJECT
 public:
  explicit PageTabRows(QTabWidget* tabs, QWidget* parent = nullptr);

  // Takes the page control's tabs anew (after pages were added or removed)
  // and chooses between its tab bar and rows of buttons.
  void sync();
  bool in_rows() const { return !buttons_.empty() && isVisible(); }
  int rows() const { return rows_; }
  const std::vector<QToolButton*>& buttons() const { return buttons_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void rebuild(int rows);
  int width_of_row(int first, int count) const;

  QTabWidget* tabs_;
  QGridLayout* grid_;
  QButtonGroup group_;
  std::vector<QToolButton*> buttons_;
  int rows_ = 1;
};

}  // namespace qrm::ui
