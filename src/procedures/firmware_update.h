#pragma once
// The firmware update through the boot loader that resides in the device:
// activate, erase, write the HEX file's lines (up to ten per message), check
// and start, stepped from the service cycle while "Update Device" is
// requested and the link allows boot-loader commands (normal service or
// update-only mode).
//
// The file is read into memory and checked as a whole before the device is
// touched; a file that cannot work fails without erasing anything. After a
// successful start the device restarts: the link loss that follows is
// expected and dropped quietly, like that of a requested reset.

#include <cstdint>
#include <string>
#include <string_view>

#include "form/form_model.h"
#include "form/request_flags.h"
#include "link/transactions.h"
#include "platform/timer.h"

namespace qrm {

// Boot-loader control commands.
namespace bl_command {
inline constexpr std::uint32_t kCheck = 0;
inline constexpr std::uint32_t kActivate = 1;
inline constexpr std::uint32_t kErase = 2;
inline constexpr std::uint32_t kStart = 4;
}  // namespace bl_command

// Status word bits the tool reads.
inline constexpr std::uint32_t kBootloaderFailedBit = 1u << 3;
inline constexpr std::uint32_t kBootloaderImageAcceptedBit = 1u << 2;
// What a failed query reads as: bit 3 set.
inline constexpr std::uint32_t kBootloaderNoAnswer = 255;

// timer_com while an update is requested, and after it.
inline constexpr int kUpdateTimerPeriodMs = 1;
inline constexpr int kAfterUpdateTimerPeriodMs = 100;
inline constexpr int kExecStepsPerTick = 10;
inline constexpr int kCheckWaitMs = 10;
// A data message shorter than this holds no record (a last empty line).
inline constexpr std::uint32_t kMinDataLength = 4;

inline constexpr std::string_view kFirmwareUpdateDone = "Firmware update done";

// The status word a boot-loader reply begins with; kBootloaderNoAnswer when
// the reply does not begin with its 8 hex digits.
std::uint32_t bootloader_status_word(std::string_view reply);

class FirmwareUpdate {
 public:
  FirmwareUpdate(FormModel& form, RequestFlags& flags, Transactions& tx, Timer& timer_com);

  // The path the open-file dialog of "Load Hex File" returned.
  void LoadHexFile(const std::string& path);

  void BootloaderRun();
  // One step; 0 when the next step follows at once, 1 when this tick's work
  // is done.
  std::int32_t BootloaderExec();
  std::uint32_t BootloaderControl(std::uint32_t CMD);
  static bool BootloaderOK(std::uint32_t Status) { return (Status & kBootloaderFailedBit) == 0; }
  // Ends the procedure with a message box; returns the new state (Open).
  std::uint32_t BootloaderError(std::string_view Error);

  // Reads and checks the chosen file without touching the device, so a run
  // can refuse it before the link is opened: empty when it can be sent, else
  // the procedure ends as a run with this file would, with its box, and the
  // text of that box is returned.
  std::string CheckHexFile();

  const std::string& hex_path() const { return hex_path_; }
  bool ExternalFirmwareChoosen() const { return ExternalFirmwareChoosen_; }

  // How the procedures so far ended, for those who script an update.
  int runs_finished() const { return runs_finished_; }
  bool last_run_succeeded() const { return last_run_succeeded_; }
  const std::string& last_error() const { return last_error_; }

 private:
  enum State : std::uint32_t { kOpen = 0, kActivate = 1, kErase = 2, kWrite = 3, kCheck = 4, kStart = 5 };

  std::int32_t open_and_check();
  std::string read_and_check();
  std::int32_t write_data_message();
  void finish(bool succeeded, std::string error);

  // The chosen file, held whole while the procedure reads it; empty when
  // read, else why not.
  std::string FirmwareSource_fopen();
  bool FirmwareSource_IsEndOfFile() const { return source_pos_ >= source_.size(); }
  void FirmwareSource_fseek(std::size_t position) { source_pos_ = position; }
  void FirmwareSource_fclose();

  FormModel& form_;
  RequestFlags& flags_;
  Transactions& tx_;
  LinkState& link_;
  Timer& timer_com_;
  Control& button_UpdateDevice_;
  Control& progressBar_Bootloader_;
  Control& label_status_;

  std::string hex_path_;
  bool ExternalFirmwareChoosen_ = false;
  std::uint32_t Status = kOpen;
  std::uint32_t Length = 0;
  std::string TxBuffer;
  std::string source_;
  std::size_t source_pos_ = 0;

  int runs_finished_ = 0;
  bool last_run_succeeded_ = false;
  std::string last_error_;
};

}  // namespace qrm
