// The parameter catalogue table. Every row is written out in walk order; the
// order is part of the behaviour (write order, configuration-file key order,
// bulk-read grouping, settings-dump order), so rows are never sorted or merged.

#include "params/catalogue.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <iterator>

namespace qrm {
namespace {

// Starting text of the read-only rows made by value(), such as walk 1. Rows made by
// unread_value(), number(), choice() or text() start with kNotRead instead, so the starting text
// follows from the builder a row uses and not from its page or its parameter.
constexpr std::string_view kNotAvailable = "NA";  // value not read yet
// Starting text of the rows made by number(), choice() and text(), and of the four action lines
// made by unread_value() (walks 241, 247, 307 and 359). It has to differ from kNotAvailable,
// because that text is the one thing that sets an unread_value() row apart from a value() row.
constexpr std::string_view kNotRead = "?";        // setting not read yet

// Tab pages that hold catalogue groups (the innermost page of nested page sets).
constexpr std::string_view kMonitor = "tabPage_Monitor";
// Used by walks 51 to 68 and again by 73 to 76, with four monitor rows in between, so the rows of
// one page are not always one unbroken run. Its groups are numbered 2 to 6. None of its rows has a
// history name, so history_column_name() gives each of them a "_" name.
constexpr std::string_view kDebug = "tabPage_Debug";
// Used by walks 77 to 99 and by walk 365, the device address, which comes near the end of the walk
// yet carries group number 6, between groups 5 and 7 of the earlier rows. The instance cannot be
// read from a label here: label_RS485_CH1_BaudRate belongs to instance 2.
constexpr std::string_view kOperation = "tabPage_Settings";
// Used by walks 100 to 129, which are all settings. Groups 1 to 12 alternate between the channels,
// odd for CH1 and even for CH2, while the walk order jumps between groups: walk 100 is in group 1,
// walk 101 in group 2 and walk 102 in group 1 again.
constexpr std::string_view kTempControl = "tabPage_Temp_PID";
// Used by walks 130 to 157. The first sixteen are settings with a text box; walks 146 to 157 are
// read-only measurement limits without an editor. A page can therefore hold both kinds of row, and
// code that needs an editor has to look at the row and not at the page.
constexpr std::string_view kObjectTemp = "tabPage_TemperatureObject";
// Used by walks 158 to 181, settings up to 173 and read-only limits after that. The limit rows
// alternate between the channels one by one (174 is instance 1, 175 is instance 2), unlike the
// object limits, where the CH1 rows all come before the CH2 rows.
constexpr std::string_view kSinkTemp = "tabPage_TemperatureSink";
// Used by walks 182 to 207 in four groups: object CH1, object CH2, sink CH1, sink CH2. Four of its
// choice rows (184, 185, 193 and 194) pass kFilledPerVariant and so have no entries in this table.
constexpr std::string_view kTempMeas = "tabPage_TempMeas";
// Used by walks 208 to 239. Captions repeat within a group here: walks 210, 212 and 214 all read
// "Temperature [°C]" in group 3, so a row can be told apart by its label or editor but not by its
// caption. In names such as label_PAR_TOBJ_NTC_T12 the last digit is the channel, here CH2.
constexpr std::string_view kTempConversion = "tabPage_TempConversion";
// Used by walks 240 to 251, where number, choice, plain value and unread value rows are mixed.
// Walks 244 and 250 carry scale 1000000 to go with a caption in uA, so the scale and the unit in
// the caption have to be changed together.
constexpr std::string_view kAdsSelfCheck = "tabPage_AdsSelfCheck";
// Used by walks 252 to 256 for the choices and by 366 to 377 for the texts, all in group 1. The
// two runs lie more than a hundred rows apart in the walk, so whoever gathers this group has to go
// through the whole catalogue and cannot stop at the first row of another page.
constexpr std::string_view kDisplay = "tabPage_Display";
// Used by walks 257 to 288 and by walk 307, all in group 1. The captions "GPIO1" to "GPIO8" appear
// four times each, for function, hardware configuration, logic and channel. Walk 307 comes only
// after the rows of kGpioDetail.
constexpr std::string_view kGpioGeneral = "tabPage_GPIOGeneral";
// Used by walks 289 to 306 in six groups, two for each topic. In label_PAR_ALT_TARGET_TEMP12 the
// first digit is the channel and the second the temperature, so it is CH1 Temperature 2. That is
// the reverse of the digits in label_PAR_TOBJ_NTC_T12; go by the instance argument, not by the
// name.
constexpr std::string_view kGpioDetail = "tabPage_GPIODetail";
// Used by walks 308 to 338. The CH1 rows come first, then the CH2 rows, and the PWM frequency
// shared by both comes last as walk 338 although its group number is 3. Walk order and group
// number are independent of each other.
constexpr std::string_view kFan = "tabPage_FAN";
// Used by walks 339 to 349 in groups 1 to 7. Walk 347 has id 0x000200AF and walk 69 on the monitor
// page has 0x010200AF, both with instance 1. They are different parameters, so ids must be
// compared in full and not by their low digits.
constexpr std::string_view kMisc = "tabPage_Misc";
// Used by walks 350 to 364. Four of them name a parameter that the monitor page shows as well:
// walks 350, 351, 352 and 357 have the same id and instance as walks 40, 39, 35 and 37. The labels
// differ, which is what keeps such pairs apart.
constexpr std::string_view kVu = "tabPage_VU";

// Choice-list entries from index 1 on; index 0, the empty "no change" entry,
// is added by whoever fills the list.
constexpr std::string_view kTecMode[] = {"Static Current/Voltage", "Live Current/Voltage",
                                         "Temperature Controller"};
// Used by walks 79 and 80. The entries are bare texts, so the position is all that identifies one,
// and an insertion in the middle would move every later entry. With the empty entry at index 0,
// "Static OFF" is at index 1 and "HW Enable" at index 4. The same holds for the lists below.
constexpr std::string_view kOutputEnable[] = {"Static OFF", "Static ON", "Live OFF/ON", "HW Enable"};
// Used by walk 93 alone, since the mode covers both channels. The row's own caption is empty and
// its group title, "General Operating Mode*", serves as the description.
constexpr std::string_view kGeneralMode[] = {"Single (Independent)",
                                             "Parallel (CH1 --> CH2); Individual Loads",
                                             "Parallel (CH1 --> CH2); Common Load"};
// Used by walks 114 and 115, one for each channel. The entries correspond to groups further down
// the same page: the Peltier and resistor characteristics and the "Heat Only - Cool Only"
// boundaries.
constexpr std::string_view kModelizationMode[] = {"Peltier, Full Control", "Peltier, Heat Only - Cool Only",
                                                  "Resistor, Heat Only"};
// Used by walks 118 and 121, whose caption is "Positive Current is", so caption and entry read as
// one sentence: "Positive Current is Cooling". Swapping the entries would turn that statement
// round for the same list index.
constexpr std::string_view kPolarity[] = {"Cooling", "Heating"};
// Used by walks 168 and 171. "Fixed Value" goes with the number rows next to them, walks 169 and
// 172, which hold the "Fixed Temperature [°C]" of the same channel.
constexpr std::string_view kSinkTempSelection[] = {"External", "Fixed Value"};
// Used by walks 170, 173, 322, 337 and 345. Their labels speak of disabling or switching off
// (label_PAR_FLASH_SAVE_OFF), while the captions name the function itself ("Save Data to Flash"),
// and "Enabled" comes first. Passing kDisabledEnabled to one of them would show the opposite word
// at the same index.
constexpr std::string_view kEnabledDisabled[] = {"Enabled", "Disabled"};
// Used by walks 182 and 191. The first eight entries double from one to the next, so index 4 is a
// gain of 8 and index 8 a gain of 128. Indexes 9 and 10 break that pattern and name several gains
// each, so an entry cannot be turned into one number by a formula.
constexpr std::string_view kPgaGain[] = {"1",  "2",  "4",   "8",      "16",
                                         "32", "64", "128", "1 or 8", "1 or 8 or 32"};
// Used by walks 183, 192, 308 and 323, with "Disabled" at index 1. This is kEnabledDisabled in
// reverse order; the two are not interchangeable, so check which order a parameter needs before
// using either for a new row.
constexpr std::string_view kDisabledEnabled[] = {"Disabled", "Enabled"};
// Used by walks 186 and 195, the measurement type of each object channel. It is a separate list
// from kSensorType, although "Voltage" is found in both: at index 2 here and at index 4 there.
constexpr std::string_view kMeasurementType[] = {"Resistance", "Voltage"};
// Used by walks 208 and 209. The same page has further settings for two of the entries: NTC
// characteristics in walks 210 to 221 and the voltage conversion in walks 222 to 227. The two
// platinum sensors have no rows of their own there.
constexpr std::string_view kSensorType[] = {"NTC", "Pt100", "Pt1000", "Voltage"};
// Used by walks 242, 248, 321 and 336, whose captions are statements to be confirmed or denied,
// such as "Bypassing Speed Controller". "No" is at index 1, so this list runs in the same
// direction as kDisabledEnabled.
constexpr std::string_view kNoYes[] = {"No", "Yes"};
// Used by walk 252 alone. There is one display type for the device, while the alternative modes
// and the texts on the same page have instances 1 to 4.
constexpr std::string_view kDisplayType[] = {"OFF", "OLED 2x16", "OLED 4x20", "Small OLED 2x16"};
// Used by walks 253 to 256, which share one id and one caption and differ in the instance, 1 to 4,
// and in the names built from it. Each has matching text rows with the same instance, for example
// walks 366 to 368 for instance 1.
constexpr std::string_view kAlternativeMode[] = {"None", "On Error", "Toggle on Error", "Toggle"};
// Used for GPIO1, GPIO2 and GPIO5 to GPIO8 (walks 257, 258 and 261 to 264). The "----" at index 6
// holds the place that "Fan PWM" has in the next list. Without it "Fan Tacho" would move from
// index 7 to 6 and every later function would no longer line up between the two lists.
constexpr std::string_view kGpioFunction[] = {
    "No Function",   "Data Interface", "TEC OK",     "Stable",     "HW Enable", "----",
    "Fan Tacho",     "Rmp/Stable",     "TEC Run",    "TempUp",     "TempDown",  "Pump",
    "Lookup Start",  "Dev Adr +1",     "Dev Adr +2", "Dev Adr +4", "Fan Stop",  "Alt Target T1",
    "Alt Target T2", "PowerSt 0A",     "Encoder A",  "Encoder B"};
// Used for GPIO3 and GPIO4 alone (walks 259 and 260). It equals kGpioFunction in all 22 entries
// but the sixth, which is "Fan PWM" here. A function added to one list has to be added to the
// other at the same position, or one index would mean different functions on different pins.
constexpr std::string_view kGpioFunctionFanPwm[] = {
    "No Function",   "Data Interface", "TEC OK",     "Stable",     "HW Enable", "Fan PWM",
    "Fan Tacho",     "Rmp/Stable",     "TEC Run",    "TempUp",     "TempDown",  "Pump",
    "Lookup Start",  "Dev Adr +1",     "Dev Adr +2", "Dev Adr +4", "Fan Stop",  "Alt Target T1",
    "Alt Target T2", "PowerSt 0A",     "Encoder A",  "Encoder B"};
// Used by walks 265 to 272. The three inputs are at indexes 1 to 3 and the three outputs at 4 to
// 6, so the direction of a pin can be read from the prefix of the entry, "IN" or "OUT".
constexpr std::string_view kGpioHardwareConfig[] = {"IN WeakNo",    "IN WeakUp",     "IN WeakDown",
                                                    "OUT PushPull", "OUT OD NoPull", "OUT OD WeakUp"};
// Used by walks 273 to 280, one for each GPIO pin. As with the other pin lists, the eight rows
// share the id, here 0x000800E1, and the instance is the pin number.
constexpr std::string_view kGpioLogic[] = {"Positive", "Negative"};
// Used by walks 281 to 288. These are the choice rows that pass offset 1; the other choice rows
// pass 0. A row added for this list therefore needs the 1 as well, and it is easily lost when a
// line is copied from the logic rows just above them in the table.
constexpr std::string_view kGpioChannel[] = {"Channel 1", "Channel 2"};
// Used by walks 295 and 296 for the pumps and by 309 and 324 for the fans. Both channels' rows
// offer the same five sources, so a CH1 fan can be set to a CH2 temperature. A change to this list
// reaches two pages.
constexpr std::string_view kTemperatureSource[] = {"CH1 Sink", "CH1 Object", "CH2 Sink", "CH2 Object",
                                                   "Device"};
// Used by walk 338 alone, a setting common to both fans. The higher frequency comes first, so the
// entries are not in ascending order and should not be sorted.
constexpr std::string_view kFanPwmFrequency[] = {"25kHz", "1kHz"};
// Used by walks 339 and 342. "Automatic" stands in front of the usual pair, so "Disabled" is at
// index 2 here and not at index 1 as in kDisabledEnabled.
constexpr std::string_view kObserveMode[] = {"Automatic", "Disabled", "Enabled"};
// Used by walks 340 and 343. The slowest speed, "1Hz", stands last, after the two faster ones, so
// the order is neither ascending nor descending. Tidying it would change the index of the entries
// that were moved.
constexpr std::string_view kControlSpeed[] = {"10Hz", "80Hz/90Hz", "1Hz"};
// Used by walks 341 and 344, so the rows of both channels share one list, and the row for CH2
// offers the entry "CH2" as well.
constexpr std::string_view kObjectSource[] = {"Internal", "External", "CH2"};
// Used by walk 349. The two words are the ones in the title of monitor group 9, "Device
// Temperature Mode (Standard or Extended)", which shows the limits for current and temperature, so
// the texts should be kept alike.
constexpr std::string_view kDeviceTempMode[] = {"Standard", "Extended"};
// Used by walk 353, the setting that selects a test. What the test is doing is a separate row,
// walk 362, with its own list kHardwareTestState.
constexpr std::string_view kHardwareTestMode[] = {"Disabled", "IO Test", "PS Test"};
// Used by walk 358. The entries carry their unit in the text, as choice rows have no scale or
// decimals that would format a number.
constexpr std::string_view kInputVoltageRange[] = {"27V", "38V"};
// Used by walk 360. As in kFanPwmFrequency, the higher frequency is at index 1 and the lower one
// at index 2.
constexpr std::string_view kSwitchingFrequency[] = {"300kHz", "150kHz"};
// Used by walk 362. Although it shows a state, the row is built with choice() and has a combo box,
// so it counts as an editable row for find_row_by_editor() and starts with "?" and not with "NA".
constexpr std::string_view kHardwareTestState[] = {"Stopped", "Running"};

// The current-source lists differ between the measurement converters; they are
// filled when a device connects and its converter is known, so the catalogue
// carries no entries for them.
constexpr std::span<const std::string_view> kFilledPerVariant{};

// Row builders, one per kind, so that each line below reads like the table it
// was taken from. Choice and text rows have no scaling: they carry scale 1 and
// 0 decimals, which nothing reads.
constexpr CatalogueRow value(int walk, std::uint32_t id, std::uint32_t instance, std::string_view label,
                             double scale, int decimals, std::string_view page, int group_order,
                             std::string_view group, std::string_view caption,
                             std::string_view history_name = {}) {
  // The fields are filled by position, so this list has to follow the declaration order of
  // CatalogueRow. The empty sixth field is the editor, the 0 after the decimals is the offset and
  // the later empty field is the list of entries. The group number goes last although it is passed
  // before the group title. It matters because titles repeat: on the monitor page groups 1 and 16
  // are both called "CH1 Temperature Measurement".
  return {walk, RowKind::Value, id,    instance, label, {},           scale,         decimals,
          0,    page,           group, caption,  {},    history_name, kNotAvailable, group_order};
}

// A value row that shows "?" instead of "NA" until it is read: its line also
// holds an action button, and "?" tells the user the state is still unknown.
constexpr CatalogueRow unread_value(int walk, std::uint32_t id, std::uint32_t instance,
                                    std::string_view label, double scale, int decimals, std::string_view page,
                                    int group_order, std::string_view group, std::string_view caption) {
  // Starts from value(), so the row keeps the Value kind and the empty editor and cannot be found
  // by find_row_by_editor(). No history name is passed, so history_column_name() forms one from
  // the label: walk 241 becomes "_label_PAR_ADS_SELFT_TRIGGER1".
  CatalogueRow row = value(walk, id, instance, label, scale, decimals, page, group_order, group, caption);
  // The single difference from a plain value row. It is set on the copy by field name, so this
  // builder need not repeat the positional list and stays right if value() changes.
  row.initial_text = kNotRead;
  return row;
}

// Builds a setting typed into a text box. Scale and decimals are passed on unchanged: walk 351
// passes 0.01 and 2, many others 1 and -1. Unlike value() it takes an editor name, which must be
// unique over all pages, and it has no parameter for a history name.
constexpr CatalogueRow number(int walk, std::uint32_t id, std::uint32_t instance, std::string_view label,
                              std::string_view editor, double scale, int decimals, std::string_view page,
                              int group_order, std::string_view group, std::string_view caption) {
  // Here the editor is filled in, and both the entry list and the history name are left empty. The
  // two empty fields stand next to each other, so the compiler may not notice if one is dropped or
  // put in the wrong place; count the fields against value() when CatalogueRow gains or loses one.
  return {walk, RowKind::Number, id,      instance, label, editor,   scale,      decimals, 0,
          page, group,           caption, {},       {},    kNotRead, group_order};
}

// Builds a setting picked from a list. The entries are held as a span, which refers to the array
// and does not copy it, so a list has to be a constant at namespace scope like those above. An
// array passes its length along by itself: kTecMode gives three entries, kFilledPerVariant none.
constexpr CatalogueRow choice(int walk, std::uint32_t id, std::uint32_t instance, std::string_view label,
                              std::string_view editor, int offset, std::string_view page, int group_order,
                              std::string_view group, std::string_view caption,
                              std::span<const std::string_view> entries) {
  // The 1.0 and the 0 are the fixed scale and decimals; the number after them is the offset, the
  // one place where a builder takes it from the caller. Decimals and offset are both plain
  // integers side by side, so a swap would compile and give the GPIO channel rows offset 0.
  return {walk, RowKind::Choice, id,      instance, label, editor,   1.0,        0, offset,
          page, group,           caption, entries,  {},    kNotRead, group_order};
}

// Builds a free text setting. It takes neither scale, decimals, offset nor entries, so a call is
// shorter than one to number() and has the page straight after the editor. The twelve rows made
// with it, walks 366 to 377, are three ids with instances 1 to 4 each.
constexpr CatalogueRow text(int walk, std::uint32_t id, std::uint32_t instance, std::string_view label,
                            std::string_view editor, std::string_view page, int group_order,
                            std::string_view group, std::string_view caption) {
  // The 1.0 and the two zeros fill scale, decimals and offset, so every field has a defined value
  // even where it has no meaning for a text. The kind, RowKind::Text, is what tells a reader of
  // the row to leave them alone.
  return {walk, RowKind::Text, id,    instance, label, editor, 1.0,      0,
          0,    page,          group, caption,  {},    {},     kNotRead, group_order};
}

// clang-format off
constexpr CatalogueRow kRows[] = {
    // tabPage_Monitor
    value(1, 0x01020058, 1, "label_PAR_OBJ1_TEMPERATURE", 1, 3, kMonitor, 1, "CH1 Temperature Measurement", "Object Temperature [°C]", "CH 1 Object Temperature"),
    value(2, 0x0102005A, 1, "label_PAR_SINK1_TEMPERATURE", 1, 3, kMonitor, 1, "CH1 Temperature Measurement", "Sink Temperature [°C]", "CH 1 Sink Temperature"),
    value(3, 0x010200A2, 1, "label_TargetObjectTemp1", 1, 3, kMonitor, 4, "CH1 Temperature Control", "Target Object Temperature [°C]", "CH 1 Target Object Temperature"),
    value(4, 0x0102002F, 1, "label_PAR_TEMP1_NOM_RAMP_NOM", 1, 3, kMonitor, 4, "CH1 Temperature Control", "(Ramp) Nominal Object Temperature [°C]", "CH 1 (Ramp) Nominal Temperature"),
    value(5, 0x0102002D, 1, "label_PAR_PELT1_NORM_INOM", 1, 2, kMonitor, 4, "CH1 Temperature Control", "Thermal Power Model Current [A]", "CH 1 Thermal Power Model Current"),
    value(6, 0x01020017, 1, "label_PAR_TEC1_Act_I", 1, 2, kMonitor, 7, "CH1 Output Stage Monitoring", "Actual Output Current [A]", "CH 1 Actual Output Current"),
    value(7, 0x01020019, 1, "label_PAR_TEC1_Act_U", 1, 2, kMonitor, 7, "CH1 Output Stage Monitoring", "Actual Output Voltage [V]", "CH 1 Actual Output Voltage"),
    value(8, 0x0102003E, 1, "label_PAR_PID_LIM_N1", 1, 1, kMonitor, 14, "CH1 Temperature Controller PID Status", "PID Lower Limitation [%]"),
    value(9, 0x01020040, 1, "label_PAR_PID_LIM_P1", 1, 1, kMonitor, 14, "CH1 Temperature Controller PID Status", "PID Upper Limitation [%]"),
    value(10, 0x0102002B, 1, "label_PAR_TEMP1_CTRL_VAR", 1, 1, kMonitor, 14, "CH1 Temperature Controller PID Status", "PID Control Variable [%]", "CH 1 PID Control Variable"),
    value(11, 0x01020021, 1, "label_MoniTempObj1_ADC", 1, 0, kMonitor, 16, "CH1 Temperature Measurement", "Object Sensor Raw ADC Value [..]"),
    value(12, 0x010200D4, 1, "label_PAR_TOBJ_U1", 1, 3, kMonitor, 16, "CH1 Temperature Measurement", "Object Differential Voltage [V]"),
    value(13, 0x01020044, 1, "label_PAR_TOBJ_R1", 1, 3, kMonitor, 16, "CH1 Temperature Measurement", "Object Sensor Resistance [Ω]"),
    value(14, 0x01040027, 1, "label_PAR_NTC_SINK_CH1_ADC", 1, 0, kMonitor, 16, "CH1 Temperature Measurement", "Sink Sensor Raw ADC Value [..]"),
    value(15, 0x01020042, 1, "label_PAR_TSINK_R1", 1, 0, kMonitor, 16, "CH1 Temperature Measurement", "Sink Sensor Resistance [Ω]"),
    value(16, 0x010200C4, 1, "label_PAR_SINK_MEAS_T1", 1, 3, kMonitor, 16, "CH1 Temperature Measurement", "Sink Sensor Temperature [°C]"),
    value(17, 0x010200C6, 1, "label_PAR_OBJECT_MEAS_T1", 1, 3, kMonitor, 16, "CH1 Temperature Measurement", "Object Sensor Temperature [°C]"),
    value(18, 0x01020058, 2, "label_PAR_OBJ2_TEMPERATURE", 1, 3, kMonitor, 2, "CH2 Temperature Measurement", "Object Temperature [°C]", "CH 2 Object Temperature"),
    value(19, 0x0102005A, 2, "label_PAR_SINK2_TEMPERATURE", 1, 3, kMonitor, 2, "CH2 Temperature Measurement", "Sink Temperature [°C]", "CH 2 Sink Temperature"),
    value(20, 0x010200A2, 2, "label_TargetObjectTemp2", 1, 3, kMonitor, 5, "CH2 Temperature Control", "Target Object Temperature [°C]", "CH 2 Target Object Temperature"),
    value(21, 0x0102002F, 2, "label_PAR_TEMP2_NOM_RAMP_NOM", 1, 3, kMonitor, 5, "CH2 Temperature Control", "(Ramp) Nominal Temperature [°C]", "CH 2 (Ramp) Nominal Temperature"),
    value(22, 0x0102002D, 2, "label_PAR_PELT2_NORM_INOM", 1, 2, kMonitor, 5, "CH2 Temperature Control", "Thermal Power Model Current [A]", "CH 2 Thermal Power Model Current"),
    value(23, 0x01020017, 2, "label_PAR_TEC2_Act_I", 1, 2, kMonitor, 8, "CH2 Output Stage Monitoring", "Actual Output Current [A]", "CH 2 Actual Output Current"),
    value(24, 0x01020019, 2, "label_PAR_TEC2_Act_U", 1, 2, kMonitor, 8, "CH2 Output Stage Monitoring", "Actual Output Voltage [V]", "CH 2 Actual Output Voltage"),
    value(25, 0x0102003E, 2, "label_PAR_PID_LIM_N2", 1, 1, kMonitor, 15, "CH2 Temperature Controller PID Status", "PID Lower Limitation [%]"),
    value(26, 0x01020040, 2, "label_PAR_PID_LIM_P2", 1, 1, kMonitor, 15, "CH2 Temperature Controller PID Status", "PID Upper Limitation [%]"),
    value(27, 0x0102002B, 2, "label_PAR_TEMP2_CTRL_VAR", 1, 1, kMonitor, 15, "CH2 Temperature Controller PID Status", "PID Control Variable [%]", "CH 2 PID Control Variable"),
    value(28, 0x01020021, 2, "label_MoniTempObj2_ADC", 1, 0, kMonitor, 17, "CH2 Temperature Measurement", "Object Sensor Raw ADC Value [..]"),
    value(29, 0x010200D4, 2, "label_PAR_TOBJ_U2", 1, 3, kMonitor, 17, "CH2 Temperature Measurement", "Object Differential Voltage [V]"),
    value(30, 0x01020044, 2, "label_PAR_TOBJ_R2", 1, 3, kMonitor, 17, "CH2 Temperature Measurement", "Object Sensor Resistance [Ω]"),
    value(31, 0x01040027, 2, "label_PAR_NTC_SINK_CH2_ADC", 1, 0, kMonitor, 17, "CH2 Temperature Measurement", "Sink Sensor Raw ADC Value [..]"),
    value(32, 0x01020042, 2, "label_PAR_TSINK_R2", 1, 0, kMonitor, 17, "CH2 Temperature Measurement", "Sink Sensor Resistance [Ω]"),
    value(33, 0x010200C4, 2, "label_PAR_SINK_MEAS_T2", 1, 3, kMonitor, 17, "CH2 Temperature Measurement", "Sink Sensor Temperature [°C]"),
    value(34, 0x010200C6, 2, "label_PAR_OBJECT_MEAS_T2", 1, 3, kMonitor, 17, "CH2 Temperature Measurement", "Object Sensor Temperature [°C]"),
    value(35, 0x02010002, 1, "label_Mon_PAR_DEVICE_TYPE", 1, 0, kMonitor, 3, "Firmware and Hardware Versions", "Device Type  [..]"),
    value(36, 0x01010023, 1, "label_uc_Version", 0.01, 2, kMonitor, 3, "Firmware and Hardware Versions", "Firmware Version  [..]"),
    value(37, 0x02010005, 1, "label_PAR_MIN_FW_VERSION_Moni", 0.01, 2, kMonitor, 3, "Firmware and Hardware Versions", "Min Version for Firmware Downgrade [..]"),
    value(38, 0x01010024, 1, "label_uc_BuildNumber", 1, 0, kMonitor, 3, "Firmware and Hardware Versions", "Firmware Build Number [..]"),
    value(39, 0x02010000, 1, "labelM_PAR_VER_HW_VERSION", 0.01, 2, kMonitor, 3, "Firmware and Hardware Versions", "Hardware Version [..]"),
    value(40, 0x02010001, 1, "labelM_PAR_VER_HW_SERNR", 1, 0, kMonitor, 3, "Firmware and Hardware Versions", "Serial Number [..]"),
    value(41, 0x0101001C, 1, "label_MPWR", 1, 2, kMonitor, 6, "Power Supplies and Temperature", "Driver Input Voltage [V]", "Driver Input Voltage"),
    value(42, 0x0101001D, 1, "label_M10V", 1, 2, kMonitor, 6, "Power Supplies and Temperature", "Medium Internal Supply [V]"),
    value(43, 0x0101001E, 1, "label_M33V", 1, 2, kMonitor, 6, "Power Supplies and Temperature", "3.3V Internal Supply [V]"),
    value(44, 0x0101001B, 1, "label_MoniBasePlateTemp", 1, 1, kMonitor, 6, "Power Supplies and Temperature", "Device Temperature [°C]", "Device Temperature"),
    value(45, 0x010100A9, 1, "label_PAR_OUT_CURRENT_SUM", 1, 2, kMonitor, 10, "Output Stage Monitoring", "Actual Output Current (CH1 + CH2) [A]"),
    value(46, 0x010100C8, 1, "label_PAR_DEV_TEMPM_ILIMIT", 1, 1, kMonitor, 9, "Device Temperature Mode (Standard or Extended)", "Maximum Output Current [A]"),
    value(47, 0x010100C9, 1, "label_PAR_DEV_TEMPM_TLIMIT", 1, 1, kMonitor, 9, "Device Temperature Mode (Standard or Extended)", "Maximum Device Temperature [°C]"),
    value(48, 0x01010020, 1, "label_CurrentErrorNumber", 1, 0, kMonitor, 13, "Error Status", "Error Number [..]", "Error Number"),
    value(49, 0x01010025, 1, "label_PAR_ERROR_INSTANCE", 1, 0, kMonitor, 13, "Error Status", "Error Instance [..]", "Error Instance"),
    value(50, 0x01010026, 1, "label_PAR_ERROR_PARAMETER", 1, 0, kMonitor, 13, "Error Status", "Error Parameter [..]", "Error Parameter"),
    // tabPage_Debug
    value(51, 0x0102000B, 1, "label_PAR_DEBUG_U1A", 1, 2, kDebug, 4, "CH1 Debug Values", "U1A [V]"),
    value(52, 0x0102000D, 1, "label_PAR_DEBUG_I1A", 1, 2, kDebug, 4, "CH1 Debug Values", "I1A [A]"),
    value(53, 0x0102000F, 1, "label_PAR_DEBUG_U1B", 1, 2, kDebug, 4, "CH1 Debug Values", "U1B [V]"),
    value(54, 0x01020011, 1, "label_PAR_DEBUG_I1B", 1, 2, kDebug, 4, "CH1 Debug Values", "I1B [A]"),
    value(55, 0x01020013, 1, "label_PAR_DEBUG_REL_PWM_LEV1", 1, 2, kDebug, 4, "CH1 Debug Values", "Relative PWM Level [%]"),
    value(56, 0x01020033, 1, "label_PAR_SYM_CORR1", 1, 4, kDebug, 4, "CH1 Debug Values", "Common Load Symmetry Correction A [%]"),
    value(57, 0x010200E4, 1, "label_PAR_DEBUG_ABS_PWM_LA1", 1, 2, kDebug, 4, "CH1 Debug Values", "Absolute PWM Level A [%]"),
    value(58, 0x010200E6, 1, "label_PAR_DEBUG_ABS_PWM_LB1", 1, 2, kDebug, 4, "CH1 Debug Values", "Absolute PWM Level B [%]"),
    value(59, 0x0102000B, 2, "label_PAR_DEBUG_U2A", 1, 2, kDebug, 5, "CH2 Debug Values", "U2A [V]"),
    value(60, 0x0102000D, 2, "label_PAR_DEBUG_I2A", 1, 2, kDebug, 5, "CH2 Debug Values", "I2A [A]"),
    value(61, 0x0102000F, 2, "label_PAR_DEBUG_U2B", 1, 2, kDebug, 5, "CH2 Debug Values", "U2B [V]"),
    value(62, 0x01020011, 2, "label_PAR_DEBUG_I2B", 1, 2, kDebug, 5, "CH2 Debug Values", "I2B [A]"),
    value(63, 0x01020013, 2, "label_PAR_DEBUG_REL_PWM_LEV2", 1, 2, kDebug, 5, "CH2 Debug Values", "Relative PWM Level [%]"),
    value(64, 0x01020033, 2, "label_PAR_SYM_CORR2", 1, 4, kDebug, 5, "CH2 Debug Values", "Common Load Symmetry Correction B [%]"),
    value(65, 0x010200E4, 2, "label_PAR_DEBUG_ABS_PWM_LA2", 1, 2, kDebug, 5, "CH2 Debug Values", "Absolute PWM Level A [%]"),
    value(66, 0x010200E6, 2, "label_PAR_DEBUG_ABS_PWM_LB2", 1, 2, kDebug, 5, "CH2 Debug Values", "Absolute PWM Level B [%]"),
    value(67, 0x01010031, 1, "label_PAR_SYSTICK_MAX_CYCLE", 1, 0, kDebug, 2, "System Debug Values", "Main Process Execution Time Max [us]"),
    value(68, 0x01010032, 1, "label_PAR_SYSTICK_AVG_CYCLE", 1, 0, kDebug, 2, "System Debug Values", "Main Process Execution Time AVG [us]"),
    // tabPage_Monitor
    value(69, 0x010200AF, 1, "label_PAR_FAN_REL_COOL_POWER1", 1, 0, kMonitor, 11, "CH1 Fan Controller", "Relative Cooling Power [%]"),
    value(70, 0x010200AF, 2, "label_PAR_FAN_REL_COOL_POWER2", 1, 0, kMonitor, 12, "CH2 Fan Controller", "Relative Cooling Power [%]"),
    value(71, 0x010200B3, 1, "label_PAR_FAN_ACT_SPEED1", 1, 0, kMonitor, 11, "CH1 Fan Controller", "Actual Fan Speed [rpm]", "CH1 Fan Speed"),
    value(72, 0x010200B3, 2, "label_PAR_FAN_ACT_SPEED2", 1, 0, kMonitor, 12, "CH2 Fan Controller", "Actual Fan Speed [rpm]", "CH2 Fan Speed"),
    // tabPage_Debug
    value(73, 0x010200CE, 1, "label_TimeBase_TempCtrl1", -1, 3, kDebug, 3, "Time Base", "CH1 Temp Control [Hz]"),
    value(74, 0x010200CE, 2, "label_TimeBase_TempCtrl2", -1, 3, kDebug, 3, "Time Base", "CH2 Temp Control [Hz]"),
    value(75, 0x01040027, 3, "label_PAR_NTC_SINK_CH3_ADC", 1, 0, kDebug, 6, "CH3 and CH4 Sink Measurement", "CH3 Sink Sensor Raw ADC Value [..]"),
    value(76, 0x01040027, 4, "label_PAR_NTC_SINK_CH4_ADC", 1, 0, kDebug, 6, "CH3 and CH4 Sink Measurement", "CH4 Sink Sensor Raw ADC Value [..]"),
    // tabPage_Settings
    choice(77, 0x00020000, 1, "label_PAR_TEC1_MODE", "comboBox_PAR_TEC1_MODE", 0, kOperation, 1, "CH1 Output Stage Control Input Selection", "", kTecMode),
    choice(78, 0x00020000, 2, "label_PAR_TEC2_MODE", "comboBox_PAR_TEC2_MODE", 0, kOperation, 2, "CH2 Output Stage Control Input Selection", "", kTecMode),
    choice(79, 0x00020002, 1, "label_PAR_TEC_EN1", "comboBox_PAR_TEC_EN1", 0, kOperation, 4, "CH1 Output Stage Enable", "Output Enable", kOutputEnable),
    choice(80, 0x00020002, 2, "label_PAR_TEC_EN2", "comboBox_PAR_TEC_EN2", 0, kOperation, 5, "CH2 Output Stage Enable", "Output Enable", kOutputEnable),
    number(81, 0x00020004, 1, "label_PAR_TEC1_Set_I", "textBox_PAR_TEC1_Set_I", 1, -1, kOperation, 7, "CH1 Output Stage 'Static Current/Voltage' Control Values", "Set Current** [A]"),
    number(82, 0x00020006, 1, "label_PAR_TEC1_Set_U", "textBox_PAR_TEC1_Set_U", 1, -1, kOperation, 7, "CH1 Output Stage 'Static Current/Voltage' Control Values", "Set Voltage   [V]"),
    number(83, 0x00020004, 2, "label_PAR_TEC2_Set_I", "textBox_PAR_TEC2_Set_I", 1, -1, kOperation, 8, "CH2 Output Stage 'Static Current/Voltage' Control Values", "Set Current** [A]"),
    number(84, 0x00020006, 2, "label_PAR_TEC2_Set_U", "textBox_PAR_TEC2_Set_U", 1, -1, kOperation, 8, "CH2 Output Stage 'Static Current/Voltage' Control Values", "Set Voltage   [V]"),
    number(85, 0x00020008, 1, "label_PAR_TEC1_LIMIT_I", "textBox_PAR_TEC1_LIMIT_I", 1, -1, kOperation, 11, "CH1 Output Stage Limits", "Current Limitation [A]"),
    number(86, 0x0002000A, 1, "label_PAR_TEC1_LIMIT_U", "textBox_PAR_TEC1_LIMIT_U", 1, -1, kOperation, 11, "CH1 Output Stage Limits", "Voltage Limitation [V]"),
    number(87, 0x00020008, 2, "label_PAR_TEC2_LIMIT_I", "textBox_PAR_TEC2_LIMIT_I", 1, -1, kOperation, 12, "CH2 Output Stage Limits", "Current Limitation [A]"),
    number(88, 0x0002000A, 2, "label_PAR_TEC2_LIMIT_U", "textBox_PAR_TEC2_LIMIT_U", 1, -1, kOperation, 12, "CH2 Output Stage Limits", "Voltage Limitation [V]"),
    number(89, 0x0002000C, 1, "label_PAR_TEC1_ERRORLIMIT_I", "textBox_PAR_TEC1_ERRORLIMIT_I", 1, -1, kOperation, 11, "CH1 Output Stage Limits", "Current Error Threshold [A]"),
    number(90, 0x0002000E, 1, "label_PAR_TEC1_ERRORLIMIT_U", "textBox_PAR_TEC1_ERRORLIMIT_U", 1, -1, kOperation, 11, "CH1 Output Stage Limits", "Voltage Error Threshold [V]"),
    number(91, 0x0002000C, 2, "label_PAR_TEC2_ERRORLIMIT_I", "textBox_PAR_TEC2_ERRORLIMIT_I", 1, -1, kOperation, 12, "CH2 Output Stage Limits", "Current Error Threshold [A]"),
    number(92, 0x0002000E, 2, "label_PAR_TEC2_ERRORLIMIT_U", "textBox_PAR_TEC2_ERRORLIMIT_U", 1, -1, kOperation, 12, "CH2 Output Stage Limits", "Voltage Error Threshold [V]"),
    choice(93, 0x00010010, 1, "label_PAR_GENERAL_MODE", "comboBox_PAR_GENERAL_MODE", 0, kOperation, 3, "General Operating Mode*", "", kGeneralMode),
    number(94, 0x000300C0, 1, "label_PAR_UART_BAUDRATE1", "textBox_PAR_UART_BAUDRATE1", 1, 0, kOperation, 9, "UART Interface 1", "Base Baud Rate* [..]"),
    number(95, 0x000300C0, 2, "label_RS485_CH1_BaudRate", "textBox_RS485_CH1_BaudRate", 1, 0, kOperation, 10, "UART Interface 2", "Base Baud Rate* [..]"),
    number(96, 0x000300C3, 2, "label_PAR_RS485_1_RPL_DELAY", "textBox_PAR_RS485_1_RPL_DELAY", 1, 0, kOperation, 10, "UART Interface 2", "Response Delay* [us]"),
    number(97, 0x000300C0, 3, "label_PAR_UART_BAUDRATE3", "textBox_PAR_UART_BAUDRATE3", 1, 0, kOperation, 13, "UART Interface 3", "Base Baud Rate* [..]"),
    number(98, 0x000300C3, 3, "label_PAR_UART_DELAY3", "textBox_PAR_UART_DELAY3", 1, 0, kOperation, 13, "UART Interface 3", "Response Delay* [us]"),
    number(99, 0x000100AE, 1, "label_PAR_CONECT_WATCH_DOG", "textBox_PAR_CONECT_WATCH_DOG", 0.1, -1, kOperation, 14, "Communication Watchdog", "Timeout [s]"),
    // tabPage_Temp_PID
    number(100, 0x00020014, 1, "label_PAR_TEMP1_REGUL_NOM", "textBox_PAR_TEMP1_REGUL_NOM", 1, -1, kTempControl, 1, "CH1 Nominal Temperature", "Target Object Temp [°C]"),
    number(101, 0x00020014, 2, "label_PAR_TEMP2_REGUL_NOM", "textBox_PAR_TEMP2_REGUL_NOM", 1, -1, kTempControl, 2, "CH2 Nominal Temperature", "Target Object Temp [°C]"),
    number(102, 0x00020016, 1, "label_PAR_TEMP1_NOM_RAMP_T", "textBox_PAR_TEMP1_NOM_RAMP_T", 1, -1, kTempControl, 1, "CH1 Nominal Temperature", "Proximity Width [°C]"),
    number(103, 0x0002001A, 1, "label_PAR_TEMP1_NOM_RAMP_S2", "textBox_PAR_TEMP1_NOM_RAMP_S2", 1, -1, kTempControl, 1, "CH1 Nominal Temperature", "Coarse Temp Ramp [°C/s]"),
    number(104, 0x00020016, 2, "label_PAR_TEMP2_NOM_RAMP_T", "textBox_PAR_TEMP2_NOM_RAMP_T", 1, -1, kTempControl, 2, "CH2 Nominal Temperature", "Proximity Width [°C]"),
    number(105, 0x0002001A, 2, "label_PAR_TEMP2_NOM_RAMP_S2", "textBox_PAR_TEMP2_NOM_RAMP_S2", 1, -1, kTempControl, 2, "CH2 Nominal Temperature", "Coarse Temp Ramp [°C/s]"),
    number(106, 0x0002001C, 1, "label_PAR_TEMP1_REGUL_KP", "textBox_PAR_TEMP1_REGUL_KP", 1, -1, kTempControl, 3, "CH1 Temperature Controller PID Values", "Kp [%/°C]"),
    number(107, 0x0002001E, 1, "label_PAR_TEMP1_REGUL_TI", "textBox_PAR_TEMP1_REGUL_TI", 1, -1, kTempControl, 3, "CH1 Temperature Controller PID Values", "Ti [s]"),
    number(108, 0x00020020, 1, "label_PAR_TEMP1_REGUL_TD", "textBox_PAR_TEMP1_REGUL_TD", 1, -1, kTempControl, 3, "CH1 Temperature Controller PID Values", "Td [s]"),
    number(109, 0x000200AC, 1, "label_PAR_TEMP1_REGUL_D_PT1", "textBox_PAR_TEMP1_REGUL_D_PT1", 1, -1, kTempControl, 3, "CH1 Temperature Controller PID Values", "D Part Damping PT1 [..]"),
    number(110, 0x0002001C, 2, "label_PAR_TEMP2_REGUL_KP", "textBox_PAR_TEMP2_REGUL_KP", 1, -1, kTempControl, 4, "CH2 Temperature Controller PID Values", "Kp [%/°C]"),
    number(111, 0x0002001E, 2, "label_PAR_TEMP2_REGUL_TI", "textBox_PAR_TEMP2_REGUL_TI", 1, -1, kTempControl, 4, "CH2 Temperature Controller PID Values", "Ti [s]"),
    number(112, 0x00020020, 2, "label_PAR_TEMP2_REGUL_TD", "textBox_PAR_TEMP2_REGUL_TD", 1, -1, kTempControl, 4, "CH2 Temperature Controller PID Values", "Td [s]"),
    number(113, 0x000200AC, 2, "label_PAR_TEMP2_REGUL_D_PT1", "textBox_PAR_TEMP2_REGUL_D_PT1", 1, -1, kTempControl, 4, "CH2 Temperature Controller PID Values", "D Part Damping PT1 [..]"),
    choice(114, 0x00020022, 1, "label_PAR_MODELIZATION_MODE1", "comboBox_PAR_MODELIZATION_MODE1", 0, kTempControl, 5, "CH1 Modelization for Thermal Power Control", "", kModelizationMode),
    choice(115, 0x00020022, 2, "label_PAR_MODELIZATION_MODE2", "comboBox_PAR_MODELIZATION_MODE2", 0, kTempControl, 6, "CH2 Modelization for Thermal Power Control", "", kModelizationMode),
    number(116, 0x00020024, 1, "label_PAR_PELT1_MAXI", "textBox_PAR_PELT1_MAXI", 1, -1, kTempControl, 7, "CH1 Peltier Characteristics", "Maximal Current Imax [A]"),
    number(117, 0x0002002A, 1, "label_PAR_PELT1_MAXDT", "textBox_PAR_PELT1_MAXDT", 1, -1, kTempControl, 7, "CH1 Peltier Characteristics", "Delta Temp dTmax [°C]"),
    choice(118, 0x0002002C, 1, "label_PAR_PELT_POLARITY1", "comboBox_PAR_PELT_POLARITY1", 0, kTempControl, 7, "CH1 Peltier Characteristics", "Positive Current is", kPolarity),
    number(119, 0x00020024, 2, "label_PAR_PELT2_MAXI", "textBox_PAR_PELT2_MAXI", 1, -1, kTempControl, 8, "CH2 Peltier Characteristics", "Maximal Current Imax [A]"),
    number(120, 0x0002002A, 2, "label_PAR_PELT2_MAXDT", "textBox_PAR_PELT2_MAXDT", 1, -1, kTempControl, 8, "CH2 Peltier Characteristics", "Delta Temp dTmax [°C]"),
    choice(121, 0x0002002C, 2, "label_PAR_PELT_POLARITY2", "comboBox_PAR_PELT_POLARITY2", 0, kTempControl, 8, "CH2 Peltier Characteristics", "Positive Current is", kPolarity),
    number(122, 0x0002002E, 1, "label_PAR_RESISTOR_RESISTANCE1", "textBox_PAR_RESISTOR_RESISTANCE1", 1, -1, kTempControl, 9, "CH1 Resistor Characteristics", "Resistance [Ω]"),
    number(123, 0x0002002E, 2, "label_PAR_RESISTOR_RESISTANCE2", "textBox_PAR_RESISTOR_RESISTANCE2", 1, -1, kTempControl, 10, "CH2 Resistor Characteristics", "Resistance [Ω]"),
    number(124, 0x00020030, 1, "label_PAR_RESISTOR_MAXI1", "textBox_PAR_RESISTOR_MAXI1", 1, -1, kTempControl, 9, "CH1 Resistor Characteristics", "Maximal Current [A]"),
    number(125, 0x00020030, 2, "label_PAR_RESISTOR_MAXI2", "textBox_PAR_RESISTOR_MAXI2", 1, -1, kTempControl, 10, "CH2 Resistor Characteristics", "Maximal Current [A]"),
    number(126, 0x000200C7, 1, "label_PAR_COOLHEAT_ONLY_LOWT1", "textBox_PAR_COOLHEAT_ONLY_LOWT1", 1, -1, kTempControl, 11, "CH1 Peltier, Heat Only - Cool Only Boundaries", "Lower Boundary [°C]"),
    number(127, 0x000200C7, 2, "label_PAR_COOLHEAT_ONLY_LOWT2", "textBox_PAR_COOLHEAT_ONLY_LOWT2", 1, -1, kTempControl, 12, "CH2 Peltier, Heat Only - Cool Only Boundaries", "Lower Boundary [°C]"),
    number(128, 0x000200C9, 1, "label_PAR_COOLHEAT_ONLY_HIGHT1", "textBox_PAR_COOLHEAT_ONLY_HIGHT1", 1, -1, kTempControl, 11, "CH1 Peltier, Heat Only - Cool Only Boundaries", "Upper Boundary [°C]"),
    number(129, 0x000200C9, 2, "label_PAR_COOLHEAT_ONLY_HIGHT2", "textBox_PAR_COOLHEAT_ONLY_HIGHT2", 1, -1, kTempControl, 12, "CH2 Peltier, Heat Only - Cool Only Boundaries", "Upper Boundary [°C]"),
    // tabPage_TemperatureObject
    number(130, 0x00020032, 1, "label_PAR_TOBJ_TADJ_A01", "textBox_PAR_TOBJ_TADJ_A01", 1, -1, kObjectTemp, 1, "CH1 Object Measurement Settings", "Temperature Offset [°C]"),
    number(131, 0x00020034, 1, "label_PAR_TOBJ_TADJ_A11", "textBox_PAR_TOBJ_TADJ_A11", 1, -1, kObjectTemp, 1, "CH1 Object Measurement Settings", "Temperature Gain [°C/°C]"),
    number(132, 0x00020032, 2, "label_PAR_TOBJ_TADJ_A02", "textBox_PAR_TOBJ_TADJ_A02", 1, -1, kObjectTemp, 2, "CH2 Object Measurement Settings", "Temperature Offset [°C]"),
    number(133, 0x00020034, 2, "label_PAR_TOBJ_TADJ_A12", "textBox_PAR_TOBJ_TADJ_A12", 1, -1, kObjectTemp, 2, "CH2 Object Measurement Settings", "Temperature Gain [°C/°C]"),
    number(134, 0x00020036, 1, "label_PAR_TOBJECT1_UNDER", "textBox_PAR_TOBJECT1_UNDER", 1, -1, kObjectTemp, 3, "CH1 Actual Object Temperature Error Limits", "Lower Error Threshold [°C]"),
    number(135, 0x00020038, 1, "label_PAR_TOBJECT1_OVER", "textBox_PAR_TOBJECT1_OVER", 1, -1, kObjectTemp, 3, "CH1 Actual Object Temperature Error Limits", "Upper Error Threshold [°C]"),
    number(136, 0x0002003A, 1, "label_PAR_TO_MAX_RAMP1", "textBox_PAR_TO_MAX_RAMP1", 1, -1, kObjectTemp, 3, "CH1 Actual Object Temperature Error Limits", "Max Temp Change [°C/s]"),
    number(137, 0x00020036, 2, "label_PAR_TOBJECT2_UNDER", "textBox_PAR_TOBJECT2_UNDER", 1, -1, kObjectTemp, 4, "CH2 Actual Object Temperature Error Limits", "Lower Error Threshold [°C]"),
    number(138, 0x00020038, 2, "label_PAR_TOBJECT2_OVER", "textBox_PAR_TOBJECT2_OVER", 1, -1, kObjectTemp, 4, "CH2 Actual Object Temperature Error Limits", "Upper Error Threshold [°C]"),
    number(139, 0x0002003A, 2, "label_PAR_TO_MAX_RAMP2", "textBox_PAR_TO_MAX_RAMP2", 1, -1, kObjectTemp, 4, "CH2 Actual Object Temperature Error Limits", "Max Temp Change [°C/s]"),
    number(140, 0x00020074, 1, "label_PAR_STABILITY_IND_TEMP1", "textBox_PAR_STABILITY_IND_TEMP1", 1, -1, kObjectTemp, 5, "CH1 Object Temperature Stability Indicator Settings", "Temperature Deviation [°C]"),
    number(141, 0x00020076, 1, "label_PAR_STABILITY_IND_TIME1", "textBox_PAR_STABILITY_IND_TIME1", 1, -1, kObjectTemp, 5, "CH1 Object Temperature Stability Indicator Settings", "Min Time in Window [s]"),
    number(142, 0x00020074, 2, "label_PAR_STABILITY_IND_TEMP2", "textBox_PAR_STABILITY_IND_TEMP2", 1, -1, kObjectTemp, 6, "CH2 Object Temperature Stability Indicator Settings", "Temperature Deviation [°C]"),
    number(143, 0x00020076, 2, "label_PAR_STABILITY_IND_TIME2", "textBox_PAR_STABILITY_IND_TIME2", 1, -1, kObjectTemp, 6, "CH2 Object Temperature Stability Indicator Settings", "Min Time in Window [s]"),
    number(144, 0x000200A1, 1, "label_PAR_STABILITY_IND_MAXT1", "textBox_PAR_STABILITY_IND_MAXT1", 1, -1, kObjectTemp, 5, "CH1 Object Temperature Stability Indicator Settings", "Max Stabilization Time [s]"),
    number(145, 0x000200A1, 2, "label_PAR_STABILITY_IND_MAXT2", "textBox_PAR_STABILITY_IND_MAXT2", 1, -1, kObjectTemp, 6, "CH2 Object Temperature Stability Indicator Settings", "Max Stabilization Time [s]"),
    value(146, 0x010200D6, 1, "label_PAR_TOBJ_MIN_U1", 1, 3, kObjectTemp, 7, "CH1 Object Temperature Measurement Limits", "Lowest Voltage [V]"),
    value(147, 0x010200D8, 1, "label_PAR_TOBJ_MAX_U1", 1, 3, kObjectTemp, 7, "CH1 Object Temperature Measurement Limits", "Highest Voltage [V]"),
    value(148, 0x01020046, 1, "label_PAR_TOBJ_MIN_R1", 1, 0, kObjectTemp, 7, "CH1 Object Temperature Measurement Limits", "Lowest Resistance [Ω]"),
    value(149, 0x01020048, 1, "label_PAR_TOBJ_MAX_R1", 1, 0, kObjectTemp, 7, "CH1 Object Temperature Measurement Limits", "Highest Resistance [Ω]"),
    value(150, 0x0102004A, 1, "label_PAR_TOBJ_MIN_T1", 1, 1, kObjectTemp, 7, "CH1 Object Temperature Measurement Limits", "Temperature at lowest ADC [°C]"),
    value(151, 0x0102004C, 1, "label_PAR_TOBJ_MAX_T1", 1, 1, kObjectTemp, 7, "CH1 Object Temperature Measurement Limits", "Temperature at highest ADC [°C]"),
    value(152, 0x010200D6, 2, "label_PAR_TOBJ_MIN_U2", 1, 3, kObjectTemp, 8, "CH2 Object Temperature Measurement Limits", "Lowest Voltage [V]"),
    value(153, 0x010200D8, 2, "label_PAR_TOBJ_MAX_U2", 1, 3, kObjectTemp, 8, "CH2 Object Temperature Measurement Limits", "Highest Voltage [V]"),
    value(154, 0x01020046, 2, "label_PAR_TOBJ_MIN_R2", 1, 0, kObjectTemp, 8, "CH2 Object Temperature Measurement Limits", "Lowest Resistance [Ω]"),
    value(155, 0x01020048, 2, "label_PAR_TOBJ_MAX_R2", 1, 0, kObjectTemp, 8, "CH2 Object Temperature Measurement Limits", "Highest Resistance [Ω]"),
    value(156, 0x0102004A, 2, "label_PAR_TOBJ_MIN_T2", 1, 1, kObjectTemp, 8, "CH2 Object Temperature Measurement Limits", "Temperature at lowest ADC [°C]"),
    value(157, 0x0102004C, 2, "label_PAR_TOBJ_MAX_T2", 1, 1, kObjectTemp, 8, "CH2 Object Temperature Measurement Limits", "Temperature at highest ADC [°C]"),
    // tabPage_TemperatureSink
    number(158, 0x00020048, 1, "label_PAR_TSINK_TADJ_A01", "textBox_PAR_TSINK_TADJ_A01", 1, -1, kSinkTemp, 1, "CH1 Sink Measurement Settings", "Temperature Offset [°C]"),
    number(159, 0x0002004A, 1, "label_PAR_TSINK_TADJ_A11", "textBox_PAR_TSINK_TADJ_A11", 1, -1, kSinkTemp, 1, "CH1 Sink Measurement Settings", "Temperature Gain [°C/°C]"),
    number(160, 0x00020048, 2, "label_PAR_TSINK_TADJ_A02", "textBox_PAR_TSINK_TADJ_A02", 1, -1, kSinkTemp, 2, "CH2 Sink Measurement Settings", "Temperature Offset [°C]"),
    number(161, 0x0002004A, 2, "label_PAR_TSINK_TADJ_A12", "textBox_PAR_TSINK_TADJ_A12", 1, -1, kSinkTemp, 2, "CH2 Sink Measurement Settings", "Temperature Gain [°C/°C]"),
    number(162, 0x0002004C, 1, "label_PAR_TSINK1_TEMP_UNDER", "textBox_PAR_TSINK1_TEMP_UNDER", 1, -1, kSinkTemp, 3, "CH1 Actual Sink Temperature Error Limits", "Lower Error Threshold [°C]"),
    number(163, 0x0002004E, 1, "label_PAR_TSINK1_TEMP_OVER", "textBox_PAR_TSINK1_TEMP_OVER", 1, -1, kSinkTemp, 3, "CH1 Actual Sink Temperature Error Limits", "Upper Error Threshold [°C]"),
    number(164, 0x00020050, 1, "label_PAR_TS_MAX_RAMP1", "textBox_PAR_TS_MAX_RAMP1", 1, -1, kSinkTemp, 3, "CH1 Actual Sink Temperature Error Limits", "Max Temp Change [°C/s]"),
    number(165, 0x0002004C, 2, "label_PAR_TSINK2_TEMP_UNDER", "textBox_PAR_TSINK2_TEMP_UNDER", 1, -1, kSinkTemp, 4, "CH2 Actual Sink Temperature Error Limits", "Lower Error Threshold [°C]"),
    number(166, 0x0002004E, 2, "label_PAR_TSINK2_TEMP_OVER", "textBox_PAR_TSINK2_TEMP_OVER", 1, -1, kSinkTemp, 4, "CH2 Actual Sink Temperature Error Limits", "Upper Error Threshold [°C]"),
    number(167, 0x00020050, 2, "label_PAR_TS_MAX_RAMP2", "textBox_PAR_TS_MAX_RAMP2", 1, -1, kSinkTemp, 4, "CH2 Actual Sink Temperature Error Limits", "Max Temp Change [°C/s]"),
    choice(168, 0x0002005E, 1, "label_PAR_TSINK1_MODE", "comboBox_PAR_TSINK1_MODE", 0, kSinkTemp, 5, "CH1 Sink Temperature General", "Sink Temperature Selection", kSinkTempSelection),
    number(169, 0x00020060, 1, "label_PAR_TSINK1_FIXED_TEMP", "textBox_PAR_TSINK1_FIXED_TEMP", 1, -1, kSinkTemp, 5, "CH1 Sink Temperature General", "Fixed Temperature [°C]"),
    choice(170, 0x000200BA, 1, "label_PAR_TSINK_DIS_NEG_ERR1", "comboBox_PAR_TSINK_DIS_NEG_ERR1", 0, kSinkTemp, 5, "CH1 Sink Temperature General", "Upper ADC Limit Error", kEnabledDisabled),
    choice(171, 0x0002005E, 2, "label_PAR_TSINK2_MODE", "comboBox_PAR_TSINK2_MODE", 0, kSinkTemp, 6, "CH2 Sink Temperature General", "Sink Temperature Selection", kSinkTempSelection),
    number(172, 0x00020060, 2, "label_PAR_TSINK2_FIXED_TEMP", "textBox_PAR_TSINK2_FIXED_TEMP", 1, -1, kSinkTemp, 6, "CH2 Sink Temperature General", "Fixed Temperature [°C]"),
    choice(173, 0x000200BA, 2, "label_PAR_TSINK_DIS_NEG_ERR2", "comboBox_PAR_TSINK_DIS_NEG_ERR2", 0, kSinkTemp, 6, "CH2 Sink Temperature General", "Upper ADC Limit Error", kEnabledDisabled),
    value(174, 0x0102004E, 1, "label_PAR_TSINK_MIN_R1", 1, 0, kSinkTemp, 7, "CH1 Sink Temperature Measurement Limits", "Lowest Resistance [Ω]"),
    value(175, 0x0102004E, 2, "label_PAR_TSINK_MIN_R2", 1, 0, kSinkTemp, 8, "CH2 Sink Temperature Measurement Limits", "Lowest Resistance [Ω]"),
    value(176, 0x01020050, 1, "label_PAR_TSINK_MAX_R1", 1, 0, kSinkTemp, 7, "CH1 Sink Temperature Measurement Limits", "Highest Resistance [Ω]"),
    value(177, 0x01020050, 2, "label_PAR_TSINK_MAX_R2", 1, 0, kSinkTemp, 8, "CH2 Sink Temperature Measurement Limits", "Highest Resistance [Ω]"),
    value(178, 0x01020052, 1, "label_PAR_TSINK_MIN_T1", 1, 1, kSinkTemp, 7, "CH1 Sink Temperature Measurement Limits", "Temperature at Lowest Resistance [°C]"),
    value(179, 0x01020052, 2, "label_PAR_TSINK_MIN_T2", 1, 1, kSinkTemp, 8, "CH2 Sink Temperature Measurement Limits", "Temperature at Lowest Resistance [°C]"),
    value(180, 0x01020054, 1, "label_PAR_TSINK_MAX_T1", 1, 1, kSinkTemp, 7, "CH1 Sink Temperature Measurement Limits", "Temperature at Highest Resistance [°C]"),
    value(181, 0x01020054, 2, "label_PAR_TSINK_MAX_T2", 1, 1, kSinkTemp, 8, "CH2 Sink Temperature Measurement Limits", "Temperature at Highest Resistance [°C]"),
    // tabPage_TempMeas
    choice(182, 0x00020062, 1, "label_TempMeasCh1PGAGain", "comboBox_TempMeasCh1PGAGain", 0, kTempMeas, 1, "CH1 Object Measurement Settings", "PGA Gain*", kPgaGain),
    choice(183, 0x000200DB, 1, "label_PAR_TOBJ_PGA_BYPASS1", "comboBox_PAR_TOBJ_PGA_BYPASS1", 0, kTempMeas, 1, "CH1 Object Measurement Settings", "PGA Bypass*", kDisabledEnabled),
    choice(184, 0x00020064, 1, "label_TempMeasCh1_ISource", "comboBox_TempMeasCh1_ISource", 0, kTempMeas, 1, "CH1 Object Measurement Settings", "Current Source*", kFilledPerVariant),
    choice(185, 0x000200D9, 1, "label_PAR_TOBJ_IOUT21", "comboBox_PAR_TOBJ_IOUT21", 0, kTempMeas, 1, "CH1 Object Measurement Settings", "Current Source 2 Out*", kFilledPerVariant),
    choice(186, 0x000200D7, 1, "label_PAR_TOBJ_MEAS_TYPE1", "comboBox_PAR_TOBJ_MEAS_TYPE1", 0, kTempMeas, 1, "CH1 Object Measurement Settings", "Measurement Type*", kMeasurementType),
    number(187, 0x02020011, 1, "label_PAR_VU_TOBJ_RV1", "textBox_PAR_VU_TOBJ_RV1", 1, -1, kTempMeas, 1, "CH1 Object Measurement Settings", "ADC Rs [Ω]"),
    number(188, 0x02020013, 1, "label_PAR_TO1_ADCADJ_A0", "textBox_PAR_TO1_ADCADJ_A0", 1, -1, kTempMeas, 1, "CH1 Object Measurement Settings", "ADC Calibration Offset"),
    number(189, 0x02020015, 1, "label_PAR_TO1_ADCADJ_A1", "textBox_PAR_TO1_ADCADJ_A1", 1, -1, kTempMeas, 1, "CH1 Object Measurement Settings", "ADC Calibration Gain"),
    number(190, 0x0202001B, 1, "label_PAR_TOBJ_RP1", "textBox_PAR_TOBJ_RP1", 1, -1, kTempMeas, 1, "CH1 Object Measurement Settings", "ADC Rp [Ω]"),
    choice(191, 0x00020062, 2, "label_TempMeasCh2PGAGain", "comboBox_TempMeasCh2PGAGain", 0, kTempMeas, 2, "CH2 Object Measurement Settings", "PGA Gain*", kPgaGain),
    choice(192, 0x000200DB, 2, "label_PAR_TOBJ_PGA_BYPASS2", "comboBox_PAR_TOBJ_PGA_BYPASS2", 0, kTempMeas, 2, "CH2 Object Measurement Settings", "PGA Bypass*", kDisabledEnabled),
    choice(193, 0x00020064, 2, "label_TempMeasCh2_ISource", "comboBox_TempMeasCh2_ISource", 0, kTempMeas, 2, "CH2 Object Measurement Settings", "Current Source*", kFilledPerVariant),
    choice(194, 0x000200D9, 2, "label_PAR_TOBJ_IOUT22", "comboBox_PAR_TOBJ_IOUT22", 0, kTempMeas, 2, "CH2 Object Measurement Settings", "Current Source 2 Out*", kFilledPerVariant),
    choice(195, 0x000200D7, 2, "label_PAR_TOBJ_MEAS_TYPE2", "comboBox_PAR_TOBJ_MEAS_TYPE2", 0, kTempMeas, 2, "CH2 Object Measurement Settings", "Measurement Type*", kMeasurementType),
    number(196, 0x02020011, 2, "label_PAR_VU_TOBJ_RV2", "textBox_PAR_VU_TOBJ_RV2", 1, -1, kTempMeas, 2, "CH2 Object Measurement Settings", "ADC Rs [Ω]"),
    number(197, 0x02020013, 2, "label_PAR_TO2_ADCADJ_A0", "textBox_PAR_TO2_ADCADJ_A0", 1, -1, kTempMeas, 2, "CH2 Object Measurement Settings", "ADC Calibration Offset"),
    number(198, 0x02020015, 2, "label_PAR_TO2_ADCADJ_A1", "textBox_PAR_TO2_ADCADJ_A1", 1, -1, kTempMeas, 2, "CH2 Object Measurement Settings", "ADC Calibration Gain"),
    number(199, 0x0202001B, 2, "label_PAR_TOBJ_RP2", "textBox_PAR_TOBJ_RP2", 1, -1, kTempMeas, 2, "CH2 Object Measurement Settings", "ADC Rp [Ω]"),
    number(200, 0x0202000B, 1, "label_PAR_VU_TSINK_RV1", "textBox_PAR_VU_TSINK_RV1", 1, -1, kTempMeas, 3, "CH1 Sink Measurement Settings", "ADC Rv [Ω]"),
    number(201, 0x02020017, 1, "label_PAR_TSINK_VPS1", "textBox_PAR_TSINK_VPS1", 1, -1, kTempMeas, 3, "CH1 Sink Measurement Settings", "ADC Vps [V]"),
    number(202, 0x0202000D, 1, "label_PAR_TS1_ADCADJ_A0", "textBox_PAR_TS1_ADCADJ_A0", 1, -1, kTempMeas, 3, "CH1 Sink Measurement Settings", "ADC Calibration Offset"),
    number(203, 0x0202000F, 1, "label_PAR_TS1_ADCADJ_A1", "textBox_PAR_TS1_ADCADJ_A1", 1, -1, kTempMeas, 3, "CH1 Sink Measurement Settings", "ADC Calibration Gain"),
    number(204, 0x0202000B, 2, "label_PAR_VU_TSINK_RV2", "textBox_PAR_VU_TSINK_RV2", 1, -1, kTempMeas, 4, "CH2 Sink Measurement Settings", "ADC Rv [Ω]"),
    number(205, 0x02020017, 2, "label_PAR_TSINK_VPS2", "textBox_PAR_TSINK_VPS2", 1, -1, kTempMeas, 4, "CH2 Sink Measurement Settings", "ADC Vps [V]"),
    number(206, 0x0202000D, 2, "label_PAR_TS2_ADCADJ_A0", "textBox_PAR_TS2_ADCADJ_A0", 1, -1, kTempMeas, 4, "CH2 Sink Measurement Settings", "ADC Calibration Offset"),
    number(207, 0x0202000F, 2, "label_PAR_TS2_ADCADJ_A1", "textBox_PAR_TS2_ADCADJ_A1", 1, -1, kTempMeas, 4, "CH2 Sink Measurement Settings", "ADC Calibration Gain"),
    // tabPage_TempConversion
    choice(208, 0x00020066, 1, "label_PAR_TOBJ_SENS_TYPE1", "comboBox_PAR_TOBJ_SENS_TYPE1", 0, kTempConversion, 1, "CH1 Object Conversion Mode", "Sensor Type Selection", kSensorType),
    choice(209, 0x00020066, 2, "label_PAR_TOBJ_SENS_TYPE2", "comboBox_PAR_TOBJ_SENS_TYPE2", 0, kTempConversion, 2, "CH2 Object Conversion Mode", "Sensor Type Selection", kSensorType),
    number(210, 0x0002003C, 1, "label_PAR_TOBJ_NTC_T11", "textBox_PAR_TOBJ_NTC_T11", 1, -1, kTempConversion, 3, "CH1 Object NTC Sensor Characteristics", "Temperature [°C]"),
    number(211, 0x0002003E, 1, "label_PAR_TOBJ_NTC_R11", "textBox_PAR_TOBJ_NTC_R11", 1, -1, kTempConversion, 3, "CH1 Object NTC Sensor Characteristics", "Resistance [Ω]"),
    number(212, 0x00020040, 1, "label_PAR_TOBJ_NTC_T21", "textBox_PAR_TOBJ_NTC_T21", 1, -1, kTempConversion, 3, "CH1 Object NTC Sensor Characteristics", "Temperature [°C]"),
    number(213, 0x00020042, 1, "label_PAR_TOBJ_NTC_R21", "textBox_PAR_TOBJ_NTC_R21", 1, -1, kTempConversion, 3, "CH1 Object NTC Sensor Characteristics", "Resistance [Ω]"),
    number(214, 0x00020044, 1, "label_PAR_TOBJ_NTC_T31", "textBox_PAR_TOBJ_NTC_T31", 1, -1, kTempConversion, 3, "CH1 Object NTC Sensor Characteristics", "Temperature [°C]"),
    number(215, 0x00020046, 1, "label_PAR_TOBJ_NTC_R31", "textBox_PAR_TOBJ_NTC_R31", 1, -1, kTempConversion, 3, "CH1 Object NTC Sensor Characteristics", "Resistance [Ω]"),
    number(216, 0x0002003C, 2, "label_PAR_TOBJ_NTC_T12", "textBox_PAR_TOBJ_NTC_T12", 1, -1, kTempConversion, 4, "CH2 Object NTC Sensor Characteristics", "Temperature [°C]"),
    number(217, 0x0002003E, 2, "label_PAR_TOBJ_NTC_R12", "textBox_PAR_TOBJ_NTC_R12", 1, -1, kTempConversion, 4, "CH2 Object NTC Sensor Characteristics", "Resistance [Ω]"),
    number(218, 0x00020040, 2, "label_PAR_TOBJ_NTC_T22", "textBox_PAR_TOBJ_NTC_T22", 1, -1, kTempConversion, 4, "CH2 Object NTC Sensor Characteristics", "Temperature [°C]"),
    number(219, 0x00020042, 2, "label_PAR_TOBJ_NTC_R22", "textBox_PAR_TOBJ_NTC_R22", 1, -1, kTempConversion, 4, "CH2 Object NTC Sensor Characteristics", "Resistance [Ω]"),
    number(220, 0x00020044, 2, "label_PAR_TOBJ_NTC_T32", "textBox_PAR_TOBJ_NTC_T32", 1, -1, kTempConversion, 4, "CH2 Object NTC Sensor Characteristics", "Temperature [°C]"),
    number(221, 0x00020046, 2, "label_PAR_TOBJ_NTC_R32", "textBox_PAR_TOBJ_NTC_R32", 1, -1, kTempConversion, 4, "CH2 Object NTC Sensor Characteristics", "Resistance [Ω]"),
    number(222, 0x000200D1, 1, "label_PAR_TOBJ_VOLT_CONV_RT1", "textBox_PAR_TOBJ_VOLT_CONV_RT1", 1, -1, kTempConversion, 5, "CH1 Object Voltage to Temperature Conversion", "Reference Temp [°C]"),
    number(223, 0x000200D3, 1, "label_PAR_TOBJ_VOLT_CONV_RU1", "textBox_PAR_TOBJ_VOLT_CONV_RU1", 1, -1, kTempConversion, 5, "CH1 Object Voltage to Temperature Conversion", "Reference Voltage [V]"),
    number(224, 0x000200D5, 1, "label_PAR_TOBJ_VOLT_CONV_SLO1", "textBox_PAR_TOBJ_VOLT_CONV_SLO1", 1, -1, kTempConversion, 5, "CH1 Object Voltage to Temperature Conversion", "Temperature Slope [V/°C]"),
    number(225, 0x000200D1, 2, "label_PAR_TOBJ_VOLT_CONV_RT2", "textBox_PAR_TOBJ_VOLT_CONV_RT2", 1, -1, kTempConversion, 6, "CH2 Object Voltage to Temperature Conversion", "Reference Temp [°C]"),
    number(226, 0x000200D3, 2, "label_PAR_TOBJ_VOLT_CONV_RU2", "textBox_PAR_TOBJ_VOLT_CONV_RU2", 1, -1, kTempConversion, 6, "CH2 Object Voltage to Temperature Conversion", "Reference Voltage [V]"),
    number(227, 0x000200D5, 2, "label_PAR_TOBJ_VOLT_CONV_SLO2", "textBox_PAR_TOBJ_VOLT_CONV_SLO2", 1, -1, kTempConversion, 6, "CH2 Object Voltage to Temperature Conversion", "Temperature Slope [V/°C]"),
    number(228, 0x00020052, 1, "label_PAR_TSINK_NTC_T11", "textBox_PAR_TSINK_NTC_T11", 1, -1, kTempConversion, 7, "CH1 Sink NTC Sensor Characteristics", "Temperature [°C]"),
    number(229, 0x00020054, 1, "label_PAR_TSINK_NTC_R11", "textBox_PAR_TSINK_NTC_R11", 1, -1, kTempConversion, 7, "CH1 Sink NTC Sensor Characteristics", "Resistance [Ω]"),
    number(230, 0x00020056, 1, "label_PAR_TSINK_NTC_T21", "textBox_PAR_TSINK_NTC_T21", 1, -1, kTempConversion, 7, "CH1 Sink NTC Sensor Characteristics", "Temperature [°C]"),
    number(231, 0x00020058, 1, "label_PAR_TSINK_NTC_R21", "textBox_PAR_TSINK_NTC_R21", 1, -1, kTempConversion, 7, "CH1 Sink NTC Sensor Characteristics", "Resistance [Ω]"),
    number(232, 0x0002005A, 1, "label_PAR_TSINK_NTC_T31", "textBox_PAR_TSINK_NTC_T31", 1, -1, kTempConversion, 7, "CH1 Sink NTC Sensor Characteristics", "Temperature [°C]"),
    number(233, 0x0002005C, 1, "label_PAR_TSINK_NTC_R31", "textBox_PAR_TSINK_NTC_R31", 1, -1, kTempConversion, 7, "CH1 Sink NTC Sensor Characteristics", "Resistance [Ω]"),
    number(234, 0x00020052, 2, "label_PAR_TSINK_NTC_T12", "textBox_PAR_TSINK_NTC_T12", 1, -1, kTempConversion, 8, "CH2 Sink NTC Sensor Characteristics", "Temperature [°C]"),
    number(235, 0x00020054, 2, "label_PAR_TSINK_NTC_R12", "textBox_PAR_TSINK_NTC_R12", 1, -1, kTempConversion, 8, "CH2 Sink NTC Sensor Characteristics", "Resistance [Ω]"),
    number(236, 0x00020056, 2, "label_PAR_TSINK_NTC_T22", "textBox_PAR_TSINK_NTC_T22", 1, -1, kTempConversion, 8, "CH2 Sink NTC Sensor Characteristics", "Temperature [°C]"),
    number(237, 0x00020058, 2, "label_PAR_TSINK_NTC_R22", "textBox_PAR_TSINK_NTC_R22", 1, -1, kTempConversion, 8, "CH2 Sink NTC Sensor Characteristics", "Resistance [Ω]"),
    number(238, 0x0002005A, 2, "label_PAR_TSINK_NTC_T32", "textBox_PAR_TSINK_NTC_T32", 1, -1, kTempConversion, 8, "CH2 Sink NTC Sensor Characteristics", "Temperature [°C]"),
    number(239, 0x0002005C, 2, "label_PAR_TSINK_NTC_R32", "textBox_PAR_TSINK_NTC_R32", 1, -1, kTempConversion, 8, "CH2 Sink NTC Sensor Characteristics", "Resistance [Ω]"),
    // tabPage_AdsSelfCheck
    number(240, 0x000200F9, 1, "label_PAR_ADS_SELFT_PERIOD1", "textBox_PAR_ADS_SELFT_PERIOD1", 1, 0, kAdsSelfCheck, 1, "CH1 Object Measurement ADS Self Check Settings", "Periodic Check (0=off) [s]"),
    unread_value(241, 0x010200DA, 1, "label_PAR_ADS_SELFT_TRIGGER1", 1, 0, kAdsSelfCheck, 1, "CH1 Object Measurement ADS Self Check Settings", "Trigger Self Check [..]"),
    choice(242, 0x000200FB, 1, "label_PAR_ADS_SELFT_AUTOERR1", "comboBox_PAR_ADS_SELFT_AUTOERR1", 0, kAdsSelfCheck, 1, "CH1 Object Measurement ADS Self Check Settings", "Throw Error on IRs fail", kNoYes),
    value(243, 0x010200DC, 1, "label_PAR_ADS_SELFT_AVDD1", 1, 3, kAdsSelfCheck, 3, "CH1 Object Measurement ADS Self Check Results", "AVDD Voltage [V]"),
    value(244, 0x010200DE, 1, "label_PAR_ADS_SELFT_IRS1", 1000000, 2, kAdsSelfCheck, 3, "CH1 Object Measurement ADS Self Check Results", "IRs (Current in Rs) [uA]"),
    value(245, 0x010200E0, 1, "label_PAR_ADS_SELFT_VREF1", 1, 3, kAdsSelfCheck, 3, "CH1 Object Measurement ADS Self Check Results", "VRef (ADS Reference Voltage) [V]"),
    number(246, 0x000200F9, 2, "label_PAR_ADS_SELFT_PERIOD2", "textBox_PAR_ADS_SELFT_PERIOD2", 1, 0, kAdsSelfCheck, 2, "CH2 Object Measurement ADS Self Check Settings", "Periodic Check (0=off) [s]"),
    unread_value(247, 0x010200DA, 2, "label_PAR_ADS_SELFT_TRIGGER2", 1, 0, kAdsSelfCheck, 2, "CH2 Object Measurement ADS Self Check Settings", "Trigger Self Check [..]"),
    choice(248, 0x000200FB, 2, "label_PAR_ADS_SELFT_AUTOERR2", "comboBox_PAR_ADS_SELFT_AUTOERR2", 0, kAdsSelfCheck, 2, "CH2 Object Measurement ADS Self Check Settings", "Throw Error on IRs fail", kNoYes),
    value(249, 0x010200DC, 2, "label_PAR_ADS_SELFT_AVDD2", 1, 3, kAdsSelfCheck, 4, "CH2 Object Measurement ADS Self Check Results", "AVDD Voltage [V]"),
    value(250, 0x010200DE, 2, "label_PAR_ADS_SELFT_IRS2", 1000000, 2, kAdsSelfCheck, 4, "CH2 Object Measurement ADS Self Check Results", "IRs (Current in Rs) [uA]"),
    value(251, 0x010200E0, 2, "label_PAR_ADS_SELFT_VREF2", 1, 3, kAdsSelfCheck, 4, "CH2 Object Measurement ADS Self Check Results", "VRef (ADS Reference Voltage) [V]"),
    // tabPage_Display
    choice(252, 0x00010078, 1, "label_PAR_DISP_TYPE", "comboBox_PAR_DISP_TYPE", 0, kDisplay, 1, "Display Configuration", "Display Type*", kDisplayType),
    choice(253, 0x00040079, 1, "label_PAR_DISP_ALT_MODE1", "comboBox_PAR_DISP_ALT_MODE1", 0, kDisplay, 1, "Display Configuration", "Alternative Mode", kAlternativeMode),
    choice(254, 0x00040079, 2, "label_PAR_DISP_ALT_MODE2", "comboBox_PAR_DISP_ALT_MODE2", 0, kDisplay, 1, "Display Configuration", "Alternative Mode", kAlternativeMode),
    choice(255, 0x00040079, 3, "label_PAR_DISP_ALT_MODE3", "comboBox_PAR_DISP_ALT_MODE3", 0, kDisplay, 1, "Display Configuration", "Alternative Mode", kAlternativeMode),
    choice(256, 0x00040079, 4, "label_PAR_DISP_ALT_MODE4", "comboBox_PAR_DISP_ALT_MODE4", 0, kDisplay, 1, "Display Configuration", "Alternative Mode", kAlternativeMode),
    // tabPage_GPIOGeneral
    choice(257, 0x0008007F, 1, "label_PAR_PBC_GPIO_FUNC1", "comboBox_PAR_PBC_GPIO_FUNC1", 0, kGpioGeneral, 1, "GPIO Configuration (GPIO1 ... GPIO8)", "GPIO1", kGpioFunction),
    choice(258, 0x0008007F, 2, "label_PAR_PBC_GPIO_FUNC2", "comboBox_PAR_PBC_GPIO_FUNC2", 0, kGpioGeneral, 1, "GPIO Configuration (GPIO1 ... GPIO8)", "GPIO2", kGpioFunction),
    choice(259, 0x0008007F, 3, "label_PAR_PBC_GPIO_FUNC3", "comboBox_PAR_PBC_GPIO_FUNC3", 0, kGpioGeneral, 1, "GPIO Configuration (GPIO1 ... GPIO8)", "GPIO3", kGpioFunctionFanPwm),
    choice(260, 0x0008007F, 4, "label_PAR_PBC_GPIO_FUNC4", "comboBox_PAR_PBC_GPIO_FUNC4", 0, kGpioGeneral, 1, "GPIO Configuration (GPIO1 ... GPIO8)", "GPIO4", kGpioFunctionFanPwm),
    choice(261, 0x0008007F, 5, "label_PAR_PBC_GPIO_FUNC5", "comboBox_PAR_PBC_GPIO_FUNC5", 0, kGpioGeneral, 1, "GPIO Configuration (GPIO1 ... GPIO8)", "GPIO5", kGpioFunction),
    choice(262, 0x0008007F, 6, "label_PAR_PBC_GPIO_FUNC6", "comboBox_PAR_PBC_GPIO_FUNC6", 0, kGpioGeneral, 1, "GPIO Configuration (GPIO1 ... GPIO8)", "GPIO6", kGpioFunction),
    choice(263, 0x0008007F, 7, "label_PAR_PBC_GPIO_FUNC7", "comboBox_PAR_PBC_GPIO_FUNC7", 0, kGpioGeneral, 1, "GPIO Configuration (GPIO1 ... GPIO8)", "GPIO7", kGpioFunction),
    choice(264, 0x0008007F, 8, "label_PAR_PBC_GPIO_FUNC8", "comboBox_PAR_PBC_GPIO_FUNC8", 0, kGpioGeneral, 1, "GPIO Configuration (GPIO1 ... GPIO8)", "GPIO8", kGpioFunction),
    choice(265, 0x000800E9, 1, "label_PAR_PBC_GPIO_HWCONF1", "comboBox_PAR_PBC_GPIO_HWCONF1", 0, kGpioGeneral, 1, "GPIO Configuration (GPIO1 ... GPIO8)", "GPIO1", kGpioHardwareConfig),
    choice(266, 0x000800E9, 2, "label_PAR_PBC_GPIO_HWCONF2", "comboBox_PAR_PBC_GPIO_HWCONF2", 0, kGpioGeneral, 1, "GPIO Configuration (GPIO1 ... GPIO8)", "GPIO2", kGpioHardwareConfig),
    choice(267, 0x000800E9, 3, "label_PAR_PBC_GPIO_HWCONF3", "comboBox_PAR_PBC_GPIO_HWCONF3", 0, kGpioGeneral, 1, "GPIO Configuration (GPIO1 ... GPIO8)", "GPIO3", kGpioHardwareConfig),
    choice(268, 0x000800E9, 4, "label_PAR_PBC_GPIO_HWCONF4", "comboBox_PAR_PBC_GPIO_HWCONF4", 0, kGpioGeneral, 1, "GPIO Configuration (GPIO1 ... GPIO8)", "GPIO4", kGpioHardwareConfig),
    choice(269, 0x000800E9, 5, "label_PAR_PBC_GPIO_HWCONF5", "comboBox_PAR_PBC_GPIO_HWCONF5", 0, kGpioGeneral, 1, "GPIO Configuration (GPIO1 ... GPIO8)", "GPIO5", kGpioHardwareConfig),
    choice(270, 0x000800E9, 6, "label_PAR_PBC_GPIO_HWCONF6", "comboBox_PAR_PBC_GPIO_HWCONF6", 0, kGpioGeneral, 1, "GPIO Configuration (GPIO1 ... GPIO8)", "GPIO6", kGpioHardwareConfig),
    choice(271, 0x000800E9, 7, "label_PAR_PBC_GPIO_HWCONF7", "comboBox_PAR_PBC_GPIO_HWCONF7", 0, kGpioGeneral, 1, "GPIO Configuration (GPIO1 ... GPIO8)", "GPIO7", kGpioHardwareConfig),
    choice(272, 0x000800E9, 8, "label_PAR_PBC_GPIO_HWCONF8", "comboBox_PAR_PBC_GPIO_HWCONF8", 0, kGpioGeneral, 1, "GPIO Configuration (GPIO1 ... GPIO8)", "GPIO8", kGpioHardwareConfig),
    choice(273, 0x000800E1, 1, "label_PAR_PBC_GPIO_LOGIC1", "comboBox_PAR_PBC_GPIO_LOGIC1", 0, kGpioGeneral, 1, "GPIO Configuration (GPIO1 ... GPIO8)", "GPIO1", kGpioLogic),
    choice(274, 0x000800E1, 2, "label_PAR_PBC_GPIO_LOGIC2", "comboBox_PAR_PBC_GPIO_LOGIC2", 0, kGpioGeneral, 1, "GPIO Configuration (GPIO1 ... GPIO8)", "GPIO2", kGpioLogic),
    choice(275, 0x000800E1, 3, "label_PAR_PBC_GPIO_LOGIC3", "comboBox_PAR_PBC_GPIO_LOGIC3", 0, kGpioGeneral, 1, "GPIO Configuration (GPIO1 ... GPIO8)", "GPIO3", kGpioLogic),
    choice(276, 0x000800E1, 4, "label_PAR_PBC_GPIO_LOGIC4", "comboBox_PAR_PBC_GPIO_LOGIC4", 0, kGpioGeneral, 1, "GPIO Configuration (GPIO1 ... GPIO8)", "GPIO4", kGpioLogic),
    choice(277, 0x000800E1, 5, "label_PAR_PBC_GPIO_LOGIC5", "comboBox_PAR_PBC_GPIO_LOGIC5", 0, kGpioGeneral, 1, "GPIO Configuration (GPIO1 ... GPIO8)", "GPIO5", kGpioLogic),
    choice(278, 0x000800E1, 6, "label_PAR_PBC_GPIO_LOGIC6", "comboBox_PAR_PBC_GPIO_LOGIC6", 0, kGpioGeneral, 1, "GPIO Configuration (GPIO1 ... GPIO8)", "GPIO6", kGpioLogic),
    choice(279, 0x000800E1, 7, "label_PAR_PBC_GPIO_LOGIC7", "comboBox_PAR_PBC_GPIO_LOGIC7", 0, kGpioGeneral, 1, "GPIO Configuration (GPIO1 ... GPIO8)", "GPIO7", kGpioLogic),
    choice(280, 0x000800E1, 8, "label_PAR_PBC_GPIO_LOGIC8", "comboBox_PAR_PBC_GPIO_LOGIC8", 0, kGpioGeneral, 1, "GPIO Configuration (GPIO1 ... GPIO8)", "GPIO8", kGpioLogic),
    choice(281, 0x000800F1, 1, "label_PAR_GPIO_CHANNEL1", "comboBox_PAR_GPIO_CHANNEL1", 1, kGpioGeneral, 1, "GPIO Configuration (GPIO1 ... GPIO8)", "GPIO1", kGpioChannel),
    choice(282, 0x000800F1, 2, "label_PAR_GPIO_CHANNEL2", "comboBox_PAR_GPIO_CHANNEL2", 1, kGpioGeneral, 1, "GPIO Configuration (GPIO1 ... GPIO8)", "GPIO2", kGpioChannel),
    choice(283, 0x000800F1, 3, "label_PAR_GPIO_CHANNEL3", "comboBox_PAR_GPIO_CHANNEL3", 1, kGpioGeneral, 1, "GPIO Configuration (GPIO1 ... GPIO8)", "GPIO3", kGpioChannel),
    choice(284, 0x000800F1, 4, "label_PAR_GPIO_CHANNEL4", "comboBox_PAR_GPIO_CHANNEL4", 1, kGpioGeneral, 1, "GPIO Configuration (GPIO1 ... GPIO8)", "GPIO4", kGpioChannel),
    choice(285, 0x000800F1, 5, "label_PAR_GPIO_CHANNEL5", "comboBox_PAR_GPIO_CHANNEL5", 1, kGpioGeneral, 1, "GPIO Configuration (GPIO1 ... GPIO8)", "GPIO5", kGpioChannel),
    choice(286, 0x000800F1, 6, "label_PAR_GPIO_CHANNEL6", "comboBox_PAR_GPIO_CHANNEL6", 1, kGpioGeneral, 1, "GPIO Configuration (GPIO1 ... GPIO8)", "GPIO6", kGpioChannel),
    choice(287, 0x000800F1, 7, "label_PAR_GPIO_CHANNEL7", "comboBox_PAR_GPIO_CHANNEL7", 1, kGpioGeneral, 1, "GPIO Configuration (GPIO1 ... GPIO8)", "GPIO7", kGpioChannel),
    choice(288, 0x000800F1, 8, "label_PAR_GPIO_CHANNEL8", "comboBox_PAR_GPIO_CHANNEL8", 1, kGpioGeneral, 1, "GPIO Configuration (GPIO1 ... GPIO8)", "GPIO8", kGpioChannel),
    // tabPage_GPIODetail
    number(289, 0x000200A4, 1, "label_PAR_PBC_TT_UPDOWN_MIN1", "textBox_PAR_PBC_TT_UPDOWN_MIN1", 1, -1, kGpioDetail, 1, "CH1 Change Target Temperature Buttons", "Lower Temp Limit  [°C]"),
    number(290, 0x000200A6, 1, "label_PAR_PBC_TT_UPDOWN_MAX1", "textBox_PAR_PBC_TT_UPDOWN_MAX1", 1, -1, kGpioDetail, 1, "CH1 Change Target Temperature Buttons", "Upper Temp Limit [°C]"),
    number(291, 0x000200A8, 1, "label_PAR_PBC_TT_UPDOWN_STEP1", "textBox_PAR_PBC_TT_UPDOWN_STEP1", 1, -1, kGpioDetail, 1, "CH1 Change Target Temperature Buttons", "Step Size [°C]"),
    number(292, 0x000200A4, 2, "label_PAR_PBC_TT_UPDOWN_MIN2", "textBox_PAR_PBC_TT_UPDOWN_MIN2", 1, -1, kGpioDetail, 2, "CH2 Change Target Temperature Buttons", "Lower Temp Limit  [°C]"),
    number(293, 0x000200A6, 2, "label_PAR_PBC_TT_UPDOWN_MAX2", "textBox_PAR_PBC_TT_UPDOWN_MAX2", 1, -1, kGpioDetail, 2, "CH2 Change Target Temperature Buttons", "Upper Temp Limit [°C]"),
    number(294, 0x000200A8, 2, "label_PAR_PBC_TT_UPDOWN_STEP2", "textBox_PAR_PBC_TT_UPDOWN_STEP2", 1, -1, kGpioDetail, 2, "CH2 Change Target Temperature Buttons", "Step Size [°C]"),
    choice(295, 0x000200B1, 1, "label_PAR_PUMP_TEMP_SRC1", "comboBox_PAR_PUMP_TEMP_SRC1", 0, kGpioDetail, 3, "CH1 Pump Control", "Actual Temperature Source", kTemperatureSource),
    choice(296, 0x000200B1, 2, "label_PAR_PUMP_TEMP_SRC2", "comboBox_PAR_PUMP_TEMP_SRC2", 0, kGpioDetail, 4, "CH2 Pump Control", "Actual Temperature Source", kTemperatureSource),
    number(297, 0x000200B3, 1, "label_PAR_PUMP_ON_THRESHOLD1", "textBox_PAR_PUMP_ON_THRESHOLD1", 1, -1, kGpioDetail, 3, "CH1 Pump Control", "ON Threshold [°C]"),
    number(298, 0x000200B3, 2, "label_PAR_PUMP_ON_THRESHOLD2", "textBox_PAR_PUMP_ON_THRESHOLD2", 1, -1, kGpioDetail, 4, "CH2 Pump Control", "ON Threshold [°C]"),
    number(299, 0x000200B5, 1, "label_PAR_PUMP_OFF_THRESHOLD1", "textBox_PAR_PUMP_OFF_THRESHOLD1", 1, -1, kGpioDetail, 3, "CH1 Pump Control", "OFF Threshold [°C]"),
    number(300, 0x000200B5, 2, "label_PAR_PUMP_OFF_THRESHOLD2", "textBox_PAR_PUMP_OFF_THRESHOLD2", 1, -1, kGpioDetail, 4, "CH2 Pump Control", "OFF Threshold [°C]"),
    number(301, 0x000200CB, 1, "label_PAR_ALT_TARGET_TEMP11", "textBox_PAR_ALT_TARGET_TEMP11", 1, -1, kGpioDetail, 5, "CH1 Alternative Target Temperature over GPIOx Pin", "Temperature 1 [°C]"),
    number(302, 0x000200CD, 1, "label_PAR_ALT_TARGET_TEMP12", "textBox_PAR_ALT_TARGET_TEMP12", 1, -1, kGpioDetail, 5, "CH1 Alternative Target Temperature over GPIOx Pin", "Temperature 2 [°C]"),
    number(303, 0x000200CF, 1, "label_PAR_ALT_TARGET_TEMP13", "textBox_PAR_ALT_TARGET_TEMP13", 1, -1, kGpioDetail, 5, "CH1 Alternative Target Temperature over GPIOx Pin", "Temperature 3 [°C]"),
    number(304, 0x000200CB, 2, "label_PAR_ALT_TARGET_TEMP21", "textBox_PAR_ALT_TARGET_TEMP21", 1, -1, kGpioDetail, 6, "CH2 Alternative Target Temperature over GPIOx Pin", "Temperature 1 [°C]"),
    number(305, 0x000200CD, 2, "label_PAR_ALT_TARGET_TEMP22", "textBox_PAR_ALT_TARGET_TEMP22", 1, -1, kGpioDetail, 6, "CH2 Alternative Target Temperature over GPIOx Pin", "Temperature 2 [°C]"),
    number(306, 0x000200CF, 2, "label_PAR_ALT_TARGET_TEMP23", "textBox_PAR_ALT_TARGET_TEMP23", 1, -1, kGpioDetail, 6, "CH2 Alternative Target Temperature over GPIOx Pin", "Temperature 3 [°C]"),
    // tabPage_GPIOGeneral
    unread_value(307, 0x010100AE, 1, "label_PAR_PBC_RES_InputState", 1, 0, kGpioGeneral, 1, "GPIO Configuration (GPIO1 ... GPIO8)", "Read Input States"),
    // tabPage_FAN
    choice(308, 0x00020087, 1, "label_PAR_FAN_ENABLE1", "comboBox_PAR_FAN_ENABLE1", 0, kFan, 1, "CH1 Fan Control Enable", "Fan Control Enable", kDisabledEnabled),
    choice(309, 0x00020089, 1, "label_PAR_FAN_TEMP_ACT_SRC1", "comboBox_PAR_FAN_TEMP_ACT_SRC1", 0, kFan, 4, "CH1 Fan Temperature Controller", "Actual Temperature Source", kTemperatureSource),
    number(310, 0x0002008B, 1, "label_PAR_FAN_TEMP_TARGET1", "textBox_PAR_FAN_TEMP_TARGET1", 1, -1, kFan, 4, "CH1 Fan Temperature Controller", "Target Temperature [°C]"),
    number(311, 0x0002008D, 1, "label_PAR_FAN_TEMPR_KP1", "textBox_PAR_FAN_TEMPR_KP1", 1, -1, kFan, 4, "CH1 Fan Temperature Controller", "Kp [%/°C]"),
    number(312, 0x0002008F, 1, "label_PAR_FAN_TEMPR_TI1", "textBox_PAR_FAN_TEMPR_TI1", 1, -1, kFan, 4, "CH1 Fan Temperature Controller", "Ti [s]"),
    number(313, 0x00020091, 1, "label_PAR_FAN_TEMPR_TD1", "textBox_PAR_FAN_TEMPR_TD1", 1, -1, kFan, 4, "CH1 Fan Temperature Controller", "Td [s]"),
    number(314, 0x00020093, 1, "label_PAR_FAN_SPEED_MIN1", "textBox_PAR_FAN_SPEED_MIN1", 1, -1, kFan, 6, "CH1 Fan Speed Controller", "0% Speed [rpm]"),
    number(315, 0x00020095, 1, "label_PAR_FAN_SPEED_MAX1", "textBox_PAR_FAN_SPEED_MAX1", 1, -1, kFan, 6, "CH1 Fan Speed Controller", "100% Speed [rpm]"),
    number(316, 0x000200DD, 1, "label_PAR_FAN_SPEED_START1", "textBox_PAR_FAN_SPEED_START1", 1, -1, kFan, 6, "CH1 Fan Speed Controller", "Min Speed Start [rpm]"),
    number(317, 0x000200DF, 1, "label_PAR_FAN_SPEED_STOP1", "textBox_PAR_FAN_SPEED_STOP1", 1, -1, kFan, 6, "CH1 Fan Speed Controller", "Min Speed Stop [rpm]"),
    number(318, 0x00020097, 1, "label_PAR_FAN_SPEED_KP1", "textBox_PAR_FAN_SPEED_KP1", 1, -1, kFan, 6, "CH1 Fan Speed Controller", "Kp [%/rpm]"),
    number(319, 0x00020099, 1, "label_PAR_FAN_SPEED_TI1", "textBox_PAR_FAN_SPEED_TI1", 1, -1, kFan, 6, "CH1 Fan Speed Controller", "Ti [s]"),
    number(320, 0x0002009B, 1, "label_PAR_FAN_SPEED_TD1", "textBox_PAR_FAN_SPEED_TD1", 1, -1, kFan, 6, "CH1 Fan Speed Controller", "Td [s]"),
    choice(321, 0x000200AA, 1, "label_PAR_FAN_SPEED_BYPASS1", "comboBox_PAR_FAN_SPEED_BYPASS1", 0, kFan, 6, "CH1 Fan Speed Controller", "Bypassing Speed Controller", kNoYes),
    choice(322, 0x000200B8, 1, "label_PAR_FAN_ERROR_DISABLE1", "comboBox_PAR_FAN_ERROR_DISABLE1", 0, kFan, 6, "CH1 Fan Speed Controller", "Fan Surveillance", kEnabledDisabled),
    choice(323, 0x00020087, 2, "label_PAR_FAN_ENABLE2", "comboBox_PAR_FAN_ENABLE2", 0, kFan, 2, "CH2 Fan Control Enable", "Fan Control Enable", kDisabledEnabled),
    choice(324, 0x00020089, 2, "label_PAR_FAN_TEMP_ACT_SRC2", "comboBox_PAR_FAN_TEMP_ACT_SRC2", 0, kFan, 5, "CH2 Fan Temperature Controller", "Actual Temperature Source", kTemperatureSource),
    number(325, 0x0002008B, 2, "label_PAR_FAN_TEMP_TARGET2", "textBox_PAR_FAN_TEMP_TARGET2", 1, -1, kFan, 5, "CH2 Fan Temperature Controller", "Target Temperature [°C]"),
    number(326, 0x0002008D, 2, "label_PAR_FAN_TEMPR_KP2", "textBox_PAR_FAN_TEMPR_KP2", 1, -1, kFan, 5, "CH2 Fan Temperature Controller", "Kp [%/°C]"),
    number(327, 0x0002008F, 2, "label_PAR_FAN_TEMPR_TI2", "textBox_PAR_FAN_TEMPR_TI2", 1, -1, kFan, 5, "CH2 Fan Temperature Controller", "Ti [s]"),
    number(328, 0x00020091, 2, "label_PAR_FAN_TEMPR_TD2", "textBox_PAR_FAN_TEMPR_TD2", 1, -1, kFan, 5, "CH2 Fan Temperature Controller", "Td [s]"),
    number(329, 0x00020093, 2, "label_PAR_FAN_SPEED_MIN2", "textBox_PAR_FAN_SPEED_MIN2", 1, -1, kFan, 7, "CH2 Fan Speed Controller", "0% Speed [rpm]"),
    number(330, 0x00020095, 2, "label_PAR_FAN_SPEED_MAX2", "textBox_PAR_FAN_SPEED_MAX2", 1, -1, kFan, 7, "CH2 Fan Speed Controller", "100% Speed [rpm]"),
    number(331, 0x000200DD, 2, "label_PAR_FAN_SPEED_START2", "textBox_PAR_FAN_SPEED_START2", 1, -1, kFan, 7, "CH2 Fan Speed Controller", "Min Speed Start [rpm]"),
    number(332, 0x000200DF, 2, "label_PAR_FAN_SPEED_STOP2", "textBox_PAR_FAN_SPEED_STOP2", 1, -1, kFan, 7, "CH2 Fan Speed Controller", "Min Speed Stop [rpm]"),
    number(333, 0x00020097, 2, "label_PAR_FAN_SPEED_KP2", "textBox_PAR_FAN_SPEED_KP2", 1, -1, kFan, 7, "CH2 Fan Speed Controller", "Kp [%/rpm]"),
    number(334, 0x00020099, 2, "label_PAR_FAN_SPEED_TI2", "textBox_PAR_FAN_SPEED_TI2", 1, -1, kFan, 7, "CH2 Fan Speed Controller", "Ti [s]"),
    number(335, 0x0002009B, 2, "label_PAR_FAN_SPEED_TD2", "textBox_PAR_FAN_SPEED_TD2", 1, -1, kFan, 7, "CH2 Fan Speed Controller", "Td [s]"),
    choice(336, 0x000200AA, 2, "label_PAR_FAN_SPEED_BYPASS2", "comboBox_PAR_FAN_SPEED_BYPASS2", 0, kFan, 7, "CH2 Fan Speed Controller", "Bypassing Speed Controller", kNoYes),
    choice(337, 0x000200B8, 2, "label_PAR_FAN_ERROR_DISABLE2", "comboBox_PAR_FAN_ERROR_DISABLE2", 0, kFan, 7, "CH2 Fan Speed Controller", "Fan Surveillance", kEnabledDisabled),
    choice(338, 0x000100A0, 1, "label_PAR_FAN_SPEED_FPWM", "comboBox_PAR_FAN_SPEED_FPWM", 0, kFan, 3, "Fan General Settings", "Fan PWM Frequency*", kFanPwmFrequency),
    // tabPage_Misc
    choice(339, 0x000200BE, 1, "label_PAR_TOBJ_OBSERVE_MODE1", "comboBox_PAR_TOBJ_OBSERVE_MODE1", 0, kMisc, 1, "CH1 Actual Object Temperature", "Observe Mode", kObserveMode),
    choice(340, 0x000200BC, 1, "label_PAR_TCTRL_CYCLE1", "comboBox_PAR_TCTRL_CYCLE1", 0, kMisc, 1, "CH1 Actual Object Temperature", "Control Speed*", kControlSpeed),
    choice(341, 0x0002009E, 1, "label_PAR_OBJECT_ACT_SOURCE1", "comboBox_PAR_OBJECT_ACT_SOURCE1", 0, kMisc, 1, "CH1 Actual Object Temperature", "Source Selection", kObjectSource),
    choice(342, 0x000200BE, 2, "label_PAR_TOBJ_OBSERVE_MODE2", "comboBox_PAR_TOBJ_OBSERVE_MODE2", 0, kMisc, 2, "CH2 Actual Object Temperature", "Observe Mode", kObserveMode),
    choice(343, 0x000200BC, 2, "label_PAR_TCTRL_CYCLE2", "comboBox_PAR_TCTRL_CYCLE2", 0, kMisc, 2, "CH2 Actual Object Temperature", "Control Speed*", kControlSpeed),
    choice(344, 0x0002009E, 2, "label_PAR_OBJECT_ACT_SOURCE2", "comboBox_PAR_OBJECT_ACT_SOURCE2", 0, kMisc, 2, "CH2 Actual Object Temperature", "Source Selection", kObjectSource),
    choice(345, 0x0001009D, 1, "label_PAR_FLASH_SAVE_OFF", "comboBox_PAR_FLASH_SAVE_OFF", 0, kMisc, 3, "Parameter System Save to Flash Configuration", "Save Data to Flash", kEnabledDisabled),
    number(346, 0x000100A3, 1, "label_PAR_AUTORESET_TIME", "textBox_PAR_AUTORESET_TIME", 1, -1, kMisc, 4, "Error State Auto Reset Delay", "Delay till Reset [s]"),
    number(347, 0x000200AF, 1, "label_PAR_SUPPLY_LIM_ERR_TIME1", "textBox_PAR_SUPPLY_LIM_ERR_TIME1", 1, 0, kMisc, 5, "CH1 Output Stage Controller Limit (Error 108)", "Error Delay [ms]*"),
    number(348, 0x000200AF, 2, "label_PAR_SUPPLY_LIM_ERR_TIME2", "textBox_PAR_SUPPLY_LIM_ERR_TIME2", 1, 0, kMisc, 6, "CH2 Output Stage Controller Limit (Error 108)", "Error Delay [ms]*"),
    choice(349, 0x000100B7, 1, "label_PAR_DEV_TEMPM_MODE", "comboBox_PAR_DEV_TEMPM_MODE", 0, kMisc, 7, "Device Temperature Mode (Output Stage)", "Mode", kDeviceTempMode),
    // tabPage_VU
    number(350, 0x02010001, 1, "label_PAR_VER_HW_SERNR", "textBox_PAR_VER_HW_SERNR", 1, 0, kVu, 3, "System Settings", "Serial Number*"),
    number(351, 0x02010000, 1, "label_PAR_VER_HW_VERSION", "textBox_PAR_VER_HW_VERSION", 0.01, 2, kVu, 3, "System Settings", "Hardware Version*"),
    number(352, 0x02010002, 1, "label_PAR_DEVICE_TYPE", "textBox_PAR_DEVICE_TYPE", 1, 0, kVu, 3, "System Settings", "Device Type*"),
    choice(353, 0x0001006F, 1, "label_PAR_HW_TEST_MODE", "comboBox_PAR_HW_TEST_MODE", 0, kVu, 5, "Hardware Tests", "Hardware Test*", kHardwareTestMode),
    number(354, 0x02020019, 1, "label_PAR_RACK_OUTPUT_CH1", "textBox_PAR_RACK_OUTPUT_CH1", 1, 0, kVu, 6, "Rack Settings", "TEC CH1 --> Rack Terminal"),
    number(355, 0x02020019, 2, "label_PAR_RACK_OUTPUT_CH2", "textBox_PAR_RACK_OUTPUT_CH2", 1, 0, kVu, 6, "Rack Settings", "TEC CH2 --> Rack Terminal"),
    number(356, 0x02010003, 1, "label_PAR_OUTPUT_POWER_LIMIT", "textBox_PAR_OUTPUT_POWER_LIMIT", 1, 0, kVu, 1, "Limitations", "Output Power Limitation"),
    number(357, 0x02010005, 1, "label_PAR_MIN_FW_VERSION", "textBox_PAR_MIN_FW_VERSION", 0.01, 2, kVu, 1, "Limitations", "Min Firmware Version"),
    choice(358, 0x02010004, 1, "label_PAR_IN_VOLT_RANGE", "comboBox_PAR_IN_VOLT_RANGE", 0, kVu, 3, "System Settings", "Input Voltage Range*", kInputVoltageRange),
    unread_value(359, 0x010100E2, 1, "label_PAR_SINK_FILTER_RESET", 1, 0, kVu, 4, "Sink Temperature Measurement", "Reset Filter"),
    choice(360, 0x000100FD, 1, "label_PAR_OUTPUTSTAGE_SWF", "comboBox_PAR_OUTPUTSTAGE_SWF", 0, kVu, 2, "Output Stage", "Switching Frequency*", kSwitchingFrequency),
    number(361, 0x02010006, 1, "label_PAR_OUT_CURRENT_MAX", "textBox_PAR_OUT_CURRENT_MAX", 1, 0, kVu, 3, "System Settings", "Max Output Current*"),
    choice(362, 0x010100E8, 1, "label_PAR_HWTEST_STATE", "comboBox_PAR_HWTEST_STATE", 0, kVu, 5, "Hardware Tests", "Hardware Test Status", kHardwareTestState),
    number(363, 0x010100E9, 1, "label_PAR_HWTEST_GPIO_ERR_EN", "textBox_PAR_HWTEST_GPIO_ERR_EN", 1, 0, kVu, 5, "Hardware Tests", "GPIO Test Error Enable"),
    number(364, 0x010100EA, 1, "label_PAR_HWTEST_COMM_ERR_EN", "textBox_PAR_HWTEST_COMM_ERR_EN", 1, 0, kVu, 5, "Hardware Tests", "Comm Test Error Enable"),
    // tabPage_Settings
    number(365, 0x00010012, 1, "label_PAR_RS485_1_ADDRESS", "textBox_PAR_RS485_1_ADDRESS", 1, 0, kOperation, 6, "Device Address", "Device Address [..]"),
    // tabPage_Display
    text(366, 0x00001788, 1, "label_PAR_DISP_DEF_TEXT1", "textBox_PAR_DISP_DEF_TEXT1", kDisplay, 1, "Display Configuration", "Default Text"),
    text(367, 0x00001789, 1, "label_PAR_DISP_ALT_TEXT1", "textBox_PAR_DISP_ALT_TEXT1", kDisplay, 1, "Display Configuration", "Alternative Text"),
    text(368, 0x0000178A, 1, "label_PAR_DISP_STARTUP_TEXT1", "textBox_PAR_DISP_STARTUP_TEXT1", kDisplay, 1, "Display Configuration", "Startup Text"),
    text(369, 0x00001788, 2, "label_PAR_DISP_DEF_TEXT2", "textBox_PAR_DISP_DEF_TEXT2", kDisplay, 1, "Display Configuration", "Default Text"),
    text(370, 0x00001789, 2, "label_PAR_DISP_ALT_TEXT2", "textBox_PAR_DISP_ALT_TEXT2", kDisplay, 1, "Display Configuration", "Alternative Text"),
    text(371, 0x0000178A, 2, "label_PAR_DISP_STARTUP_TEXT2", "textBox_PAR_DISP_STARTUP_TEXT2", kDisplay, 1, "Display Configuration", "Startup Text"),
    text(372, 0x00001788, 3, "label_PAR_DISP_DEF_TEXT3", "textBox_PAR_DISP_DEF_TEXT3", kDisplay, 1, "Display Configuration", "Default Text"),
    text(373, 0x00001789, 3, "label_PAR_DISP_ALT_TEXT3", "textBox_PAR_DISP_ALT_TEXT3", kDisplay, 1, "Display Configuration", "Alternative Text"),
    text(374, 0x0000178A, 3, "label_PAR_DISP_STARTUP_TEXT3", "textBox_PAR_DISP_STARTUP_TEXT3", kDisplay, 1, "Display Configuration", "Startup Text"),
    text(375, 0x00001788, 4, "label_PAR_DISP_DEF_TEXT4", "textBox_PAR_DISP_DEF_TEXT4", kDisplay, 1, "Display Configuration", "Default Text"),
    text(376, 0x00001789, 4, "label_PAR_DISP_ALT_TEXT4", "textBox_PAR_DISP_ALT_TEXT4", kDisplay, 1, "Display Configuration", "Alternative Text"),
    text(377, 0x0000178A, 4, "label_PAR_DISP_STARTUP_TEXT4", "textBox_PAR_DISP_STARTUP_TEXT4", kDisplay, 1, "Display Configuration", "Startup Text"),
};
// clang-format on

static_assert(std::size(kRows) == static_cast<std::size_t>(kCatalogueRows));

// Checks that the walk number written in each row agrees with its position, because
// find_row_by_walk() goes straight to a position and does not compare numbers. It is evaluated
// while compiling, so it costs nothing at run time.
constexpr bool walk_numbers_in_order() {
  for (std::size_t i = 0; i < std::size(kRows); ++i) {
    // Positions count from 0 and walk numbers from 1, hence the + 1: position 0 must hold walk 1
    // and position 376 walk 377. A gap, a repeated number or two swapped rows all make some
    // position differ from its number.
    if (kRows[i].walk != static_cast<int>(i) + 1) return false;
  }
  return true;
}
// A row inserted in the middle needs all later rows renumbered. If a new walk 51 were put in front
// of the present one, the old row would sit at position 51, where 52 is expected, and the build
// would stop here. The size check above stops it first if kCatalogueRows was not raised too.
static_assert(walk_numbers_in_order(), "rows must be listed in walk order, numbered from 1");

// Name indices: row positions sorted by a name field, built at compile time.
using NameIndex = std::array<std::uint16_t, std::size(kRows)>;

// Returns the row positions ordered by one name field and leaves kRows itself in walk order. The
// field is a template argument, a pointer to a member of CatalogueRow, so the same code serves
// labels and editors, and find_by() has to be given the same member as the index it searches.
template <std::string_view CatalogueRow::*Name>
constexpr NameIndex sorted_by() {
  // The braces set all elements to zero. The loop below overwrites each of them, but a constant
  // expression must not read an element that was never set, so starting from a defined state keeps
  // this function usable at compile time.
  NameIndex index{};
  // Begins with every position exactly once, 0 to 376, which the sort then only rearranges, so no
  // row can be lost or listed twice. The positions fit 16 bits easily; the cast just states the
  // narrowing from std::size_t.
  for (std::size_t i = 0; i < index.size(); ++i) index[i] = static_cast<std::uint16_t>(i);
  // Compares the names and moves the small positions, not the rows. The order is by character code
  // and not alphabetical: "M" comes before "_", so labelM_PAR_VER_HW_SERNR sorts ahead of every
  // name beginning with "label_". The order of equal names is left open by std::sort, which
  // concerns just the empty editors, as other names may not repeat.
  std::sort(index.begin(), index.end(),
            [](std::uint16_t a, std::uint16_t b) { return kRows[a].*Name < kRows[b].*Name; });
  return index;
}

// Holds all 377 rows, as each has a label. The first element is 39, the position of walk 40
// (labelM_PAR_VER_HW_SERNR), followed by 38 for labelM_PAR_VER_HW_VERSION. Being a constant, it
// follows any change to the table with the next build and needs no upkeep by hand.
constexpr NameIndex kByLabel = sorted_by<&CatalogueRow::label>();
// The 106 read-only rows have an empty editor, and an empty text sorts before any other, so they
// fill positions 0 to 105. The 271 named editors follow, beginning with
// comboBox_PAR_ADS_SELFT_AUTOERR1 (walk 242). names_unique() and find_by() both have to treat the
// empty names at the front as a special case.
constexpr NameIndex kByEditor = sorted_by<&CatalogueRow::editor>();

// A name must find exactly one row: labels are configuration keys and remote
// names, editors are what the window and the remote interface address.
template <std::string_view CatalogueRow::*Name>
constexpr bool names_unique(const NameIndex& index) {
  // Relies on the index being sorted by the same name: equal names are then neighbours, and one
  // pass over the pairs is enough. With an unsorted index two equal names could lie apart and go
  // unnoticed. It starts at 1 because each step looks back at the element before it.
  for (std::size_t i = 1; i < index.size(); ++i) {
    // A view of the text in kRows, not a copy, so nothing is allocated and the comparison can run
    // while compiling.
    const std::string_view previous = kRows[index[i - 1]].*Name;
    // Empty names may repeat, since every read-only row has an empty editor; without this
    // exception the editor check would fail at the second element. It is enough to test the
    // earlier name: if that one is not empty and the two are equal, the later one is not empty
    // either.
    if (!previous.empty() && previous == kRows[index[i]].*Name) return false;
  }
  return true;
}
// Only the names are held unique, not the parameter. Walks 40 and 350 both have id 0x02010001 with
// instance 1 and pass because one is labelM_PAR_VER_HW_SERNR and the other label_PAR_VER_HW_SERNR.
// A lookup by id and instance could therefore meet two rows, while one by label meets one.
static_assert(names_unique<&CatalogueRow::label>(kByLabel), "duplicate label name");
// Catches a line copied for the other channel whose editor name was left as it was. Such a row
// would otherwise compile, and find_by() would always return the same one of the two rows, leaving
// the other out of reach by its editor name.
static_assert(names_unique<&CatalogueRow::editor>(kByEditor), "duplicate editor name");

// Binary search for a name through one of the two indices. The index must be the one sorted by the
// same field, as with kByLabel and &CatalogueRow::label; a mixed pair would compile but miss names
// that exist. The result points into kRows and stays valid for the whole run; it is null when no
// row has the name.
template <std::string_view CatalogueRow::*Name>
const CatalogueRow* find_by(const NameIndex& index, std::string_view name) {
  // An empty name must not reach the search. In kByEditor it would match the first of the 106 rows
  // without an editor, and the caller would get some read-only row as if it had been asked for.
  if (name.empty()) return nullptr;
  // Finds the first name that is not less than the one sought, in about nine comparisons for 377
  // rows. The comparison takes two different types, a row position from the index on the left and
  // the sought text on the right, so no dummy row has to be built for the search. It must use the
  // same order as the sort in sorted_by().
  const auto it =
      std::lower_bound(index.begin(), index.end(), name,
                       [](std::uint16_t row, std::string_view key) { return kRows[row].*Name < key; });
  // Both tests are needed, in this order. A name greater than all others gives the end, which must
  // not be dereferenced. Otherwise the element found may just be the next greater name: "label_M"
  // stops at "label_M10V", which is not equal, so the result is null. Case counts and a partial
  // name does not match.
  if (it == index.end() || kRows[*it].*Name != name) return nullptr;
  // The element found is a row position, so it is looked up once more in kRows. The address is
  // that of the table's own row, the same one that find_row_by_walk() gives for it, so results of
  // different lookups can be compared as pointers.
  return &kRows[*it];
}

}  // namespace

// Gives a view of the whole table in walk order, with nothing copied: element 0 is walk 1. The
// table is a compile-time constant, so the view can be used at any time, even while other static
// objects are being set up, and it never becomes invalid. StaleValues goes through it to collect
// one label for every row, settings included.
std::span<const CatalogueRow> catalogue() { return kRows; }

// Works out the history column for a row of any kind. The result is a new string owned by the
// caller. History names are not covered by the uniqueness checks above, and
// MonitorTable::add_column() returns the existing column for a name it already has, so two rows
// with the same history name would end up sharing one column.
std::string history_column_name(const CatalogueRow& row) {
  // A name given in the table is used exactly as written, including differences in style such as
  // "CH 1 Object Temperature" (walk 1) and "CH1 Fan Speed" (walk 71). These names must not begin
  // with "_", or is_debug_column() would take the column for a debug one.
  if (!row.history_name.empty()) return std::string(row.history_name);
  // The leading "_" is what is_debug_column() looks for, so a row without a history name is
  // recorded under a debug name and left out of the normal export. Walk 8, for example, becomes
  // "_label_PAR_PID_LIM_N1". Labels are unique, so names made this way cannot clash with each
  // other.
  std::string name = "_";
  name += row.label;
  return name;
}

// Looks a row up by its walk number without searching, which works because walk_numbers_in_order()
// has proved that number and position go together. If rows could ever be listed in another order,
// this would return the wrong row without any sign of it.
const CatalogueRow* find_row_by_walk(int walk) {
  // Numbers count from 1, so 0, negative numbers and anything above kCatalogueRows give null, and
  // callers have to check for that. The upper limit may be used for the array because the size
  // check has tied it to the real number of rows.
  if (walk < 1 || walk > kCatalogueRows) return nullptr;
  // Walk 1 is at position 0 and walk 377 at position 376, the last row,
  // label_PAR_DISP_STARTUP_TEXT4. The range test above must come first, as walk 0 would otherwise
  // give position -1, outside the table.
  return &kRows[walk - 1];
}

// Every row can be found this way, whatever its kind. The member and the index have to name the
// same field. The label has to be given in full, with its prefix: "label_MPWR" finds walk 41,
// while "MPWR" gives null.
const CatalogueRow* find_row_by_label(std::string_view label) {
  return find_by<&CatalogueRow::label>(kByLabel, label);
}

// Finds settings only, as read-only rows have no editor: "comboBox_PAR_TEC1_MODE" gives walk 77,
// while a label name or an empty text gives null. To get from an editor to its label or parameter,
// take those fields from the row returned and do not derive one name from the other.
const CatalogueRow* find_row_by_editor(std::string_view editor) {
  return find_by<&CatalogueRow::editor>(kByEditor, editor);
}

}  // namespace qrm
