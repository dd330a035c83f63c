// Hints the core gives a control reach its widget, and a hint the core takes
// back leaves no stale text behind; a widget the core gives no hint keeps
// the one its page gave it.

#include <QLabel>
#include <QLineEdit>

#include "window_fixture.h"

namespace qrm {
namespace {

using test::WindowTest;

TEST_F(WindowTest, EditorShowsTheLimitsTheCoreGaveIt) {
  auto* editor = widget<QLineEdit>("textBox_PAR_TEC1_Set_I");
  ASSERT_NE(editor, nullptr);
  const std::string tip = "Limits: -10.000 \xE2\x80\xA6 10.000";
  on_core([&] { core->form().text_box("textBox_PAR_TEC1_Set_I").set_tooltip(tip); });
  EXPECT_EQ(editor->toolTip().toStdString(), tip);
  on_core([&] { core->form().text_box("textBox_PAR_TEC1_Set_I").set_tooltip(""); });
  EXPECT_TRUE(editor->toolTip().isEmpty());

  auto* value = widget<QLabel>("label_PAR_OBJ1_TEMPERATURE");
  ASSERT_NE(value, nullptr);
  value->setToolTip("from the page");
  on_core([&] { core->form().label("label_PAR_OBJ1_TEMPERATURE").set_text("25.000"); });
  EXPECT_EQ(value->toolTip(), "from the page");
}

}  // namespace
}  // namespace qrm
