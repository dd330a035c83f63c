#pragma once
// The page "Lookup Table": loading a program from a CSV file, downloading it
// to the device page by page (one message per service tick, busy replies
// answered by asking again on the next tick), and per channel the start and
// cancel of a sub table's execution and the channel's table status.
//
// A load reads the file into a scratch table first and takes it only when the
// whole file was good, so a failed load never spoils the table loaded before;
// while a download runs no file is loaded, so one download always sends one
// table.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "form/form_model.h"
#include "form/request_flags.h"
#include "params/parameter_commands.h"
#include "platform/outside_file.h"
#include "procedures/lookup_table_csv.h"

namespace qrm {

// Device values of the table execution (instance = channel).
namespace lut_value {
inline constexpr std::uint16_t kStart = 52000;
inline constexpr std::uint16_t kCancel = 52001;
inline constexpr std::uint16_t kStatus = 52002;
inline constexpr std::uint16_t kIndex = 52003;
inline constexpr std::uint16_t kTableId = 52010;
inline constexpr std::uint16_t kRepetitions = 52012;
}  // namespace lut_value

// Reply digits of the download messages.
namespace lut_reply {
inline constexpr std::int32_t kAccepted = 0;  // analysis: the table is good
inline constexpr std::int32_t kBusy = 1;
inline constexpr std::int32_t kStored = 2;    // page
inline constexpr std::int32_t kNotHex = 254;  // a reply whose first character is no hex digit
inline constexpr std::int32_t kFailed = 255;  // no valid answer
}  // namespace lut_reply

// A device that stays busy this long is given up on.
inline constexpr std::int64_t kLutBusyGiveUpMs = 10000;
// A bigger file cannot be a table of 8192 lines someone wrote.
inline constexpr std::size_t kLutMaxFileBytes = kLookupTableFileCap;

inline constexpr std::string_view kLutErrorTitle = "Lookup Table Error";
inline constexpr std::string_view kLutStartErasing = "Start Erasing...";
inline constexpr std::string_view kLutDownloading = "Downloading...";
inline constexpr std::string_view kLutAnalyzing = "Analyzing Data...";
inline constexpr std::string_view kLutDownloadSuccessful = "Download Successful";
inline constexpr std::string_view kLutBusyWaiting = "Device is Busy. Waiting...";
inline constexpr std::string_view kLutTimeout = "Communication Timeout. Please Try again.";
inline constexpr std::string_view kLutUnexpected = "Error. Unexpected Status. Please Try again.";
inline constexpr std::string_view kLutBusyTooLong = "Device stayed Busy for too long. Please Try again.";
inline constexpr std::string_view kLutLoadWhileDownloading =
    "A Lookup Table is being downloaded. Please load another file when the download has ended.";

// The channel status text for a status (and, for "Executing Line", the
// index of the instruction executed).
std::string lut_status_text(std::int32_t status, std::int32_t index);

class LookupTableDownload {
 public:
  LookupTableDownload(FormModel& form, RequestFlags& flags, ParameterCommands& par);

  // "Load CSV File" with the path the dialog gave. Returns the load's result
  // (the texts have been shown).
  LutLoadResult LUT_OpenCSVFile(const std::string& path);
  // The same for a text already read (the path only names it in messages).
  LutLoadResult load_text(std::string_view text);

  // One pass: a download step, the status of both channels, their requests.
  void LUT_Run();
  void LUT_DownloadManager();
  // cmd 1 sends page PageOffset, cmd 2 the analysis query. Returns the reply's
  // status digit, lut_reply::kNotHex for a reply that starts with none, or
  // lut_reply::kFailed (after CommError) when no valid answer came.
  std::int32_t LUT_DownloadPage(std::uint32_t PageOffset, int cmd);
  void LUT_StatusCH1() { channel_status(channels_[0]); }
  void LUT_StatusCH2() { channel_status(channels_[1]); }
  void LUT_EventsCH1() { channel_events(channels_[0]); }
  void LUT_EventsCH2() { channel_events(channels_[1]); }

  // --- what the command-line run and the tests look at --------------------------
  enum class DownloadState { Idle = 0, SendingPages = 1, Analysis = 2 };
  DownloadState download_state() const { return Status_; }
  bool loaded() const { return loaded_; }
  const LutTable& table() const { return table_; }
  // The last status read of channel 1 or 2 (nothing before the first read),
  // and how many status reads of that channel succeeded.
  std::optional<std::int32_t> channel_status_value(int channel) const;
  int channel_status_reads(int channel) const;

 private:
  struct Channel {
    std::uint32_t inst;
    bool RequestFlags::*start;
    bool RequestFlags::*cancel;
    Control& textBox_TableToExe;
    Control& textBox_NrOfRep;
    Control& label_Status;
    Control& label_Hint;
    Control& label_TEC_EN;
    Control& label_TEC_MODE;
    std::string table_id_error;
    std::string repetitions_error;
    std::optional<std::int32_t> status;
    int status_reads = 0;
  };
  Channel make_channel(FormModel& form, int channel);
  void channel_status(Channel& ch);
  void channel_events(Channel& ch);
  bool link_up() const;
  void set_info(std::string_view text) { label_LUT_Download_Info_.set_text(text); }
  void error_box(std::string_view text);
  // True while busy replies may still be waited for; false after giving up.
  bool busy_wait_allowed();
  void not_accepted(std::int32_t reply);
  bool LUT_ReadInt(std::uint16_t ParamId, std::uint32_t ParamInst, std::int32_t& value);
  bool LUT_WriteInt(std::uint16_t ParamId, std::uint32_t ParamInst, std::int32_t Value);

  FormModel& form_;
  RequestFlags& flags_;
  ParameterCommands& par_;
  Transactions& tx_;
  Control& button_LUT_Download_;
  Control& progressBar_LUT_Download_;
  Control& label_LUT_Download_Info_;
  std::array<Channel, 2> channels_;

  LutTable table_;
  bool loaded_ = false;
  DownloadState Status_ = DownloadState::Idle;
  std::uint32_t PageOffsetCtr_ = 0;
  std::optional<std::int64_t> busy_since_ms_;
};

}  // namespace qrm
