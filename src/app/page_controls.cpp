/*
 * Fills the form model with the start-up state of the page controls, from one constant table.
 * build_page_controls walks the rows in order, looks each name up in the form, and then fetches or
 * creates the control. Whether it was there before decides how much of the row is applied: a new
 * control gets text, flags and list lines, an existing one at most a missing text. A subsystem
 * that makes a control of its own with a different state must therefore do so before this runs, or
 * it will find the table's state already in place.
 */
#include "app/page_controls.h"

namespace qrm {

namespace {

using enum PageControl::Flags;

// In the order the window shows them, page by page.
constexpr PageControl kPageControls[] = {
    {"button_StartLogFile", ControlKind::Button, "Start Logging"},
    {"button_StopLogFile", ControlKind::Button, "Stop Logging"},
    {"label_log_file", ControlKind::Label, "N/A"},
    {"groupBox_SystemDebugValues", ControlKind::Group, "System Debug Values"},
    {"checkBox_EnableDebugOutput", ControlKind::CheckBox, "Enable Debug Output", kChecked},
    {"label_TimeBase_DSO", ControlKind::Label, "NA"},
    {"groupBox_TEC1_DriverDebugVal", ControlKind::Group, "CH1 Debug Values"},
    {"groupBox_TEC2_DriverDebugVal", ControlKind::Group, "CH2 Debug Values"},
    {"button_ParRead", ControlKind::Button, "Read Parameter"},
    {"button_SetAsFloat32Param", ControlKind::Button, "Set as FLOAT32 Parameter"},
    {"button_SetAsint32Param", ControlKind::Button, "Set as  INT32 Parameter"},
    {"button_VuParCom_ReadLimit", ControlKind::Button, "Read Limit"},
    {"button_ResetDevice", ControlKind::Button, "RS Reset Device"},
    {"checkBox_DisableSericeCom", ControlKind::CheckBox, "Disable Service Communication"},
    {"button_PAR_SINK_FILTER_RESET", ControlKind::Button, "Reset (1)"},
    {"linkLabel_DisplayShowInstructions", ControlKind::Label,
     "<a href=\"#\">Show Display Format String Instructions</a>"},
    {"textBox_LUT1_TableToExe", ControlKind::TextBox, "0"},
    {"textBox_LUT1_NrOfRep", ControlKind::TextBox, "1"},
    {"button_LUT1_Start", ControlKind::Button, "Start"},
    {"button_LUT1_Cancel", ControlKind::Button, "Cancel"},
    {"label_LUT1_Status", ControlKind::Label, "N/A"},
    {"label_LUT_Hint1", ControlKind::Label, ""},
    {"textBox_LUT2_TableToExe", ControlKind::TextBox, "0"},
    {"textBox_LUT2_NrOfRep", ControlKind::TextBox, "1"},
    {"button_LUT2_Start", ControlKind::Button, "Start"},
    {"button_LUT2_Cancel", ControlKind::Button, "Cancel"},
    {"label_LUT2_Status", ControlKind::Label, "N/A"},
    {"label_LUT_Hint2", ControlKind::Label, ""},
    {"button_LUT_LoadCSVFile", ControlKind::Button, "Load CSV File"},
    {"button_LUT_Download", ControlKind::Button, "Download", kDisabled},
    {"progressBar_LUT_Download", ControlKind::ProgressBar, ""},
    {"label_LUT_Download_Info", ControlKind::Label, ""},
    {"button_PAR_ADS_SELFT_TRIGGER1", ControlKind::Button, "Start (1)"},
    {"button_PAR_ADS_SELFT_TRIGGER2", ControlKind::Button, "Start (1)"},
    {"comboBox_TempMeasCh1_ISource", ControlKind::ComboBox, ""},
    {"comboBox_PAR_TOBJ_IOUT21", ControlKind::ComboBox, ""},
    {"comboBox_TempMeasCh2_ISource", ControlKind::ComboBox, ""},
    {"comboBox_PAR_TOBJ_IOUT22", ControlKind::ComboBox, ""},
    {"groupBox_ExpertTempLoadDefault", ControlKind::Group, "Hardware depending Default Settings", kDisabled},
    {"button_ExpertTempLoadDefault", ControlKind::Button, "Load Settings"},
    {"checkBox_ImportExpertSettings", ControlKind::CheckBox,
     "Import the Temperature Measurement settings only when the serial number of the connected device is "
     "equal to the serial number stored in the ini file",
     kChecked},
    {"label_ServiceSoftware_Connection", ControlKind::Label, "USB"},
    {"label_DeviceAddressForServiceCom", ControlKind::Label, "0"},
    {"button_SetDeviceAddressForServiceCom", ControlKind::Button, "Set and Reconnect"},
    {"label_MonitorLoggingInterval", ControlKind::Label, "1"},
    {"textBox_MonitorLoggingInterval", ControlKind::TextBox, ""},
    {"button_SetMonitorlogIntervall", ControlKind::Button, "Set"},
    {"label_Logger_AnzEntries", ControlKind::Label, "0"},
    {"button_ClearMonitorData", ControlKind::Button, "Clear Data"},
    {"button_ExportLoggedDataToCSV", ControlKind::Button, "Export Logged Monitor Data to CSV File"},
    {"checkBox_ExportAllValuesToCSV", ControlKind::CheckBox, "Export all Monitor Values to CSV File (Debug)"},
    {"button_LoadHex", ControlKind::Button, "Load Hex File"},
    {"button_UpdateDevice", ControlKind::Button, "Update Device", kDisabled},
    {"progressBar_Bootloader", ControlKind::ProgressBar, ""},
    {"button_DSO_StartLogging", ControlKind::Button, "Start Logging"},
    {"button_DSO_StopLogging", ControlKind::Button, "Stop Logging", kDisabled},
    {"label_DSO_NrOfLogEntrys", ControlKind::Label, "0"},
    {"button_create_vuparFile", ControlKind::Button, "Create File", kDisabled},
    {"button_SetAddress_Set", ControlKind::Button, "Send Broadcast (255) Package"},
    {"checkBox_Enable_SetAddress", ControlKind::CheckBox, "Enable (Disables all Service SW Functions)"},
    {"button_Send_vupar_String", ControlKind::Button, "Send String", kDisabled},
    {"button_JumpToInternalBootloader", ControlKind::Button, "Jump to Internal Bootloader"},
    {"button_AutoTune_Tuning_Start", ControlKind::Button, "Start"},
    {"button_AutoTune_Tuning_Stop", ControlKind::Button, "Cancel"},
    {"label_AutoTune_Status", ControlKind::Label, "N/A"},
    {"progressBar_AutoTune", ControlKind::ProgressBar, ""},
    {"label_ATune_Hint", ControlKind::Label, ""},
    {"label_AutoTune_Kp", ControlKind::Label, "N/A"},
    {"label_AutoTune_Ti", ControlKind::Label, "N/A"},
    {"label_AutoTune_Td", ControlKind::Label, "N/A"},
    {"label_AutoTune_SlowKp", ControlKind::Label, "N/A"},
    {"label_AutoTune_SlowTi", ControlKind::Label, "N/A"},
    {"checkBox_AutoTuning_UseSlowPI_Values", ControlKind::CheckBox, "Use Slow PI Values"},
    {"label_AutoTune_RampMaxSpeed", ControlKind::Label, "N/A"},
    {"label_AutoTune_RampProxWidth", ControlKind::Label, "N/A"},
    {"checkBox_AutoTune_UseRamp", ControlKind::CheckBox, "Use the Recommended Value", kChecked},
    {"label_AutoTuning_DPartDampingValue", ControlKind::Label, "N/A"},
    {"checkBox_AutoTuning_DPartDampingValue", ControlKind::CheckBox, "Use the Recommended Value", kChecked},
    {"button_AutoTune_Copy", ControlKind::Button, "Write Auto Tuning Results to TEC"},
    {"listBox1", ControlKind::ListBox, "", kDisabled,
     "General Description:\n    The Auto Tuning function may help to find the best Temperature Controller "
     "settings. \n    If the Auto Tuning process succeeds, it recommends you some settings. \n    You will "
     "need to test these settings by yourself. The Auto Tuning process is based upon a \n    Closed-Loop "
     "system. Please have look at the QRM-Family User Manual for more information. \n\nPrecautions: \n    "
     "The Auto Tuning process will only be successful if most of the TEC settings are set correctly. \n    "
     "Please make sure you have set the right “Peltier Characteristics”. \n    Take this information "
     "directly from the peltier datasheet. \n    If you want to limit the output current, please use the "
     "settings on the “Operation” tab. \n    Please make sure that the Temperature Controller is running "
     "with its default PID settings \n    before you use Auto Tuning. Most thermal models will be "
     "controllable with the \n    default PID settings. Set under 'Temperature Control' the 'CHx Temperature "
     "Controller PID Values' \n    to its default values: Kp = 10; Ti = 300; Td = 0.\n    Set the desired "
     "target temperature. If it will be necessary to use different target temperatures, \n    then it is "
     "recommended to use the highest possible target temperature. \n    Usually this leads in more reliable "
     "PID values.\n\n1. Presettings \n    Fast Model: Use this setting if you have only a small thermal load "
     "and the target temperature \n    is usually reached within a few seconds (Do always start first with "
     "this setting). \n    Slow Model: Use this setting if you have a huge thermal load and the target "
     "temperature \n    is usually reached within some minutes.     \n2. Status \n    Set the System to "
     "'Static ON' and wait till the Target Temperature is reached and \n    the Temperature has equalized. "
     "\n    Start the Auto Tuning process and observe the process on the Chart tab. If the process fails, \n "
     "   try the fast or slow Model. \n3. Tuning Results\n    Usually you only have to click on “Write Auto "
     "Tuning Results to TEC”.\n    If you are unsatisfied with the resulting temperature control behavior, "
     "\n    please have a look at the User Manual for further information and suggestions. "},
    {"label_AutoTune_2a", ControlKind::Label, "N/A"},
    {"label_AutoTune_2d", ControlKind::Label, "N/A"},
    {"label_AutoTune_Ku", ControlKind::Label, "N/A"},
    {"label_AutoTune_Tu", ControlKind::Label, "N/A"},
    {"checkBox_FastChart_ObjTemp1", ControlKind::CheckBox, "Object Temp 1", kChecked},
    {"checkBox_FastChart_ObjTemp2", ControlKind::CheckBox, "Object Temp 2"},
    {"checkBox_FastChart_ObjT_AutoScale", ControlKind::CheckBox, "Auto Scale", kChecked},
    {"textBox_FastChart_ObjT_Min", ControlKind::TextBox, "0"},
    {"textBox_FastChart_ObjT_Max", ControlKind::TextBox, "200"},
    {"button_FastChartLoadData", ControlKind::Button, "Load Data"},
    {"label_FastChart_PointsInCache", ControlKind::Label, "Points in cache: 0"},
    {"checkBox_FastChart_Current1", ControlKind::CheckBox, "Output Current 1", kChecked},
    {"checkBox_FastChart_Current2", ControlKind::CheckBox, "Output Current 2"},
    {"checkBox_FastChart_CtrlV1", ControlKind::CheckBox, "Control Variable 1"},
    {"checkBox_FastChart_CtrlV2", ControlKind::CheckBox, "Control Variable 2"},
    {"checkBox_FastChart_Current_AutoScale", ControlKind::CheckBox, "Auto Scale", kChecked},
    {"textBox_FastChart_Current_Min", ControlKind::TextBox, "0"},
    {"textBox_FastChart_Current_Max", ControlKind::TextBox, "10"},
    {"checkBox_FastChart_CtrlV_AutoScale", ControlKind::CheckBox, "Auto Scale", kChecked},
    {"textBox_FastChart_CtrlV_Min", ControlKind::TextBox, "-100"},
    {"textBox_FastChart_CtrlV_Max", ControlKind::TextBox, "100"},
    {"button_ImportConfig", ControlKind::Button, "Import Config"},
    {"button_ReadConfig", ControlKind::Button, "Read Config", kDisabled},
    {"label_connect", ControlKind::Label, "Connect: "},
    {"button_Reset", ControlKind::Button, "Reset TEC"},
    {"button_ExportConfig", ControlKind::Button, "Export Config", kDisabled},
    {"button_WriteConfig", ControlKind::Button, "Write Config", kDisabled},
};

}  // namespace

// A second call on the same form does little, because the controls exist by then: ticks the user
// changed stay as they are and the list box does not get its lines twice. Texts are the exception.
// A label such as label_log_file that was emptied in between would show "N/A" again, since an
// empty text counts as a missing one.
void build_page_controls(FormModel& form) {
  // The views in a row point at string literals, which live as long as the program, so nothing
  // here depends on how long a row is held.
  for (const PageControl& p : kPageControls) {
    // Has to be asked before the next line: form.control creates a missing control, and after that
    // find would succeed for new and old ones alike, so no control would get its flags or lines.
    const bool fresh = form.find(p.name) == nullptr;
    Control& c = form.control(p.name, p.kind);
    // Runs for new and existing controls alike. An existing button_StartLogFile with no text
    // becomes "Start Logging", while one that already has a caption keeps it. Rows with an empty
    // text, such as progressBar_Bootloader, make no call here, so a new control of that kind keeps
    // the text it was created with.
    if (c.text().empty() && !p.text.empty()) c.set_text(std::string(p.text));
    // From here on the row would overwrite state that belongs to someone else. If
    // button_LUT_Download was made and enabled earlier, going on would disable it again because of
    // its kDisabled, and a list box that was already filled would get the table's lines added
    // below its own.
    if (!fresh) continue;
    // The first two flags name the exception, so they are negated: a row without flags ends up
    // enabled, visible and not ticked. A row with kChecked has the value 4, where 4 & 1 and 4 & 2
    // are both 0, so the control is enabled and visible, and 4 & 4 is nonzero, so it is ticked.
    c.set_enabled(!(p.flags & kDisabled));
    // Each flag is a bit of its own, so a row can combine them. kDisabled | kChecked would be 5,
    // which gives a disabled, visible and ticked control. A new flag needs the next free bit, 8,
    // and still fits the 8-bit field.
    c.set_visible(!(p.flags & kHidden));
    // Called for every kind of new control, not just check boxes, so the state comes from the
    // table and not from whatever a Control starts with.
    c.set_checked(p.flags & kChecked);
    // A copy of the view that the loop shortens from the front; the table row itself is constant.
    // In this table listBox1 is the one row with lines, and for the others the loop ends before
    // its first round.
    std::string_view lines = p.lines;
    // Two newlines in a row keep their blank line: "a\n\nb" gives "a", then an empty line because
    // the rest starts with a newline, then "b". A newline at the very end adds no extra line,
    // since the rest is empty by then and the loop stops.
    while (!lines.empty()) {
      const std::size_t end = lines.find('\n');
      // For the last line end is npos, and substr then takes everything that is left. Lines are
      // appended in text order, so the paragraphs read from top to bottom.
      c.append_line(std::string(lines.substr(0, end)));
      // The npos case needs its own branch: npos + 1 wraps to 0, so substr would return the same
      // text and the loop would append the last line forever. When the newline is the last
      // character, end + 1 equals the size, which substr accepts and answers with an empty view.
      lines = end == std::string_view::npos ? std::string_view() : lines.substr(end + 1);
    }
  }
}

}  // namespace qrm
