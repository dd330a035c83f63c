#pragma once
// The debug log file of the group "Log System" (page "Debug"): while it is
// open, every service-cycle tick with the service link up adds one line with
// the milliseconds since UTC midnight and the two channels' raw object-sensor
// ADC values as the Monitor page shows them:
//
//   TimeStamp ADC1 ADC2\r\n
//   33903512 8388607 8388607\r\n
//
// The file is named after the program file, "_", the UTC time of opening as
// 14 digits and ".txt" (qrm-service_20240307090503.txt; with an instance
// name, qrm-service-NAME_20240307090503.txt), in the program's
// folder when it may write there, else in the user's data folder. Opening
// appends to a file of the same name and writes the header again. Each line
// is handed to the system as it is made, so a crash loses nothing written.

#include <functional>
#include <string>
#include <string_view>

#include "form/form_model.h"
#include "platform/wall_clock.h"

namespace qrm {

class UserInput;

inline constexpr std::string_view kDebugLogHeader = "TimeStamp ADC1 ADC2\r\n";
inline constexpr std::size_t kDebugLogValueMaxChars = 49;

// "<program>_YYYYMMDDhhmmss.txt".
std::string debug_log_file_name(std::string_view program_name, const CivilTime& utc);

class DebugLogFile {
 public:
  using DebugSink = std::function<void(std::string_view)>;
  // The program's file name and the folder for the file, asked at every
  // opening. The default: the running program, and its folder when writable,
  // else $XDG_DATA_HOME/qrm-service (created when missing).
  struct Place {
    std::string program_name;
    std::function<std::string()> folder;
  };
  static Place default_place();

  DebugLogFile(FormModel& form, const WallClock& clock, DebugSink debug, Place place = default_place());
  ~DebugLogFile();
  DebugLogFile(const DebugLogFile&) = delete;
  DebugLogFile& operator=(const DebugLogFile&) = delete;

  // Tools started for different devices name their files apart.
  void set_instance(std::string_view name);

  // "Start Logging", "Stop Logging".
  void bind(UserInput& input);

  void open_new_file();
  void Stop_Log_file();
  // One line, when a file is open; the cycle calls it while the link is up.
  void Debug_WriteMonitorDataToFile();

  bool logging() const { return LogFp_ >= 0; }
  const std::string& log_File_Name() const { return log_File_Name_; }

 private:
  bool write_all(std::string_view bytes);

  const WallClock& clock_;
  DebugSink debug_;
  Place place_;
  Control& label_log_file_;
  Control& label_MoniTempObj1_ADC_;
  Control& label_MoniTempObj2_ADC_;
  std::string log_File_Name_;
  int LogFp_ = -1;
  bool write_failing_ = false;
  std::string line_;
};

}  // namespace qrm
