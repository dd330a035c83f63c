/*
 * Turns a loaded table into device messages and polls both execution channels, one short step per
 * call of LUT_Run, so state has to survive between passes in Status_, PageOffsetCtr_ and
 * busy_since_ms_. LUT_DownloadManager moves from Idle through SendingPages to Analysis and back,
 * using LUT_DownloadPage for each exchange and not_accepted for replies that don't advance it.
 * Loading replaces table_ only in Idle, which keeps the page count and contents fixed during a
 * download. User requests arrive as flags that are cleared when taken, and the two channels share
 * the same code through their Channel records.
 */
#include "procedures/lookup_table_download.h"

#include "platform/number_format.h"
#include "protocol/frame_codec.h"

namespace qrm {

namespace {

// The transactions send to the device the link talks to, whatever is passed.
constexpr int kAnyAddress = 0;
constexpr int kPageCommand = 1;
constexpr int kAnalysisCommand = 2;
constexpr int kProgressStart = 1;
// The last percent is held back for the analysis: 100 is shown for good only once the device has
// accepted the table.
constexpr int kProgressAnalyzing = 99;
constexpr int kProgressDone = 100;
// 99 % spread over the records: 99 × 32 per page sent.
constexpr std::uint32_t kProgressPerPage = 99 * kLutRecordsPerPage;
// The executing index counts from the first record; the file's line of it
// is two further (the title is line 1).
constexpr std::int32_t kIndexToLine = 2;

// These two are compared letter for letter with label texts in channel_status, so they must match
// what those labels display.
constexpr std::string_view kLiveOnOff = "Live OFF/ON";
constexpr std::string_view kTemperatureController = "Temperature Controller";
constexpr std::string_view kHintLiveOnOff = "Please set 'Output Enable' to 'Live OFF/ON'";
constexpr std::string_view kHintController =
    "Please set 'Output Stage Control Input Selection' to 'Temperature Controller'";

// Accepts both letter cases and yields 0 to 15, which cannot collide with the out-of-band results
// 254 and 255 that LUT_DownloadPage also returns.
std::optional<int> hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return std::nullopt;
}

}  // namespace

std::string lut_status_text(std::int32_t status, std::int32_t index) {
  // The position in the array is the status number. Entry 4 is answered by the branch below, but
  // it has to stay so that 5 and 6 keep their places.
  static constexpr std::string_view kTexts[] = {
      "Not Initialized", "Table Data not valid",           "Analyzing Data Table",    "Ready (Data Table OK)",
      "Executing Line",  "Max nr of Sub Tables execeeded", "Sub Table ID not found!",
  };
  constexpr std::int32_t kExecuting = 4;
  if (status == kExecuting)
    return "Executing Line " + std::to_string(static_cast<std::int64_t>(index) + kIndexToLine);
  if (status >= 0 && status < static_cast<std::int32_t>(std::size(kTexts)))
    return std::string(kTexts[status]);
  return "Unknown Status Nr. " + std::to_string(status);
}

// Builds control names from the channel number, so channel 2 gets "textBox_LUT2_TableToExe" and so
// on. The initializer is positional: its order must follow the field order of Channel, or controls
// of the same type would be swapped without a compile error. The pointers to members let
// channel_events reach the right flags without branching on the channel.
LookupTableDownload::Channel LookupTableDownload::make_channel(FormModel& form, int channel) {
  const std::string n = std::to_string(channel);
  const bool first = channel == 1;
  return Channel{static_cast<std::uint32_t>(channel),
                 first ? &RequestFlags::gbButton_LUT1_Start : &RequestFlags::gbButton_LUT2_Start,
                 first ? &RequestFlags::gbButton_LUT1_Cancel : &RequestFlags::gbButton_LUT2_Cancel,
                 form.text_box("textBox_LUT" + n + "_TableToExe"),
                 form.text_box("textBox_LUT" + n + "_NrOfRep"),
                 form.label("label_LUT" + n + "_Status"),
                 form.label("label_LUT_Hint" + n),
                 form.label("label_PAR_TEC_EN" + n),
                 form.label("label_PAR_TEC" + n + "_MODE"),
                 "CH" + n + " Table ID to execute is out of Range",
                 "CH" + n + " Nor of Executions is out of Range",
                 std::nullopt,
                 0};
}

LookupTableDownload::LookupTableDownload(FormModel& form, RequestFlags& flags, ParameterCommands& par)
    : form_(form),
      flags_(flags),
      par_(par),
      tx_(par.transactions()),
      button_LUT_Download_(form.button("button_LUT_Download")),
      progressBar_LUT_Download_(form.progress_bar("progressBar_LUT_Download")),
      label_LUT_Download_Info_(form.label("label_LUT_Download_Info")),
      channels_{make_channel(form, 1), make_channel(form, 2)} {
  form.button("button_LUT_LoadCSVFile").set_text("Load CSV File");
  button_LUT_Download_.set_text("Download");
  button_LUT_Download_.set_enabled(false);
  progressBar_LUT_Download_.set_maximum(kProgressDone);
  for (Channel& ch : channels_) {
    ch.textBox_TableToExe.set_text("0");
    ch.textBox_NrOfRep.set_text("1");
    ch.label_Status.set_text("N/A");
  }
}

void LookupTableDownload::error_box(std::string_view text) {
  form_.message_box(std::string(kLutErrorTitle), std::string(text), MessageIcon::Error, MessageButtons::Ok);
}

LutLoadResult LookupTableDownload::LUT_OpenCSVFile(const std::string& path) {
  // An empty path ends quietly: the result is a failure, but no box is shown and the info label
  // stays as it is.
  if (path.empty()) return LutLoadResult{LutLoadFailure::Read, 0, 0, {}, {}};
  // Checked before the file is touched; load_text repeats the check because it can also be called
  // directly.
  if (Status_ != DownloadState::Idle) {
    error_box(kLutLoadWhileDownloading);
    return LutLoadResult{LutLoadFailure::Read, 0, 0, std::string(kLutLoadWhileDownloading), {}};
  }
  // The path may name a FIFO or a device: it is never waited on, and never
  // read past the cap.
  const OutsideReadResult read = read_outside_file(path, OutsideReadOptions{kLutMaxFileBytes});
  if (!read) {
    const std::string message = read.error == OutsideFileError::kTooLarge
                                    ? "The file '" + path + "' is too big for a Lookup Table."
                                    : "The file '" + path + "' could not be read: it " + read.reason() + ".";
    error_box(message);
    set_info(kLutReadErrorInfo);
    return LutLoadResult{LutLoadFailure::Read, 0, 0, message, std::string(kLutReadErrorInfo)};
  }
  return load_text(read.bytes);
}

LutLoadResult LookupTableDownload::load_text(std::string_view text) {
  if (Status_ != DownloadState::Idle) {
    error_box(kLutLoadWhileDownloading);
    return LutLoadResult{LutLoadFailure::Read, 0, 0, std::string(kLutLoadWhileDownloading), {}};
  }
  // The table memory keeps what lies beyond the new records, as the device's
  // last page then carries it.
  LutTable scratch = table_;
  LutLoadResult result = read_lookup_table_csv(text, current_number_format(), scratch);
  // The info text is set for success and failure alike. After a failure table_, loaded_ and the
  // download button are left as they were, so an earlier good table can still be downloaded.
  set_info(result.info);
  if (!result.ok()) {
    error_box(result.message);
    return result;
  }
  table_ = std::move(scratch);
  loaded_ = true;
  button_LUT_Download_.set_enabled(true);
  return result;
}

bool LookupTableDownload::link_up() const { return tx_.link().gbServiceComOK; }

// The link is tested again before each channel because the step before may have dropped it.
// Statuses are read before requests are handled, so the effect of a start shows up in a later pass
// at the earliest.
void LookupTableDownload::LUT_Run() {
  LUT_DownloadManager();
  for (Channel& ch : channels_) {
    if (!link_up()) return;
    channel_status(ch);
  }
  for (Channel& ch : channels_) {
    if (!link_up()) return;
    channel_events(ch);
  }
}

std::int32_t LookupTableDownload::LUT_DownloadPage(std::uint32_t PageOffset, int cmd) {
  const std::string payload =
      cmd == kPageCommand ? lut_page_payload(table_, PageOffset) : std::string(kLutAnalysisPayload);
  // Control_Query returns true on failure. An empty payload, meaning a page beyond the table
  // memory, takes the same path without anything being sent.
  if (payload.empty() || tx_.Control_Query(kAnyAddress, payload)) {
    tx_.CommError();
    return lut_reply::kFailed;
  }
  const std::string_view reply = tx_.reply();
  // Just the first character counts. A hex digit without a meaning here, such as 'A' (10), is
  // returned as it is and ends up as an unexpected status in not_accepted.
  const std::optional<int> digit = reply.empty() ? std::nullopt : hex_digit(reply.front());
  return digit ? *digit : lut_reply::kNotHex;
}

// The first busy reply starts the clock and later ones measure against it: busy first seen at 5000
// ms is still waited for at 14999 ms and given up at 15000 ms. A stored page resets the clock, so
// the limit applies to each page, and to the analysis, separately.
bool LookupTableDownload::busy_wait_allowed() {
  const std::int64_t now = tx_.clock().now_ms();
  if (!busy_since_ms_) busy_since_ms_ = now;
  return now - *busy_since_ms_ < kLutBusyGiveUpMs;
}

// A page or the analysis the device did not accept: busy is waited out for a
// bounded time, anything else ends the download with its reason.
void LookupTableDownload::not_accepted(std::int32_t reply) {
  if (reply == lut_reply::kBusy) {
    if (busy_wait_allowed()) {
      // Status_ and PageOffsetCtr_ stay untouched, so the next pass sends the same page or
      // analysis query again.
      set_info(kLutBusyWaiting);
      return;
    }
    set_info(kLutBusyTooLong);
  } else {
    set_info(reply == lut_reply::kFailed ? kLutTimeout : kLutUnexpected);
  }
  // Back in Idle, loading is possible again and a new request starts over from page 0.
  Status_ = DownloadState::Idle;
}

void LookupTableDownload::LUT_DownloadManager() {
  switch (Status_) {
    case DownloadState::Idle:
      if (!flags_.gbButton_LUT_Download) return;
      // Cleared before the table check, so a request without a usable table is dropped instead of
      // lingering until one is loaded.
      flags_.gbButton_LUT_Download = false;
      // Only a table that loaded whole is ever sent.
      if (!loaded_ || table_.LUT_NrOfRecords == 0) return;
      progressBar_LUT_Download_.set_value(kProgressStart);
      set_info(kLutStartErasing);
      PageOffsetCtr_ = 0;
      busy_since_ms_.reset();
      // Nothing is sent in this pass; the first page goes out on the next one.
      Status_ = DownloadState::SendingPages;
      return;

    case DownloadState::SendingPages: {
      set_info(kLutDownloading);
      const std::int32_t reply = LUT_DownloadPage(PageOffsetCtr_, kPageCommand);
      if (reply == lut_reply::kStored) {
        busy_since_ms_.reset();
        // Counted up first, so from here on it is the number of pages stored and no longer the
        // page just sent.
        ++PageOffsetCtr_;
        // With 100 records the four pages give 31, 63, 95 and 126, hence the cap at 100. Even 256
        // pages × 3168 = 811008 fits easily in 32 bits.
        const std::uint32_t progress = PageOffsetCtr_ * kProgressPerPage / table_.LUT_NrOfRecords;
        progressBar_LUT_Download_.set_value(progress >= kProgressDone ? kProgressDone
                                                                      : static_cast<int>(progress));
        // With 33 records, 32 after the first page is too few and 64 after the second is enough,
        // so the partly filled last page is sent too.
        if (PageOffsetCtr_ * kLutRecordsPerPage >= table_.LUT_NrOfRecords) {
          progressBar_LUT_Download_.set_value(kProgressAnalyzing);
          set_info(kLutAnalyzing);
          Status_ = DownloadState::Analysis;
        }
      } else {
        not_accepted(reply);
      }
      return;
    }

    case DownloadState::Analysis: {
      const std::int32_t reply = LUT_DownloadPage(0, kAnalysisCommand);
      // The accepting digit differs by message: 0 here, 2 for a page. Either one in the other's
      // place counts as unexpected.
      if (reply == lut_reply::kAccepted) {
        progressBar_LUT_Download_.set_value(kProgressDone);
        set_info(kLutDownloadSuccessful);
        Status_ = DownloadState::Idle;
      } else {
        not_accepted(reply);
      }
      return;
    }
  }
}

// Returns true on failure, as VAL_Get does, and then leaves value unchanged. The raw 32 bits are
// reinterpreted as signed, so 0xFFFFFFFF becomes -1.
bool LookupTableDownload::LUT_ReadInt(std::uint16_t ParamId, std::uint32_t ParamInst, std::int32_t& value) {
  std::uint32_t raw = 0;
  if (par_.VAL_Get(kServiceChannel, ParamId, ParamInst, raw)) return true;
  value = static_cast<std::int32_t>(raw);
  return false;
}

bool LookupTableDownload::LUT_WriteInt(std::uint16_t ParamId, std::uint32_t ParamInst, std::int32_t Value) {
  return par_.VAL_Set(kServiceChannel, ParamId, ParamInst, static_cast<std::uint32_t>(Value));
}

void LookupTableDownload::channel_status(Channel& ch) {
  std::string_view hint;
  if (ch.label_TEC_EN.text() != kLiveOnOff) hint = kHintLiveOnOff;
  // Checked second so that it wins when both settings are wrong; the other hint appears once this
  // one is settled. With both right, the empty hint clears the label.
  if (ch.label_TEC_MODE.text() != kTemperatureController) hint = kHintController;
  ch.label_Hint.set_text(hint);

  // A failed read has dropped the link; the last status read stays shown
  // rather than one the device never reported.
  std::int32_t status = 0;
  if (LUT_ReadInt(lut_value::kStatus, ch.inst, status)) return;
  std::int32_t index = 0;
  // The index is read just for status 4, the one text that uses it. Its failure also returns
  // before anything is stored, so status, read count and label change together or not at all.
  if (status == 4 && LUT_ReadInt(lut_value::kIndex, ch.inst, index)) return;
  ch.status = status;
  ++ch.status_reads;
  ch.label_Status.set_text(lut_status_text(status, index));
}

void LookupTableDownload::channel_events(Channel& ch) {
  if (flags_.*ch.start) {
    // Taken before the inputs are checked, so a wrong entry brings up one error box and not one on
    // every pass.
    flags_.*ch.start = false;
    const NumberFormat format = current_number_format();
    const std::optional<std::int32_t> table_id = format.parse_int32(ch.textBox_TableToExe.text());
    // Both inputs are parsed before the first write, so a bad repetition count does not leave a
    // new table ID in the device. Returning here also skips the cancel check, whose flag stays set
    // for a later pass.
    if (!table_id) return error_box(ch.table_id_error);
    // The device answers a negative count with an error reply, which would
    // cost the link.
    const std::optional<std::int32_t> repetitions = format.parse_int32(ch.textBox_NrOfRep.text());
    if (!repetitions || *repetitions < 0) return error_box(ch.repetitions_error);
    if (LUT_WriteInt(lut_value::kTableId, ch.inst, *table_id)) return;
    if (LUT_WriteInt(lut_value::kRepetitions, ch.inst, *repetitions)) return;
    // Start is written last, after the table ID and repetitions it is to run with; a failed write
    // before it means no start is sent.
    if (LUT_WriteInt(lut_value::kStart, ch.inst, 1)) return;
  }
  // With both flags set in one pass the cancel follows the start.
  if (flags_.*ch.cancel) {
    flags_.*ch.cancel = false;
    LUT_WriteInt(lut_value::kCancel, ch.inst, 1);
  }
}

std::optional<std::int32_t> LookupTableDownload::channel_status_value(int channel) const {
  // Channels are numbered from 1 and the array from 0. An unknown channel gives the same empty
  // result as one whose status has not been read yet.
  if (channel < 1 || channel > 2) return std::nullopt;
  return channels_[static_cast<std::size_t>(channel - 1)].status;
}

int LookupTableDownload::channel_status_reads(int channel) const {
  if (channel < 1 || channel > 2) return 0;
  return channels_[static_cast<std::size_t>(channel - 1)].status_reads;
}

}  // namespace qrm
