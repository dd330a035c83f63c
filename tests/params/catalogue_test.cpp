// Shape of the parameter catalogue: the counts the walk, the bulk reads and the
// configuration files depend on, the naming rules, the sections of the walk
// and a handful of rows checked field by field.

#include "params/catalogue.h"
#include "params/catalogue_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace qrm {
namespace {

// The most entries one bulk request holds; what is left over goes into a shorter last request.
constexpr int kBulkGroupSize = 50;

// Both ends belong to the range, matching the First and Last constants of the sections.
bool in_range(int walk, int first, int last) { return walk >= first && walk <= last; }

// The predicate is a plain function pointer, so only lambdas without captures can be passed.
int count_rows(bool (*pred)(const CatalogueRow&)) {
  const auto rows = catalogue();
  return static_cast<int>(std::count_if(rows.begin(), rows.end(), pred));
}

// Sizes of the bulk read requests for a queue of n entries.
std::vector<int> bulk_groups(int n) {
  std::vector<int> groups;
  // n may step below zero: 106 gives 50, 50 and 6, then n is -44 and the loop ends. A count of 0
  // gives no group at all.
  for (; n > 0; n -= kBulkGroupSize) groups.push_back(std::min(n, kBulkGroupSize));
  return groups;
}

// The walk number is the position in the catalogue plus one. The literal walk numbers in the tests
// below rest on this, so inserting a row shifts the ones after it.
TEST(CatalogueShape, RowsAreNumberedOneTo377InWalkOrder) {
  const auto rows = catalogue();
  ASSERT_EQ(rows.size(), 377u);
  for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i].walk, static_cast<int>(i) + 1);
}

// The figures hang together: 106 value and 172 number rows make the 278 limit reads, 87 choice
// rows bring that to 365, and 12 text rows complete the 377. A new row therefore changes several
// of them.
TEST(CatalogueShape, WalkQueueCountsMatchTheBulkReadFigures) {
  // Read all: value, number and choice rows before the text rows.
  const int read_all = count_rows(
      [](const CatalogueRow& r) { return r.walk <= kDeviceAddressRow && r.kind != RowKind::Text; });
  EXPECT_EQ(read_all, 365);
  EXPECT_EQ(bulk_groups(read_all), (std::vector<int>{50, 50, 50, 50, 50, 50, 50, 15}));

  // Limit reads: value and number rows, one request each.
  const int limit_reads =
      count_rows([](const CatalogueRow& r) { return r.kind == RowKind::Value || r.kind == RowKind::Number; });
  EXPECT_EQ(limit_reads, 278);

  // Periodic refresh: value rows only.
  const int refreshed = count_rows([](const CatalogueRow& r) { return r.kind == RowKind::Value; });
  EXPECT_EQ(refreshed, 106);
  EXPECT_EQ(bulk_groups(refreshed), (std::vector<int>{50, 50, 6}));

  EXPECT_EQ(count_rows([](const CatalogueRow& r) { return r.kind == RowKind::Choice; }), 87);
  EXPECT_EQ(count_rows([](const CatalogueRow& r) { return r.kind == RowKind::Text; }), 12);
}

TEST(CatalogueShape, ControlNamesAreUniqueAcrossLabelsAndEditors) {
  // Labels and editors share one set, so a label that equals some editor's name fails just like a
  // repeated label.
  std::set<std::string_view> names;
  for (const auto& row : catalogue()) {
    EXPECT_TRUE(names.insert(row.label).second) << row.label;
    if (!row.editor.empty()) {
      EXPECT_TRUE(names.insert(row.editor).second) << row.editor;
    }
  }
}

// Rows without an editor must be value rows, and every other editor is the label with its prefix
// exchanged: label_PAR_TEC1_Set_U belongs to textBox_PAR_TEC1_Set_U. Text rows use the textBox_
// prefix as well.
TEST(CatalogueShape, EditorNamesFollowTheLabelName) {
  int label_m = 0;
  for (const auto& row : catalogue()) {
    SCOPED_TRACE(row.walk);
    if (row.kind == RowKind::Value) {
      EXPECT_TRUE(row.editor.empty());
      // Only value rows may use this second prefix; they are counted and skip the label_ check
      // below.
      if (row.label.starts_with("labelM_")) {
        ++label_m;
        continue;
      }
    }
    // This has to stop the test, because the substr(6) below cuts off exactly the six characters
    // of "label_".
    ASSERT_TRUE(row.label.starts_with("label_")) << row.label;
    if (row.kind == RowKind::Value) continue;
    const std::string prefix = row.kind == RowKind::Choice ? "comboBox_" : "textBox_";
    EXPECT_EQ(row.editor, prefix + std::string(row.label.substr(6)));
  }
  EXPECT_EQ(label_m, 2);  // labelM_PAR_VER_HW_VERSION, labelM_PAR_VER_HW_SERNR
}

TEST(CatalogueShape, InitialTexts) {
  // The only value rows that start with "?" instead of "NA". Number, choice and text rows start
  // with "?" in any case.
  const std::set<std::string_view> unread_values = {
      "label_PAR_ADS_SELFT_TRIGGER1", "label_PAR_ADS_SELFT_TRIGGER2", "label_PAR_PBC_RES_InputState",
      "label_PAR_SINK_FILTER_RESET"};
  for (const auto& row : catalogue()) {
    const bool shows_na = row.kind == RowKind::Value && !unread_values.contains(row.label);
    EXPECT_EQ(row.initial_text, shows_na ? "NA" : "?") << row.label;
  }
  // A listed name that matches no row would go unnoticed in the loop above, so each one is looked
  // up here.
  for (auto label : unread_values) {
    const auto* row = find_row_by_label(label);
    ASSERT_NE(row, nullptr) << label;
    EXPECT_EQ(row->kind, RowKind::Value);
  }
}

TEST(CatalogueSections, HardwareSectionIsThePageTemperatureMeasurement) {
  for (const auto& row : catalogue()) {
    const bool in_section = in_range(row.walk, kHardwareSectionFirst, kHardwareSectionLast);
    // Comparing the two conditions checks both directions: a row of this page outside the section
    // fails, and so does a row inside the section that sits on another page.
    EXPECT_EQ(row.page == "tabPage_TempMeas", in_section) << row.walk;
  }
}

TEST(CatalogueSections, VuSectionIsThePageVu) {
  for (const auto& row : catalogue()) {
    const bool in_section = in_range(row.walk, kVuSectionFirst, kVuSectionLast);
    // Checked in both directions too, so moving a row to or from this page means adjusting the
    // section bounds.
    EXPECT_EQ(row.page == "tabPage_VU", in_section) << row.walk;
  }
}

TEST(CatalogueSections, DeviceAddressComesLastBeforeTheTexts) {
  // The read-all count above uses this row as its upper bound; a number row placed after it would
  // be missing from that count.
  const auto* row = find_row_by_walk(kDeviceAddressRow);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->label, "label_PAR_RS485_1_ADDRESS");
  EXPECT_EQ(row->kind, RowKind::Number);
  EXPECT_EQ(row->page, "tabPage_Settings");
}

TEST(CatalogueSections, TextRowsAreTheLastTwelveWithTheTextValueNumbers) {
  for (const auto& row : catalogue()) {
    const bool in_section = in_range(row.walk, kTextSectionFirst, kTextSectionLast);
    EXPECT_EQ(row.kind == RowKind::Text, in_section) << row.walk;
    if (!in_section) continue;
    // k runs from 0 to 11. Walk 366 gives k = 0, so id 6024 and instance 1; walk 377 gives k = 11,
    // so id 6024 + 2 = 6026 and instance 11 / 3 + 1 = 4.
    const int k = row.walk - kTextSectionFirst;  // three texts per display line
    EXPECT_EQ(row.id, 6024u + static_cast<std::uint32_t>(k % 3)) << row.walk;
    EXPECT_EQ(row.instance, static_cast<std::uint32_t>(k / 3 + 1)) << row.walk;
    EXPECT_EQ(row.page, "tabPage_Display");
  }
}

TEST(CatalogueChoices, OnlyTheGpioChannelListsUseOffsetOne) {
  for (const auto& row : catalogue()) {
    // Eight rows in a row, one per pin: walk 284 is pin 4, hence the 280 subtracted below for
    // label and instance.
    const bool channel_row = in_range(row.walk, 281, 288);
    EXPECT_EQ(row.offset, channel_row ? 1 : 0) << row.walk;
    if (!channel_row) continue;
    EXPECT_EQ(row.kind, RowKind::Choice);
    EXPECT_EQ(row.label, "label_PAR_GPIO_CHANNEL" + std::to_string(row.walk - 280));
    EXPECT_EQ(row.instance, static_cast<std::uint32_t>(row.walk - 280));
    // Stops the test before the two entries are indexed.
    ASSERT_EQ(row.choices.size(), 2u);
    EXPECT_EQ(row.choices[0], "Channel 1");
    EXPECT_EQ(row.choices[1], "Channel 2");
  }
}

TEST(CatalogueChoices, EveryChoiceRowHasEntriesExceptTheConverterLists) {
  // These four choice rows carry no entries in the catalogue itself. They are named by editor, not
  // by label.
  const std::set<std::string_view> per_variant = {"comboBox_TempMeasCh1_ISource",
                                                  "comboBox_TempMeasCh2_ISource", "comboBox_PAR_TOBJ_IOUT21",
                                                  "comboBox_PAR_TOBJ_IOUT22"};
  for (const auto& row : catalogue()) {
    if (row.kind != RowKind::Choice) {
      EXPECT_TRUE(row.choices.empty()) << row.walk;
      continue;
    }
    // Works both ways: a listed row that gains entries fails, and so does any other choice row
    // that has none.
    EXPECT_EQ(row.choices.empty(), per_variant.contains(row.editor)) << row.editor;
    for (auto entry : row.choices) EXPECT_FALSE(entry.empty()) << row.editor;
  }
}

TEST(CatalogueChoices, GpioFunctionEntrySixDependsOnThePin) {
  for (int pin = 1; pin <= 8; ++pin) {
    // The function rows of pins 1 to 8 are walks 257 to 264.
    const auto* row = find_row_by_walk(256 + pin);
    ASSERT_NE(row, nullptr);
    // The list length is checked first, as the entry is then read by index.
    ASSERT_EQ(row->choices.size(), 22u);
    // Entry index 6 of the list is device value 5.
    EXPECT_EQ(row->choices[5], (pin == 3 || pin == 4) ? "Fan PWM" : "----") << pin;
  }
}

TEST(CatalogueValues, NegativeScaleOnlyOnTheTimeBaseRows) {
  for (const auto& row : catalogue()) {
    // A negative scale and a time base label must go together, so neither may appear without the
    // other. Row 74 with its scale of -1 is an example.
    EXPECT_EQ(row.scale < 0, row.label.starts_with("label_TimeBase_TempCtrl")) << row.walk;
    // -1 is an allowed value, used for instance by the number row 82; anything lower is not.
    EXPECT_GE(row.decimals, -1) << row.walk;
  }
}

// Expected values for one catalogue row, found by its walk number. Offset, choices, initial text
// and history name are not part of it; the tests above and below look at those.
struct SpotCheck {
  int walk;
  RowKind kind;
  std::uint32_t id;
  std::uint32_t instance;
  std::string_view label;
  std::string_view editor;
  double scale;
  int decimals;
  std::string_view page;
  std::string_view group;
  std::string_view caption;
};

// The rows are picked from all four kinds and from many pages, and include the first and the last
// row. Captions and groups must match to the character, including double blanks and the asterisk
// some captions end with.
constexpr SpotCheck kSpotChecks[] = {
    {1, RowKind::Value, 0x01020058, 1, "label_PAR_OBJ1_TEMPERATURE", "", 1, 3, "tabPage_Monitor",
     "CH1 Temperature Measurement", "Object Temperature [°C]"},
    {21, RowKind::Value, 0x0102002F, 2, "label_PAR_TEMP2_NOM_RAMP_NOM", "", 1, 3, "tabPage_Monitor",
     "CH2 Temperature Control", "(Ramp) Nominal Temperature [°C]"},
    {35, RowKind::Value, 0x02010002, 1, "label_Mon_PAR_DEVICE_TYPE", "", 1, 0, "tabPage_Monitor",
     "Firmware and Hardware Versions", "Device Type  [..]"},
    {74, RowKind::Value, 0x010200CE, 2, "label_TimeBase_TempCtrl2", "", -1, 3, "tabPage_Debug", "Time Base",
     "CH2 Temp Control [Hz]"},
    {82, RowKind::Number, 0x00020006, 1, "label_PAR_TEC1_Set_U", "textBox_PAR_TEC1_Set_U", 1, -1,
     "tabPage_Settings", "CH1 Output Stage 'Static Current/Voltage' Control Values", "Set Voltage   [V]"},
    {95, RowKind::Number, 0x000300C0, 2, "label_RS485_CH1_BaudRate", "textBox_RS485_CH1_BaudRate", 1, 0,
     "tabPage_Settings", "UART Interface 2", "Base Baud Rate* [..]"},
    {99, RowKind::Number, 0x000100AE, 1, "label_PAR_CONECT_WATCH_DOG", "textBox_PAR_CONECT_WATCH_DOG", 0.1,
     -1, "tabPage_Settings", "Communication Watchdog", "Timeout [s]"},
    {181, RowKind::Value, 0x01020054, 2, "label_PAR_TSINK_MAX_T2", "", 1, 1, "tabPage_TemperatureSink",
     "CH2 Sink Temperature Measurement Limits", "Temperature at Highest Resistance [°C]"},
    {182, RowKind::Choice, 0x00020062, 1, "label_TempMeasCh1PGAGain", "comboBox_TempMeasCh1PGAGain", 1, 0,
     "tabPage_TempMeas", "CH1 Object Measurement Settings", "PGA Gain*"},
    {207, RowKind::Number, 0x0202000F, 2, "label_PAR_TS2_ADCADJ_A1", "textBox_PAR_TS2_ADCADJ_A1", 1, -1,
     "tabPage_TempMeas", "CH2 Sink Measurement Settings", "ADC Calibration Gain"},
    {250, RowKind::Value, 0x010200DE, 2, "label_PAR_ADS_SELFT_IRS2", "", 1000000, 2, "tabPage_AdsSelfCheck",
     "CH2 Object Measurement ADS Self Check Results", "IRs (Current in Rs) [uA]"},
    {284, RowKind::Choice, 0x000800F1, 4, "label_PAR_GPIO_CHANNEL4", "comboBox_PAR_GPIO_CHANNEL4", 1, 0,
     "tabPage_GPIOGeneral", "GPIO Configuration (GPIO1 ... GPIO8)", "GPIO4"},
    {289, RowKind::Number, 0x000200A4, 1, "label_PAR_PBC_TT_UPDOWN_MIN1", "textBox_PAR_PBC_TT_UPDOWN_MIN1", 1,
     -1, "tabPage_GPIODetail", "CH1 Change Target Temperature Buttons", "Lower Temp Limit  [°C]"},
    {349, RowKind::Choice, 0x000100B7, 1, "label_PAR_DEV_TEMPM_MODE", "comboBox_PAR_DEV_TEMPM_MODE", 1, 0,
     "tabPage_Misc", "Device Temperature Mode (Output Stage)", "Mode"},
    {350, RowKind::Number, 0x02010001, 1, "label_PAR_VER_HW_SERNR", "textBox_PAR_VER_HW_SERNR", 1, 0,
     "tabPage_VU", "System Settings", "Serial Number*"},
    {355, RowKind::Number, 0x02020019, 2, "label_PAR_RACK_OUTPUT_CH2", "textBox_PAR_RACK_OUTPUT_CH2", 1, 0,
     "tabPage_VU", "Rack Settings", "TEC CH2 --> Rack Terminal"},
    {364, RowKind::Number, 0x010100EA, 1, "label_PAR_HWTEST_COMM_ERR_EN", "textBox_PAR_HWTEST_COMM_ERR_EN", 1,
     0, "tabPage_VU", "Hardware Tests", "Comm Test Error Enable"},
    {366, RowKind::Text, 0x00001788, 1, "label_PAR_DISP_DEF_TEXT1", "textBox_PAR_DISP_DEF_TEXT1", 1, 0,
     "tabPage_Display", "Display Configuration", "Default Text"},
    {377, RowKind::Text, 0x0000178A, 4, "label_PAR_DISP_STARTUP_TEXT4", "textBox_PAR_DISP_STARTUP_TEXT4", 1,
     0, "tabPage_Display", "Display Configuration", "Startup Text"},
};

TEST(CatalogueRows, SpotChecks) {
  for (const auto& c : kSpotChecks) {
    // Adds the walk number to every failure message, since the comparisons below do not name the
    // row.
    SCOPED_TRACE(c.walk);
    const auto* row = find_row_by_walk(c.walk);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->kind, c.kind);
    EXPECT_EQ(row->id, c.id);
    EXPECT_EQ(row->instance, c.instance);
    EXPECT_EQ(row->label, c.label);
    EXPECT_EQ(row->editor, c.editor);
    // For choice and text rows the 1 and 0 in the table are only fillers and are not compared.
    if (c.kind == RowKind::Value || c.kind == RowKind::Number) {
      // Compares with a tolerance of a few rounding steps, so a factor such as 0.1 need not match
      // bit for bit.
      EXPECT_DOUBLE_EQ(row->scale, c.scale);
      EXPECT_EQ(row->decimals, c.decimals);
    }
    EXPECT_EQ(row->page, c.page);
    EXPECT_EQ(row->group, c.group);
    EXPECT_EQ(row->caption, c.caption);
  }
}

TEST(CatalogueRows, GroupsNamedByTheirTitleHaveNoCaption) {
  for (const char* label : {"label_PAR_TEC1_MODE", "label_PAR_TEC2_MODE", "label_PAR_GENERAL_MODE",
                            "label_PAR_MODELIZATION_MODE1", "label_PAR_MODELIZATION_MODE2"}) {
    const auto* row = find_row_by_label(label);
    ASSERT_NE(row, nullptr) << label;
    EXPECT_TRUE(row->caption.empty()) << label;
  }
  // The total is counted as well: with the five rows above found empty, a sixth row without a
  // caption fails here.
  const auto rows = catalogue();
  EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [](const CatalogueRow& r) { return r.caption.empty(); }),
            5);
}

TEST(CatalogueRows, GroupOrderTellsApartGroupsOfTheSameTitle) {
  // The Monitor page holds two pairs of "CHx Temperature Measurement" groups.
  const auto* top = find_row_by_label("label_PAR_OBJ1_TEMPERATURE");
  // Both rows sit in groups of the same title, so only group_order can keep the two groups apart.
  const auto* bottom = find_row_by_label("label_MoniTempObj1_ADC");
  ASSERT_NE(top, nullptr);
  ASSERT_NE(bottom, nullptr);
  EXPECT_EQ(top->group, bottom->group);
  EXPECT_LT(top->group_order, bottom->group_order);

  // Within a page a position names exactly one group title.
  std::map<std::pair<std::string_view, int>, std::string_view> titles;
  // The first row seen at a page and position sets the title, and later rows there must repeat it.
  // The reverse is allowed: one title may stand at several positions.
  for (const auto& row : catalogue()) {
    EXPECT_GE(row.group_order, 1) << row.walk;
    // emplace leaves an existing entry untouched, so it->second is still the title of the first
    // row.
    const auto [it, inserted] = titles.emplace(std::pair{row.page, row.group_order}, row.group);
    if (!inserted) {
      EXPECT_EQ(it->second, row.group) << row.walk;
    }
  }
}

TEST(CatalogueLookup, EveryNameFindsItsRow) {
  for (const auto& row : catalogue()) {
    // Addresses are compared, not contents: the lookup has to return the catalogue's own row, not
    // a copy or another row with equal fields.
    EXPECT_EQ(find_row_by_label(row.label), &row) << row.label;
    if (!row.editor.empty()) {
      EXPECT_EQ(find_row_by_editor(row.editor), &row) << row.editor;
    }
    EXPECT_EQ(find_row_by_walk(row.walk), &row);
  }
}

TEST(CatalogueLookup, UnknownNamesFindNothing) {
  // Near misses: wrong case, a trailing blank, a name cut short, an editor name for a value row
  // that has no editor, and a bare prefix. The empty name matters for the editor lookup, because
  // value rows have an empty editor and must not be found by it.
  for (std::string_view name : {"", "label_par_obj1_temperature", "label_PAR_OBJ1_TEMPERATURE ",
                                "label_PAR_OBJ", "textBox_PAR_OBJ1_TEMPERATURE", "zzz", "label_"}) {
    EXPECT_EQ(find_row_by_label(name), nullptr) << '"' << name << '"';
    EXPECT_EQ(find_row_by_editor(name), nullptr) << '"' << name << '"';
  }
  // A label is not accepted as an editor name, even though the two differ only in their prefix.
  EXPECT_EQ(find_row_by_editor("label_PAR_TEC1_Set_I"), nullptr);
  EXPECT_EQ(find_row_by_walk(0), nullptr);
  // 0 and 378 are the first numbers outside the valid range of 1 to 377 on either side.
  EXPECT_EQ(find_row_by_walk(378), nullptr);
}

TEST(CatalogueHistory, ColumnNames) {
  int named = 0;
  for (const auto& row : catalogue()) {
    // An empty history name means the row brings no column title of its own; the 23 rows that do
    // are all value rows.
    if (row.history_name.empty()) continue;
    ++named;
    EXPECT_EQ(row.kind, RowKind::Value) << row.label;
  }
  EXPECT_EQ(named, 23);

  const struct {
    std::string_view label;
    std::string_view column;
  } cases[] = {
      {"label_PAR_OBJ1_TEMPERATURE", "CH 1 Object Temperature"},
      {"label_PAR_TEMP1_NOM_RAMP_NOM", "CH 1 (Ramp) Nominal Temperature"},
      {"label_PAR_FAN_ACT_SPEED2", "CH2 Fan Speed"},
      {"label_PAR_PID_LIM_N1", "_label_PAR_PID_LIM_N1"},
      {"labelM_PAR_VER_HW_SERNR", "_labelM_PAR_VER_HW_SERNR"},
      {"label_PAR_SINK_FILTER_RESET", "_label_PAR_SINK_FILTER_RESET"},
  };
  // The last three columns are the label with an underscore in front. MonitorTable leaves such
  // columns out of an export unless all columns are asked for.
  for (const auto& c : cases) {
    const auto* row = find_row_by_label(c.label);
    ASSERT_NE(row, nullptr) << c.label;
    EXPECT_EQ(history_column_name(*row), c.column);
  }
}

TEST(CatalogueLayout, DisplayBlocksPointAtTheirLine) {
  const auto blocks = display_layout();
  ASSERT_EQ(blocks.size(), 4u);
  // The display type belongs to no single line, so it has its own constant instead of a place in
  // the blocks.
  EXPECT_EQ(find_row_by_walk(kDisplayTypeWalk)->label, "label_PAR_DISP_TYPE");
  for (const auto& block : blocks) {
    const std::string n = std::to_string(block.line);
    SCOPED_TRACE(n);
    EXPECT_EQ(block.heading, "Line " + n + ": Display Format Argument String");
    const struct {
      int walk;
      std::string label;
      RowKind kind;
    } expected[] = {
        {block.default_text_walk, "label_PAR_DISP_DEF_TEXT" + n, RowKind::Text},
        {block.alternative_mode_walk, "label_PAR_DISP_ALT_MODE" + n, RowKind::Choice},
        {block.alternative_text_walk, "label_PAR_DISP_ALT_TEXT" + n, RowKind::Text},
        {block.startup_text_walk, "label_PAR_DISP_STARTUP_TEXT" + n, RowKind::Text},
    };
    for (const auto& e : expected) {
      const auto* row = find_row_by_walk(e.walk);
      ASSERT_NE(row, nullptr);
      EXPECT_EQ(row->label, e.label);
      EXPECT_EQ(row->kind, e.kind);
      EXPECT_EQ(row->instance, static_cast<std::uint32_t>(block.line));
    }
    // The button names carry the line number too, and each names the text it copies.
    EXPECT_EQ(block.copy_default_text_button, "button_COPY_DISP_DEF_TEXT" + n);
    EXPECT_EQ(block.copy_alternative_text_button, "button_COPY_DISP_ALT_TEXT" + n);
    EXPECT_EQ(block.copy_startup_text_button, "button_COPY_DISP_STARTUP_TEXT" + n);
  }
}

TEST(CatalogueLayout, GpioGridLinesPointAtTheirPin) {
  const auto lines = gpio_layout();
  ASSERT_EQ(lines.size(), 8u);
  for (const auto& line : lines) {
    const std::string n = std::to_string(line.pin);
    SCOPED_TRACE(n);
    EXPECT_EQ(line.caption, "GPIO" + n);
    // The input state label is only a name built from the pin number; unlike the four columns
    // below it has no walk number to follow.
    EXPECT_EQ(line.input_state_label, "label_PAR_PBC_GPIO" + n + "_InputState");
    const struct {
      int walk;
      std::string label;
    } expected[] = {
        {line.function_walk, "label_PAR_PBC_GPIO_FUNC" + n},
        {line.channel_walk, "label_PAR_GPIO_CHANNEL" + n},
        {line.level_assignment_walk, "label_PAR_PBC_GPIO_LOGIC" + n},
        {line.hardware_configuration_walk, "label_PAR_PBC_GPIO_HWCONF" + n},
    };
    for (const auto& e : expected) {
      const auto* row = find_row_by_walk(e.walk);
      ASSERT_NE(row, nullptr);
      EXPECT_EQ(row->label, e.label);
      // The caption of the grid line is repeated in all four rows of the pin: row 284, the channel
      // of pin 4, has the caption "GPIO4".
      EXPECT_EQ(row->caption, line.caption);
      EXPECT_EQ(row->instance, static_cast<std::uint32_t>(line.pin));
    }
  }
  // All pins share this one row for the input states, so it is checked once, outside the loop.
  EXPECT_EQ(find_row_by_walk(kGpioInputStateWalk)->label, "label_PAR_PBC_RES_InputState");
}

TEST(CatalogueLayout, ActionButtonsSitOnValueRowsThatStartUnread) {
  const auto buttons = row_action_buttons();
  ASSERT_EQ(buttons.size(), 3u);
  for (const auto& button : buttons) {
    const auto* row = find_row_by_walk(button.walk);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->kind, RowKind::Value);
    // Value rows that start with "?" are the four listed in InitialTexts, so a button can sit only
    // on one of those.
    EXPECT_EQ(row->initial_text, "?");
    // The button is named after the label it belongs to.
    ASSERT_TRUE(button.name.starts_with("button_"));
    // Cuts the seven characters of "button_" and the six of "label_"; the rest must agree. A
    // button on label_PAR_SINK_FILTER_RESET would have to be called button_PAR_SINK_FILTER_RESET.
    EXPECT_EQ(button.name.substr(7), row->label.substr(6)) << button.name;
  }
}

}  // namespace
}  // namespace qrm
