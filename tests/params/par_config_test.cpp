/*
 * Drives the parameter walk against a simulated device and checks what reaches the wire, the
 * labels and the editors. A test puts raw values and limits into the device, types into the form,
 * runs PAR_Config in one mode and compares the recorded payloads and the controls. Reading the
 * limits has to come first where a number is to be sent or shown, because that pass gives a row
 * its type. Callbacks such as IniFile are replaced by lambdas that record their calls. The small
 * kRows table serves the detailed tests; the closing group counts the traffic of the default
 * catalogue.
 */
#include "params/par_config.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "protocol/frame_codec.h"
#include "support/param_rig.h"

namespace qrm {
namespace {

constexpr std::string_view kEnable[] = {"Static OFF", "Static ON", "Live OFF/ON", "HW Enable"};
constexpr std::string_view kChannel[] = {"Channel 1", "Channel 2"};

// Fills in the fields the tests do not vary. Value rows start with the text "NA" and the other
// kinds with "?", so a test can recognise a label that no walk has written yet.
constexpr CatalogueRow row(int walk, RowKind kind, std::uint32_t id, std::uint32_t inst,
                           std::string_view label, std::string_view editor, double scale, int decimals,
                           int offset = 0, std::span<const std::string_view> choices = {}) {
  return CatalogueRow{walk,   kind,  id,       inst,   label,
                      editor, scale, decimals, offset, "tabPage_Test",
                      "Test", "",    choices,  "",     kind == RowKind::Value ? "NA" : "?",
                      0};
}

// Ids of the small table below.
constexpr std::uint32_t kErrNo = 0x01010020, kObjT = 0x01020058, kTimeBase = 0x01010099;
constexpr std::uint32_t kInt = 0x00020001, kWatchdog = 0x00010002, kFloat = 0x00020003;
constexpr std::uint32_t kEnableId = 0x00020002, kGpioChannel = 0x00080004;
constexpr std::uint32_t kHardware = 0x00020010, kVu = 0x02010050, kAddress = 0x00010018;
// Text ids go out as four hex digits (1788), the ids above as eight (00020001).
constexpr std::uint32_t kText = 0x1788;

// One row of every kind and rule, at the walk numbers where the sections lie.
constexpr CatalogueRow kRows[] = {
    row(1, RowKind::Value, kErrNo, 1, "label_CurrentErrorNumber", "", 1, 0),
    row(2, RowKind::Value, kObjT, 1, "label_PAR_OBJ1_TEMPERATURE", "", 1, 3),
    row(3, RowKind::Value, kTimeBase, 1, "label_TimeBase", "", -1, 3),
    row(4, RowKind::Number, kInt, 1, "label_N_INT", "textBox_N_INT", 1, 0),
    row(5, RowKind::Number, kWatchdog, 1, "label_N_WD", "textBox_N_WD", 0.1, -1),
    row(6, RowKind::Number, kFloat, 1, "label_N_FLT", "textBox_N_FLT", 2, 2),
    row(7, RowKind::Choice, kEnableId, 1, "label_PAR_TEC_EN1", "comboBox_PAR_TEC_EN1", 0, 0, 0, kEnable),
    row(8, RowKind::Choice, kGpioChannel, 1, "label_GPIO_CH1", "comboBox_GPIO_CH1", 0, 0, 1, kChannel),
    row(182, RowKind::Number, kHardware, 1, "label_HW", "textBox_HW", 1, 0),
    row(350, RowKind::Number, kVu, 1, "label_VU", "textBox_VU", 1, 0),
    row(365, RowKind::Number, kAddress, 1, "label_ADDR", "textBox_ADDR", 1, 0),
    row(366, RowKind::Text, kText, 1, "label_PAR_DISP_DEF_TEXT1", "textBox_PAR_DISP_DEF_TEXT1", 0, 0),
};

// Builds the expected write request: "PS", eight hex digits of id, two of instance, eight of
// value. Writing 2 to kInt gives PS000200010100000002. Negative integers and floats are passed in
// as their 32-bit pattern.
std::string set_payload(std::uint32_t id, std::uint32_t inst, std::uint32_t raw) {
  std::string p = "PS";
  append_ul_hex(p, id);
  append_uc_hex(p, static_cast<std::uint8_t>(inst));
  append_ul_hex(p, raw);
  return p;
}

// Runs the walk over kRows. The number format is shared by the whole program, so it is set to
// en_US before and after each test; otherwise a test that switches to de_DE would change the texts
// expected by the next one.
class WalkTest : public ::testing::Test, protected test::ParamRig {
 protected:
  WalkTest() { set_current_number_format(NumberFormat::from_locale_name("en_US")); }
  ~WalkTest() override { set_current_number_format(NumberFormat::from_locale_name("en_US")); }

  // A device with every row's parameter and limits, read into the store.
  void with_limits() {
    dev.set_int(kErrNo, 1, 0, 0, 1000);
    dev.set_float(kObjT, 1, 25.0f, -100.0f, 200.0f);
    dev.set_float(kTimeBase, 1, 0.001f, 0.0f, 1.0f);
    dev.set_int(kInt, 1, 0, -100, 100);
    dev.set_int(kWatchdog, 1, 0, 0, 1000);
    dev.set_float(kFloat, 1, 0.0f, -5.0f, 5.0f);
    // The limit pass sends no ?PL for choice rows, so the walk does not fetch these bounds; the
    // call gives the device the parameter itself.
    dev.set_int(kEnableId, 1, 0, 0, 3);
    dev.set_int(kGpioChannel, 1, 0, 0, 2);
    dev.set_int(kHardware, 1, 0, 0, 10);
    dev.set_int(kVu, 1, 0, 0, 10);
    dev.set_int(kAddress, 1, 0, 0, 255);
    // This pass gives the rows their types. Without it a write puts "Typ Err" into the editor and
    // a read shows it in the label.
    walk.PAR_Config(WalkMode::ReadLimits);
    // Forgets the limit requests, so that a test counts only the traffic of its own walks.
    dev.payloads.clear();
  }

  Control& label(std::string_view name) { return form.label(name); }
  Control& box(std::string_view name) { return form.text_box(name); }

  // The rig is a base class, so form, link and par already exist when this member is built from
  // them.
  ParConfig walk{form, link, par, kRows};
};

TEST(RoundHalfEven, HalvesGoToTheEvenNeighbour) {
  const struct {
    double in, out;
  } cases[] = {{2.5, 2}, {3.5, 4},    {-2.5, -2},  {-3.5, -4},   {0.5, 0},
               {1.5, 2}, {2.4999, 2}, {2.5001, 3}, {-0.4, -0.0}, {7, 7}};
  // The comparison treats -0.0 and 0.0 as equal, so the -0.4 case checks the magnitude but not the
  // sign of the zero.
  for (const auto& c : cases) EXPECT_EQ(round_half_even(c.in), c.out) << c.in;
}

TEST_F(WalkTest, BindingGivesTheFirstTextsAndChoiceLists) {
  EXPECT_EQ(label("label_PAR_OBJ1_TEMPERATURE").text(), "NA");
  EXPECT_EQ(label("label_N_INT").text(), "?");
  EXPECT_EQ(label("label_PAR_TEC_EN1").text(), "?");
  const Control& combo = form.combo_box("comboBox_PAR_TEC_EN1");
  // Four choices plus a leading empty entry. Every list index is therefore one higher than the
  // position in kEnable: items()[2] is kEnable[1].
  ASSERT_EQ(combo.items().size(), 5u);
  EXPECT_EQ(combo.items()[0], "");
  EXPECT_EQ(combo.items()[2], "Static ON");
  // Nothing is selected after binding, which differs from index 0, the empty entry that a
  // successful write selects.
  EXPECT_EQ(combo.selected(), -1);
  EXPECT_TRUE(form.check_box("checkBox_ImportExpertSettings").checked());
}

// The typed number is divided by the row's scale, rounded, then clamped. "1" at scale 0.1 becomes
// 10 on the wire and is shown as 1 again; "-1e3" becomes -1000 and is clamped to -100. The label
// takes the value that was sent, not the one typed.
TEST_F(WalkTest, WriteRoundsHalvesToEvenAndClampsToTheLimits) {
  with_limits();
  struct Case {
    const char* box;
    const char* text;
    std::uint32_t id;
    std::int32_t sent;
    const char* shown;
  };
  const Case cases[] = {
      {"textBox_N_INT", "2.5", kInt, 2, "2"},        {"textBox_N_INT", "3.5", kInt, 4, "4"},
      {"textBox_N_INT", "-2.5", kInt, -2, "-2"},     {"textBox_N_INT", "2.6", kInt, 3, "3"},
      {"textBox_N_INT", "150", kInt, 100, "100"},     // above the maximum
      {"textBox_N_INT", "-1e3", kInt, -100, "-100"},  // below the minimum
      {"textBox_N_WD", "1", kWatchdog, 10, "1"},      // scale 0.1, general format
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.box) + " " + c.text);
    dev.payloads.clear();
    box(c.box).set_text(c.text);
    walk.PAR_Config(WalkMode::Write);
    // Exactly one request, because each successful write empties its editor and leaves nothing
    // behind for the next case.
    ASSERT_EQ(dev.count("PS"), 1);
    EXPECT_EQ(dev.payloads[0], set_payload(c.id, 1, static_cast<std::uint32_t>(c.sent)));
    const Control& shown = c.id == kInt ? label("label_N_INT") : label("label_N_WD");
    EXPECT_EQ(shown.text(), c.shown);
    EXPECT_EQ(box(c.box).text(), "");
  }
}

TEST_F(WalkTest, FloatIsWrittenUnscaledAndShownWithTheRowsDecimals) {
  with_limits();
  box("textBox_N_FLT").set_text("1.5");
  walk.PAR_Config(WalkMode::Write);
  EXPECT_EQ(dev.payloads.at(0), set_payload(kFloat, 1, 0x3FC00000));  // 1.5f, scale 2 not applied
  EXPECT_EQ(label("label_N_FLT").text(), "1.50");
  // The tag keeps the number without the padding or rounding to the row's decimals that the label
  // text gets.
  EXPECT_EQ(label("label_N_FLT").tag(), "1.5");
  box("textBox_N_FLT").set_text("9");  // clamped to the float maximum
  walk.PAR_Config(WalkMode::Write);
  EXPECT_EQ(dev.payloads.back(), set_payload(kFloat, 1, float_bits(5.0f)));
  dev.payloads.clear();
  // The text parses, but there is no value to clamp or send. The editor keeps it, and the check
  // then colours it as invalid.
  box("textBox_N_FLT").set_text("NaN");  // the format's own text for no number
  walk.PAR_Config(WalkMode::Write);
  EXPECT_EQ(dev.count("PS"), 0);
  EXPECT_EQ(box("textBox_N_FLT").text(), "NaN");
  walk.PAR_Config(WalkMode::Check);
  EXPECT_EQ(box("textBox_N_FLT").back(), colors::kInvalid);
}

// An out-of-range number is clamped only if it fits into 32 bits: 150 would be sent as 100, while
// 1e12 is left unsent. An empty editor is not an omission and does not count as skipped.
TEST_F(WalkTest, WriteSkipsWhatItCannotSend) {
  with_limits();
  struct Case {
    const char* text;
    const char* editor_after;
    std::size_t skipped;  // what the walk reports as left unsent
  };
  const Case cases[] = {
      {"", "", 0},          // nothing typed
      {"abc", "abc", 1},    // not a number: kept for the user to correct
      {"1e12", "1e12", 1},  // quotient beyond 32 bits
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    dev.payloads.clear();
    box("textBox_N_INT").set_text(c.text);
    walk.PAR_Config(WalkMode::Write);
    EXPECT_EQ(dev.count("PS"), 0);
    EXPECT_EQ(box("textBox_N_INT").text(), c.editor_after);
    EXPECT_EQ(label("label_N_INT").text(), "?");
    // The count starts anew with each walk: the third case still expects 1 after the second one
    // has already reported 1.
    EXPECT_EQ(walk.skipped_entries(), c.skipped);
  }
}

TEST_F(WalkTest, UnknownTypeMarksTheEditorAndSendsNothing) {
  // No limits read: every row has the unknown type.
  box("textBox_N_INT").set_text("5");
  // The row's type decides whether the number goes out as an integer or as float bits, so without
  // a type there is nothing correct to send.
  walk.PAR_Config(WalkMode::Write);
  EXPECT_EQ(dev.count("PS"), 0);
  EXPECT_EQ(box("textBox_N_INT").text(), "Typ Err");
  EXPECT_EQ(walk.skipped_entries(), 1u);
  // The check cannot judge the range then and leaves the colour alone.
  box("textBox_N_INT").set_text("5");
  walk.PAR_Config(WalkMode::Check);
  EXPECT_EQ(box("textBox_N_INT").back(), colors::kWindow);
}

// Even without a type the check can tell a number from other text. It must also reset the colour
// for a readable number whose range it cannot judge, or the mark left by "abc" would stay.
TEST_F(WalkTest, UnknownTypeEditorTurnsWhiteAgainAfterACorrectEntry) {
  box("textBox_N_INT").set_text("abc");
  walk.PAR_Config(WalkMode::Check);
  EXPECT_EQ(box("textBox_N_INT").back(), colors::kInvalid);
  box("textBox_N_INT").set_text("5");
  walk.PAR_Config(WalkMode::Check);
  EXPECT_EQ(box("textBox_N_INT").back(), colors::kWindow);
}

// A Write Config still pending after a refresh that lost the link: the
// walk ends at once and the status line must not keep "Writing Parameter".
TEST_F(WalkTest, WriteOnALostLinkLeavesTheStatusItFound) {
  with_limits();
  dev.drop = [](const std::string&) { return true; };
  walk.PAR_Config(WalkMode::Refresh);
  // Precondition of the test: the refresh has to have noticed the lost link, so that the write
  // below starts with the link already down.
  ASSERT_FALSE(link.gbServiceComOK);
  const std::string after_refresh = label("label_status").text();
  box("textBox_N_INT").set_text("5");
  walk.PAR_Config(WalkMode::Write);
  EXPECT_EQ(label("label_status").text(), after_refresh);
  EXPECT_NE(label("label_status").text(), "Writing Parameter");
}

// The check cuts the quotient towards zero, whereas a write rounds it to the nearest integer.
// "100.9" is judged as 100 and passes; a write would round it to 101 and clamp it to 100, so the
// device gets an allowed value either way.
TEST_F(WalkTest, CheckTruncatesAndColoursAgainstTheLimits) {
  with_limits();  // kInt: -100..100, kFloat: -5..5, kWatchdog: 0..1000 at scale 0.1
  struct Case {
    const char* box;
    const char* text;
    bool ok;
  };
  const Case cases[] = {
      {"textBox_N_INT", "", true},       {"textBox_N_INT", "2.5", true},
      {"textBox_N_INT", "100.9", true},   // judged as 100
      {"textBox_N_INT", "-100.9", true},  // judged as -100
      {"textBox_N_INT", "101", false},   {"textBox_N_INT", "abc", false},
      {"textBox_N_INT", "1,000", false},  // 1000 with the group separator
      {"textBox_N_WD", "100", true},      // 1000 on the device
      {"textBox_N_WD", "100.1", true},    // 1000.99.. cut to 1000
      {"textBox_N_WD", "100.2", false},  {"textBox_N_FLT", "5", true},
      {"textBox_N_FLT", "5.01", false},  {"textBox_N_FLT", "-5", true},
  };
  // The colour is set anew on each pass, so a valid entry after a refused one has to return to the
  // window colour.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.box) + " " + c.text);
    box(c.box).set_text(c.text);
    walk.PAR_Config(WalkMode::Check);
    EXPECT_EQ(box(c.box).back(), c.ok ? colors::kWindow : colors::kInvalid);
  }
  EXPECT_TRUE(dev.payloads.empty());  // the check never talks to the device
}

// The dump cuts fractions as the check does: 3.5 is recorded as 3, where a write would send 4.
// Floats are recorded as their bits without the row's scale, and a choice as offset + index - 1,
// here 0 + 2 - 1 = 1.
TEST_F(WalkTest, DumpTruncatesAndRecordsEditedRowsInWalkOrder) {
  with_limits();
  std::vector<std::tuple<std::uint32_t, std::uint8_t, std::uint32_t>> records;
  walk.CreateFile_vupar_AddPar = [&](std::uint32_t id, std::uint8_t inst, std::uint32_t v) {
    records.emplace_back(id, inst, v);
  };
  box("textBox_N_INT").set_text("3.5");
  box("textBox_N_WD").set_text("abc");  // no record
  box("textBox_N_FLT").set_text("1.5");
  form.combo_box("comboBox_PAR_TEC_EN1").set_selected(2);  // "Static ON"
  form.combo_box("comboBox_GPIO_CH1").set_selected(0);     // the empty entry: no record
  box("textBox_PAR_DISP_DEF_TEXT1").set_text("abc");       // text rows are not dumped
  walk.PAR_Config(WalkMode::Dump);
  // Rows 4, 6 and 7 remain: the unreadable number, the empty choice and the text leave no record.
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0], std::make_tuple(kInt, std::uint8_t{1}, 3u));
  EXPECT_EQ(records[1], std::make_tuple(kFloat, std::uint8_t{1}, 0x3FC00000u));
  EXPECT_EQ(records[2], std::make_tuple(kEnableId, std::uint8_t{1}, 1u));
  // The dump leaves the editors as they were and sends nothing.
  EXPECT_EQ(box("textBox_N_INT").text(), "3.5");
  EXPECT_EQ(form.combo_box("comboBox_PAR_TEC_EN1").selected(), 2);
  EXPECT_TRUE(dev.payloads.empty());

  records.clear();
  // 3.5 above rules out rounding halves to even, which would give 4; 2.5 giving 2 rules out
  // rounding halves up.
  box("textBox_N_INT").set_text("2.5");
  walk.PAR_Config(WalkMode::Dump);
  EXPECT_EQ(std::get<2>(records.at(0)), 2u);
}

// The empty entry at index 0 is why one is subtracted. With offset 0, index 2 sends 0 + 2 - 1 = 1;
// with offset 1, index 1 sends 1 + 1 - 1 = 1.
TEST_F(WalkTest, ChoiceWriteSendsOffsetPlusIndexMinusOne) {
  with_limits();
  form.combo_box("comboBox_PAR_TEC_EN1").set_selected(2);
  form.combo_box("comboBox_GPIO_CH1").set_selected(1);  // offset 1: "Channel 1" is 1
  walk.PAR_Config(WalkMode::Write);
  ASSERT_EQ(dev.count("PS"), 2);
  EXPECT_EQ(dev.payloads[0], set_payload(kEnableId, 1, 1));
  EXPECT_EQ(dev.payloads[1], set_payload(kGpioChannel, 1, 1));
  EXPECT_EQ(label("label_PAR_TEC_EN1").text(), "Static ON");
  // Back on the empty entry, so the next write does not send the choice again.
  EXPECT_EQ(form.combo_box("comboBox_PAR_TEC_EN1").selected(), 0);
}

TEST_F(WalkTest, ReadShowsValuesByTypeAndScale) {
  with_limits();
  struct Case {
    const char* locale;
    std::uint32_t id;
    std::uint32_t raw;
    const char* label;
    const char* text;
    const char* tag;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Case cases[] = {
      {"en_US", kErrNo, 108, "label_CurrentErrorNumber", "108", "108"},
      {"en_US", kObjT, float_bits(25.0125f), "label_PAR_OBJ1_TEMPERATURE", "25.013", "25.0125"},
      {"en_US", kObjT, float_bits(nan), "label_PAR_OBJ1_TEMPERATURE", "NA", ""},
      {"en_US", kTimeBase, float_bits(0.001f), "label_TimeBase", "1000.000", "999.9999"},
      {"de_DE", kTimeBase, float_bits(0.001f), "label_TimeBase", "1000,000", "999,9999"},
      {"en_US", kTimeBase, float_bits(0.0f), "label_TimeBase", "\u221E", "\u221E"},
      {"en_US", kInt, static_cast<std::uint32_t>(-42), "label_N_INT", "-42", "-42"},
      {"de_DE", kWatchdog, 25, "label_N_WD", "2,5", "2,5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.locale) + " " + c.label);
    // The format has to be in place before the walk, since label and tag are turned into text
    // while it runs.
    set_current_number_format(NumberFormat::from_locale_name(c.locale));
    // Replaces the raw word only; the type learned from the limits stays, and it decides how the
    // word is read.
    dev.set_raw(c.id, 1, c.raw);
    walk.PAR_Config(WalkMode::ReadAll);
    EXPECT_EQ(label(c.label).text(), c.text);
    EXPECT_EQ(label(c.label).tag(), c.tag);
  }
}

// The reverse of the write: index = value - offset + 1. Value 3 with offset 0 is index 4, the last
// entry, and 4 lies past the end. Index 0 shows the empty text; an index below 0 or past the end
// shows "ERROR!" instead of reaching outside the list.
TEST_F(WalkTest, ReadShowsChoiceTextsAndRefusesValuesOutsideTheList) {
  with_limits();
  struct Case {
    std::uint32_t id;
    std::int32_t value;
    const char* label;
    const char* text;
  };
  const Case cases[] = {
      {kEnableId, 0, "label_PAR_TEC_EN1", "Static OFF"},
      {kEnableId, 3, "label_PAR_TEC_EN1", "HW Enable"},
      {kEnableId, 4, "label_PAR_TEC_EN1", "ERROR!"},
      {kEnableId, -1, "label_PAR_TEC_EN1", ""},  // index 0, the empty entry
      {kEnableId, -2, "label_PAR_TEC_EN1", "ERROR!"},
      {kGpioChannel, 0, "label_GPIO_CH1", ""},  // offset 1: the empty entry
      {kGpioChannel, 1, "label_GPIO_CH1", "Channel 1"},
      {kGpioChannel, 2, "label_GPIO_CH1", "Channel 2"},
      {kGpioChannel, 3, "label_GPIO_CH1", "ERROR!"},
      {kGpioChannel, -1, "label_GPIO_CH1", "ERROR!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.label) + " " + std::to_string(c.value));
    dev.set_raw(c.id, 1, static_cast<std::uint32_t>(c.value));
    walk.PAR_Config(WalkMode::ReadAll);
    EXPECT_EQ(label(c.label).text(), c.text);
  }
}

// A refresh must not skip a row merely because the device returned the same word. The label may
// have been overwritten, or the number format changed, since that word was last shown.
TEST_F(WalkTest, RefreshOfAnUnchangedValueStillRepairsItsLabel) {
  with_limits();
  dev.set_raw(kErrNo, 1, 7);
  walk.PAR_Config(WalkMode::Refresh);
  ASSERT_EQ(label("label_CurrentErrorNumber").text(), "7");
  label("label_CurrentErrorNumber").set_text("NA");  // written by something else in between
  walk.PAR_Config(WalkMode::Refresh);
  EXPECT_EQ(label("label_CurrentErrorNumber").text(), "7");
  set_current_number_format(NumberFormat::from_locale_name("de_DE"));
  dev.set_raw(kObjT, 1, float_bits(1.5f));
  walk.PAR_Config(WalkMode::Refresh);
  set_current_number_format(NumberFormat::from_locale_name("en_US"));
  walk.PAR_Config(WalkMode::Refresh);  // same word, other format
  EXPECT_EQ(label("label_PAR_OBJ1_TEMPERATURE").text(), "1.500");
}

TEST_F(WalkTest, UnknownTypeShowsTypErrOnRead) {
  dev.set_raw(kErrNo, 1, 5);  // no limits read: type 255
  walk.PAR_Config(WalkMode::ReadAll);
  EXPECT_EQ(label("label_CurrentErrorNumber").text(), "Typ Err");
  // The tag is what the record pass hands to the history, so it must not keep an older number when
  // the label shows an error.
  EXPECT_EQ(label("label_CurrentErrorNumber").tag(), "Typ Err");
}

TEST_F(WalkTest, ReadQueuesAllNumericRowsInOneBulkReadAndTextsOneByOne) {
  with_limits();
  dev.set_text(kText, 1,
               "Object:{1000;1;3;6}\xB0"
               "C");
  walk.PAR_Config(WalkMode::ReadAll);
  // One bulk request for the eleven numeric and choice rows, then one request for the single text
  // row.
  ASSERT_EQ(dev.payloads.size(), 2u);
  EXPECT_TRUE(dev.payloads[0].starts_with("?PX0B"));  // 11 rows before the texts
  EXPECT_TRUE(dev.payloads[1].starts_with("?VB1788010000000000E8"));
  // The device holds the degree sign as the single byte B0; the label holds it as UTF-8, so the
  // text is converted on the way in.
  EXPECT_EQ(label("label_PAR_DISP_DEF_TEXT1").text(), "Object:{1000;1;3;6}\u00B0C");
}

TEST_F(WalkTest, RefreshQueuesOnlyValueRowsAndUpdatesTheErrorDescription) {
  with_limits();
  // Gives only 108 a text of its own; any other number, 0 included, yields "none".
  walk.GetErrorText = [](std::int32_t n) -> std::string_view { return n == 108 ? "saturation" : "none"; };
  dev.set_raw(kErrNo, 1, 108);
  walk.PAR_Config(WalkMode::Refresh);
  ASSERT_EQ(dev.payloads.size(), 1u);
  EXPECT_TRUE(dev.payloads[0].starts_with("?PX03"));
  EXPECT_EQ(form.label("label_ErrorDescription").text(), "saturation");
  // A number that cannot be read counts as 0.
  label("label_CurrentErrorNumber").set_text("NA");
  // The bulk read has to fail here, or it would put 108 back into the label before the description
  // is looked up.
  dev.drop = [](const std::string& p) { return p.starts_with("?PX"); };
  walk.PAR_Config(WalkMode::Refresh);
  EXPECT_EQ(form.label("label_ErrorDescription").text(), "none");
}

// This test gives the device no parameters before the first walk, yet all nine requests are
// expected: a parameter without limits does not end the walk, while unanswered requests do.
TEST_F(WalkTest, LimitsAreReadForValueAndNumberRowsAndALostLinkEndsTheWalk) {
  walk.PAR_Config(WalkMode::ReadLimits);
  EXPECT_EQ(dev.count("?PL"), 9);  // rows 1 to 6, 182, 350, 365
  dev.payloads.clear();
  dev.drop = [](const std::string& p) { return p.starts_with("?PL01020058"); };
  walk.PAR_Config(WalkMode::ReadLimits);
  EXPECT_FALSE(link.gbServiceComOK);
  // The first row's read and the tries of the second; nothing after it.
  EXPECT_EQ(dev.count("?PL01010020"), 1);
  EXPECT_EQ(dev.count("?PL00020001"), 0);
}

TEST_F(WalkTest, ReadingLimitsPutsThemInTheEditorsTooltipInTheUsersFormat) {
  dev.set_float(kObjT, 1, 25.0f, -100.0f, 200.0f);
  dev.set_int(kInt, 1, 0, -100, 100);
  dev.set_int(kWatchdog, 1, 0, 5, 1000);
  dev.set_float(kFloat, 1, 0.0f, -5.0f, 1234.5f);
  const struct {
    const char* locale;
    const char* editor;
    const char* tooltip;
  } cases[] = {
      // As the labels show numbers: integers scaled, floats as they are,
      // the decimal separator of the format and no group separators.
      {"en_US", "textBox_N_INT", "Limits: -100 \xE2\x80\xA6 100"},
      {"en_US", "textBox_N_FLT", "Limits: -5.00 \xE2\x80\xA6 1234.50"},
      {"de_DE", "textBox_N_FLT", "Limits: -5,00 \xE2\x80\xA6 1234,50"},
      // No limits from the device (the row's parameter is unknown): no hint.
      {"en_US", "textBox_HW", ""},
  };
  for (const auto& c : cases) {
    set_current_number_format(NumberFormat::from_locale_name(c.locale));
    // Each pass writes the hints again, so a changed number format shows up after the next read of
    // the limits.
    walk.PAR_Config(WalkMode::ReadLimits);
    EXPECT_EQ(box(c.editor).tooltip(), c.tooltip) << c.locale << " " << c.editor;
  }
  EXPECT_EQ(form.label("label_PAR_OBJ1_TEMPERATURE").tooltip(), "") << "value rows take no input";
  EXPECT_FALSE(box("textBox_N_WD").tooltip().empty());

  // A device whose limit read fails drops the hint of the one before.
  dev.drop = [](const std::string& p) { return p.starts_with("?PL00020001"); };
  // An old hint would describe limits that no longer belong to the connected device, so a failed
  // read has to clear it.
  walk.PAR_Config(WalkMode::ReadLimits);
  EXPECT_EQ(box("textBox_N_INT").tooltip(), "");
}

TEST_F(WalkTest, FailedWriteStopsAtThatRowAndSkipsTextsAndClosingSteps) {
  with_limits();
  int closing = 0;
  walk.ServiceCom_UpdatePbcResxPins = [&] { ++closing; };
  // Drops the write of row 5, which lies between the integer row 4 and the float row 6, so the
  // test sees one row before the failure and one after it.
  dev.drop = [](const std::string& p) { return p.starts_with("PS00010002"); };
  box("textBox_N_INT").set_text("1");
  box("textBox_N_WD").set_text("1");
  box("textBox_N_FLT").set_text("1");
  box("textBox_PAR_DISP_DEF_TEXT1").set_text("new text");
  walk.PAR_Config(WalkMode::Write);
  EXPECT_EQ(label("label_N_INT").text(), "1");  // before the failing row: written
  EXPECT_EQ(box("textBox_N_WD").text(), "1");   // the failing row keeps its text
  EXPECT_EQ(box("textBox_N_FLT").text(), "1");  // later rows were not sent
  EXPECT_EQ(dev.count("PS00020003"), 0);
  EXPECT_EQ(dev.count("VB"), 0);
  EXPECT_EQ(label("label_PAR_DISP_DEF_TEXT1").text(), "?");
  // The aborted write leaves out the closing steps. A read that loses the link still runs them, as
  // the next test expects.
  EXPECT_EQ(closing, 0);
  EXPECT_EQ(label("label_status").text(), "Communication error with Device");
}

// A walk normally puts back the status text it found. After a failed bulk read that would hide the
// error, so the error text must stay. No answer arrived, so the number labels keep their first
// text.
TEST_F(WalkTest, FailedBulkReadStopsTheReadAndTheStatusKeepsTheLostLink) {
  with_limits();
  label("label_status").set_text("Connected");
  dev.drop = [](const std::string& p) { return p.starts_with("?PX"); };
  int closing = 0;
  walk.ChekSinkFilterResetButton = [&] { ++closing; };
  walk.PAR_Config(WalkMode::ReadAll);
  // The walk must not put "Connected" back over the lost link.
  EXPECT_EQ(label("label_status").text(), "Communication error with Device");
  EXPECT_EQ(label("label_N_INT").text(), "?");
  EXPECT_EQ(closing, 1);
}

TEST_F(WalkTest, RefreshThatLosesTheLinkLeavesTheErrorInTheStatus) {
  with_limits();
  label("label_status").set_text("Connected");
  dev.drop = [](const std::string& p) { return p.starts_with("?PX"); };
  walk.PAR_Config(WalkMode::Refresh);
  EXPECT_EQ(label("label_status").text(), "Communication error with Device");
}

// The walk blocks its caller, so its status text is seen only if the form publishes changes while
// the walk runs. The sink records each published state of the status line.
TEST_F(WalkTest, StatusTextShowsWhileTheWalkBlocks) {
  with_limits();
  std::vector<std::string> published;
  form.set_change_sink([&](std::vector<ControlChange> changes) {
    for (const ControlChange& c : changes) {
      if (c.state.name == "label_status") published.push_back(c.state.text);
    }
  });
  label("label_status").set_text("Connected");
  walk.PAR_Config(WalkMode::ReadAll);
  box("textBox_N_INT").set_text("1");
  walk.PAR_Config(WalkMode::Write);
  // The "Connected" set by the test itself is not listed first: the walk replaces it before
  // anything is published.
  EXPECT_EQ(published,
            (std::vector<std::string>{"Reading Parameter", "Connected", "Writing Parameter", "Connected"}));
}

TEST_F(WalkTest, ImportSkipsThePageVuAndTheMeasurementSettingsOfAnotherDevice) {
  std::vector<std::string> keys;
  // Stands in for the settings file and notes the key, which is the name of the row's label, in
  // the order the rows are visited.
  walk.IniFile = [&](WalkMode, std::string_view, std::string_view key, std::string_view, Control&, Control*) {
    keys.emplace_back(key);
  };
  struct Case {
    bool ticked;
    bool same_serial;
    bool hardware_imported;
  };
  // The hardware row is left out only if the box is ticked and the serial numbers differ: a tick
  // with equal numbers imports it, and so does no tick. The page VU row and the value rows are
  // missing from all three lists.
  const Case cases[] = {{true, false, false}, {true, true, true}, {false, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.ticked) + std::to_string(c.same_serial));
    keys.clear();
    form.check_box("checkBox_ImportExpertSettings").set_checked(c.ticked);
    walk.IsSerialNumberEqual = [&] { return c.same_serial; };
    walk.PAR_Config(WalkMode::Import);
    std::vector<std::string> expected = {"label_N_INT", "label_N_WD", "label_N_FLT", "label_PAR_TEC_EN1",
                                         "label_GPIO_CH1"};
    if (c.hardware_imported) expected.push_back("label_HW");
    expected.push_back("label_ADDR");
    expected.push_back("label_PAR_DISP_DEF_TEXT1");
    EXPECT_EQ(keys, expected);
  }
  // Export writes every row, value rows and the page VU included.
  keys.clear();
  walk.PAR_Config(WalkMode::Export);
  EXPECT_EQ(keys.size(), std::size(kRows));
}

// The history gets the tag, not the rounded label text, so 25.0125 is kept in full. The column
// name is the label's name with an underscore in front.
TEST_F(WalkTest, RecordHandsValueRowTagsToTheHistory) {
  std::vector<std::pair<std::string, std::string>> columns;
  walk.MonitorHistory_Add = [&](std::string_view column, std::string_view value) {
    columns.emplace_back(column, value);
  };
  label("label_PAR_OBJ1_TEMPERATURE").set_tag("25.0125");
  // The closing steps may serve device requests; the record pass runs none.
  std::string closing;
  walk.ServiceCom_UpdatePbcResxPins = [&] { closing += "P"; };
  walk.ChekAdsSelfTestTriggerButtons = [&] { closing += "A"; };
  walk.ChekSinkFilterResetButton = [&] { closing += "S"; };
  walk.PAR_Config(WalkMode::Record);
  EXPECT_EQ(closing, "");
  // Only the three value rows are recorded; index 1 is the second row of the table, the object
  // temperature.
  ASSERT_EQ(columns.size(), 3u);
  EXPECT_EQ(columns[1], (std::pair<std::string, std::string>{"_label_PAR_OBJ1_TEMPERATURE", "25.0125"}));
  EXPECT_TRUE(dev.payloads.empty());
}

TEST_F(WalkTest, ClosingStepsRunInOrderAfterEveryCompletedWalk) {
  std::string order;
  walk.ServiceCom_UpdatePbcResxPins = [&] { order += "P"; };
  walk.ChekAdsSelfTestTriggerButtons = [&] { order += "A"; };
  walk.ChekSinkFilterResetButton = [&] { order += "S"; };
  walk.PAR_Config(WalkMode::Close);
  walk.PAR_Config(WalkMode::Check);
  // Two walks, each with the pins first, then the self tests, then the filter reset.
  EXPECT_EQ(order, "PASPAS");
}

TEST_F(WalkTest, DisplayTextsAreCheckedAndSentAsLatin1WithTheirZeroByte) {
  struct Case {
    const char* name;
    std::string text;
    bool acceptable;
  };
  // The limit of 231 characters leaves room for the zero byte, 232 bytes in all, the E8 seen in
  // the read request. The euro sign has no Latin-1 byte, so that text is refused instead of being
  // sent altered.
  const Case cases[] = {
      {"placeholder and degree sign", "Object:{1000;1;3;6}\u00B0C", true},
      {"character beyond Latin-1", "20\u20AC", false},
      {"three fields", "{1000;1;3}", false},
      {"231 characters", std::string(231, 'x'), true},
      {"232 characters", std::string(232, 'x'), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dev.payloads.clear();
    label("label_PAR_DISP_DEF_TEXT1").set_text("?");
    box("textBox_PAR_DISP_DEF_TEXT1").set_text(c.text);
    walk.PAR_Config(WalkMode::Check);
    EXPECT_EQ(box("textBox_PAR_DISP_DEF_TEXT1").back(), c.acceptable ? colors::kWindow : colors::kInvalid);
    walk.PAR_Config(WalkMode::Write);
    // Unlike a number editor, which keeps a refused entry for correction, the text editor is
    // emptied even when nothing was sent; the label then still shows "?".
    EXPECT_EQ(box("textBox_PAR_DISP_DEF_TEXT1").text(), "");  // cleared in every case
    EXPECT_EQ(dev.count("VB"), c.acceptable ? 1 : 0);
    EXPECT_EQ(label("label_PAR_DISP_DEF_TEXT1").text(), c.acceptable ? c.text : "?");
  }
  // The bytes on the wire: one per character, then the zero byte.
  box("textBox_PAR_DISP_DEF_TEXT1").set_text("\u00B0C");
  dev.payloads.clear();
  walk.PAR_Config(WalkMode::Write);
  // 0003 counts the bytes that follow at the end: B0 for the degree sign, 43 for C and 00 as
  // terminator.
  EXPECT_EQ(dev.payloads.at(0), std::string("VB") + "1788" + "01" + "00000000" + "0003" + "01" + "B04300");
  box("textBox_PAR_DISP_DEF_TEXT1").set_text("");
  walk.PAR_Config(WalkMode::Check);
  EXPECT_EQ(box("textBox_PAR_DISP_DEF_TEXT1").back(), colors::kWindow);
}

TEST_F(WalkTest, BulkReadsAreSentInGroupsOfFifty) {
  // 51 value rows: one request of 50 and one of 1.
  std::vector<std::string> names;
  // All names are stored before the first row is built. The rows hold views into these strings,
  // and a growing vector would move them and leave the views dangling.
  for (int i = 0; i < 51; ++i) names.push_back("label_V" + std::to_string(i));
  std::vector<CatalogueRow> rows;
  for (int i = 0; i < 51; ++i) {
    rows.push_back(
        row(i + 1, RowKind::Value, 0x01010100u + static_cast<std::uint32_t>(i), 1, names[i], "", 1, 0));
    dev.set_int(0x01010100u + static_cast<std::uint32_t>(i), 1, i, 0, 100);
  }
  ParConfig wide(form, link, par, rows);
  wide.PAR_Config(WalkMode::ReadLimits);
  dev.payloads.clear();
  wide.PAR_Config(WalkMode::Refresh);
  ASSERT_EQ(dev.payloads.size(), 2u);
  EXPECT_TRUE(dev.payloads[0].starts_with("?PX32"));
  // Five characters for "?PX32" (hex 32 is 50) and ten for each parameter, eight of id and two of
  // instance: 5 + 50 * 10 = 505.
  EXPECT_EQ(dev.payloads[0].size(), 505u);
  // The last id is 0x01010100 + 50 = 0x01010132. Its label has to show 50, which proves that the
  // second answer is matched to the right row.
  EXPECT_EQ(dev.payloads[1], "?PX010101013201");
  EXPECT_EQ(form.label("label_V50").text(), "50");
}

}  // namespace
}  // namespace qrm

namespace qrm {
namespace {

// The traffic of the real catalogue's walks.
class CatalogueWalkTest : public ::testing::Test, protected test::ParamRig {
 protected:
  // Takes the number of parameters from each bulk request: the two hex digits after "?PX". Other
  // requests are passed over, so the list holds the group sizes in the order they were sent.
  std::vector<std::size_t> bulk_sizes() const {
    std::vector<std::size_t> sizes;
    for (const std::string& p : dev.payloads) {
      if (p.starts_with("?PX")) sizes.push_back(HexToUc(p.c_str() + 3));
    }
    return sizes;
  }
  // No table is passed, so the walk uses its default catalogue.
  ParConfig walk{form, link, par};
};

// The groups add up to 7 * 50 + 15 = 365 numeric and choice rows. Eight bulk reads and twelve text
// reads make the 20 requests; the total also shows that nothing else is sent.
TEST_F(CatalogueWalkTest, ConnectionReadsLimitsThenAllValuesAndTheTexts) {
  walk.PAR_Config(WalkMode::ReadLimits);
  EXPECT_EQ(dev.count("?PL"), 278);
  EXPECT_EQ(dev.payloads.size(), 278u);
  dev.payloads.clear();
  walk.PAR_Config(WalkMode::ReadAll);
  EXPECT_EQ(bulk_sizes(), (std::vector<std::size_t>{50, 50, 50, 50, 50, 50, 50, 15}));
  EXPECT_EQ(dev.count("?VB"), 12);
  EXPECT_EQ(dev.payloads.size(), 20u);
}

TEST_F(CatalogueWalkTest, RefreshSendsThreeBulkReads) {
  walk.PAR_Config(WalkMode::Refresh);
  // 50 + 50 + 6 = 106 value rows. A row added to the catalogue or removed from it changes these
  // sums and the ones above.
  EXPECT_EQ(bulk_sizes(), (std::vector<std::size_t>{50, 50, 6}));
  EXPECT_EQ(dev.payloads.size(), 3u);
}

TEST_F(CatalogueWalkTest, CheckAndCloseSendNothing) {
  walk.PAR_Config(WalkMode::Check);
  walk.PAR_Config(WalkMode::Close);
  EXPECT_TRUE(dev.payloads.empty());
}

}  // namespace
}  // namespace qrm
