#include "ui/elided_label.h"

#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

namespace qrm::ui {

namespace {
// Room it asks for: a short path's worth, never the whole text.
constexpr int kWantedChars = 12;
}  // namespace

ElidedLabel::ElidedLabel(const QString& text) : QLabel(text) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

QSize ElidedLabel::sizeHint() const {
  return {fontMetrics().horizontalAdvance(QString(kWantedChars, QLatin1Char('0'))), QLabel::sizeHint().height()};
}

QSize ElidedLabel::minimumSizeHint() const { return {0, QLabel::minimumSizeHint().height()}; }

void ElidedLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRect room = contentsRect();
  painter.drawText(room, static_cast<int>(alignment()),
                   fontMetrics().elidedText(text(), Qt::ElideMiddle, room.width()));
}

bool ElidedLabel::event(QEvent* event) {
  // The whole text, whatever tooltip the label was given.
  if (event->type() == QEvent::ToolTip && !text().isEmpty()) {
    QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), text(), this);
    return true;
  }
  return QLabel::event(event);
}

}  // namespace qrm::ui
