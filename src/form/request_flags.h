#pragma once
// Requests set by buttons (and by the remote interface) and carried out by the
// service cycle on a later tick, when the link allows. Handlers only set a
// flag; the consumer clears it and does the work.

namespace qrm {

struct RequestFlags {
  bool gbButton_ReadConfig_Clicked = false;
  bool gbButton_WriteConfig_Clicked = false;
  bool gbButton_SetJumpToInternalSTM32Bootloader_Clicked = false;
  bool gbButton_Reset = false;
  bool gbButton_Bootloader = false;
  bool gbButton_ReadParameter = false;
  bool gbButton_SetAsFloatParameter = false;
  bool gbButton_SetAsintParameter = false;
  bool gbButton_SendReset = false;
  bool gbButton_ReadLimit = false;
  bool bgButton_vupar_File_String = false;
  bool gbButton_ATune_Start = false;
  bool gbButton_ATune_Stop = false;
  bool gbButton_ATune_CopyValues = false;
  bool gbButton_LUT1_Start = false;
  bool gbButton_LUT1_Cancel = false;
  bool gbButton_LUT2_Start = false;
  bool gbButton_LUT2_Cancel = false;
  bool gbButton_LUT_Download = false;
  bool gbButton_SetAddressAction = false;
  bool bgButton_FastChart_GetData = false;
  bool gbButton_AdsSelfTest1_Start = false;
  bool gbButton_AdsSelfTest2_Start = false;
  bool gbButton_SinkFilterReset_Start = false;
};

// Which button sets which flag. The "Write Config" button is not listed: its
// handler runs the rack warning before it sets its flag.
struct RequestButton {
  const char* button;
  bool RequestFlags::*flag;
};

inline constexpr RequestButton kRequestButtons[] = {
    {"button_ReadConfig", &RequestFlags::gbButton_ReadConfig_Clicked},
    {"button_JumpToInternalBootloader", &RequestFlags::gbButton_SetJumpToInternalSTM32Bootloader_Clicked},
    {"button_Reset", &RequestFlags::gbButton_Reset},
    {"button_UpdateDevice", &RequestFlags::gbButton_Bootloader},
    {"button_ParRead", &RequestFlags::gbButton_ReadParameter},
    {"button_SetAsFloat32Param", &RequestFlags::gbButton_SetAsFloatParameter},
    {"button_SetAsint32Param", &RequestFlags::gbButton_SetAsintParameter},
    {"button_ResetDevice", &RequestFlags::gbButton_SendReset},
    {"button_VuParCom_ReadLimit", &RequestFlags::gbButton_ReadLimit},
    {"button_Send_vupar_String", &RequestFlags::bgButton_vupar_File_String},
    {"button_AutoTune_Tuning_Start", &RequestFlags::gbButton_ATune_Start},
    {"button_AutoTune_Tuning_Stop", &RequestFlags::gbButton_ATune_Stop},
    {"button_AutoTune_Copy", &RequestFlags::gbButton_ATune_CopyValues},
    {"button_LUT1_Start", &RequestFlags::gbButton_LUT1_Start},
    {"button_LUT1_Cancel", &RequestFlags::gbButton_LUT1_Cancel},
    {"button_LUT2_Start", &RequestFlags::gbButton_LUT2_Start},
    {"button_LUT2_Cancel", &RequestFlags::gbButton_LUT2_Cancel},
    {"button_LUT_Download", &RequestFlags::gbButton_LUT_Download},
    {"button_SetAddress_Set", &RequestFlags::gbButton_SetAddressAction},
    {"button_FastChartLoadData", &RequestFlags::bgButton_FastChart_GetData},
    {"button_PAR_ADS_SELFT_TRIGGER1", &RequestFlags::gbButton_AdsSelfTest1_Start},
    {"button_PAR_ADS_SELFT_TRIGGER2", &RequestFlags::gbButton_AdsSelfTest2_Start},
    {"button_PAR_SINK_FILTER_RESET", &RequestFlags::gbButton_SinkFilterReset_Start},
};

}  // namespace qrm
