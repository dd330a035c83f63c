#include "app/page_controls.h"

namespace qrm {

namespace {

using enum PageControl::Flags;

// In the order the window shows them, page by page. Controls that a feature
// of the core builds itself (the fast chart, the recorder, the history, auto
// tuning, the lookup tables ...) are set up by that feature and not listed.
constexpr PageControl kPageControls[] = {
    {"groupBox_SystemDebugValues", ControlKind::Group, "System Debug Values"},
    {"checkBox_EnableDebugOutput", ControlKind::CheckBox, "Enable Debug Output", kChecked},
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
    {"button_LUT1_Start", ControlKind::Button, "Start"},
    {"button_LUT1_Cancel", ControlKind::Button, "Cancel"},
    {"button_LUT2_Start", ControlKind::Button, "Start"},
    {"button_LUT2_Cancel", ControlKind::Button, "Cancel"},
    {"button_PAR_ADS_SELFT_TRIGGER1", ControlKind::Button, "Start (1)"},
    {"button_PAR_ADS_SELFT_TRIGGER2", ControlKind::Button, "Start (1)"},
    {"groupBox_ExpertTempLoadDefault", ControlKind::Group, "Hardware depending Default Settings", kDisabled},
    {"button_ExpertTempLoadDefault", ControlKind::Button, "Load Settings"},
    {"checkBox_ImportExpertSettings", ControlKind::CheckBox,
     "Import the Temperature Measurement settings only when the serial number of the connected device is "
     "equal to the serial number stored in the ini file",
     kChecked},
    {"label_ServiceSoftware_Connection", ControlKind::Label, "USB"},
    {"label_DeviceAddressForServiceCom", ControlKind::Label, "0"},
    {"button_SetDeviceAddressForServiceCom", ControlKind::Button, "Set and Reconnect"},
    {"button_LoadHex", ControlKind::Button, "Load Hex File"},
    {"button_UpdateDevice", ControlKind::Button, "Update Device", kDisabled},
    {"progressBar_Bootloader", ControlKind::ProgressBar, ""},
    {"button_create_vuparFile", ControlKind::Button, "Create File", kDisabled},
    {"button_SetAddress_Set", ControlKind::Button, "Send Broadcast (255) Package"},
    {"checkBox_Enable_SetAddress", ControlKind::CheckBox, "Enable (Disables all Service SW Functions)"},
    {"button_Send_vupar_String", ControlKind::Button, "Send String", kDisabled},
    {"button_JumpToInternalBootloader", ControlKind::Button, "Jump to Internal Bootloader"},
    {"button_AutoTune_Tuning_Start", ControlKind::Button, "Start"},
    {"button_AutoTune_Tuning_Stop", ControlKind::Button, "Cancel"},
    {"checkBox_AutoTuning_UseSlowPI_Values", ControlKind::CheckBox, "Use Slow PI Values"},
    {"checkBox_AutoTune_UseRamp", ControlKind::CheckBox, "Use the Recommended Value", kChecked},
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
    {"button_ImportConfig", ControlKind::Button, "Import Config"},
    {"button_ReadConfig", ControlKind::Button, "Read Config", kDisabled},
    {"label_connect", ControlKind::Label, "Connect: "},
    {"button_Reset", ControlKind::Button, "Reset TEC"},
    {"button_ExportConfig", ControlKind::Button, "Export Config", kDisabled},
    {"button_WriteConfig", ControlKind::Button, "Write Config", kDisabled},
};

}  // namespace

void build_page_controls(FormModel& form) {
  for (const PageControl& p : kPageControls) {
    const bool fresh = form.find(p.name) == nullptr;
    Control& c = form.control(p.name, p.kind);
    if (c.text().empty() && !p.text.empty()) c.set_text(std::string(p.text));
    if (!fresh) continue;
    c.set_enabled(!(p.flags & kDisabled));
    c.set_visible(!(p.flags & kHidden));
    c.set_checked(p.flags & kChecked);
    std::string_view lines = p.lines;
    while (!lines.empty()) {
      const std::size_t end = lines.find('\n');
      c.append_line(std::string(lines.substr(0, end)));
      lines = end == std::string_view::npos ? std::string_view() : lines.substr(end + 1);
    }
  }
}

}  // namespace qrm
