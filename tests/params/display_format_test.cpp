#include "params/display_format.h"

#include <gtest/gtest.h>

#include <string>

namespace qrm {
namespace {

TEST(CheckDisplayString, AcceptsAndRejectsPlaceholders) {
  struct Case {
    std::string text;
    bool rejected;
  };
  const Case cases[] = {
      {"Object:{1000;1;3;6}\xB0"
       "C",
       false},
      {"{1000;2;3;6;1;F}\xB0"
       "F",
       false},
      {"Nominal: {1010;1;1;5;1;K} K", false},
      {"two {1;1;0;0} and {2;2;6;13}", false},
      {"plain text without brackets", false},
      {"", false},
      {"closing } alone", false},
      {"{1000;1;3}", true},      // three fields
      {"{1000;1;3;6;1}", true},  // five fields
      {"{1000;1;7;6}", true},    // fractional digits above 6
      {"{1000;1;3;14}", true},   // number of digits above 13
      {"{1000;1;6;13}", false},  // both at their upper bound
      {"{1000;1;3;6", true},     // never closed
      {"{1000;{1;3;6}", true},   // a second bracket inside the first
      {"{}", true},
      {"{abc}", true},
      {"{1000;1;-1;6}", true},      // a negative count reads as a huge number
      {"{ 1000; 1; 3; 6}", false},  // blanks before numbers are skipped
      {"{1000 ;1;3;6}", true},      // but not before the separator
  };
  for (const Case& c : cases) {
    EXPECT_EQ(check_DisplayString(c.text), c.rejected) << c.text;
  }
}

TEST(CheckDisplayString, ErrorPlaceholdersAcceptTheWholeText) {
  for (const std::string text : {"{ERRMSG}", "{ERRINF}", "{ERRMSG} {1000;1;3}", "{ERRINF}{"}) {
    EXPECT_FALSE(check_DisplayString(text)) << text;
  }
  // Only at the start.
  EXPECT_TRUE(check_DisplayString("x{ERRMSG}"));
}

TEST(CheckDisplayString, PlaceholdersMustCloseWithinTheFirstHundredCharacters) {
  const std::string field = "{1000;1;3;6}";
  struct Case {
    std::size_t lead;  // characters before the placeholder
    bool rejected;
  };
  // The "}" of the placeholder lies at position lead + 11.
  const Case cases[] = {{0, false}, {88, false}, {89, true}, {97, true}, {98, true}, {120, true}};
  for (const Case& c : cases) {
    const std::string text = std::string(c.lead, 'a') + field;
    EXPECT_EQ(check_DisplayString(text), c.rejected) << c.lead;
  }
  // From position 98 on no closing bracket can lie within the window: an
  // unclosed "{" there is refused like any other.
  EXPECT_TRUE(check_DisplayString(std::string(98, 'a') + "{1;1;1;1"));
  EXPECT_TRUE(check_DisplayString(std::string(99, 'a') + "{1;1;1;1"));
  EXPECT_FALSE(check_DisplayString(std::string(98, 'a') + "ab"));
}

TEST(CheckDisplayString, LengthLimitsTheExamination) {
  const std::string text = "ok{1000;1;3}";
  EXPECT_TRUE(check_DisplayString(text, text.size()));
  EXPECT_FALSE(check_DisplayString(text, 2));
}

TEST(DisplayHelp, SeventeenLinesWithTheExamplesFirst) {
  ASSERT_EQ(kDisplayFormatHelpLines.size(), 17u);
  EXPECT_EQ(kDisplayFormatHelpLines[0], "Examples:");
  EXPECT_EQ(kDisplayFormatHelpLines[6], "");
  EXPECT_EQ(kDisplayFormatHelpLines[10], "");
  EXPECT_EQ(
      kDisplayFormatHelpLines[13],
      "Fractional Digits:\tNumber of digits that will be shown after the decimal point\tValue Range: 0 - 6");
  EXPECT_TRUE(kDisplayFormatHelpLines[16].ends_with("K = Kelvin"));
}

TEST(DisplayCopyButtons, CopyTheActualTextIntoTheEditorOfTheSameLine) {
  FormModel form;
  DisplayCopyButtons buttons(form);
  EXPECT_EQ(buttons.size(), 12u);
  EXPECT_EQ(form.button("button_COPY_DISP_ALT_TEXT3").text(), "\u2192");
  form.label("label_PAR_DISP_ALT_TEXT3").set_text("{ERRMSG}");
  form.label("label_PAR_DISP_STARTUP_TEXT4").set_text("?");
  EXPECT_TRUE(buttons.click("button_COPY_DISP_ALT_TEXT3"));
  EXPECT_TRUE(buttons.click("button_COPY_DISP_STARTUP_TEXT4"));
  EXPECT_FALSE(buttons.click("button_COPY_DISP_ALT_TEXT5"));
  EXPECT_EQ(form.text_box("textBox_PAR_DISP_ALT_TEXT3").text(), "{ERRMSG}");
  EXPECT_EQ(form.text_box("textBox_PAR_DISP_STARTUP_TEXT4").text(), "?");
  EXPECT_EQ(form.text_box("textBox_PAR_DISP_DEF_TEXT3").text(), "");
}

}  // namespace
}  // namespace qrm
