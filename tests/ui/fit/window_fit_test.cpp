// The window on a small screen: run once per screen and scaling (see
// tests/CMakeLists.txt), each a process of its own because a screen is fixed
// for the life of a Qt application. The first window fits the screen with
// its frame, every page tab shows after the maker login, and on a laptop
// screen at 1 x the Monitor page shows whole.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLayout>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QToolButton>
#include <cstdlib>

#include "ui/main_window.h"
#include "ui/page_tab_rows.h"

namespace qrm {
namespace {

QApplication& app() {
  static int argc = 1;
  static char name[] = "test_ui_fit";
  static char* argv[] = {name, nullptr};
  static QApplication* a = new QApplication(argc, argv);
  return *a;
}

bool monitor_must_show_whole() {
  const char* v = std::getenv("QRM_FIT_MONITOR_WHOLE");
  return v && std::string(v) == "1";
}

TEST(WindowFit, FirstWindowFitsTheScreenAndTheMonitorPageShowsWhole) {
  app();
  ui::MainWindow window;
  window.show();
  QCoreApplication::processEvents();
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  std::printf("screen %dx%d, window %dx%d\n", screen.width(), screen.height(), window.width(),
              window.height());
  EXPECT_LE(window.width(), screen.width());
  EXPECT_LE(window.height(), screen.height() - 30) << "no room for a title bar";
  EXPECT_TRUE(screen.contains(window.geometry())) << "off the screen";

  auto* monitor = qobject_cast<QScrollArea*>(window.page("tabPage_Monitor"));
  ASSERT_NE(monitor, nullptr);
  EXPECT_EQ(monitor->horizontalScrollBar()->maximum(), 0) << "the Monitor page scrolls sideways";
  if (monitor_must_show_whole()) {
    EXPECT_EQ(monitor->verticalScrollBar()->maximum(), 0) << "the Monitor page needs scrolling";
  }
}

TEST(WindowFit, EveryPageTabShowsAfterLogin) {
  app();
  ui::MainWindow window;
  window.show();
  QCoreApplication::processEvents();
  std::vector<std::string> all;
  for (std::string_view name : ui::main_page_names()) all.emplace_back(name);
  window.show_pages(all);
  QCoreApplication::processEvents();
  ui::PageTabRows* rows = window.tab_rows();
  if (!rows->isVisible()) {
    EXPECT_LE(window.pages()->tabBar()->sizeHint().width(), window.pages()->width());
    return;
  }
  ASSERT_EQ(rows->buttons().size(), all.size());
  for (QToolButton* b : rows->buttons()) {
    EXPECT_TRUE(b->isVisible()) << b->text().toStdString();
    EXPECT_GE(b->width(), b->minimumSizeHint().width()) << b->text().toStdString() << " is cut";
    EXPECT_TRUE(window.rect().contains(QRect(b->mapTo(&window, QPoint(0, 0)), b->size())))
        << b->text().toStdString();
  }
  // A button shows its page.
  rows->buttons().back()->click();
  EXPECT_EQ(window.pages()->currentIndex(), static_cast<int>(all.size()) - 1);
}

}  // namespace
}  // namespace qrm
