#include "ui/value_label.h"

#include <QAction>
#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QPaintEvent>
#include <QPainter>
#include <QStyle>
#include <algorithm>
#include <cstdint>

#include "ui/group_builder.h"

namespace qrm::ui {

namespace {

constexpr std::size_t kRememberedShapes = 32;
// FNV-1a over the characters of a text shape.
constexpr std::uint64_t kShapeSeed = 14695981039346656037ull;
constexpr std::uint64_t kShapePrime = 1099511628211ull;

// The grid below `layout` that holds `w` directly, if any.
QGridLayout* grid_holding(QWidget* w, QLayout* layout) {
  if (!layout) return nullptr;
  if (auto* grid = qobject_cast<QGridLayout*>(layout); grid && grid->indexOf(w) >= 0) return grid;
  for (int i = 0; i < layout->count(); ++i) {
    if (QGridLayout* grid = grid_holding(w, layout->itemAt(i)->layout())) return grid;
  }
  return nullptr;
}

}  // namespace

ValueLabel::ValueLabel(const QString& text, Room room) : QLabel(text), room_(room) {
  setFrameStyle(QFrame::Panel | QFrame::Sunken);
  // Plain text, drawn as such: a selectable label keeps a text document
  // that is laid out anew for every value, so the text is copied from the
  // context menu instead.
  setTextFormat(Qt::PlainText);
  setContextMenuPolicy(Qt::ActionsContextMenu);
  auto* copy = new QAction(tr("Copy"), this);
  connect(copy, &QAction::triggered, this, [this] { QGuiApplication::clipboard()->setText(this->text()); });
  addAction(copy);
  if (room_ != Room::Fixed) return;
  // The label fills its own background, so a new value repaints the label
  // and not the group box and page behind it (a group box's title is shaped
  // anew on every paint).
  setAttribute(Qt::WA_OpaquePaintEvent);
  fix_size();
}

int ValueLabel::field_width() const {
  return fontMetrics().horizontalAdvance(QString(kFieldChars, QLatin1Char('0'))) + 2 * frameWidth() +
         2 * margin() + 4;
}

int ValueLabel::width_for(const QString& text) const {
  // Values of one row mostly differ in their digits only, so a text is
  // measured with every digit as the widest one, once per such shape: a new
  // value of a known shape costs no text shaping.
  std::uint64_t key = kShapeSeed;
  for (QChar c : text) key = (key ^ (c.isDigit() ? std::uint64_t{'0'} : c.unicode())) * kShapePrime;
  for (const auto& [shape, width] : shapes_)
    if (shape == key) return width;
  QString shape = text;
  for (QChar& c : shape)
    if (c.isDigit()) c = widest_digit_;
  // Measured as QLabel measures itself, on a label like this one that is
  // never shown.
  static QLabel* const probe = new QLabel;
  probe->setFont(font());
  probe->setFrameStyle(frameStyle());
  probe->setLineWidth(lineWidth());
  probe->setMargin(margin());
  probe->setIndent(indent());
  probe->setAlignment(alignment());
  probe->setText(shape);
  const int width = probe->sizeHint().width();
  if (shapes_.size() >= kRememberedShapes) shapes_.clear();
  shapes_.emplace_back(key, width);
  return width;
}

QSize ValueLabel::minimumSizeHint() const {
  QSize s = QLabel::minimumSizeHint();
  s.setWidth(std::max(s.width(), field_width()));
  return s;
}

QSize ValueLabel::sizeHint() const { return QLabel::sizeHint().expandedTo(minimumSizeHint()); }

void ValueLabel::fix_size() {
  const QFontMetrics fm = fontMetrics();
  shapes_.clear();
  widest_digit_ = QLatin1Char('0');
  for (char d = '1'; d <= '9'; ++d)
    if (fm.horizontalAdvance(QLatin1Char(d)) > fm.horizontalAdvance(widest_digit_)) widest_digit_ = QLatin1Char(d);
  // QLabel indents a framed text by half an "x".
  x_indent_ = fm.horizontalAdvance(QLatin1Char('x')) / 2;
  // The height of one line as QLabel measures it, taken without the fixed
  // size of before (QLabel never reports less than its minimum size).
  setMinimumSize(0, 0);
  setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  const int height = QLabel::sizeHint().height();
  const int field = field_width();
  limit_ = limit_text_.isEmpty() ? QWIDGETSIZE_MAX : std::max(field, width_for(limit_text_));
  widest_ = std::min(std::max(field, width_for(text())), limit_);
  setFixedSize(widest_, height);
}

void ValueLabel::limit_width_to(const QString& widest) {
  limit_text_ = widest;
  if (room_ == Room::Fixed) fix_size();
}

void ValueLabel::make_room_for(const QString& text) {
  if (room_ != Room::Fixed || widest_ >= limit_) return;
  if (const int width = width_for(text); width > widest_) widen(std::min(width, limit_));
}

void ValueLabel::show_text(const QString& text) {
  if (text == this->text()) return;
  make_room_for(text);
  setText(text);
}

void ValueLabel::widen(int width) {
  widest_ = width;
  setFixedWidth(width);
  // The value labels of the same column of the grid grow with it.
  QWidget* parent = parentWidget();
  QGridLayout* grid = parent ? grid_holding(this, parent->layout()) : nullptr;
  if (!grid) return;
  int row = 0, column = 0, rows = 0, columns = 0;
  grid->getItemPosition(grid->indexOf(this), &row, &column, &rows, &columns);
  for (int i = 0; i < grid->count(); ++i) {
    auto* other = qobject_cast<ValueLabel*>(grid->itemAt(i)->widget());
    if (!other || other == this || other->room_ != Room::Fixed || other->widest_ >= width) continue;
    int r = 0, c = 0, rs = 0, cs = 0;
    grid->getItemPosition(i, &r, &c, &rs, &cs);
    if (c != column || cs != columns) continue;
    other->widest_ = width;
    other->setFixedWidth(width);
  }
}

void ValueLabel::paintEvent(QPaintEvent* event) {
  // A label that takes the room it is given may wrap: QLabel draws it.
  if (room_ != Room::Fixed) {
    QLabel::paintEvent(event);
    return;
  }
  // What QLabel draws for a plain text on one line, with one painter and no
  // line layout: background, frame, then the text on its baseline, in the
  // colours of the widget's state as a style takes them.
  const QPalette& pal = palette();
  const QPalette::ColorGroup group = !isEnabled()      ? QPalette::Disabled
                                     : isActiveWindow() ? QPalette::Active
                                                        : QPalette::Inactive;
  QPainter painter(this);
  painter.fillRect(event->rect(), pal.brush(group, backgroundRole()));
  const QRect frame = frameRect();
  if (frameShape() == QFrame::Panel && lineWidth() == 1) {
    // A panel one pixel wide: the two shades of qDrawShadePanel, as four
    // rectangles instead of stroked lines.
    const bool sunken = frameShadow() == QFrame::Sunken;
    const QColor upper = pal.color(group, sunken ? QPalette::Dark : QPalette::Light);
    const QColor lower = pal.color(group, sunken ? QPalette::Light : QPalette::Dark);
    painter.fillRect(QRect(frame.left(), frame.top(), frame.width() - 1, 1), upper);
    painter.fillRect(QRect(frame.left(), frame.top(), 1, frame.height() - 1), upper);
    painter.fillRect(QRect(frame.left(), frame.bottom(), frame.width(), 1), lower);
    painter.fillRect(QRect(frame.right(), frame.top(), 1, frame.height() - 1), lower);
  } else {
    drawFrame(&painter);
  }
  if (text().isEmpty()) return;
  const QFontMetrics fm = fontMetrics();
  QRect room = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
  const Qt::Alignment align = QStyle::visualAlignment(layoutDirection(), alignment());
  int indent = this->indent();
  if (indent < 0 && frameWidth() > 0) indent = x_indent_ - margin();
  if (indent > 0 && (align & Qt::AlignLeft)) room.setLeft(room.left() + indent);
  if (indent > 0 && (align & Qt::AlignRight)) room.setRight(room.right() - indent);
  int x = room.left();
  if (align & (Qt::AlignRight | Qt::AlignHCenter)) {
    const int free = room.width() - fm.horizontalAdvance(text());
    x += (align & Qt::AlignRight) ? free : free / 2;
  }
  int y = room.top() + fm.ascent();
  if (align & Qt::AlignBottom) {
    y = room.bottom() + 1 - fm.descent();
  } else if (!(align & Qt::AlignTop)) {
    y = room.top() + (room.height() - fm.height()) / 2 + fm.ascent();
  }
  painter.setPen(pal.color(group, foregroundRole()));
  painter.setClipRect(room);
  painter.drawText(QPoint(x, y), text());
}

void ValueLabel::changeEvent(QEvent* event) {
  QLabel::changeEvent(event);
  // A new font measures the field and the line again.
  if (room_ == Room::Fixed && (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)) {
    fix_size();
  }
}

}  // namespace qrm::ui
