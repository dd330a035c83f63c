/*
 * Keeps a grid of checkable buttons in step with a tab widget whose tabs may not fit in one line.
 * Resizing or a font change leads through the event filter to sync, which either shows the tab bar
 * or picks a row count and rebuilds the buttons if needed. Button ids equal tab indexes, which
 * ties clicks and page changes together.
 */
#include "ui/page_tab_rows.h"

#include <QEvent>
#include <QGridLayout>
#include <QTabBar>
#include <QToolButton>
#include <algorithm>

namespace qrm::ui {

namespace {
// At this count sync stops testing widths and accepts the rows as they are.
constexpr int kMostRows = 4;
constexpr int kButtonSpacing = 2;
}  // namespace

PageTabRows::PageTabRows(QTabWidget* tabs, QWidget* parent) : QWidget(parent), tabs_(tabs) {
  setObjectName(QStringLiteral("pageTabRows"));
  grid_ = new QGridLayout(this);
  grid_->setContentsMargins(0, 0, 0, 0);
  grid_->setSpacing(kButtonSpacing);
  group_.setExclusive(true);
  // idClicked comes from user clicks, not from setChecked, so the two connections do not call each
  // other in a circle.
  connect(&group_, &QButtonGroup::idClicked, tabs_, &QTabWidget::setCurrentIndex);
  connect(tabs_, &QTabWidget::currentChanged, this, [this](int index) {
    if (QAbstractButton* b = group_.button(index)) b->setChecked(true);
  });
  tabs_->installEventFilter(this);
  hide();
}

bool PageTabRows::eventFilter(QObject* watched, QEvent* event) {
  if (watched == tabs_ && (event->type() == QEvent::Resize || event->type() == QEvent::FontChange)) sync();
  return QWidget::eventFilter(watched, event);
}

int PageTabRows::width_of_row(int first, int count) const {
  const QFontMetrics fm(tabs_->tabBar()->font());
  int w = 0;
  for (int i = first; i < std::min(first + count, tabs_->count()); ++i)
    w += fm.horizontalAdvance(tabs_->tabText(i)) + 2 * fm.averageCharWidth() + 8 + kButtonSpacing;
  return w;
}

void PageTabRows::sync() {
  const bool fits = tabs_->tabBar()->sizeHint().width() <= tabs_->width();
  if (fits) {
    tabs_->tabBar()->show();
    hide();
    return;
  }
  int rows = 2;
  const int n = tabs_->count();
  while (rows < kMostRows) {
    // Rounded up: 13 tabs make 7 per row in two rows, or 5, 5 and 3 in three.
    const int per_row = (n + rows - 1) / rows;
    bool ok = true;
    for (int first = 0; first < n; first += per_row)
      ok = ok && width_of_row(first, per_row) <= tabs_->width();
    if (ok) break;
    ++rows;
  }
  // Unchanged buttons are kept, so a resize does not delete and recreate them each time.
  bool same = static_cast<int>(buttons_.size()) == n && rows == rows_;
  for (int i = 0; same && i < n; ++i)
    same = buttons_[static_cast<std::size_t>(i)]->text() == tabs_->tabText(i);
  if (!same) rebuild(rows);
  tabs_->tabBar()->hide();
  show();
}

void PageTabRows::rebuild(int rows) {
  for (QToolButton* b : buttons_) {
    group_.removeButton(b);
    delete b;
  }
  buttons_.clear();
  rows_ = rows;
  const int n = tabs_->count();
  const int per_row = std::max(1, (n + rows - 1) / rows);
  for (int i = 0; i < n; ++i) {
    auto* b = new QToolButton(this);
    b->setText(tabs_->tabText(i));
    b->setCheckable(true);
    b->setAutoRaise(false);
    b->setFont(tabs_->tabBar()->font());
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    b->setObjectName(QStringLiteral("pageTab_") + tabs_->widget(i)->objectName());
    group_.addButton(b, i);
    // With 5 per row, tab 8 lands in row 1, column 3.
    grid_->addWidget(b, i / per_row, i % per_row);
    buttons_.push_back(b);
  }
  if (QAbstractButton* b = group_.button(tabs_->currentIndex())) b->setChecked(true);
}

}  // namespace qrm::ui
