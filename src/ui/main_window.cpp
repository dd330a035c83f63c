#include "ui/main_window.h"

#include "app/link_presenter.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>
#include <QStyle>
#include <QTabBar>
#include <QVBoxLayout>

#include "ui/app_icon.h"
#include "ui/chart_pages.h"
#include "ui/file_dialogs.h"
#include "ui/group_builder.h"
#include "ui/help_window.h"
#include "ui/page_builder.h"
#include "ui/page_tab_rows.h"
#include "ui/window_layout.h"

namespace qrm::ui {

namespace {

constexpr const char* kTitle = "QRM Service Software ";
constexpr int kPanelSize = 24;
constexpr int kDriverStatusWidth = 64;
constexpr int kStatusWidth = 734;
constexpr Color kPanelStart{255, 0, 0};
constexpr Color kDriverStatusGrey{128, 128, 128};
constexpr double kPageFontScale = 0.9;
constexpr double kTabFontScale = 0.85;
// Room left around the window for its frame and title bar, which the window
// system adds outside the client area.
constexpr int kFrameWidthReserve = 16;
constexpr int kFrameHeightReserve = 48;

void fill(QWidget* w, Color c) {
  w->setAutoFillBackground(true);
  QPalette p = w->palette();
  p.setColor(QPalette::Window, QColor(c.r, c.g, c.b));
  w->setPalette(p);
}

// The status line asks for its full width but gives way to the buttons
// beside it when a larger font makes them wider.
class StatusLabel : public QLabel {
 public:
  QSize sizeHint() const override { return {kStatusWidth, QLabel::sizeHint().height()}; }
};

QLabel* bar_label(const char* name, std::string_view text) {
  auto* l = static_cast<ValueLabel*>(make_value_label(name, text));
  l->setAlignment(Qt::AlignCenter);
  // A readout grows with its values up to its longest one ("-273.000 °C"),
  // not as wide as a maximised window would make it.
  l->limit_width_to(QStringLiteral("-0000.000 \u00B0C"));
  return l;
}

}  // namespace

MainWindow::MainWindow(QWidget* parent) : QWidget(parent) {
  ControlBinding::mark(this, kWindowName, ControlKind::Window);
  setWindowTitle(QString::fromUtf8(kTitle));
  setWindowIcon(app_icon());
  // The window can be minimised and resized but not maximised.
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);

  tab_control_ = new QTabWidget;
  // The pages are dense; a slightly smaller text than the desktop's lets the
  // three columns share the window's width as they were laid out for. It
  // still follows the desktop's font and scaling.
  QFont page_font = font();
  page_font.setPointSizeF(page_font.pointSizeF() * kPageFontScale);
  tab_control_->setFont(page_font);
  // The ten tabs of the user level share one row without scroll arrows.
  QFont tab_font = font();
  tab_font.setPointSizeF(tab_font.pointSizeF() * kTabFontScale);
  tab_control_->tabBar()->setFont(tab_font);
  tab_control_->setObjectName(
      QString::fromUtf8(kMainPageControl.data(), static_cast<int>(kMainPageControl.size())));
  for (const PageInfo& info : window_pages()) {
    if (info.parent != kMainPageControl) continue;
    QWidget* page = build_page(info);
    page->setObjectName(qstr(info.name));
    const std::string name(info.name);
    main_pages_[name] = {page, qstr(info.text)};
    all_pages_[name] = page;
    tab_control_->addTab(page, qstr(info.text));
  }
  connect(tab_control_, &QTabWidget::currentChanged, this,
          [this] { emit chart_shown_changed(chart_shown()); });

  tab_rows_ = new PageTabRows(tab_control_);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(3, 3, 3, 3);
  layout->setSpacing(2);
  layout->addWidget(tab_rows_);
  layout->addWidget(tab_control_, 1);
  layout->addWidget(build_bottom_strip());

  help_ = new HelpWindow(this);
  for (const FileDialogInfo& d : file_dialogs()) dialogs_[std::string(d.name)] = make_file_dialog(d, this);

  binding_.add_marked(this);
  if (QWidget* link = binding_.widget("linkLabel_DisplayShowInstructions")) {
    connect(static_cast<QLabel*>(link), &QLabel::linkActivated, this, [this] {
      help_->show();
      help_->raise();
    });
  }
  // Enter in the login field works like the button.
  if (auto* login = qobject_cast<QLineEdit*>(binding_.widget("textBox_login"))) {
    auto* button = qobject_cast<QPushButton*>(binding_.widget("button_login"));
    connect(login, &QLineEdit::returnPressed, this, [button] {
      if (button && button->isEnabled()) button->click();
    });
  }

  const QScreen* screen = QGuiApplication::primaryScreen();
  resize(screen ? opening_size(screen->availableGeometry()) : QSize(kWindowWidth, kWindowHeight));
  centre_on_screen();
}

QSize MainWindow::opening_size(const QRect& available) const {
  QSize wanted(kWindowWidth, kWindowHeight);
  if (auto* monitor = qobject_cast<QScrollArea*>(page("tabPage_Monitor")); monitor && monitor->widget()) {
    // Everything around the page: margins, the tabs, the tab frame, the strip.
    const QWidget* strip = layout()->itemAt(layout()->count() - 1)->widget();
    const QMargins m = layout()->contentsMargins();
    const int frame = tab_control_->style()->pixelMetric(QStyle::PM_DefaultFrameWidth) * 2 + 4;
    const int around = m.top() + m.bottom() + 2 * layout()->spacing() +
                       tab_control_->tabBar()->sizeHint().height() + frame +
                       (strip ? strip->sizeHint().height() : 0);
    // The page's word-wrapped texts make its height depend on its width.
    const int scrollbar = monitor->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const int content_width = kWindowWidth - m.left() - m.right() - frame;
    // Sizes are only right once the style has polished the widgets.
    monitor->widget()->ensurePolished();
    QLayout* content = monitor->widget()->layout();
    content->activate();
    const int content_height = content->hasHeightForWidth() ? content->totalHeightForWidth(content_width)
                                                            : content->totalMinimumSize().height();
    const int min_width = content->totalMinimumSize().width() + m.left() + m.right() + frame + scrollbar;
    wanted = wanted.expandedTo(QSize(min_width, content_height + around));
  }
  return wanted.boundedTo(
      QSize(available.width() - kFrameWidthReserve, available.height() - kFrameHeightReserve));
}

MainWindow::~MainWindow() = default;

QWidget* MainWindow::build_page(const PageInfo& info) {
  switch (info.content) {
    case PageContent::Chart: {
      auto* page = new ChartPage;
      live_chart_ = page->chart();
      return scrollable(page);
    }
    case PageContent::FastChart: {
      auto* page = new FastChartPage;
      fast_chart_ = page->chart();
      return scrollable(page);
    }
    case PageContent::SubPages:
      return build_sub_pages(
          info.name == "tabPage_Advanced" ? kExpertPageControl.data() : kGpioPageControl.data(), info.name);
    case PageContent::Groups:
      break;
  }
  return build_groups_page(info);
}

QWidget* MainWindow::build_sub_pages(const char* control_name, std::string_view parent_page) {
  auto* holder = new QWidget;
  auto* tabs = new QTabWidget;
  tabs->setObjectName(QString::fromUtf8(control_name));
  for (const PageInfo& info : window_pages()) {
    if (info.parent != control_name) continue;
    QWidget* page = build_page(info);
    page->setObjectName(qstr(info.name));
    all_pages_[std::string(info.name)] = page;
    tabs->addTab(page, qstr(info.text));
  }
  (void)parent_page;
  auto* v = new QVBoxLayout(holder);
  v->setContentsMargins(0, 0, 0, 0);
  v->addWidget(tabs);
  return holder;
}

QWidget* MainWindow::build_bottom_strip() {
  auto* strip = new QWidget;
  auto* v = new QVBoxLayout(strip);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(3);

  auto* first = new QHBoxLayout;
  first->setSpacing(3);
  auto* status = new StatusLabel;
  ControlBinding::mark(status, "label_status", ControlKind::Label);
  status->setMinimumWidth(status->fontMetrics().horizontalAdvance(QString(40, QLatin1Char('0'))));
  status->setMaximumWidth(kStatusWidth);
  status->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  first->addWidget(status, 1);
  first->addStretch(0);
  first->addWidget(make_button("button_ImportConfig", "Import Config"));
  QPushButton* read = make_button("button_ReadConfig", "Read Config");
  read->setEnabled(false);
  first->addWidget(read);
  v->addLayout(first);

  auto* second = new QHBoxLayout;
  second->addWidget(make_plain_label("label_connect", "Connect: "));
  auto* panel = new QFrame;
  ControlBinding::mark(panel, "panel_connect", ControlKind::Panel);
  panel->setFixedSize(kPanelSize, kPanelSize);
  fill(panel, kPanelStart);
  second->addWidget(panel);
  // Why the last attempt failed ("refused"), readable without hovering. It
  // takes the room the line has to spare and asks for none, so the strip
  // neither widens the window nor moves as the reason comes and goes.
  QLabel* reason = make_plain_label(kConnectReasonLabel, "");
  reason->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  reason->setMinimumWidth(0);
  reason->setStyleSheet(QStringLiteral("color: #a00000;"));
  second->addWidget(reason, 1);
  second->addSpacing(6);
  second->addWidget(make_caption("Device Status"));
  QLabel* driver = make_plain_label("label_DriverStatus", "");
  driver->setAlignment(Qt::AlignCenter);
  driver->setMinimumSize(kDriverStatusWidth, kPanelSize);
  fill(driver, kDriverStatusGrey);
  second->addWidget(driver);
  second->addSpacing(6);
  QLineEdit* login = make_text_box("textBox_login");
  login->setEchoMode(QLineEdit::Password);
  // Every typed character shows as "*".
  login->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));
  set_field_width(login, 7);
  second->addWidget(login);
  second->addWidget(make_button("button_login", "Login"));
  second->addSpacing(6);

  auto* bars = new QGridLayout;
  bars->setHorizontalSpacing(3);
  bars->setVerticalSpacing(1);
  bars->addWidget(make_caption("CH1"), 0, 0);
  bars->addWidget(bar_label("label_Bar_ObjectTemp1", "Object T"), 0, 1);
  bars->addWidget(bar_label("label_Bar_ActCurrent1", "Act Current"), 0, 2);
  bars->addWidget(bar_label("label_Bar_ActVoltage1", "Act Voltage"), 0, 3);
  bars->addWidget(make_caption("CH2"), 1, 0);
  bars->addWidget(bar_label("label_Bar_ObjectTemp2", "Object T"), 1, 1);
  bars->addWidget(bar_label("label_Bar_ActCurrent2", "Act Current"), 1, 2);
  bars->addWidget(bar_label("label_Bar_ActVoltage2", "Act Voltage"), 1, 3);
  second->addLayout(bars);
  QPushButton* reset = make_button("button_Reset", "Reset TEC");
  QPushButton* exp = make_button("button_ExportConfig", "Export Config");
  exp->setEnabled(false);
  QPushButton* write = make_button("button_WriteConfig", "Write Config");
  write->setEnabled(false);
  for (QPushButton* b : {reset, exp, write}) second->addWidget(b);
  v->addLayout(second);

  // A screen too narrow for the second line (large scaling on a laptop)
  // gets its three buttons on the first line, beside the other two.
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen && strip->minimumSizeHint().width() > screen->availableGeometry().width() - kFrameWidthReserve) {
    for (QPushButton* b : {reset, exp, write}) {
      second->removeWidget(b);
      first->insertWidget(first->count() - 2, b);
    }
  }
  return strip;
}

QFileDialog* MainWindow::file_dialog(const std::string& name) const {
  auto it = dialogs_.find(name);
  return it == dialogs_.end() ? nullptr : it->second;
}

QWidget* MainWindow::page(const std::string& name) const {
  auto it = all_pages_.find(name);
  return it == all_pages_.end() ? nullptr : it->second;
}

std::vector<std::string> MainWindow::tab_texts() const {
  std::vector<std::string> texts;
  for (int i = 0; i < tab_control_->count(); ++i) texts.push_back(tab_control_->tabText(i).toStdString());
  return texts;
}

void MainWindow::show_pages(const std::vector<std::string>& page_names) {
  std::vector<QWidget*> wanted;
  for (const std::string& name : page_names) {
    auto it = main_pages_.find(name);
    if (it != main_pages_.end()) wanted.push_back(it->second.widget);
  }
  bool same = static_cast<int>(wanted.size()) == tab_control_->count();
  for (int i = 0; same && i < tab_control_->count(); ++i)
    same = tab_control_->widget(i) == wanted[static_cast<std::size_t>(i)];
  if (same) return;
  QWidget* current = tab_control_->currentWidget();
  tab_control_->blockSignals(true);
  while (tab_control_->count() > 0) tab_control_->removeTab(0);
  for (const std::string& name : page_names) {
    auto it = main_pages_.find(name);
    if (it != main_pages_.end()) tab_control_->addTab(it->second.widget, it->second.text);
  }
  const int index = tab_control_->indexOf(current);
  tab_control_->setCurrentIndex(index >= 0 ? index : 0);
  tab_control_->blockSignals(false);
  tab_rows_->sync();
  emit chart_shown_changed(chart_shown());
}

bool MainWindow::chart_shown() const {
  auto it = main_pages_.find("tabPage_Chart");
  return it != main_pages_.end() && tab_control_->currentWidget() == it->second.widget && isVisible();
}

std::string MainWindow::current_page() const {
  const QWidget* current = tab_control_->currentWidget();
  for (const auto& [name, entry] : main_pages_) {
    if (entry.widget == current) return name;
  }
  return {};
}

WindowPlacement MainWindow::placement() const { return {QRect(pos(), size()), current_page()}; }

void MainWindow::restore_placement(const WindowPlacement& placement) {
  const QScreen* screen = QGuiApplication::screenAt(placement.geometry.center());
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect fitted = fit_into_screen(placement.geometry, screen->availableGeometry(),
                                       QSize(kFrameWidthReserve, kFrameHeightReserve));
  resize(fitted.size());
  move(fitted.topLeft());
  // The user's own size stands; the first-window fitting is for a window
  // that has none.
  fitted_ = true;
  if (auto it = main_pages_.find(placement.page); it != main_pages_.end()) {
    const int index = tab_control_->indexOf(it->second.widget);
    if (index >= 0) tab_control_->setCurrentIndex(index);
  }
}

void MainWindow::centre_on_screen() {
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect frame = frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
  }
}

void MainWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (fitted_) return;
  fitted_ = true;
  // The estimate of opening_size() cannot know every frame of the style; the
  // shown Monitor page tells what is still missing, and the window grows by
  // that where the screen has room.
  auto* monitor = qobject_cast<QScrollArea*>(page("tabPage_Monitor"));
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!monitor || !monitor->widget() || !screen) return;
  layout()->activate();
  // Before the style polished them, the widgets may have asked for more.
  const QSize most = opening_size(screen->availableGeometry());
  if (width() > most.width() || height() > most.height()) {
    resize(size().boundedTo(most));
    layout()->activate();
  }
  const int missing = monitor->verticalScrollBar()->maximum();
  if (missing <= 0) {
    centre_on_screen();
    return;
  }
  const int room = screen->availableGeometry().height() - kFrameHeightReserve - height();
  if (room <= 0) return;
  resize(width(), height() + std::min(missing, room));
  centre_on_screen();
}

void MainWindow::changeEvent(QEvent* event) {
  // A window manager that maximises anyway (double click on the title) is undone.
  if (event->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMaximized)) {
    setWindowState(windowState() & ~Qt::WindowMaximized);
  }
  QWidget::changeEvent(event);
}

void MainWindow::closeEvent(QCloseEvent* event) {
  emit closing();
  help_->hide();
  QWidget::closeEvent(event);
}

}  // namespace qrm::ui
