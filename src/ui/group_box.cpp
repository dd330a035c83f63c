#include "ui/group_box.h"

#include <QEvent>
#include <QFontMetrics>
#include <QLayout>
#include <QPainter>
#include <QStyleOptionGroupBox>
#include <QStylePainter>
#include <algorithm>

namespace qrm::ui {

namespace {

constexpr int kUnbounded = 1 << 20;

// The widest single word of a text: a wrapped title never gets narrower.
int longest_word(const QFontMetrics& fm, const QString& text) {
  int widest = 0;
  for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts))
    widest = std::max(widest, fm.horizontalAdvance(word));
  return widest;
}

}  // namespace

// The further title lines live in the layout's top margin, so the layout's
// own size hints and height for width already count them.
GroupBox::GroupBox(const QString& title, QWidget* parent) : QGroupBox(title, parent) {}

int GroupBox::title_room(int width) const {
  // The style's label rectangle minus what the title itself takes is the
  // indentation on both sides.
  QStyleOptionGroupBox opt;
  QGroupBox::initStyleOption(&opt);
  opt.rect = QRect(0, 0, kUnbounded, 100);
  const QRect label = style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, this);
  return width - 2 * std::max(0, label.left());
}

int GroupBox::lines_at(int width) const {
  if (title().isEmpty()) return 1;
  const QFontMetrics fm(font());
  const int room = std::max(1, title_room(width));
  if (fm.horizontalAdvance(title()) + fm.horizontalAdvance(QLatin1Char(' ')) <= room) return 1;
  const QRect r = fm.boundingRect(QRect(0, 0, room, kUnbounded), Qt::TextWordWrap | Qt::AlignLeft, title());
  return std::max(1, (r.height() + fm.leading()) / fm.lineSpacing());
}

QSize GroupBox::minimumSizeHint() const {
  QSize s = QGroupBox::minimumSizeHint();
  if (title().isEmpty()) return s;
  // Without the title's length: the contents and the longest word decide.
  int width = layout() ? layout()->totalMinimumSize().width() : 0;
  width = std::max(width, longest_word(QFontMetrics(font()), title()) + (s.width() - title_room(s.width())));
  s.setWidth(std::min(s.width(), width));
  return s;
}

void GroupBox::fit_title() {
  QLayout* l = layout();
  if (!l) return;
  const int lines = lines_at(width());
  QMargins m = l->contentsMargins();
  if (base_top_margin_ < 0) base_top_margin_ = m.top();
  const int top = base_top_margin_ + (lines - 1) * QFontMetrics(font()).lineSpacing();
  title_lines_ = lines;
  if (m.top() != top) {
    m.setTop(top);
    l->setContentsMargins(m);
    updateGeometry();
  }
}

void GroupBox::resizeEvent(QResizeEvent* event) {
  fit_title();
  QGroupBox::resizeEvent(event);
}

void GroupBox::changeEvent(QEvent* event) {
  QGroupBox::changeEvent(event);
  if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) fit_title();
}

void GroupBox::paintEvent(QPaintEvent* event) {
  if (title_lines_ <= 1) {
    QGroupBox::paintEvent(event);
    return;
  }
  // The frame as the style draws it under a one-line title, moved down by
  // the further lines, and the whole title above it, wrapped.
  QStylePainter painter(this);
  QStyleOptionGroupBox opt;
  initStyleOption(&opt);
  const QRect label = style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, this);
  const QRect frame = style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxFrame, this);
  const int extra = (title_lines_ - 1) * QFontMetrics(font()).lineSpacing();
  QStyleOptionGroupBox frame_opt = opt;
  frame_opt.text.clear();
  frame_opt.subControls = QStyle::SC_GroupBoxFrame;
  frame_opt.rect = frame.adjusted(0, extra, 0, 0);
  painter.drawComplexControl(QStyle::CC_GroupBox, frame_opt);
  const QRect text(label.left(), label.top(), title_room(width()), label.height() + extra);
  painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
  painter.drawText(text, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, title());
}

}  // namespace qrm::ui
