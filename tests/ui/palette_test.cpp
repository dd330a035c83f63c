// Editor colours follow the desktop: the model's white is the palette's own
// editor colour and its red stays a readable red on a dark theme, while the
// model keeps the colours the behaviour names.

#include <QLabel>
#include <QLineEdit>
#include <QPalette>

#include "ui/control_binding.h"
#include "window_fixture.h"

namespace qrm {
namespace {

using test::WindowTest;

// The first test calls the colour mapping directly with a light and a dark palette. The second
// installs the dark palette for the whole application, changes one editor's colour through the
// form model and looks at the palette its widget ends up with. Both take their dark theme from
// this helper, which sets four roles and leaves the others at Qt's defaults.
QPalette dark_palette() {
  QPalette p;
  p.setColor(QPalette::Window, QColor(45, 45, 45));
  p.setColor(QPalette::Base, QColor(30, 30, 30));
  p.setColor(QPalette::Text, QColor(230, 230, 230));
  p.setColor(QPalette::WindowText, QColor(230, 230, 230));
  return p;
}

TEST(EditorColour, ModelColoursMapToTheDesktopPalette) {
  test::qt_app();
  QPalette light;
  light.setColor(QPalette::Base, Qt::white);
  struct Case {
    const char* theme;
    QPalette palette;
    Color model;
    bool dark_result;
  };
  const Case kCases[] = {
      {"light", light, colors::kWindow, false},
      {"light", light, colors::kInvalid, false},
      {"dark", dark_palette(), colors::kWindow, true},
      {"dark", dark_palette(), colors::kInvalid, true},
  };
  for (const Case& c : kCases) {
    const QColor drawn = ui::editor_colour(c.model, c.palette);
    EXPECT_EQ(drawn.lightness() < ui::kDarkBelowLightness, c.dark_result) << c.theme;
    if (c.model == colors::kInvalid) {
      // The margin of 20 tells a tint from a grey: 255, 192, 192 passes because 255 > 212, while
      // plain white would fail because 255 is not above 275.
      EXPECT_GT(drawn.red(), drawn.green() + 20) << c.theme << ": not red";
    } else {
      EXPECT_EQ(drawn, c.palette.color(QPalette::Base)) << c.theme;
    }
  }
  EXPECT_EQ(ui::editor_colour(colors::kInvalid, light), QColor(255, 192, 192));
}

TEST_F(WindowTest, DarkThemeEditorsStayDarkAndDeviceValuesGreyWithoutLink) {
  const QPalette before = QApplication::palette();
  QApplication::setPalette(dark_palette());
  auto* editor = widget<QLineEdit>("textBox_PAR_TEC1_Set_I");
  ASSERT_NE(editor, nullptr);
  // Red comes first so that the white after it is a change of colour, not a repeat.
  on_core([&] { core->form().text_box("textBox_PAR_TEC1_Set_I").set_back(colors::kInvalid); });
  on_core([&] { core->form().text_box("textBox_PAR_TEC1_Set_I").set_back(colors::kWindow); });
  EXPECT_LT(editor->palette().color(QPalette::Base).lightness(), ui::kDarkBelowLightness) << "forced white";
  on_core([&] { core->form().text_box("textBox_PAR_TEC1_Set_I").set_back(colors::kInvalid); });
  EXPECT_LT(editor->palette().color(QPalette::Base).lightness(), ui::kDarkBelowLightness);
  EXPECT_EQ(core->form().text_box("textBox_PAR_TEC1_Set_I").back(), colors::kInvalid)
      << "the model keeps red";
  // The palette belongs to the whole application, so it is put back for tests that run later in
  // this process.
  QApplication::setPalette(before);

  // No device has answered: its values are drawn greyed.
  auto* value = widget<QLabel>("label_PAR_OBJ1_TEMPERATURE");
  ASSERT_NE(value, nullptr);
  EXPECT_FALSE(value->isEnabled());
  // A widget is disabled along with its parent, so an enabled status label shows that the greying
  // is not window-wide.
  EXPECT_TRUE(widget<QLabel>("label_status")->isEnabled());
}

}  // namespace
}  // namespace qrm
