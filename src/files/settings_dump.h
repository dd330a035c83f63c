#pragma once
// Settings dump files: self-checking text records of the settings typed into
// the editors ("New" column), one per line, that a device of the same kind
// with exactly the same firmware version and build accepts one by one. A
// single record can also be sent to the connected device, which checks it
// and answers whether it took the setting.
//
// Record: id (8 hex digits), instance (2), value (8), check value (8), CR LF.

#include <cstdint>
#include <string>
#include <string_view>

#include "form/form_model.h"
#include "link/transactions.h"
#include "params/par_config.h"
#include "platform/atomic_file.h"

namespace qrm {

inline constexpr std::uint32_t kCrc32Start = 0xFFFFFFFFu;
inline constexpr std::size_t kDumpRecordLength = 28;
// The device takes at most 80 characters after "?SD".
inline constexpr std::size_t kSingleSettingMaxLength = 80;

inline constexpr std::string_view kDumpTitle = "Create vupar File";
inline constexpr std::string_view kSendTitle = "Send vupar String";
inline constexpr std::string_view kVersionConversionError = "Firmware or Build Version conversion error.";
inline constexpr std::string_view kStringTooLong = "String is too long!";
inline constexpr std::string_view kStringAccepted = "String accepted";
inline constexpr std::string_view kCrcWrong =
    "CRC wrong: Possible causes:\n- The *.vupar File has been modified\n- The firmware version is "
    "not exactly the same as it was while the *.vupar file has been created\n- The *.vupar File was "
    "created for an other device.";
inline constexpr std::string_view kUnknownFeedback = "Unknown feedback from microcontroller";

// One step of the CRC-32 the device's hardware unit computes: polynomial
// 0x04C11DB7, one 32-bit word per step, most significant bit first, no
// reflection, no final inversion. Lookup tables use the same step.
std::uint32_t CRC32Calc(std::uint32_t CRC, std::uint32_t Data);

class SettingsDump {
 public:
  // Installs its record hook in the walk.
  SettingsDump(FormModel& form, Transactions& tx, ParConfig& walk);

  // The chosen file's path; empty when the dialog was cancelled. Returns
  // false when the file could not be written (an error box has been shown);
  // an existing file is then left as it was.
  bool CreateFile_vupar(std::string_view path);
  void CreateFile_vupar_AddPar(std::uint32_t ParID, std::uint8_t Inst, std::uint32_t Value);
  std::uint32_t CalcDownloadSettingsCRC(std::uint32_t ParID, std::uint8_t Inst, std::uint32_t Value);
  void Send_vupar_FileString();

  const std::string& vuparData() const { return vuparData_; }
  // How the dump file is written (tests inject failures here).
  void set_write_options(const AtomicWriteOptions& options) { write_options_ = options; }

 private:
  FormModel& form_;
  Transactions& tx_;
  ParConfig& walk_;
  Control& label_uc_Version_;
  Control& label_uc_BuildNumber_;
  Control& textBox_Send_vupar_FileString_;
  std::string vuparData_;
  AtomicWriteOptions write_options_;
};

}  // namespace qrm
