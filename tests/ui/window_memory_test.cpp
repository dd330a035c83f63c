// The window's place, size and page kept from one run to the next: the
// settings file round trip, what a damaged file gives, the fitting into a
// screen that changed, and a second window opening where the first closed.

#include <QScreen>
#include <fstream>

#include "support/test_env.h"
#include "ui/window_memory.h"
#include "window_fixture.h"

namespace qrm {
namespace {

using test::WindowTest;

// Table of remembered rectangles against a 1366 x 768 free area. The reserve comes off the space
// first, so the largest window that fits is 1366 - 16 = 1350 by 768 - 48 = 720. Where a window
// would reach past the right or bottom edge, its size is kept and its corner moves: 900 + 16 = 916
// leaves x at 450, and 600 + 48 = 648 leaves y at 120.
TEST(WindowMemory, FitsTheRememberedGeometryIntoTheScreensFreeArea) {
  const QSize reserve(16, 48);
  const QRect screen(0, 0, 1366, 768);
  const struct {
    const char* name;
    QRect remembered;
    QRect fitted;
  } cases[] = {
      {"inside stays", QRect(100, 50, 900, 600), QRect(100, 50, 900, 600)},
      {"right of the screen moves in", QRect(1200, 50, 900, 600), QRect(1366 - 916, 50, 900, 600)},
      {"above the screen moves down", QRect(10, -300, 900, 600), QRect(10, 0, 900, 600)},
      {"too large is cut", QRect(0, 0, 1920, 1200), QRect(0, 0, 1350, 720)},
      {"off a screen that is gone", QRect(3000, 900, 900, 600), QRect(1366 - 916, 768 - 648, 900, 600)},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ui::fit_into_screen(c.remembered, screen, reserve), c.fitted) << c.name;
  // A free area that does not start at 0 (a panel on the left).
  EXPECT_EQ(ui::fit_into_screen(QRect(0, 0, 800, 600), QRect(64, 0, 1302, 768), reserve),
            QRect(64, 0, 800, 600));
}

// The first store lives in its own block, so the values checked later come from a second store
// opened on the same path. X is negative on purpose: a window partly left of the screen must be
// kept as it was, since loading does no fitting.
TEST(WindowMemory, SettingsRoundTripAndDamagedEntriesGiveNothing) {
  test::TestHome home;
  const std::string path = home.config_home() + "/qrm-service/settings.ini";
  {
    SettingsStore settings(path);
    EXPECT_FALSE(ui::load_window_placement(settings)) << "a fresh file has no window";
    ASSERT_TRUE(ui::save_window_placement(settings, {QRect(-20, 30, 1000, 700), "tabPage_Chart"}));
  }
  SettingsStore again(path);
  const auto loaded = ui::load_window_placement(again);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->geometry, QRect(-20, 30, 1000, 700));
  EXPECT_EQ(loaded->page, "tabPage_Chart");

  // Each section breaks one field and leaves the rest usable, so one bad entry must discard the
  // whole placement. The last X, 99999999999, is beyond what a 32-bit int holds.
  const struct {
    const char* name;
    const char* section;
  } damaged[] = {
      {"width missing", "[Window]\nX=1\nY=2\nHeight=700\n"},
      {"not a number", "[Window]\nX=1\nY=two\nWidth=900\nHeight=700\n"},
      {"too small", "[Window]\nX=1\nY=2\nWidth=3\nHeight=700\n"},
      {"absurd", "[Window]\nX=99999999999\nY=2\nWidth=900\nHeight=700\n"},
  };
  for (const auto& d : damaged) {
    { std::ofstream(path, std::ios::trunc) << d.section; }
    // The stream above is closed by its braces before this store is opened, so the store sees the
    // complete damaged text.
    SettingsStore settings(path);
    EXPECT_FALSE(ui::load_window_placement(settings)) << d.name;
  }
}

TEST_F(WindowTest, ASecondWindowOpensWhereTheFirstClosedWithTheSamePage) {
  test::TestHome home;
  SettingsStore settings(home.config_home() + "/qrm-service/settings.ini");
  const QRect free_area = QGuiApplication::primaryScreen()->availableGeometry();
  window->move(free_area.topLeft() + QPoint(40, 30));
  window->resize(950, 650);
  test::bring_to_front(*window, "tabPage_Chart");
  pump();
  const ui::WindowPlacement closed = window->placement();
  EXPECT_EQ(closed.page, "tabPage_Chart");
  ASSERT_TRUE(ui::save_window_placement(settings, closed));

  ui::MainWindow second;
  const auto remembered = ui::load_window_placement(SettingsStore(settings.path()));
  ASSERT_TRUE(remembered);
  // The placement is restored before show, so the window appears at its place at once.
  second.restore_placement(*remembered);
  second.show();
  QCoreApplication::processEvents();
  EXPECT_EQ(second.size(), QSize(950, 650));
  // In Qt pos() includes the window frame while size() does not, so the saved rectangle has a
  // frame corner with an inner size.
  EXPECT_EQ(second.pos(), closed.geometry.topLeft());
  EXPECT_EQ(second.current_page(), "tabPage_Chart");

  // A window that was larger than this screen opens inside it.
  ui::MainWindow third;
  // The left edge starts 100 pixels short of the right border and the width exceeds the free area
  // by 500, so both must be corrected. The page name matches no page and has to fall back to the
  // monitor page.
  third.restore_placement(
      {QRect(free_area.right() - 100, 0, free_area.width() + 500, 900), "tabPage_Nothing"});
  third.show();
  QCoreApplication::processEvents();
  EXPECT_TRUE(free_area.contains(third.geometry())) << "outside the screen";
  EXPECT_EQ(third.current_page(), "tabPage_Monitor");
}

}  // namespace
}  // namespace qrm
