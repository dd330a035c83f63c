// The window over a real core: pages and their order before and after the
// login, every control of the catalogue and of the window's control tables
// present under its name and bound to the form model, the enabling rules, the
// message boxes, the help window and the file dialogs.

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QTimer>
#include <QGroupBox>
#include <QScrollBar>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <fstream>
#include <regex>
#include <set>
#include <thread>

#include "app/access_level.h"
#include "platform/settings_store.h"
#include "params/catalogue.h"
#include "ui/file_dialogs.h"
#include "ui/help_window.h"
#include "ui/window_layout.h"
#include "support/scoped_zone.h"
#include "support/test_env.h"
#include "window_fixture.h"

namespace qrm {
namespace {

using test::WindowTest;

// Every control name the window's behaviour refers to, besides the
// catalogue's own rows.
constexpr const char* kNamedControls[] = {
    "button_AutoTune_Copy",
    "button_AutoTune_Tuning_Start",
    "button_AutoTune_Tuning_Stop",
    "button_COPY_DISP_ALT_TEXT1",
    "button_COPY_DISP_ALT_TEXT3",
    "button_COPY_DISP_ALT_TEXT4",
    "button_COPY_DISP_DEF_TEXT1",
    "button_COPY_DISP_DEF_TEXT4",
    "button_COPY_DISP_STARTUP_TEXT1",
    "button_COPY_DISP_STARTUP_TEXT4",
    "button_Chart_Temp_Set",
    "button_DSO_StartLogging",
    "button_DSO_StopLogging",
    "button_ExpertTempLoadDefault",
    "button_ExportConfig",
    "button_FastChartLoadData",
    "button_ImportConfig",
    "button_JumpToInternalBootloader",
    "button_LUT1_Cancel",
    "button_LUT1_Start",
    "button_LUT2_Cancel",
    "button_LUT2_Start",
    "button_LUT_Download",
    "button_LUT_LoadCSVFile",
    "button_LoadHex",
    "button_PAR_ADS_SELFT_TRIGGER1",
    "button_PAR_ADS_SELFT_TRIGGER2",
    "button_PAR_SINK_FILTER_RESET",
    "button_ParRead",
    "button_ReadConfig",
    "button_ResetDevice",
    "button_Reset",
    "button_Send_vupar_String",
    "button_SetAddress_Set",
    "button_SetAsFloat32Param",
    "button_SetAsint32Param",
    "button_SetDeviceAddressForServiceCom",
    "button_SetMonitorlogIntervall",
    "button_UpdateDevice",
    "button_VuParCom_ReadLimit",
    "button_WriteConfig",
    "button_create_vuparFile",
    "button_login",
    "chart1",
    "chart2",
    "checkBox_AutoTune_UseRamp",
    "checkBox_AutoTuning_DPartDampingValue",
    "checkBox_AutoTuning_UseSlowPI_Values",
    "checkBox_Chart_Aux_Left_AutoScale",
    "checkBox_Chart_Aux_Right_AutoScale",
    "checkBox_Chart_CtrVar1",
    "checkBox_Chart_CtrVar2",
    "checkBox_Chart_Current1",
    "checkBox_Chart_Current2",
    "checkBox_Chart_ObjTemp1",
    "checkBox_Chart_ObjTemp2",
    "checkBox_Chart_Temp_AutoScroll",
    "checkBox_Chart_Temp_Left_AutoScale",
    "checkBox_DSO_IsoTimes",
    "checkBox_DisableSericeCom",
    "checkBox_EnableDebugOutput",
    "checkBox_Enable_SetAddress",
    "checkBox_ExportAllValuesToCSV",
    "checkBox_ExportIsoTimes",
    "checkBox_FastChart_CtrlV1",
    "checkBox_FastChart_CtrlV2",
    "checkBox_FastChart_CtrlV_AutoScale",
    "checkBox_FastChart_Current1",
    "checkBox_FastChart_Current2",
    "checkBox_FastChart_Current_AutoScale",
    "checkBox_FastChart_ObjT_AutoScale",
    "checkBox_FastChart_ObjTemp1",
    "checkBox_FastChart_ObjTemp2",
    "checkBox_ImportExpertSettings",
    "comboBox_AutoTune_TEC_Instance",
    "comboBox_AutoTune_ThermalModelSpeed",
    "comboBox_ExpertTempLoadDefault",
    "comboBox_FastChartNrOfPoints",
    "comboBox_PAR_ADS_SELFT_AUTOERR1",
    "comboBox_PAR_ADS_SELFT_AUTOERR2",
    "comboBox_PAR_DEV_TEMPM_MODE",
    "comboBox_PAR_DISP_ALT_MODE1",
    "comboBox_PAR_DISP_ALT_MODE4",
    "comboBox_PAR_DISP_TYPE",
    "comboBox_PAR_FAN_ENABLE1",
    "comboBox_PAR_FAN_ENABLE2",
    "comboBox_PAR_FAN_ERROR_DISABLE1",
    "comboBox_PAR_FAN_ERROR_DISABLE2",
    "comboBox_PAR_FAN_SPEED_BYPASS1",
    "comboBox_PAR_FAN_SPEED_BYPASS2",
    "comboBox_PAR_FAN_SPEED_FPWM",
    "comboBox_PAR_FAN_TEMP_ACT_SRC1",
    "comboBox_PAR_FAN_TEMP_ACT_SRC2",
    "comboBox_PAR_FLASH_SAVE_OFF",
    "comboBox_PAR_GENERAL_MODE",
    "comboBox_PAR_GPIO_CHANNEL1",
    "comboBox_PAR_GPIO_CHANNEL8",
    "comboBox_PAR_HWTEST_STATE",
    "comboBox_PAR_HW_TEST_MODE",
    "comboBox_PAR_IN_VOLT_RANGE",
    "comboBox_PAR_MODELIZATION_MODE1",
    "comboBox_PAR_MODELIZATION_MODE2",
    "comboBox_PAR_OBJECT_ACT_SOURCE1",
    "comboBox_PAR_OBJECT_ACT_SOURCE2",
    "comboBox_PAR_OUTPUTSTAGE_SWF",
    "comboBox_PAR_PBC_GPIO_FUNC1",
    "comboBox_PAR_PBC_GPIO_FUNC2",
    "comboBox_PAR_PBC_GPIO_FUNC3",
    "comboBox_PAR_PBC_GPIO_FUNC4",
    "comboBox_PAR_PBC_GPIO_FUNC5",
    "comboBox_PAR_PBC_GPIO_FUNC6",
    "comboBox_PAR_PBC_GPIO_FUNC7",
    "comboBox_PAR_PBC_GPIO_FUNC8",
    "comboBox_PAR_PBC_GPIO_HWCONF1",
    "comboBox_PAR_PBC_GPIO_HWCONF8",
    "comboBox_PAR_PBC_GPIO_LOGIC1",
    "comboBox_PAR_PBC_GPIO_LOGIC8",
    "comboBox_PAR_PELT_POLARITY1",
    "comboBox_PAR_PELT_POLARITY2",
    "comboBox_PAR_PUMP_TEMP_SRC1",
    "comboBox_PAR_PUMP_TEMP_SRC2",
    "comboBox_PAR_TCTRL_CYCLE1",
    "comboBox_PAR_TCTRL_CYCLE2",
    "comboBox_PAR_TEC1_MODE",
    "comboBox_PAR_TEC2_MODE",
    "comboBox_PAR_TEC_EN1",
    "comboBox_PAR_TEC_EN2",
    "comboBox_PAR_TOBJ_IOUT21",
    "comboBox_PAR_TOBJ_IOUT22",
    "comboBox_PAR_TOBJ_MEAS_TYPE1",
    "comboBox_PAR_TOBJ_MEAS_TYPE2",
    "comboBox_PAR_TOBJ_OBSERVE_MODE1",
    "comboBox_PAR_TOBJ_OBSERVE_MODE2",
    "comboBox_PAR_TOBJ_PGA_BYPASS1",
    "comboBox_PAR_TOBJ_PGA_BYPASS2",
    "comboBox_PAR_TOBJ_SENS_TYPE1",
    "comboBox_PAR_TOBJ_SENS_TYPE2",
    "comboBox_PAR_TSINK1_MODE",
    "comboBox_PAR_TSINK2_MODE",
    "comboBox_PAR_TSINK_DIS_NEG_ERR1",
    "comboBox_PAR_TSINK_DIS_NEG_ERR2",
    "comboBox_ServiceSoftware_Connection",
    "comboBox_TempMeasCh1PGAGain",
    "comboBox_TempMeasCh1_ISource",
    "comboBox_TempMeasCh2PGAGain",
    "comboBox_TempMeasCh2_ISource",
    "groupBox_ExpertTempLoadDefault",
    "groupBox_SystemDebugValues",
    "groupBox_TEC1_DriverDebugVal",
    "groupBox_TEC2_DriverDebugVal",
    "labelM_PAR_VER_HW_SERNR",
    "labelM_PAR_VER_HW_VERSION",
    "label_ATune_Hint",
    "label_AutoTune_2a",
    "label_AutoTune_2d",
    "label_AutoTune_Kp",
    "label_AutoTune_Ku",
    "label_AutoTune_RampMaxSpeed",
    "label_AutoTune_RampProxWidth",
    "label_AutoTune_SlowKp",
    "label_AutoTune_SlowTi",
    "label_AutoTune_Status",
    "label_AutoTune_Td",
    "label_AutoTune_Ti",
    "label_AutoTune_Tu",
    "label_AutoTuning_DPartDampingValue",
    "label_Bar_ActCurrent1",
    "label_Bar_ActCurrent2",
    "label_Bar_ActVoltage1",
    "label_Bar_ActVoltage2",
    "label_Bar_ObjectTemp1",
    "label_Bar_ObjectTemp2",
    "label_CurrentErrorNumber",
    "label_DSO_NrOfLogEntrys",
    "label_DeviceAddressForServiceCom",
    "label_DriverStatus",
    "label_ErrorDescription",
    "label_Ethernet_IP",
    "label_FastChart_PointsInCache",
    "label_LUT1_Status",
    "label_LUT2_Status",
    "label_LUT_Download_Info",
    "label_LUT_Hint1",
    "label_LUT_Hint2",
    "label_Logger_AnzEntries",
    "label_M10V",
    "label_M33V",
    "label_MPWR",
    "label_Mon_PAR_DEVICE_TYPE",
    "label_MoniBasePlateTemp",
    "label_MoniTempObj1_ADC",
    "label_MoniTempObj2_ADC",
    "label_MonitorCH1ActualOutputPower",
    "label_MonitorCH2ActualOutputPower",
    "label_MonitorLoggingInterval",
    "label_ObjectSensorType1",
    "label_ObjectSensorType2",
    "label_PAR_ADS_SELFT_AUTOERR1",
    "label_PAR_ADS_SELFT_AUTOERR2",
    "label_PAR_ADS_SELFT_AVDD1",
    "label_PAR_ADS_SELFT_AVDD2",
    "label_PAR_ADS_SELFT_IRS1",
    "label_PAR_ADS_SELFT_IRS2",
    "label_PAR_ADS_SELFT_PERIOD1",
    "label_PAR_ADS_SELFT_PERIOD2",
    "label_PAR_ADS_SELFT_TRIGGER1",
    "label_PAR_ADS_SELFT_TRIGGER2",
    "label_PAR_ADS_SELFT_VREF1",
    "label_PAR_ADS_SELFT_VREF2",
    "label_PAR_ALT_TARGET_TEMP11",
    "label_PAR_ALT_TARGET_TEMP12",
    "label_PAR_ALT_TARGET_TEMP13",
    "label_PAR_ALT_TARGET_TEMP21",
    "label_PAR_ALT_TARGET_TEMP22",
    "label_PAR_ALT_TARGET_TEMP23",
    "label_PAR_AUTORESET_TIME",
    "label_PAR_CONECT_WATCH_DOG",
    "label_PAR_COOLHEAT_ONLY_HIGHT1",
    "label_PAR_COOLHEAT_ONLY_HIGHT2",
    "label_PAR_COOLHEAT_ONLY_LOWT1",
    "label_PAR_COOLHEAT_ONLY_LOWT2",
    "label_PAR_DEBUG_ABS_PWM_LA1",
    "label_PAR_DEBUG_ABS_PWM_LA2",
    "label_PAR_DEBUG_ABS_PWM_LB1",
    "label_PAR_DEBUG_ABS_PWM_LB2",
    "label_PAR_DEBUG_I1A",
    "label_PAR_DEBUG_I1B",
    "label_PAR_DEBUG_I2A",
    "label_PAR_DEBUG_I2B",
    "label_PAR_DEBUG_REL_PWM_LEV1",
    "label_PAR_DEBUG_REL_PWM_LEV2",
    "label_PAR_DEBUG_U1A",
    "label_PAR_DEBUG_U1B",
    "label_PAR_DEBUG_U2A",
    "label_PAR_DEBUG_U2B",
    "label_PAR_DEVICE_TYPE",
    "label_PAR_DEV_TEMPM_ILIMIT",
    "label_PAR_DEV_TEMPM_MODE",
    "label_PAR_DEV_TEMPM_TLIMIT",
    "label_PAR_DISP_ALT_MODE1",
    "label_PAR_DISP_ALT_MODE4",
    "label_PAR_DISP_ALT_TEXT1",
    "label_PAR_DISP_ALT_TEXT3",
    "label_PAR_DISP_ALT_TEXT4",
    "label_PAR_DISP_DEF_TEXT1",
    "label_PAR_DISP_DEF_TEXT4",
    "label_PAR_DISP_STARTUP_TEXT1",
    "label_PAR_DISP_STARTUP_TEXT4",
    "label_PAR_DISP_TYPE",
    "label_PAR_ERROR_INSTANCE",
    "label_PAR_ERROR_PARAMETER",
    "label_PAR_FAN_ACT_SPEED1",
    "label_PAR_FAN_ACT_SPEED2",
    "label_PAR_FAN_ENABLE1",
    "label_PAR_FAN_ENABLE2",
    "label_PAR_FAN_ERROR_DISABLE1",
    "label_PAR_FAN_ERROR_DISABLE2",
    "label_PAR_FAN_REL_COOL_POWER1",
    "label_PAR_FAN_REL_COOL_POWER2",
    "label_PAR_FAN_SPEED_BYPASS1",
    "label_PAR_FAN_SPEED_BYPASS2",
    "label_PAR_FAN_SPEED_FPWM",
    "label_PAR_FAN_SPEED_KP1",
    "label_PAR_FAN_SPEED_KP2",
    "label_PAR_FAN_SPEED_MAX1",
    "label_PAR_FAN_SPEED_MAX2",
    "label_PAR_FAN_SPEED_MIN1",
    "label_PAR_FAN_SPEED_MIN2",
    "label_PAR_FAN_SPEED_START1",
    "label_PAR_FAN_SPEED_START2",
    "label_PAR_FAN_SPEED_STOP1",
    "label_PAR_FAN_SPEED_STOP2",
    "label_PAR_FAN_SPEED_TD1",
    "label_PAR_FAN_SPEED_TD2",
    "label_PAR_FAN_SPEED_TI1",
    "label_PAR_FAN_SPEED_TI2",
    "label_PAR_FAN_TEMPR_KP1",
    "label_PAR_FAN_TEMPR_KP2",
    "label_PAR_FAN_TEMPR_TD1",
    "label_PAR_FAN_TEMPR_TD2",
    "label_PAR_FAN_TEMPR_TI1",
    "label_PAR_FAN_TEMPR_TI2",
    "label_PAR_FAN_TEMP_ACT_SRC1",
    "label_PAR_FAN_TEMP_ACT_SRC2",
    "label_PAR_FAN_TEMP_TARGET1",
    "label_PAR_FAN_TEMP_TARGET2",
    "label_PAR_FLASH_SAVE_OFF",
    "label_PAR_GENERAL_MODE",
    "label_PAR_GPIO_CHANNEL1",
    "label_PAR_GPIO_CHANNEL8",
    "label_PAR_HWTEST_COMM_ERR_EN",
    "label_PAR_HWTEST_GPIO_ERR_EN",
    "label_PAR_HWTEST_STATE",
    "label_PAR_HW_TEST_MODE",
    "label_PAR_IN_VOLT_RANGE",
    "label_PAR_MIN_FW_VERSION_Moni",
    "label_PAR_MIN_FW_VERSION",
    "label_PAR_MODELIZATION_MODE1",
    "label_PAR_MODELIZATION_MODE2",
    "label_PAR_NTC_SINK_CH1_ADC",
    "label_PAR_NTC_SINK_CH2_ADC",
    "label_PAR_NTC_SINK_CH3_ADC",
    "label_PAR_NTC_SINK_CH4_ADC",
    "label_PAR_OBJ1_TEMPERATURE",
    "label_PAR_OBJ2_TEMPERATURE",
    "label_PAR_OBJECT_ACT_SOURCE1",
    "label_PAR_OBJECT_ACT_SOURCE2",
    "label_PAR_OBJECT_MEAS_T1",
    "label_PAR_OBJECT_MEAS_T2",
    "label_PAR_OUTPUTSTAGE_SWF",
    "label_PAR_OUTPUT_POWER_LIMIT",
    "label_PAR_OUT_CURRENT_MAX",
    "label_PAR_OUT_CURRENT_SUM",
    "label_PAR_PBC_GPIO1_InputState",
    "label_PAR_PBC_GPIO8_InputState",
    "label_PAR_PBC_GPIO_FUNC1",
    "label_PAR_PBC_GPIO_FUNC8",
    "label_PAR_PBC_GPIO_HWCONF1",
    "label_PAR_PBC_GPIO_HWCONF8",
    "label_PAR_PBC_GPIO_LOGIC1",
    "label_PAR_PBC_GPIO_LOGIC8",
    "label_PAR_PBC_RES_InputState",
    "label_PAR_PBC_TT_UPDOWN_MAX1",
    "label_PAR_PBC_TT_UPDOWN_MAX2",
    "label_PAR_PBC_TT_UPDOWN_MIN1",
    "label_PAR_PBC_TT_UPDOWN_MIN2",
    "label_PAR_PBC_TT_UPDOWN_STEP1",
    "label_PAR_PBC_TT_UPDOWN_STEP2",
    "label_PAR_PELT1_MAXDT",
    "label_PAR_PELT1_MAXI",
    "label_PAR_PELT1_NORM_INOM",
    "label_PAR_PELT2_MAXDT",
    "label_PAR_PELT2_MAXI",
    "label_PAR_PELT2_NORM_INOM",
    "label_PAR_PELT_POLARITY1",
    "label_PAR_PELT_POLARITY2",
    "label_PAR_PID_LIM_N1",
    "label_PAR_PID_LIM_N2",
    "label_PAR_PID_LIM_P1",
    "label_PAR_PID_LIM_P2",
    "label_PAR_PUMP_OFF_THRESHOLD1",
    "label_PAR_PUMP_OFF_THRESHOLD2",
    "label_PAR_PUMP_ON_THRESHOLD1",
    "label_PAR_PUMP_ON_THRESHOLD2",
    "label_PAR_PUMP_TEMP_SRC1",
    "label_PAR_PUMP_TEMP_SRC2",
    "label_PAR_RACK_OUTPUT_CH1",
    "label_PAR_RACK_OUTPUT_CH2",
    "label_PAR_RESISTOR_MAXI1",
    "label_PAR_RESISTOR_MAXI2",
    "label_PAR_RESISTOR_RESISTANCE1",
    "label_PAR_RESISTOR_RESISTANCE2",
    "label_PAR_RS485_1_ADDRESS",
    "label_PAR_RS485_1_RPL_DELAY",
    "label_PAR_SINK1_TEMPERATURE",
    "label_PAR_SINK2_TEMPERATURE",
    "label_PAR_SINK_FILTER_RESET",
    "label_PAR_SINK_MEAS_T1",
    "label_PAR_SINK_MEAS_T2",
    "label_PAR_STABILITY_IND_MAXT1",
    "label_PAR_STABILITY_IND_MAXT2",
    "label_PAR_STABILITY_IND_TEMP1",
    "label_PAR_STABILITY_IND_TEMP2",
    "label_PAR_STABILITY_IND_TIME1",
    "label_PAR_STABILITY_IND_TIME2",
    "label_PAR_SUPPLY_LIM_ERR_TIME1",
    "label_PAR_SUPPLY_LIM_ERR_TIME2",
    "label_PAR_SYM_CORR1",
    "label_PAR_SYM_CORR2",
    "label_PAR_SYSTICK_AVG_CYCLE",
    "label_PAR_SYSTICK_MAX_CYCLE",
    "label_PAR_TCTRL_CYCLE1",
    "label_PAR_TCTRL_CYCLE2",
    "label_PAR_TEC1_Act_I",
    "label_PAR_TEC1_Act_U",
    "label_PAR_TEC1_ERRORLIMIT_I",
    "label_PAR_TEC1_ERRORLIMIT_U",
    "label_PAR_TEC1_LIMIT_I",
    "label_PAR_TEC1_LIMIT_U",
    "label_PAR_TEC1_MODE",
    "label_PAR_TEC1_Set_I",
    "label_PAR_TEC1_Set_U",
    "label_PAR_TEC2_Act_I",
    "label_PAR_TEC2_Act_U",
    "label_PAR_TEC2_ERRORLIMIT_I",
    "label_PAR_TEC2_ERRORLIMIT_U",
    "label_PAR_TEC2_LIMIT_I",
    "label_PAR_TEC2_LIMIT_U",
    "label_PAR_TEC2_MODE",
    "label_PAR_TEC2_Set_I",
    "label_PAR_TEC2_Set_U",
    "label_PAR_TEC_EN1",
    "label_PAR_TEC_EN2",
    "label_PAR_TEMP1_CTRL_VAR",
    "label_PAR_TEMP1_NOM_RAMP_NOM",
    "label_PAR_TEMP1_NOM_RAMP_S2",
    "label_PAR_TEMP1_NOM_RAMP_T",
    "label_PAR_TEMP1_REGUL_D_PT1",
    "label_PAR_TEMP1_REGUL_KP",
    "label_PAR_TEMP1_REGUL_NOM",
    "label_PAR_TEMP1_REGUL_TD",
    "label_PAR_TEMP1_REGUL_TI",
    "label_PAR_TEMP2_CTRL_VAR",
    "label_PAR_TEMP2_NOM_RAMP_NOM",
    "label_PAR_TEMP2_NOM_RAMP_S2",
    "label_PAR_TEMP2_NOM_RAMP_T",
    "label_PAR_TEMP2_REGUL_D_PT1",
    "label_PAR_TEMP2_REGUL_KP",
    "label_PAR_TEMP2_REGUL_NOM",
    "label_PAR_TEMP2_REGUL_TD",
    "label_PAR_TEMP2_REGUL_TI",
    "label_PAR_TO1_ADCADJ_A0",
    "label_PAR_TO1_ADCADJ_A1",
    "label_PAR_TO2_ADCADJ_A0",
    "label_PAR_TO2_ADCADJ_A1",
    "label_PAR_TOBJECT1_OVER",
    "label_PAR_TOBJECT1_UNDER",
    "label_PAR_TOBJECT2_OVER",
    "label_PAR_TOBJECT2_UNDER",
    "label_PAR_TOBJ_IOUT21",
    "label_PAR_TOBJ_IOUT22",
    "label_PAR_TOBJ_MAX_R1",
    "label_PAR_TOBJ_MAX_R2",
    "label_PAR_TOBJ_MAX_T1",
    "label_PAR_TOBJ_MAX_T2",
    "label_PAR_TOBJ_MAX_U1",
    "label_PAR_TOBJ_MAX_U2",
    "label_PAR_TOBJ_MEAS_TYPE1",
    "label_PAR_TOBJ_MEAS_TYPE2",
    "label_PAR_TOBJ_MIN_R1",
    "label_PAR_TOBJ_MIN_R2",
    "label_PAR_TOBJ_MIN_T1",
    "label_PAR_TOBJ_MIN_T2",
    "label_PAR_TOBJ_MIN_U1",
    "label_PAR_TOBJ_MIN_U2",
    "label_PAR_TOBJ_NTC_R11",
    "label_PAR_TOBJ_NTC_R12",
    "label_PAR_TOBJ_NTC_R21",
    "label_PAR_TOBJ_NTC_R22",
    "label_PAR_TOBJ_NTC_R31",
    "label_PAR_TOBJ_NTC_R32",
    "label_PAR_TOBJ_NTC_T11",
    "label_PAR_TOBJ_NTC_T12",
    "label_PAR_TOBJ_NTC_T21",
    "label_PAR_TOBJ_NTC_T22",
    "label_PAR_TOBJ_NTC_T31",
    "label_PAR_TOBJ_NTC_T32",
    "label_PAR_TOBJ_OBSERVE_MODE1",
    "label_PAR_TOBJ_OBSERVE_MODE2",
    "label_PAR_TOBJ_PGA_BYPASS1",
    "label_PAR_TOBJ_PGA_BYPASS2",
    "label_PAR_TOBJ_R1",
    "label_PAR_TOBJ_R2",
    "label_PAR_TOBJ_RP1",
    "label_PAR_TOBJ_RP2",
    "label_PAR_TOBJ_SENS_TYPE1",
    "label_PAR_TOBJ_SENS_TYPE2",
    "label_PAR_TOBJ_TADJ_A01",
    "label_PAR_TOBJ_TADJ_A02",
    "label_PAR_TOBJ_TADJ_A11",
    "label_PAR_TOBJ_TADJ_A12",
    "label_PAR_TOBJ_U1",
    "label_PAR_TOBJ_U2",
    "label_PAR_TOBJ_VOLT_CONV_RT1",
    "label_PAR_TOBJ_VOLT_CONV_RT2",
    "label_PAR_TOBJ_VOLT_CONV_RU1",
    "label_PAR_TOBJ_VOLT_CONV_RU2",
    "label_PAR_TOBJ_VOLT_CONV_SLO1",
    "label_PAR_TOBJ_VOLT_CONV_SLO2",
    "label_PAR_TO_MAX_RAMP1",
    "label_PAR_TO_MAX_RAMP2",
    "label_PAR_TS1_ADCADJ_A0",
    "label_PAR_TS1_ADCADJ_A1",
    "label_PAR_TS2_ADCADJ_A0",
    "label_PAR_TS2_ADCADJ_A1",
    "label_PAR_TSINK1_FIXED_TEMP",
    "label_PAR_TSINK1_MODE",
    "label_PAR_TSINK1_TEMP_OVER",
    "label_PAR_TSINK1_TEMP_UNDER",
    "label_PAR_TSINK2_FIXED_TEMP",
    "label_PAR_TSINK2_MODE",
    "label_PAR_TSINK2_TEMP_OVER",
    "label_PAR_TSINK2_TEMP_UNDER",
    "label_PAR_TSINK_DIS_NEG_ERR1",
    "label_PAR_TSINK_DIS_NEG_ERR2",
    "label_PAR_TSINK_MAX_R1",
    "label_PAR_TSINK_MAX_R2",
    "label_PAR_TSINK_MAX_T1",
    "label_PAR_TSINK_MAX_T2",
    "label_PAR_TSINK_MIN_R1",
    "label_PAR_TSINK_MIN_R2",
    "label_PAR_TSINK_MIN_T1",
    "label_PAR_TSINK_MIN_T2",
    "label_PAR_TSINK_NTC_R11",
    "label_PAR_TSINK_NTC_R12",
    "label_PAR_TSINK_NTC_R21",
    "label_PAR_TSINK_NTC_R22",
    "label_PAR_TSINK_NTC_R31",
    "label_PAR_TSINK_NTC_R32",
    "label_PAR_TSINK_NTC_T11",
    "label_PAR_TSINK_NTC_T12",
    "label_PAR_TSINK_NTC_T21",
    "label_PAR_TSINK_NTC_T22",
    "label_PAR_TSINK_NTC_T31",
    "label_PAR_TSINK_NTC_T32",
    "label_PAR_TSINK_R1",
    "label_PAR_TSINK_R2",
    "label_PAR_TSINK_TADJ_A01",
    "label_PAR_TSINK_TADJ_A02",
    "label_PAR_TSINK_TADJ_A11",
    "label_PAR_TSINK_TADJ_A12",
    "label_PAR_TSINK_VPS1",
    "label_PAR_TSINK_VPS2",
    "label_PAR_TS_MAX_RAMP1",
    "label_PAR_TS_MAX_RAMP2",
    "label_PAR_UART_BAUDRATE1",
    "label_PAR_UART_BAUDRATE3",
    "label_PAR_UART_DELAY3",
    "label_PAR_VER_HW_SERNR",
    "label_PAR_VER_HW_VERSION",
    "label_PAR_VU_TOBJ_RV1",
    "label_PAR_VU_TOBJ_RV2",
    "label_PAR_VU_TSINK_RV1",
    "label_PAR_VU_TSINK_RV2",
    "label_RS485_CH1_BaudRate",
    "label_ServiceSoftware_Connection",
    "label_SinkSensorType1",
    "label_SinkSensorType2",
    "label_TargetObjectTemp1",
    "label_TargetObjectTemp2",
    "label_TempMeasCh1PGAGain",
    "label_TempMeasCh1_ISource",
    "label_TempMeasCh2PGAGain",
    "label_TempMeasCh2_ISource",
    "label_TimeBase_DSO",
    "label_TimeBase_TempCtrl1",
    "label_TimeBase_TempCtrl2",
    "label_UniqueId",
    "label_connect",
    "label_log_file",
    "label_status",
    "label_uc_BuildNumber",
    "label_uc_Version",
    "linkLabel_DisplayShowInstructions",
    "listBox1",
    "listBox_QueryResult",
    "panel_connect",
    "progressBar_AutoTune",
    "progressBar_Bootloader",
    "progressBar_LUT_Download",
    "tabControl_Expert",
    "tabControl_GPIO",
    "tabPage_AdsSelfCheck",
    "tabPage_Advanced",
    "tabPage_AutoTuning",
    "tabPage_Chart",
    "tabPage_Control",
    "tabPage_Debug",
    "tabPage_Display",
    "tabPage_FAN",
    "tabPage_FastChart",
    "tabPage_GPIODetail",
    "tabPage_GPIOGeneral",
    "tabPage_GPIO",
    "tabPage_LUT",
    "tabPage_Maintenance",
    "tabPage_Misc",
    "tabPage_Monitor",
    "tabPage_Settings",
    "tabPage_TempConversion",
    "tabPage_TempMeas",
    "tabPage_Temp_PID",
    "tabPage_TemperatureObject",
    "tabPage_TemperatureSink",
    "tabPage_VU",
    "textBox_ApplicationArguments",
    "textBox_Chart_Aux_Left_Max",
    "textBox_Chart_Aux_Left_Min",
    "textBox_Chart_Aux_Right_Max",
    "textBox_Chart_Aux_Right_Min",
    "textBox_Chart_Temp_Left_Max",
    "textBox_Chart_Temp_Left_Min",
    "textBox_Chart_Temp_NrOfPoints",
    "textBox_DeviceAddressForServiceCom",
    "textBox_Ethernet_IP",
    "textBox_FastChart_CtrlV_Max",
    "textBox_FastChart_CtrlV_Min",
    "textBox_FastChart_Current_Max",
    "textBox_FastChart_Current_Min",
    "textBox_FastChart_ObjT_Max",
    "textBox_FastChart_ObjT_Min",
    "textBox_HiComSpeed",
    "textBox_InitialComSpeed",
    "textBox_LUT1_NrOfRep",
    "textBox_LUT1_TableToExe",
    "textBox_LUT2_NrOfRep",
    "textBox_LUT2_TableToExe",
    "textBox_MonitorLoggingInterval",
    "textBox_PAR_DEVICE_TYPE",
    "textBox_PAR_DISP_ALT_TEXT3",
    "textBox_PAR_HWTEST_COMM_ERR_EN",
    "textBox_PAR_HWTEST_GPIO_ERR_EN",
    "textBox_PAR_MIN_FW_VERSION",
    "textBox_PAR_OUT_CURRENT_MAX",
    "textBox_PAR_RS485_1_ADDRESS",
    "textBox_PAR_SUPPLY_LIM_ERR_TIME1",
    "textBox_PAR_SUPPLY_LIM_ERR_TIME2",
    "textBox_PAR_TEC1_Set_I",
    "textBox_PAR_TEC1_Set_U",
    "textBox_PAR_TEC2_Set_I",
    "textBox_PAR_TEC2_Set_U",
    "textBox_PAR_TEMP1_NOM_RAMP_S2",
    "textBox_PAR_TEMP1_NOM_RAMP_T",
    "textBox_PAR_TEMP1_REGUL_D_PT1",
    "textBox_PAR_TEMP1_REGUL_KP",
    "textBox_PAR_TEMP1_REGUL_TD",
    "textBox_PAR_TEMP1_REGUL_TI",
    "textBox_PAR_TEMP2_NOM_RAMP_S2",
    "textBox_PAR_TEMP2_NOM_RAMP_T",
    "textBox_PAR_TEMP2_REGUL_D_PT1",
    "textBox_PAR_TEMP2_REGUL_KP",
    "textBox_PAR_TEMP2_REGUL_TD",
    "textBox_PAR_TEMP2_REGUL_TI",
    "textBox_PAR_TO1_ADCADJ_A0",
    "textBox_PAR_TO1_ADCADJ_A1",
    "textBox_PAR_TO2_ADCADJ_A0",
    "textBox_PAR_TO2_ADCADJ_A1",
    "textBox_PAR_TOBJ_RP1",
    "textBox_PAR_TOBJ_RP2",
    "textBox_PAR_TS1_ADCADJ_A0",
    "textBox_PAR_TS1_ADCADJ_A1",
    "textBox_PAR_TS2_ADCADJ_A0",
    "textBox_PAR_TS2_ADCADJ_A1",
    "textBox_PAR_TSINK_VPS1",
    "textBox_PAR_TSINK_VPS2",
    "textBox_PAR_UART_BAUDRATE3",
    "textBox_PAR_VER_HW_SERNR",
    "textBox_PAR_VER_HW_VERSION",
    "textBox_PAR_VU_TOBJ_RV1",
    "textBox_PAR_VU_TOBJ_RV2",
    "textBox_PAR_VU_TSINK_RV1",
    "textBox_PAR_VU_TSINK_RV2",
    "textBox_ParInst",
    "textBox_ParValue",
    "textBox_PramID",
    "textBox_Send_vupar_FileString",
    "textBox_SetAddress_DevType",
    "textBox_SetAddress_NewAddress",
    "textBox_SetAddress_Option",
    "textBox_SetAddress_SN",
    "textBox_debug",
    "textBox_login",
};

// Tab captions in display order for a user who has not logged in. The tests compare the whole
// vector with tab_texts(), so an extra, missing or moved tab fails as well as a renamed one. These
// are captions, not the tabPage_ object names.
const std::vector<std::string> kUserTabs = {"Monitor",
                                            "Chart",
                                            "Fast Chart",
                                            "Operation",
                                            "Temperature Control",
                                            "Object Temperature",
                                            "Sink Temperature",
                                            "Auto Tuning",
                                            "Maintenance",
                                            "Advanced"};

// Expected captions after a successful login: the ten user tabs keep their places and the three
// extra ones follow at the end, thirteen in all. It works on a copy, so kUserTabs still describes
// the state before the login.
std::vector<std::string> with_maker_tabs() {
  std::vector<std::string> tabs = kUserTabs;
  for (const char* t : {"VU", "Control", "Debug"}) tabs.emplace_back(t);
  return tabs;
}

// Types into the editor as a user would and finishes with Return. The text is added to what the
// editor already holds, so callers that need an exact content must start from an empty field. The
// core sees nothing of it until the caller pumps.
void type_and_press_enter(QLineEdit* edit, const QString& text) {
  edit->setFocus();
  QTest::keyClicks(edit, text);
  QTest::keyClick(edit, Qt::Key_Return);
}

// Walks through the login by keyboard: the state before it, a series of refused codes, then the
// accepted one. The order matters, because the accepted code disables the field and the button,
// and no further attempt could be typed after it.
TEST_F(WindowTest, PagesBeforeAndAfterLogin) {
  EXPECT_EQ(window->tab_texts(), kUserTabs);
  auto* login = widget<QLineEdit>("textBox_login");
  auto* button = widget<QPushButton>("button_login");
  ASSERT_TRUE(login && button);
  // Password mode only masks what is drawn. text() still returns the real characters, so the
  // checks for an empty field below are meaningful.
  EXPECT_EQ(login->echoMode(), QLineEdit::Password);
  // isHidden() is asked instead of isVisible(), because a group on a tab that is not current is
  // not visible either, whether or not it was hidden itself. isHidden() reports just the group's
  // own state.
  for (const char* g : kMakerGroups) EXPECT_TRUE(widget<QGroupBox>(g)->isHidden()) << g;

  // Refused codes: the field is emptied and nothing is added.
  for (const char* wrong : {"zazor ", "Zazor", "zazo", " zazor", "x"}) {
    // The variants differ from the accepted code by a trailing space, the case of one letter, a
    // missing last letter and a leading space, so the comparison must be exact, without trimming
    // or case folding. Each attempt relies on the one before having emptied the field, otherwise
    // the texts would join up.
    type_and_press_enter(login, QString::fromUtf8(wrong));
    pump();
    // The pump before this line makes the full round trip: the typed text and the Return go to the
    // core, and the core's reply that empties the field comes back to the widget.
    EXPECT_EQ(login->text(), QString()) << wrong;
    EXPECT_EQ(window->tab_texts(), kUserTabs) << wrong;
    // A refusal must not lock the login, so the button stays usable for the next try.
    EXPECT_TRUE(button->isEnabled());
  }

  // The code and Enter work like the button.
  type_and_press_enter(login, QStringLiteral("zazor"));
  pump();
  // The comparison covers order too: the added tabs must come after the user tabs, not between
  // them.
  EXPECT_EQ(window->tab_texts(), with_maker_tabs());
  EXPECT_EQ(login->text(), QString());
  // Once the code is accepted, field and button are both switched off, so the login cannot be
  // repeated in the same window.
  EXPECT_FALSE(login->isEnabled());
  EXPECT_FALSE(button->isEnabled());
  for (const char* g : kMakerGroups) EXPECT_FALSE(widget<QGroupBox>(g)->isHidden()) << g;
}

// Covers the login by mouse, with a code hash taken from a settings file in place of the built-in
// one. The hash is made by set_access_code, read back as the stored text and handed to the core,
// so the test passes through the same stored form that a later start would find.
TEST_F(WindowTest, LoginButtonWithStoredCodeHash) {
  // A code changed with --set-access-code replaces the default one.
  std::string error;
  // This file lies directly in the temporary folder, not in a TestHome, so it may still hold an
  // entry from an earlier run. Setting the code again below replaces what this test reads.
  SettingsStore store(QDir::tempPath().toStdString() + "/qrm-ui-test-access.ini");
  ASSERT_TRUE(set_access_code(store, "s3cret", error)) << error;
  const std::string stored = store.get(kAccessSection, kAccessCodeKey, "");
  EXPECT_EQ(stored.find("s3cret"), std::string::npos);  // never in clear
  // The hash is set through the core's loop, like other changes to the core in these tests, and
  // on_core returns after the loop has run it. The first login attempt below therefore already
  // meets the new hash.
  on_core([&] { core->set_access_code_hash(stored); });

  auto* login = widget<QLineEdit>("textBox_login");
  // The default code is tried first and the stored one second, in the same field. The second
  // attempt can only succeed if the first left the field empty and still enabled, because
  // keyClicks adds to the present text.
  for (const char* code : {"zazor", "s3cret"}) {
    login->setFocus();
    QTest::keyClicks(login, QString::fromUtf8(code));
    // Pumping here brings the typed text into the form model before the click is made, so the core
    // has the full code when it handles the button.
    pump();
    QTest::mouseClick(widget<QPushButton>("button_login"), Qt::LeftButton);
    pump();
  }
  EXPECT_EQ(window->tab_texts(), with_maker_tabs());
}

// Checks in two steps that names lead to controls: first that the window has a widget for each
// name the catalogue and the table above mention, then that the form model knows what the window
// has bound. Failures are gathered into one text, so a single run shows all the gaps.
TEST_F(WindowTest, EveryNamedControlExistsAndIsBound) {
  // A set, because a name can occur in the catalogue and in kNamedControls. It is then reported
  // once, and the list comes out sorted.
  std::set<std::string> missing;
  for (const CatalogueRow& row : catalogue()) {
    for (std::string_view name : {row.label, row.editor}) {
      // A catalogue row may have a label without an editor or the reverse. The absent one is an
      // empty name and is not looked up.
      if (name.empty()) continue;
      if (!window->binding().widget(std::string(name))) missing.insert(std::string(name));
    }
  }
  for (const char* name : kNamedControls) {
    const std::string n = name;
    // Pages, page controls and the two charts are looked up in the widget tree instead of in the
    // binding. rfind with start position 0 is a prefix test: it gives 0 for tabPage_Chart with the
    // prefix tabPage_, and npos for label_status.
    const bool page_or_chart =
        n.rfind("tabPage_", 0) == 0 || n.rfind("tabControl_", 0) == 0 || n == "chart1" || n == "chart2";
    if (page_or_chart) {
      // findChild searches all levels below the window by object name, so the page may sit inside
      // a nested page control.
      if (!window->findChild<QWidget*>(QString::fromStdString(n))) missing.insert(n);
    } else if (!window->binding().widget(n)) {
      missing.insert(n);
    }
  }
  std::string list;
  for (const std::string& m : missing) list += m + " ";
  EXPECT_TRUE(missing.empty()) << missing.size() << " missing: " << list;

  // Bound means: the form model has the control, of the same kind.
  std::string unbound;
  // The form model is read on the core's loop. Capturing the result by reference is fine here,
  // because on_core pumps the loop before it returns and the string is still in scope.
  on_core([&] {
    for (const std::string& name : window->binding().names()) {
      // The null test has to come first, since kind() is asked through the pointer. A control of
      // the wrong kind counts as unbound just like a missing one.
      const Control* c = core->form().find(name);
      if (!c || c->kind() != window->binding().kind(name)) unbound += name + " ";
    }
  });
  EXPECT_EQ(unbound, "");
}

// The core, not the window, gives every control its start-up state, so a core
// without a window (headless mode, the remote server) has the same controls:
// a fresh core already holds every control the window binds, of the same kind,
// with a caption wherever the window shows one.
TEST(WindowControls, EveryWindowControlExistsInACoreWithoutAWindow) {
  // This test does not use the fixture, so it must create the application itself. Qt needs a
  // QApplication before the first widget is constructed, and the window below is one.
  test::qt_app();
  // The core is neither started nor joined to the window by a bridge. What its form holds at this
  // point therefore comes from its construction alone and cannot have been copied from the window.
  ServiceCore bare;
  ui::MainWindow window;
  std::string missing, uncaptioned;
  for (const ControlState& design : window.binding().design_states()) {
    const Control* c = bare.form().find(design.name);
    // A missing control, or one of another kind, is noted once and skipped, so the caption check
    // below never works on a null pointer.
    if (!c || c->kind() != design.kind) {
      missing += design.name + " ";
      continue;
    }
    // Only the presence of a caption is compared, not its wording: the core may start with a
    // different text from the one in the window's design, but it may not be blank where the window
    // shows something.
    if (!design.text.empty() && c->text().empty()) uncaptioned += design.name + " ";
  }
  EXPECT_EQ(missing, "");
  EXPECT_EQ(uncaptioned, "");
}

// Changes one control of each kind in a single step on the core and reads the widgets afterwards.
// on_core pumps until both sides are idle, so the checks need no waiting of their own.
TEST_F(WindowTest, ChangesFromTheCoreReachTheWidgetsOfEveryKind) {
  on_core([&] {
    FormModel& f = core->form();
    f.label("label_status").set_text("Connected");
    f.panel("panel_connect").set_back(colors::kLime);
    f.label("label_PAR_OBJ1_TEMPERATURE").set_text("25.000");
    f.text_box("textBox_PAR_TEC1_Set_I").set_back(colors::kInvalid);
    // Selections count from 0, so 1 is the second entry. The check further down expects that entry
    // to read Ethernet, which ties the index in the model to the order of the items in the widget.
    f.combo_box("comboBox_ServiceSoftware_Connection").set_selected(1);
    f.check_box("checkBox_ExportAllValuesToCSV").set_checked(true);
    f.progress_bar("progressBar_Bootloader").set_value(40);
    f.list_box("listBox_QueryResult").append_line("1000: 25.0");
    f.text_box("textBox_debug").append_line("Query Timeout!");
    f.window().set_text("QRM Service Software           V 4.20");
  });
  EXPECT_EQ(widget<QLabel>("label_status")->text(), "Connected");
  // The colour role depends on the kind of widget: a panel paints its background with the Window
  // role, a line edit with Base. Reading the wrong role would give the default colour whatever the
  // core had set.
  EXPECT_EQ(window->binding().widget("panel_connect")->palette().color(QPalette::Window), QColor(0, 255, 0));
  EXPECT_EQ(widget<QLabel>("label_PAR_OBJ1_TEMPERATURE")->text(), "25.000");
  EXPECT_EQ(widget<QLineEdit>("textBox_PAR_TEC1_Set_I")->palette().color(QPalette::Base),
            QColor(255, 192, 192));
  EXPECT_EQ(widget<QComboBox>("comboBox_ServiceSoftware_Connection")->currentText(), "Ethernet");
  EXPECT_TRUE(widget<QCheckBox>("checkBox_ExportAllValuesToCSV")->isChecked());
  EXPECT_EQ(widget<QProgressBar>("progressBar_Bootloader")->value(), 40);
  EXPECT_EQ(widget<QListWidget>("listBox_QueryResult")->count(), 1);
  // The text is read through the Qt property plainText, so the test need not name the class of the
  // multi-line editor. A widget without that property would give an empty string and fail the
  // check.
  EXPECT_TRUE(
      window->binding().widget("textBox_debug")->property("plainText").toString().contains("Query Timeout!"));
  // The run of spaces between name and version is part of the title and must arrive unchanged.
  EXPECT_EQ(window->windowTitle(), "QRM Service Software           V 4.20");
}

// The opposite direction to the test before: typing, choosing and clicking in the window must show
// up in the form model and in the cycle's flags. Each result is fetched through on_core into a
// local variable and compared afterwards on the test's side.
TEST_F(WindowTest, EditsAndClicksReachTheCore) {
  auto* edit = widget<QLineEdit>("textBox_PAR_TEC1_Set_I");
  edit->setFocus();
  // No Return follows, so the core has to receive the text from the typing itself and not from a
  // finished edit.
  QTest::keyClicks(edit, QStringLiteral("1.5"));
  pump();
  std::string text;
  on_core([&] { text = core->form().text_box("textBox_PAR_TEC1_Set_I").text(); });
  EXPECT_EQ(text, "1.5");
  // The text the core sends back does not reset the editor being typed in.
  EXPECT_EQ(edit->text(), "1.5");
  // Three characters were typed, so the cursor must stand behind the third one. A user who goes on
  // typing continues at the same spot after the core's reply.
  EXPECT_EQ(edit->cursorPosition(), 3);

  auto* combo = widget<QComboBox>("comboBox_ServiceSoftware_Connection");
  combo->setFocus();
  // One press of Down moves the selection by one entry. The 1 expected below thus also says that
  // the box stood at entry 0 before.
  QTest::keyClick(combo, Qt::Key_Down);
  pump();
  // Starts at -1, a value that differs from the expected one, so the check cannot pass if the read
  // on the core never ran.
  int selected = -1;
  on_core([&] { selected = core->form().combo_box("comboBox_ServiceSoftware_Connection").selected(); });
  EXPECT_EQ(selected, 1);

  // "Reset TEC" is on only with a device; here it is switched on as a link
  // would switch it.
  on_core([&] {
    // A disabled button ignores mouse clicks in Qt, so without this step the click below would
    // have no effect and the flag would stay false.
    core->form().button("button_Reset").set_enabled(true);
    core->form().publish();
  });
  pump();
  QTest::mouseClick(widget<QPushButton>("button_Reset"), Qt::LeftButton);
  pump();
  bool reset_requested = false;
  // The click is observed as a request flag in the cycle's state. The fixture has stopped the
  // communication timer, so the test looks at the request itself and not at an answer from a
  // device.
  on_core([&] { reset_requested = core->cycle().flags.gbButton_Reset; });
  EXPECT_TRUE(reset_requested);
}

// Follows two sets of buttons through three states: no device, device in service mode, link lost.
// The first set goes on and off with the link; the second is switched on by the first connection
// and then stays on. The link is simulated by writing the flags of LinkState and calling the
// cycle's methods directly.
TEST_F(WindowTest, EnablingRulesFollowTheServiceLink) {
  const char* link_buttons[] = {"button_ReadConfig", "button_WriteConfig", "button_Send_vupar_String"};
  const char* sticky_buttons[] = {"button_ExportConfig", "button_create_vuparFile"};
  for (const char* b : link_buttons) EXPECT_FALSE(widget<QPushButton>(b)->isEnabled()) << b;
  for (const char* b : sticky_buttons) EXPECT_FALSE(widget<QPushButton>(b)->isEnabled()) << b;
  // Importing works from a file, so this button is usable before any device has been seen.
  EXPECT_TRUE(widget<QPushButton>("button_ImportConfig")->isEnabled());

  // A device reaches normal service mode: the cycle enables read and write;
  // connecting enables export and the settings dump.
  on_core([&] {
    // All three flags are raised together, as for a device that answers on the port, in service
    // mode and to the bootloader. They must be set before the call, since the cycle is run by hand
    // and no timer brings a second pass.
    core->link().FTDI_Connected = core->link().gbServiceComOK = core->link().gbBootloaderComOK = true;
    core->cycle().initialise_service();
  });
  on_core([&] {
    // The flags are raised again because this is a separate step on the loop: the management pass
    // starts from a known link state, whatever ran between the two steps.
    core->link().FTDI_Connected = core->link().gbServiceComOK = core->link().gbBootloaderComOK = true;
    core->cycle().CommunicationManagement();
  });
  for (const char* b : link_buttons) EXPECT_TRUE(widget<QPushButton>(b)->isEnabled()) << b;
  for (const char* b : sticky_buttons) EXPECT_TRUE(widget<QPushButton>(b)->isEnabled()) << b;

  // The link drops: read and write follow it, export and the dump stay.
  on_core([&] {
    // Assigning a fresh LinkState returns the whole structure to its defaults, not only the three
    // flags raised above, so nothing of the simulated device is left for the next pass.
    core->link() = LinkState{};
    core->cycle().CommunicationManagement();
  });
  for (const char* b : link_buttons) EXPECT_FALSE(widget<QPushButton>(b)->isEnabled()) << b;
  // These two stay enabled after the loss, although the same pass has just switched the others
  // off.
  for (const char* b : sticky_buttons) EXPECT_TRUE(widget<QPushButton>(b)->isEnabled()) << b;
}

// Takes message boxes through their three paths: a plain notice, a question asked from another
// thread, and a question after the bridge was released. The fixture's presenter stands in for the
// real dialog: it records the request in shown_boxes and returns the value of answer.
TEST_F(WindowTest, MessageBoxesAskedByTheCore) {
  answer = MessageAnswer::Yes;
  // Starts as Cancel, which none of the checks below expects, so a value left over from here
  // cannot pass for an answer.
  MessageAnswer got = MessageAnswer::Cancel;
  // An OK box does not hold the core up.
  on_core([&] { got = core->form().message_box("Error", "Read Configuration Error", MessageIcon::Error); });
  EXPECT_EQ(got, MessageAnswer::Ok);
  // ASSERT instead of EXPECT, because the lines below index the first element.
  ASSERT_EQ(shown_boxes.size(), 1u);
  EXPECT_EQ(shown_boxes[0].title, "Error");
  EXPECT_EQ(shown_boxes[0].text, "Read Configuration Error");
  EXPECT_EQ(shown_boxes[0].icon, MessageIcon::Error);

  // A Yes/No box: the core thread waits for the answer from the window.
  std::thread core_thread([&] {
    got = core->form().message_box("Question", "Change the address?", MessageIcon::Question,
                                   MessageButtons::YesNo);
  });
  // qWait runs the event loop for 10 ms a round, which lets the box be presented and answered on
  // this thread. The loop ends as soon as the second box is recorded and gives up after 500
  // rounds, about 5 seconds.
  for (int i = 0; i < 500 && shown_boxes.size() < 2; ++i) QTest::qWait(10);
  // got is written by the other thread, so it may be read only after the join.
  core_thread.join();
  EXPECT_EQ(got, MessageAnswer::Yes);
  ASSERT_EQ(shown_boxes.size(), 2u);
  EXPECT_EQ(shown_boxes[1].buttons, MessageButtons::YesNo);

  // After the window let go, a question gets the answer that changes nothing.
  bridge->release();
  on_core([&] {
    got = core->form().message_box("Question", "Again?", MessageIcon::Question, MessageButtons::YesNo);
  });
  EXPECT_EQ(got, MessageAnswer::No);
}

// Checks the help window's fixed content and size, then opens it by the link, closes it and opens
// it again. The same pointer is used throughout, so closing may only hide the window; the second
// opening has to bring back the existing object.
TEST_F(WindowTest, HelpWindowIsShownByTheLinkAndOnlyHiddenWhenClosed) {
  ui::HelpWindow* help = window->help_window();
  ASSERT_NE(help, nullptr);
  EXPECT_EQ(help->windowTitle(), "Display Format String Instructions");
  EXPECT_EQ(help->list()->count(), 17);
  // Readable, not selectable, and scrollable to the ends of the long lines.
  QListWidget* list = help->list();
  EXPECT_EQ(help->size(), QSize(771, 275));
  EXPECT_EQ(list->size(), QSize(732, 238));
  EXPECT_TRUE(list->isEnabled());
  EXPECT_EQ(list->selectionMode(), QAbstractItemView::NoSelection);
  // The selection mode covers the list as a whole; this also checks that each item lacks the
  // selectable flag. The index in the message tells which line is wrong.
  for (int i = 0; i < list->count(); ++i) EXPECT_FALSE(list->item(i)->flags() & Qt::ItemIsSelectable) << i;
  EXPECT_FALSE(help->isVisible());
  auto* link = widget<QLabel>("linkLabel_DisplayShowInstructions");
  ASSERT_NE(link, nullptr);
  // The signal is emitted directly instead of aiming a mouse click at the link text, whose
  // position depends on font and layout. The argument is the link's target, as Qt passes it when a
  // user clicks.
  emit link->linkActivated("#");
  EXPECT_TRUE(help->isVisible());
  // Not modal, so the user can keep the instructions open while filling in the display texts in
  // the main window.
  EXPECT_FALSE(help->isModal());
  // Leaves a picture in the build folder to look at. Whether the saving worked is not part of the
  // test.
  help->grab().save(QString::fromStdString(test::shots_dir() + "/DisplayFormatStringInstructions.png"));
  QCoreApplication::processEvents();
  // A maximum above 0 means that there is something to scroll to. It is read after the window was
  // shown, drawn and its events processed, since the range depends on the finished layout.
  EXPECT_GT(list->horizontalScrollBar()->maximum(), 0);  // the widest line is wider than the list
  // A QPointer turns null when its object is destroyed. It can therefore tell a window that was
  // only hidden from one that was deleted on closing, which a plain pointer cannot.
  QPointer<ui::HelpWindow> alive(help);
  help->close();
  QCoreApplication::processEvents();
  EXPECT_FALSE(help->isVisible());
  ASSERT_TRUE(alive);
  emit link->linkActivated("#");
  EXPECT_TRUE(help->isVisible());
}

// Samples the copy buttons of the display texts. One suffix builds three names: DEF_TEXT1 gives
// button_COPY_DISP_DEF_TEXT1, label_PAR_DISP_DEF_TEXT1 and textBox_PAR_DISP_DEF_TEXT1. The text
// goes from the core to the label, and the button must carry it over into the editor beside it.
TEST_F(WindowTest, CopyButtonsCopyTheActualTextIntoTheEditor) {
  const char* suffixes[] = {"DEF_TEXT1", "DEF_TEXT4", "ALT_TEXT3", "STARTUP_TEXT2"};
  for (const char* s : suffixes) {
    const std::string suffix = s;
    auto* button = widget<QPushButton>("button_COPY_DISP_" + suffix);
    ASSERT_NE(button, nullptr) << suffix;
    EXPECT_EQ(button->text(), QStringLiteral("→"));
    // The label is set on the core and not on the widget, so the text to copy is in the form model
    // as well as on screen before the button is pressed.
    on_core([&] { core->form().label("label_PAR_DISP_" + suffix).set_text("T:{1000;1;3;6}"); });
    // Clicking needs the page on screen.
    button->click();
    pump();
    // The editor is read after the pump, when the click and the change it causes have gone through
    // both sides. The braces and semicolons of the format string must come through unaltered.
    EXPECT_EQ(widget<QLineEdit>("textBox_PAR_DISP_" + suffix)->text(), "T:{1000;1;3;6}") << suffix;
  }
}

// Compares the six dialogs with a table of their mode, preset file name, default suffix and
// filter. The dialogs are only inspected here, never opened, so no file is touched.
TEST_F(WindowTest, FileDialogsWithTheirNamesAndFilters) {
  struct Expected {
    const char* name;
    bool save;
    const char* file;
    const char* suffix;
    const char* filter;
  } expected[] = {
      {"openFileDialog_Ini", false, "Configuration file", "", "config file (*.ini)"},
      {"saveFileDialog_Ini", true, "Configuration file", "ini", "config file (*.ini)"},
      {"saveFileDialog_vupar", true, "Settings Dump File", "vupar", "config file (*.vupar)"},
      {"openFileDialog_hex", false, "Firmware", "", "hex file (*.hex)"},
      {"saveFileDialog_CSV", true, "", "csv", "config file (*.csv)"},
      {"openFileDialog_LUT", false, "Lookup Table", "", "hex file (*.csv)"},
  };
  for (const Expected& e : expected) {
    QFileDialog* d = window->file_dialog(e.name);
    ASSERT_NE(d, nullptr) << e.name;
    EXPECT_EQ(d->acceptMode() == QFileDialog::AcceptSave, e.save) << e.name;
    // Qt adds the default suffix to a chosen name that has none, which matters for saving. The
    // dialogs for opening are expected to leave it empty.
    EXPECT_EQ(d->defaultSuffix(), QString::fromUtf8(e.suffix)) << e.name;
    // Comparing with a list of one entry also rules out additional filters.
    EXPECT_EQ(d->nameFilters(), QStringList{QString::fromUtf8(e.filter)}) << e.name;
    // The CSV dialog has no preset name to compare, because two buttons share it and each proposes
    // its own, as the next test shows.
    if (*e.file) {
      // selectedFiles() gives full paths, hence contains instead of equality. value(0) returns an
      // empty string for an empty list, so a dialog without a preset fails the check instead of
      // reading out of range.
      EXPECT_TRUE(d->selectedFiles().value(0).contains(QString::fromUtf8(e.file))) << e.name;
    }
  }
}

// Clicks each file button twice, once cancelling and once choosing a path. The chooser set below
// replaces the real dialog and notes what it was asked; the fixture's callback notes what would go
// on to the core. No file is read or written, so the pure hand-off is tested.
TEST_F(WindowTest, AFileButtonAsksForTheFileAndHandsThePathToTheCore) {
  struct Asked {
    std::string dialog, proposed;
  };
  std::vector<Asked> asked;
  // Holds the answer for the next dialog: empty stands for a cancelled dialog, a value for the
  // chosen path.
  std::optional<std::string> pick;
  // The chooser captures asked and pick by reference, so changing pick between two clicks changes
  // the next answer without setting a new chooser. Both must outlive any click made while it is
  // installed.
  bridge->set_file_chooser([&](QFileDialog& d, const std::string& proposed) {
    asked.push_back({d.objectName().toStdString(), proposed});
    return pick;
  });
  struct Case {
    const char* button;
    const char* dialog;
    const char* proposed;
  } cases[] = {
      {"button_ImportConfig", "openFileDialog_Ini", "Configuration file"},
      {"button_DSO_StartLogging", "saveFileDialog_CSV", "Real Time Log"},
      {"button_ExportLoggedDataToCSV", "saveFileDialog_CSV", "Monitor History"},
      {"button_LUT_LoadCSVFile", "openFileDialog_LUT", "Lookup Table"},
  };
  // The chosen path only travels to the core; it lives in a folder of the test.
  test::TestHome home;
  for (const Case& c : cases) {
    // Both records are emptied for each button, so the counts below belong to this case alone.
    asked.clear();
    chosen_files.clear();
    // Cancelled: nothing reaches the core.
    pick.reset();
    widget<QPushButton>(c.button)->click();
    pump();
    EXPECT_TRUE(chosen_files.empty()) << c.button;
    // The name has no extension and differs for each button. It shows that the path is handed on
    // exactly as chosen, and a path left from an earlier case would be noticed.
    pick = home.file(std::string("picked-") + c.button);
    widget<QPushButton>(c.button)->click();
    pump();
    // Two requests are expected, as the cancelled click opened the dialog too. Index 1 is the one
    // that was answered with a path.
    ASSERT_EQ(asked.size(), 2u) << c.button;
    EXPECT_EQ(asked[1].dialog, c.dialog);
    EXPECT_EQ(asked[1].proposed, c.proposed);
    // The cancelled click added nothing, so the single entry comes from the second click.
    ASSERT_EQ(chosen_files.size(), 1u) << c.button;
    EXPECT_EQ(chosen_files[0].button, c.button);
    EXPECT_EQ(chosen_files[0].dialog, c.dialog);
    EXPECT_EQ(chosen_files[0].path, *pick);
  }
}

// The choice beside each recorder reaches the core, and an export started
// from the window then writes ISO times with the zone's offset.
TEST_F(WindowTest, TheIsoTimesChoicesReachTheCoreAndTheExportWritesIsoTimes) {
  // POSIX zone strings count west as positive, so IST-5:30 lies east of Greenwich and is written
  // as +05:30. The half hour would expose code that handles whole hours only. The zone is set
  // first so that the times taken and written below use it.
  test::ScopedZone zone("IST-5:30");
  for (const char* name : {"checkBox_ExportIsoTimes", "checkBox_DSO_IsoTimes"}) {
    auto* box = widget<QCheckBox>(name);
    ASSERT_NE(box, nullptr) << name;
    EXPECT_EQ(box->text().toStdString(), "ISO Times with UTC Offset");
    EXPECT_FALSE(box->isChecked()) << "local times unless asked for";
    box->click();
    pump();
    // Reading the form without on_core is possible here because the core's loop runs on this same
    // thread and the pump has already finished.
    EXPECT_TRUE(core->form().check_box(name).checked()) << name;
  }
  test::TestHome home;
  const std::string path = home.file("Monitor History.csv");
  // Both steps run in one action on the loop: the history is filled first, then the export is
  // started as if the user had picked this path. The path is captured by value, so the action does
  // not depend on the local variable. The file is opened only after on_core has pumped the work
  // through.
  on_core([this, path] {
    core->monitor_history().CSV_SaveMonitorData_Run();
    core->file_chosen("button_ExportLoggedDataToCSV", path);
  });
  // Binary mode leaves the line ends as they are in the file. A carriage return kept at the end of
  // a line does no harm, since both checks look at the beginning.
  std::ifstream in(path, std::ios::binary);
  std::string header, row;
  std::getline(in, header);
  std::getline(in, row);
  EXPECT_TRUE(header.starts_with("Time;")) << header;
  // The pattern is anchored at the start and includes the semicolon, so the first column must be
  // exactly date, T, time with three decimals and the offset. A time in UTC with a Z, or one
  // without an offset, does not match.
  EXPECT_TRUE(std::regex_search(row, std::regex(R"(^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}\+05:30;)"))) << row;
}

// Checks the window as the fixture shows it, without a remembered placement, so size and position
// are the built-in ones.
TEST_F(WindowTest, WindowOpensCentredAtItsSizeAndCannotBeMaximised) {
  EXPECT_EQ(window->size(), QSize(ui::kWindowWidth, ui::kWindowHeight));
  EXPECT_FALSE(window->windowFlags() & Qt::WindowMaximizeButtonHint);
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  // Only the horizontal centre is compared. The frame is included, and 2 pixels are allowed
  // because the centre of a rectangle is rounded to whole pixels.
  EXPECT_LE(std::abs(window->frameGeometry().center().x() - screen.center().x()), 2);
  // Leaving out the maximise button does not stop a request made by code or the window manager, so
  // the state itself is tried as well. The events are processed first, because the window may
  // answer the request only then.
  window->showMaximized();
  QCoreApplication::processEvents();
  EXPECT_FALSE(window->windowState() & Qt::WindowMaximized);
}

TEST_F(WindowTest, ValueGroupsHaveNoHeadingsAndSettingsGroupsHaveBoth) {
  // Counts the headings in the group box around a label. The label must sit directly in the box;
  // if it is unknown or has another parent, the count is 0. Labels nested deeper are not searched,
  // so the headings of an inner group do not count for the outer one.
  auto headings_of = [&](const char* label) {
    QWidget* w = window->binding().widget(label);
    auto* group = w ? qobject_cast<QGroupBox*>(w->parentWidget()) : nullptr;
    int n = 0;
    if (group)
      for (QLabel* l : group->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
        if (l->text() == "Actual" || l->text() == "New") ++n;
    return n;
  };
  EXPECT_EQ(headings_of("label_PAR_OBJ1_TEMPERATURE"), 0);  // value group
  // Two stands for one Actual and one New above the columns of a group whose values can be edited.
  EXPECT_EQ(headings_of("label_PAR_TEC1_Set_I"), 2);        // settings group
}

}  // namespace
}  // namespace qrm
