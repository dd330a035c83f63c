#pragma once
// The label that shows a live value: sunken, plain text (copied from its
// context menu), at least a field of the page's columns wide.
//
// Most value labels have a fixed size, one line high and as wide as the
// field or their widest text so far. QLabel::setText asks the parent's
// layout to run again unless the label's minimum and maximum sizes are
// equal; with a hundred values changing on every tick that laid out the
// whole page on every tick. A fixed label only repaints. A text that does not
// fit widens the label once, together with the value labels of the same
// column of its grid, so the column stays even; it never narrows again, so
// a value that goes back and forth does not make the page jump.
//
// A label placed across a whole group, or one that wraps, keeps taking the
// room its layout gives it (Stretch); such labels change seldom.

#include <QLabel>
#include <QString>
#include <cstdint>
#include <utility>
#include <vector>

namespace qrm::ui {

class ValueLabel : public QLabel {
  Q_OBJECT
 public:
  enum class Room { Fixed, Stretch };

  ValueLabel(const QString& text, Room room);

  // Shows a text; a fixed label widens first when the text needs it.
  void show_text(const QString& text);
  // A fixed label as wide as this text needs, or the field, or what it has
  // already, whichever is widest.
  void make_room_for(const QString& text);
  // A fixed label never grows beyond the width of this text; a longer text
  // is cut off at the label's edge.
  void limit_width_to(const QString& widest);
  Room room() const { return room_; }

  QSize minimumSizeHint() const override;
  QSize sizeHint() const override;

 protected:
  void changeEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  int field_width() const;
  int width_for(const QString& text) const;
  void fix_size();
  void widen(int width);

  Room room_;
  int widest_ = 0;  // the widest width asked for so far
  QString limit_text_;
  int limit_ = QWIDGETSIZE_MAX;  // the width of limit_text_
  // Measured with the font, again when it changes: the widest digit, the
  // indent of a framed text, and the widths of the text shapes seen so far
  // (by a hash of the text with its digits as one).
  QChar widest_digit_ = QLatin1Char('0');
  int x_indent_ = 0;
  mutable std::vector<std::pair<std::uint64_t, int>> shapes_;
};

}  // namespace qrm::ui
