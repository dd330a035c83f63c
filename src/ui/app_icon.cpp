/*
 * Draws the same picture at three pixel sizes from coordinates on a grid of 16 units.
 */
#include "ui/app_icon.h"

#include <QPainter>
#include <QPixmap>

namespace qrm::ui {

QIcon app_icon() {
  QIcon icon;
  for (int size : {16, 32, 64}) {
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // At 32 pixels s is 2, so the warm plate covers x 2 to 30 and y 4 to 10.
    const double s = size / 16.0;
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(220, 40, 40));
    p.drawRect(QRectF(1 * s, 2 * s, 14 * s, 3 * s));  // warm plate
    p.setBrush(QColor(40, 90, 220));
    p.drawRect(QRectF(1 * s, 11 * s, 14 * s, 3 * s));  // cold plate
    p.setBrush(QColor(90, 90, 90));
    // The legs start at 2, 5.3, 8.6 and 11.9 units and fill the gap between the plates.
    for (int i = 0; i < 4; ++i) p.drawRect(QRectF((2 + i * 3.3) * s, 5 * s, 2 * s, 6 * s));
    icon.addPixmap(pm);
  }
  return icon;
}

}  // namespace qrm::ui
