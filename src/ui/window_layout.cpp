/*
 * Holds the window's structure as constant tables and answers lookups in them. Each page row in
 * kPages names its parent page control, its kind of content and a span over one of the group
 * tables above it. Callers walk window_pages() or fetch one row with find_page(), then read the
 * group slots from that row. named_group() is a separate lookup from a page and group title to an
 * object name. Nothing is built or changed at run time, so the returned views and pointers stay
 * valid for the whole run.
 */
#include "ui/window_layout.h"

#include <array>

namespace qrm::ui {

namespace {

// Short names keep the tables readable as a grid. W is -1 and so no real column index: code that
// places a slot has to test for it before using the number as a grid position.
constexpr int L = kCh1Column;
constexpr int M = kCh2Column;
constexpr int R = kDeviceColumn;
constexpr int W = kWideColumn;

// The device-wide column holds more lines than the channel pairs beside it;
// it stacks on its own over the whole page (one cell spanning every row), so
// the pairs stay level with each other and the page needs no scrolling on a
// 1366 x 768 screen.
constexpr int kMonitorRows = 7;
// Slots with the same row and column share one cell and stack in the order listed, so the five R
// entries form one column from top to bottom. kMonitorRows must equal the highest row plus one,
// here 6 + 1 = 7; a new row needs a larger span. The two "Temperature Measurement" titles per
// channel, in rows 0 and 5, differ only by row, so a title is not a unique key even within one
// page.
constexpr GroupSlot kMonitor[] = {
    {0, L, "CH1 Temperature Measurement"},
    {0, M, "CH2 Temperature Measurement"},
    {0, R, "Firmware and Hardware Versions", kMonitorRows},
    {1, L, "CH1 Temperature Control"},
    {1, M, "CH2 Temperature Control"},
    {0, R, "Power Supplies and Temperature", kMonitorRows},
    {2, L, "CH1 Output Stage Monitoring"},
    {2, M, "CH2 Output Stage Monitoring"},
    {0, R, "Device Temperature Mode (Standard or Extended)", kMonitorRows},
    {0, R, "Output Stage Monitoring", kMonitorRows},
    {3, L, "CH1 Fan Controller"},
    {3, M, "CH2 Fan Controller"},
    {0, R, "Error Status", kMonitorRows},
    {4, L, "CH1 Temperature Controller PID Status"},
    {4, M, "CH2 Temperature Controller PID Status"},
    {5, L, "CH1 Temperature Measurement"},
    {5, M, "CH2 Temperature Measurement"},
    // The picture takes the room under the channel groups, at the right.
    {6, M, "Picture"},
};

// The chart pages list their side groups; the page classes place them.
constexpr GroupSlot kChart[] = {
    {0, R, "Value"}, {0, R, "Left Y Axis Scale"}, {0, R, "General Settings"},
    {1, R, "Value"}, {1, R, "Left Y Axis Scale"}, {1, R, "Right Y Axis Scale"},
};

// Row 0 belongs to the upper plot area and row 1 to the lower, which alone has a right value axis
// and so a right scale group. "Value" and "Left Y Axis Scale" occur once per area and are told
// apart by row.
constexpr GroupSlot kFastChart[] = {
    {0, R, "Value"}, {0, R, "Left Y Axis Scale"}, {0, R, "General Settings"},
    {1, R, "Value"}, {1, R, "Left Y Axis Scale"}, {1, R, "Right Y Axis Scale"},
};

// The two UART slots in row 2 share the device cell, as do the two slots in row 3; this keeps the
// device column level with the four channel rows. The asterisk in a title refers to the page's
// footnote, so the two have to be changed together.
constexpr GroupSlot kOperation[] = {
    {0, L, "CH1 Output Stage Control Input Selection"},
    {0, M, "CH2 Output Stage Control Input Selection"},
    {0, R, "General Operating Mode*"},
    {1, L, "CH1 Output Stage Enable"},
    {1, M, "CH2 Output Stage Enable"},
    {1, R, "Device Address"},
    {2, L, "CH1 Output Stage 'Static Current/Voltage' Control Values"},
    {2, M, "CH2 Output Stage 'Static Current/Voltage' Control Values"},
    {2, R, "UART Interface 1"},
    {2, R, "UART Interface 2"},
    {3, L, "CH1 Output Stage Limits"},
    {3, M, "CH2 Output Stage Limits"},
    {3, R, "UART Interface 3"},
    {3, R, "Communication Watchdog"},
};

// Every row is a CH1 and CH2 pair with the device column left empty. A group added for one channel
// alone would leave a gap beside it.
constexpr GroupSlot kTemperatureControl[] = {
    {0, L, "CH1 Nominal Temperature"},
    {0, M, "CH2 Nominal Temperature"},
    {1, L, "CH1 Temperature Controller PID Values"},
    {1, M, "CH2 Temperature Controller PID Values"},
    {2, L, "CH1 Modelization for Thermal Power Control"},
    {2, M, "CH2 Modelization for Thermal Power Control"},
    {3, L, "CH1 Peltier Characteristics"},
    {3, M, "CH2 Peltier Characteristics"},
    {4, L, "CH1 Resistor Characteristics"},
    {4, M, "CH2 Resistor Characteristics"},
    {5, L, "CH1 Peltier, Heat Only - Cool Only Boundaries"},
    {5, M, "CH2 Peltier, Heat Only - Cool Only Boundaries"},
};

// The rows run parallel to those of kSinkTemperature: measurement settings, error limits, a group
// of its own kind, then measurement limits.
constexpr GroupSlot kObjectTemperature[] = {
    {0, L, "CH1 Object Measurement Settings"},
    {0, M, "CH2 Object Measurement Settings"},
    {1, L, "CH1 Actual Object Temperature Error Limits"},
    {1, M, "CH2 Actual Object Temperature Error Limits"},
    {2, L, "CH1 Object Temperature Stability Indicator Settings"},
    {2, M, "CH2 Object Temperature Stability Indicator Settings"},
    {3, L, "CH1 Object Temperature Measurement Limits"},
    {3, M, "CH2 Object Temperature Measurement Limits"},
};

constexpr GroupSlot kSinkTemperature[] = {
    {0, L, "CH1 Sink Measurement Settings"},
    {0, M, "CH2 Sink Measurement Settings"},
    {1, L, "CH1 Actual Sink Temperature Error Limits"},
    {1, M, "CH2 Actual Sink Temperature Error Limits"},
    {2, L, "CH1 Sink Temperature General"},
    {2, M, "CH2 Sink Temperature General"},
    {3, L, "CH1 Sink Temperature Measurement Limits"},
    {3, M, "CH2 Sink Temperature Measurement Limits"},
};

// Both groups use W and take a full row each, so neither shares its row with a channel column.
constexpr GroupSlot kAutoTuning[] = {
    {0, W, "PID Auto Tuning"},
    {1, W, "Raw Values"},
};

// The columns are filled independently here: one group at the left, three in the middle and four
// at the right. A shared row number only sets the height at which groups start and does not mean
// they belong together.
constexpr GroupSlot kMaintenance[] = {
    {0, L, "Service Communication Settings"},
    {0, M, "Monitor Data Logger"},
    {0, R, "Device Boot Loader"},
    {1, M, "Real Time Data logger"},
    {1, R, "Create *.vupar File (for Settings Dump)"},
    {2, M, "Set Device Address based on Serial Number and Type"},
    {2, R, "Send *.vupar String (Single Setting Download)"},
    {3, R, "STM32 Internal Boot Loader"},
};

// C++ has no arrays of length zero, so this carries one filler slot. Pages of kind SubPages point
// to it, and their span therefore has size 1, not 0: check PageInfo::content before reading the
// groups.
constexpr GroupSlot kNoGroups[] = {{0, W, ""}};

// The four measurement settings titles also occur in kObjectTemperature and kSinkTemperature. A
// group is therefore identified by page and title together, never by title alone. The wide slot
// has to keep a row of its own, below both channel rows.
constexpr GroupSlot kTempMeas[] = {
    {0, L, "CH1 Object Measurement Settings"},     {0, M, "CH2 Object Measurement Settings"},
    {0, R, "Hardware depending Default Settings"}, {1, L, "CH1 Sink Measurement Settings"},
    {1, M, "CH2 Sink Measurement Settings"},       {2, W, "Import Expert Settings"},
};

// Rows 0 to 2 are the object sensor, row 3 the sink sensor.
constexpr GroupSlot kTempConversion[] = {
    {0, L, "CH1 Object Conversion Mode"},
    {0, M, "CH2 Object Conversion Mode"},
    {1, L, "CH1 Object NTC Sensor Characteristics"},
    {1, M, "CH2 Object NTC Sensor Characteristics"},
    {2, L, "CH1 Object Voltage to Temperature Conversion"},
    {2, M, "CH2 Object Voltage to Temperature Conversion"},
    {3, L, "CH1 Sink NTC Sensor Characteristics"},
    {3, M, "CH2 Sink NTC Sensor Characteristics"},
};

constexpr GroupSlot kAdsSelfCheck[] = {
    {0, L, "CH1 Object Measurement ADS Self Check Settings"},
    {0, M, "CH2 Object Measurement ADS Self Check Settings"},
    {1, L, "CH1 Object Measurement ADS Self Check Results"},
    {1, M, "CH2 Object Measurement ADS Self Check Results"},
};

constexpr GroupSlot kLookupTable[] = {
    {0, L, "CH1 Lookup Table Control"},
    {0, M, "CH2 Lookup Table Control"},
    {0, R, "Lookup Table Download"},
};

constexpr GroupSlot kDisplay[] = {
    {0, W, "Display Configuration"},
    {1, W, "Display Format String Instructions"},
};

constexpr GroupSlot kGpioGeneral[] = {
    {0, W, "GPIO Configuration (GPIO1 ... GPIO8)"},
};

constexpr GroupSlot kGpioDetail[] = {
    {0, L, "CH1 Change Target Temperature Buttons"},
    {0, M, "CH2 Change Target Temperature Buttons"},
    {1, L, "CH1 Pump Control"},
    {1, M, "CH2 Pump Control"},
    {2, L, "CH1 Alternative Target Temperature over GPIOx Pin"},
    {2, M, "CH2 Alternative Target Temperature over GPIOx Pin"},
};

constexpr GroupSlot kFan[] = {
    {0, L, "CH1 Fan Control Enable"},         {0, M, "CH2 Fan Control Enable"},
    {0, R, "Fan General Settings"},           {1, L, "CH1 Fan Temperature Controller"},
    {1, M, "CH2 Fan Temperature Controller"}, {2, L, "CH1 Fan Speed Controller"},
    {2, M, "CH2 Fan Speed Controller"},
};

// Row 1 holds only a device-wide group, so the channel columns are empty there and their second
// pair starts in row 2, level with the third device group.
constexpr GroupSlot kMisc[] = {
    {0, L, "CH1 Actual Object Temperature"},
    {0, M, "CH2 Actual Object Temperature"},
    {0, R, "Parameter System Save to Flash Configuration"},
    {1, R, "Error State Auto Reset Delay"},
    {2, L, "CH1 Output Stage Controller Limit (Error 108)"},
    {2, M, "CH2 Output Stage Controller Limit (Error 108)"},
    {2, R, "Device Temperature Mode (Output Stage)"},
};

// All slots are in row 0, so the page is two stacks: two groups in the middle column and four at
// the right. The order of the lines is the only thing that sets the order within a stack.
constexpr GroupSlot kVu[] = {
    {0, M, "Limitations"},     {0, M, "Output Stage"},
    {0, R, "System Settings"}, {0, R, "Sink Temperature Measurement"},
    {0, R, "Hardware Tests"},  {0, R, "Rack Settings"},
};

constexpr GroupSlot kControl[] = {
    {0, W, "Get and Set Commands"},
};

// "Debug Output" spans rows 0 to 3 beside the other groups. Its 4 is the number of rows in this
// table and has to grow with it.
constexpr GroupSlot kDebug[] = {
    {0, L, "Log System"},
    {0, M, "System Debug Values"},
    {0, R, "Debug Output", 4},
    {1, L, "Time Base"},
    {2, L, "CH1 Debug Values"},
    {2, M, "CH2 Debug Values"},
    {3, L, "CH3 and CH4 Sink Measurement"},
};

constexpr std::string_view kResetNote = "*Reset required";
constexpr std::string_view kResetPolarityNote = "*Reset required   **Defines the Polarity";

// Order matters: the main pages come first, and kMainPageNames repeats their order. The first
// field is the key for lookups and can differ from the tab text, as with tabPage_Settings, which
// shows "Operation". Nesting goes through the parent field: "GPIO General" sits in
// tabControl_GPIO, on the GPIO page, which itself sits in tabControl_Expert on "Advanced".
constexpr PageInfo kPages[] = {
    {"tabPage_Monitor", "Monitor", kMainPageControl, PageContent::Groups, kMonitor, {}},
    {"tabPage_Chart", "Chart", kMainPageControl, PageContent::Chart, kChart, {}},
    {"tabPage_FastChart", "Fast Chart", kMainPageControl, PageContent::FastChart, kFastChart, {}},
    {"tabPage_Settings", "Operation", kMainPageControl, PageContent::Groups, kOperation, kResetPolarityNote},
    {"tabPage_Temp_PID", "Temperature Control", kMainPageControl, PageContent::Groups, kTemperatureControl,
     kResetNote},
    {"tabPage_TemperatureObject", "Object Temperature", kMainPageControl, PageContent::Groups,
     kObjectTemperature, kResetNote},
    {"tabPage_TemperatureSink", "Sink Temperature", kMainPageControl, PageContent::Groups, kSinkTemperature,
     kResetNote},
    {"tabPage_AutoTuning", "Auto Tuning", kMainPageControl, PageContent::Groups, kAutoTuning, {}},
    {"tabPage_Maintenance", "Maintenance", kMainPageControl, PageContent::Groups, kMaintenance, {}},
    {"tabPage_Advanced", "Advanced", kMainPageControl, PageContent::SubPages, kNoGroups, {}},
    {"tabPage_VU", "VU", kMainPageControl, PageContent::Groups, kVu, kResetNote},
    {"tabPage_Control", "Control", kMainPageControl, PageContent::Groups, kControl, {}},
    {"tabPage_Debug", "Debug", kMainPageControl, PageContent::Groups, kDebug, {}},
    // Sub-pages of "Advanced".
    {"tabPage_TempMeas", "Temperature Measurement", kExpertPageControl, PageContent::Groups, kTempMeas,
     kResetNote},
    {"tabPage_TempConversion", "Temperature Conversion", kExpertPageControl, PageContent::Groups,
     kTempConversion, kResetNote},
    {"tabPage_AdsSelfCheck", "ADS Self Check", kExpertPageControl, PageContent::Groups, kAdsSelfCheck,
     kResetNote},
    {"tabPage_LUT", "Lookup Table", kExpertPageControl, PageContent::Groups, kLookupTable, {}},
    {"tabPage_Display", "Display", kExpertPageControl, PageContent::Groups, kDisplay, kResetNote},
    {"tabPage_GPIO", "GPIO", kExpertPageControl, PageContent::SubPages, kNoGroups, {}},
    {"tabPage_FAN", "Fan", kExpertPageControl, PageContent::Groups, kFan, kResetNote},
    {"tabPage_Misc", "Misc", kExpertPageControl, PageContent::Groups, kMisc, kResetNote},
    // Sub-pages of "GPIO".
    {"tabPage_GPIOGeneral", "GPIO General", kGpioPageControl, PageContent::Groups, kGpioGeneral, kResetNote},
    {"tabPage_GPIODetail", "GPIO Detail", kGpioPageControl, PageContent::Groups, kGpioDetail, kResetNote},
};

// A second copy of the names of the first thirteen kPages rows, so a main page added, renamed or
// moved there must be changed here as well. A fourteenth name without a larger array size does not
// compile, but a missing one leaves an empty entry at the end.
constexpr std::array<std::string_view, 13> kMainPageNames = {
    "tabPage_Monitor",         "tabPage_Chart",      "tabPage_FastChart",
    "tabPage_Settings",        "tabPage_Temp_PID",   "tabPage_TemperatureObject",
    "tabPage_TemperatureSink", "tabPage_AutoTuning", "tabPage_Maintenance",
    "tabPage_Advanced",        "tabPage_VU",         "tabPage_Control",
    "tabPage_Debug",
};

// Page and title form the key and have to match a group slot letter for letter; name is the
// result.
struct NamedGroup {
  std::string_view page;
  std::string_view title;
  std::string_view name;
};
constexpr NamedGroup kNamedGroups[] = {
    {"tabPage_Debug", "System Debug Values", "groupBox_SystemDebugValues"},
    {"tabPage_Debug", "CH1 Debug Values", "groupBox_TEC1_DriverDebugVal"},
    {"tabPage_Debug", "CH2 Debug Values", "groupBox_TEC2_DriverDebugVal"},
    {"tabPage_TempMeas", "Hardware depending Default Settings", "groupBox_ExpertTempLoadDefault"},
};

}  // namespace

std::span<const PageInfo> window_pages() { return kPages; }

// Compares the exact page name, not the tab text: "tabPage_LUT" finds a row, "Lookup Table" gives
// null. The pointer refers to the static table and must not be deleted.
const PageInfo* find_page(std::string_view name) {
  for (const PageInfo& p : kPages)
    if (p.name == name) return &p;
  return nullptr;
}

std::span<const std::string_view> main_page_names() { return kMainPageNames; }

// Most groups have no entry, so an empty result is normal: "Log System" on tabPage_Debug gives
// one, while "CH1 Debug Values" there gives "groupBox_TEC1_DriverDebugVal". Changing a title in
// the group tables alone silently loses its object name.
std::string_view named_group(std::string_view page, std::string_view title) {
  for (const NamedGroup& g : kNamedGroups)
    if (g.page == page && g.title == title) return g.name;
  return {};
}

}  // namespace qrm::ui
