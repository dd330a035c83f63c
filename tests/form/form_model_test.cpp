/*
 * Checks how FormModel collects changes to its controls and hands them to a view. Setters only
 * mark a control as changed when its value differs; publish() then sends one batch with the final
 * state of each changed control, and sends nothing if there is none. Line lists travel as
 * additions unless a reset flag tells the view to start over, while snapshot() gives the full
 * state to a view that joins late.
 */
#include "form/form_model.h"

#include <gtest/gtest.h>

namespace qrm {
namespace {

class Published : public ::testing::Test {
 protected:
  Published() {
    form.set_change_sink(
        [this](std::vector<ControlChange> changes) { batches.push_back(std::move(changes)); });
  }
  FormModel form;
  // One entry for each publication that carried changes, in order; tests index it by publication.
  std::vector<std::vector<ControlChange>> batches;
};

TEST_F(Published, OnlyRealChangesArePublishedOncePerControl) {
  Control& status = form.label("label_status");
  Control& panel = form.panel("panel_connect");
  // Creating a control is itself a change, so it is published and discarded before the part under
  // test.
  form.publish();  // the new controls themselves
  batches.clear();

  status.set_text("Connected");
  status.set_text("Connected");
  panel.set_back(colors::kLime);
  // Replaces Connected before anything was published, so the view never sees the earlier text.
  status.set_text("Scanning USB: ...");
  form.publish();
  ASSERT_EQ(batches.size(), 1u);
  ASSERT_EQ(batches[0].size(), 2u);
  EXPECT_EQ(batches[0][0].state.name, "label_status");
  EXPECT_EQ(batches[0][0].state.text, "Scanning USB: ...");
  EXPECT_EQ(batches[0][1].state.back, colors::kLime);

  status.set_text("Scanning USB: ...");
  form.publish();
  EXPECT_EQ(batches.size(), 1u) << "no change, no publication";
}

TEST_F(Published, GrowingLogCarriesOnlyNewLines) {
  Control& debug = form.text_box("textBox_debug");
  debug.append_line("a");
  debug.append_line("b");
  form.publish();
  debug.append_line("c");
  form.publish();
  ASSERT_EQ(batches.size(), 2u);
  // The lines a and b went out with the first batch and are not repeated.
  EXPECT_EQ(batches[1][0].state.lines, std::vector<std::string>{"c"});
  EXPECT_FALSE(batches[1][0].lines_reset);

  debug.clear_lines();
  debug.append_line("d");
  form.publish();
  // Appending alone could not tell the view that a, b and c are gone; with the reset it replaces
  // its lines by d.
  EXPECT_TRUE(batches[2][0].lines_reset);
  EXPECT_EQ(batches[2][0].state.lines, std::vector<std::string>{"d"});
  // A late view gets everything.
  auto all = form.snapshot();
  EXPECT_EQ(all[0].state.lines, std::vector<std::string>{"d"});
  // The reset flag is set here too, because the lines are the whole content and not an addition.
  EXPECT_TRUE(all[0].lines_reset);
}

TEST(FormModel, SelectionStaysInsideTheItems) {
  FormModel form;
  Control& list = form.combo_box("comboBox_X");
  list.set_items({"", "A", "B"});
  list.set_selected(2);
  EXPECT_EQ(list.selected_text(), "B");
  list.set_selected(7);
  // An index past the end clears the selection; it is neither clamped to B nor ignored in favour
  // of the old one.
  EXPECT_EQ(list.selected(), -1);
  list.set_selected(2);
  // Index 2 was valid for three items but not for two.
  list.set_items({"", "A"});
  EXPECT_EQ(list.selected(), -1) << "a shorter list drops a selection past its end";
}

TEST(FormModel, NameUsedWithAnotherKindAborts) {
  FormModel form;
  form.label("label_status");
  // The abort happens in a child process, and its error output must contain the control's name.
  EXPECT_DEATH(form.text_box("label_status"), "label_status");
}

TEST(FormModel, MessageBoxWithoutViewTakesTheAnswerThatChangesNothing) {
  FormModel form;
  // With no view to ask, a question is answered No, so a caller does not go ahead unconfirmed. The
  // box is still logged.
  EXPECT_EQ(form.message_box("T", "Q?", MessageIcon::Question, MessageButtons::YesNo), MessageAnswer::No);
  EXPECT_EQ(form.message_box("T", "x"), MessageAnswer::Ok);
  ASSERT_EQ(form.message_log().size(), 2u);
  EXPECT_EQ(form.message_log()[0].text, "Q?");
}

}  // namespace
}  // namespace qrm

namespace qrm {
namespace {

TEST_F(Published, TooltipIsPublishedAndInTheSnapshot) {
  Control& editor = form.text_box("textBox_PAR_TEC1_Set_I");
  form.publish();
  batches.clear();
  editor.set_tooltip("Limits: 0.000 \xE2\x80\xA6 5.000");
  // Setting the same text again must not add a second change.
  editor.set_tooltip("Limits: 0.000 \xE2\x80\xA6 5.000");
  form.publish();
  ASSERT_EQ(batches.size(), 1u);
  ASSERT_EQ(batches[0].size(), 1u);
  EXPECT_EQ(batches[0][0].state.tooltip, "Limits: 0.000 \xE2\x80\xA6 5.000");
  bool found = false;
  for (const ControlChange& c : form.snapshot()) {
    if (c.state.name == "textBox_PAR_TEC1_Set_I") {
      found = true;
      EXPECT_EQ(c.state.tooltip, editor.tooltip());
    }
  }
  EXPECT_TRUE(found);
  // Removing a tooltip is a change like any other and has to reach the view.
  editor.set_tooltip("");
  form.publish();
  ASSERT_EQ(batches.size(), 2u);
  EXPECT_EQ(batches[1][0].state.tooltip, "");
}

}  // namespace
}  // namespace qrm
