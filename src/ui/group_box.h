#pragma once
// A group box whose title wraps onto further lines when the group is
// narrower than its title. The three columns of a page are a fixed share of
// the window, and some titles are longer than a column; a plain group box
// would widen its column until the page scrolls sideways.

#include <QGroupBox>

namespace qrm::ui {

class GroupBox : public QGroupBox {
  Q_OBJECT
 public:
  explicit GroupBox(const QString& title, QWidget* parent = nullptr);

  QSize minimumSizeHint() const override;

  // The number of lines the title takes at the group's width.
  int title_lines() const { return title_lines_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  // The room the title has on one line at a given group width.
  int title_room(int width) const;
  int lines_at(int width) const;
  // Adds the title's further lines to the room above the contents.
  void fit_title();

  int title_lines_ = 1;
  int base_top_margin_ = -1;
};

}  // namespace qrm::ui
