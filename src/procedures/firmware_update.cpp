/*
 * Steps a firmware update through the boot loader as a state machine that spreads the work over
 * many timer ticks. BootloaderRun calls BootloaderExec, which acts on Status and leaves the next
 * state there. The opening step loads the file into source_, and the write steps move source_pos_
 * through it until the text is used up. The flag gbButton_Bootloader switches the run on: without
 * it a step does nothing, and both the successful end and BootloaderError clear it. A failed step
 * stores the kOpen that BootloaderError returns, so the next request begins again with the file.
 */
#include "procedures/firmware_update.h"

#include <algorithm>

#include "platform/outside_file.h"
#include "procedures/hex_file.h"
#include "protocol/frame_codec.h"

namespace qrm {

namespace {

constexpr std::string_view kControlCommand = "?BC";
constexpr std::string_view kDataCommand = "?BS";
constexpr std::size_t kStatusDigits = 8;
constexpr std::size_t kMinPathLength = 2;

constexpr const char* kErrorTitle = "Bootloader Error";
constexpr const char* kErrorPrefix = "Firmware Update Error\n";
constexpr const char* kReadError = "Hex File Read Error";

bool is_hex_digit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

}  // namespace

// A reply that does not begin with the whole status word answers nothing:
// reading on would take digits an earlier frame left behind.
std::uint32_t bootloader_status_word(std::string_view reply) {
  // The size test must come first, because all_of reads eight characters and HexToUl gets a bare
  // pointer without a length. "0000000" (seven digits) therefore yields kBootloaderNoAnswer, which
  // BootloaderOK treats as a failure.
  if (reply.size() < kStatusDigits || !std::all_of(reply.begin(), reply.begin() + kStatusDigits, is_hex_digit))
    return kBootloaderNoAnswer;
  return HexToUl(reply.data());
}

FirmwareUpdate::FirmwareUpdate(FormModel& form, RequestFlags& flags, Transactions& tx, Timer& timer_com)
    : form_(form),
      flags_(flags),
      tx_(tx),
      link_(tx.link()),
      timer_com_(timer_com),
      button_UpdateDevice_(form.button("button_UpdateDevice")),
      progressBar_Bootloader_(form.progress_bar("progressBar_Bootloader")),
      label_status_(form.label("label_status")) {
  form.button("button_LoadHex").set_text("Load Hex File");
  button_UpdateDevice_.set_text("Update Device");
  // Nothing to update until a file has been chosen.
  button_UpdateDevice_.set_enabled(false);
  progressBar_Bootloader_.set_value(0);
}

void FirmwareUpdate::LoadHexFile(const std::string& path) {
  // A shorter path leaves the earlier choice and the button as they were.
  if (path.size() < kMinPathLength) return;
  hex_path_ = path;
  ExternalFirmwareChoosen_ = true;
  button_UpdateDevice_.set_enabled(true);
}

// Runs up to ten steps per tick. Only the erase and write steps return 0, so in practice the loop
// packs several data messages into one tick, while the other states end the tick after one step.
void FirmwareUpdate::BootloaderRun() {
  timer_com_.set_interval(kUpdateTimerPeriodMs);
  for (int i = 0; i < kExecStepsPerTick; ++i)
    if (BootloaderExec() == 1) break;
  // The steps above clear the flag when the update ends or fails, so the fast interval is given up
  // in the same tick.
  if (!flags_.gbButton_Bootloader) timer_com_.set_interval(kAfterUpdateTimerPeriodMs);
}

std::int32_t FirmwareUpdate::BootloaderExec() {
  if (!flags_.gbButton_Bootloader) return 1;
  switch (Status) {
    case kOpen:
      return open_and_check();
    case kActivate:
      // A query that got no reply needs no test of its own here: it reads as 255, which has the
      // failed bit set.
      if (!BootloaderOK(BootloaderControl(bl_command::kActivate))) {
        Status = BootloaderError("Could not Activate");
        return 1;
      }
      Status = kErase;
      return 1;
    case kErase: {
      // The long timeout covers the erase query alone. It is set back before the answer is judged,
      // so the error path also leaves the normal timeout behind.
      tx_.CommSetTimeout(STimeout_Long);
      const std::uint32_t word = BootloaderControl(bl_command::kErase);
      tx_.CommSetTimeout(STimeout_Normal);
      if (!BootloaderOK(word)) {
        Status = BootloaderError("Erase Error");
        return 1;
      }
      Status = kWrite;
      return 0;
    }
    case kWrite:
      // The end of the text is noticed one step after the last message was sent, and the text is
      // released before the check is asked for.
      if (FirmwareSource_IsEndOfFile()) {
        FirmwareSource_fclose();
        Status = kCheck;
        return 1;
      }
      return write_data_message();
    // The failed bit has to be tested before the accepted bit: 255 for a missing answer has both
    // set and would otherwise pass as an accepted image. A word of 4 goes on to kStart, a word of
    // 0 reports wrong firmware or CRC.
    case kCheck: {
      tx_.clock().sleep_ms(kCheckWaitMs);
      const std::uint32_t word = BootloaderControl(bl_command::kCheck);
      if (!BootloaderOK(word)) {
        Status = BootloaderError("Check Error");
      } else if ((word & kBootloaderImageAcceptedBit) == 0) {
        Status = BootloaderError("Wrong Firmware or CRC\nPlease check the error message on the Monitor tab.");
      } else {
        Status = kStart;
      }
      return 1;
    }
    case kStart: {
      const std::uint32_t word = BootloaderControl(bl_command::kStart);
      if (!BootloaderOK(word)) {
        Status = BootloaderError("Start Update Error");
        return 1;
      }
      // With the flag down and Status back at kOpen, the object is ready for another run before
      // the link is dropped below.
      flags_.gbButton_Bootloader = false;
      progressBar_Bootloader_.set_value(0);
      Status = kOpen;
      // The device restarts into the new firmware now. Its silence is the
      // expected one of a reset: the link drops quietly and finds the device
      // again, in normal service mode if the new version allows it.
      link_.RaRoTCP_ResetIsPending = true;
      label_status_.set_text(kFirmwareUpdateDone);
      tx_.DebugMsg(kFirmwareUpdateDone);
      tx_.CommError();
      finish(true, {});
      return 1;
    }
    default:
      Status = kOpen;
      return 1;
  }
}

// On success the text stays loaded in source_ for the caller; on a fault it is released and the
// message returned.
std::string FirmwareUpdate::read_and_check() {
  if (const std::string fault = FirmwareSource_fopen(); !fault.empty()) return fault;
  const HexCheck check = check_hex_text(source_);
  if (!check.ok()) {
    FirmwareSource_fclose();
    return hex_check_message(check);
  }
  return {};
}

// Releases the text even when it is good, so a later run reads and checks the file again and does
// not rely on this result.
std::string FirmwareUpdate::CheckHexFile() {
  const std::string fault = read_and_check();
  FirmwareSource_fclose();
  if (fault.empty()) return {};
  // Told as a run that ended at its first step would tell it.
  Status = BootloaderError(fault);
  return last_error_;
}

std::int32_t FirmwareUpdate::open_and_check() {
  if (const std::string fault = read_and_check(); !fault.empty()) {
    Status = BootloaderError(fault);
    return 1;
  }
  // Length counts line feeds only here; write_data_message reuses it for the data characters of
  // each message. A last line without a line feed adds to neither the maximum nor the progress, so
  // the bar ends exactly at its maximum.
  Length = static_cast<std::uint32_t>(count_line_feeds(source_));
  progressBar_Bootloader_.set_maximum(static_cast<int>(Length));
  progressBar_Bootloader_.set_value(0);
  Status = kActivate;
  return 1;
}

std::int32_t FirmwareUpdate::write_data_message() {
  // Eight zeros hold the place of the length, which is known only after the lines are appended.
  // Two lines of 43 characters give a buffer of 97 and a Length of 86, written over the zeros from
  // position 3.
  TxBuffer.assign(kDataCommand);
  TxBuffer.append(8, '0');
  const MessageLines taken = take_message_lines(source_, source_pos_, TxBuffer);
  if (taken.line_too_long) {
    // The check of the whole file keeps such a line from getting here.
    const std::size_t line = count_line_feeds(std::string_view(source_).substr(0, source_pos_)) + 1;
    Status = BootloaderError(hex_check_message({HexFault::LineTooLong, line}));
    return 1;
  }
  FirmwareSource_fseek(taken.next);
  progressBar_Bootloader_.set_value(progressBar_Bootloader_.value() + taken.line_feeds);
  Length = static_cast<std::uint32_t>(TxBuffer.size() - kDataMessageHeader);
  AddUlHex(TxBuffer.data() + kDataCommand.size(), Length);
  // A checked record has at least 11 characters, so a shorter message consists of blank lines. It
  // is skipped without a query, and the read position has already moved past it.
  if (Length < kMinDataLength) return 0;

  // True means that the transaction failed; a reply that did arrive is judged by its status word
  // afterwards.
  if (tx_.BL_DataQuery(link_.ServiceSWAddress, TxBuffer)) {
    tx_.CommError();
    Status = BootloaderError("Communication Timeout");
    return 1;
  }
  if (!BootloaderOK(bootloader_status_word(tx_.reply()))) {
    Status = BootloaderError("Write Error");
    return 1;
  }
  return 0;
}

std::uint32_t FirmwareUpdate::BootloaderControl(std::uint32_t CMD) {
  std::string payload(kControlCommand);
  append_ul_hex(payload, CMD);
  if (tx_.BL_Query(link_.ServiceSWAddress, payload)) {
    tx_.CommError();
    return kBootloaderNoAnswer;
  }
  return bootloader_status_word(tx_.reply());
}

// Does not touch Status itself: the caller must assign the returned state. The result is recorded
// before the box is shown, so last_error() already holds the box's text by then.
std::uint32_t FirmwareUpdate::BootloaderError(std::string_view Error) {
  flags_.gbButton_Bootloader = false;
  progressBar_Bootloader_.set_value(0);
  FirmwareSource_fclose();
  const std::string text = std::string(kErrorPrefix) + std::string(Error);
  finish(false, text);
  form_.message_box(kErrorTitle, text, MessageIcon::Error, MessageButtons::Ok);
  return kOpen;
}

void FirmwareUpdate::finish(bool succeeded, std::string error) {
  ++runs_finished_;
  last_run_succeeded_ = succeeded;
  last_error_ = std::move(error);
}

// Drops any text still held before trying, so a failed read leaves source_ empty.
std::string FirmwareUpdate::FirmwareSource_fopen() {
  FirmwareSource_fclose();
  if (!ExternalFirmwareChoosen_) return kReadError;
  // A FIFO would stop the service cycle in open(), /dev/zero would fill the
  // memory: the file is read only as a regular file, at most kHexFileCap.
  OutsideReadResult read = read_outside_file(hex_path_, OutsideReadOptions{kHexFileCap});
  if (!read) return std::string(kReadError) + "\n'" + hex_path_ + "' " + read.reason();
  source_ = std::move(read.bytes);
  source_pos_ = 0;
  return {};
}

// May be called when nothing is loaded, as several paths do. Clearing alone would keep the
// capacity of a large file; shrink_to_fit asks for it to be released.
void FirmwareUpdate::FirmwareSource_fclose() {
  source_.clear();
  source_.shrink_to_fit();
  source_pos_ = 0;
}

}  // namespace qrm
