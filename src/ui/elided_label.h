#pragma once
// A label for a long text that must not widen its group, such as a file
// path: it asks for no width of its own, shows what fits with the middle
// left out ("/home/u/…/qrm-service_2026-12-20.csv"), and the whole text in
// its tooltip.

#include <QLabel>

namespace qrm::ui {

class ElidedLabel : public QLabel {
 public:
  explicit ElidedLabel(const QString& text = {});

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;
};

}  // namespace qrm::ui
