/*
 * Looks for a USB bridge with the expected device behind it and holds that link, one step of a
 * state machine for each call of FTDI_ComManagement. The usual path runs from scan through open,
 * identify and version to service or update only; a bridge that fails leads to the next one, and
 * after the last back to scan. A step chooses what the next call does by setting stateConnection,
 * and often changes the interval of timer_com_. Frames pass through the send, wait and receive
 * methods, which share ftHandle and RxBuffer and fill the decoder of tx_.
 */
#include "link/usb_link.h"

#include <ctime>

#include "protocol/field_numbers.h"
#include "link/firmware_identity.h"
#include "protocol/frame_codec.h"

namespace qrm {

namespace {

constexpr std::int32_t kNoDelayWaitMs = 1;
constexpr int kScanWaitBaseMs = 100;
constexpr int kScanWaitSpreadMs = 100;
constexpr int kIdentifiedPeriodMs = 10;
constexpr int kVersionPeriodMs = 100;
constexpr int kVersionPeriodNoDelayMs = 10;
constexpr int kServiceLostPeriodMs = 300;
constexpr int kUpdateOnlyLostPeriodMs = 500;
constexpr int kSettleAfterVersionMs = 100;

constexpr std::uint32_t kIdentifyTries = 1;
constexpr std::uint32_t kIdentifyTriesAfterReset = 6;
constexpr std::uint32_t kNormalTries = 3;

// Line set-up of an opened bridge.
constexpr std::uint32_t kReadTimeoutMs = 2500;
// TtyD2xx gives this to each write as its time limit; it makes no use of the read timeout.
constexpr std::uint32_t kWriteTimeoutMs = 100;
// TtyD2xx only checks the handle for this and the deadman time, so changing either does nothing on
// a tty.
constexpr std::uint32_t kResetPipeRetryCount = 300;
constexpr std::uint32_t kDeadmanTimeoutMs = 6000;
constexpr std::uint8_t kLatencyTimerMs = 1;

constexpr std::string_view kIdentifyQuery = "?IF";
constexpr std::string_view kChangeSpeedCommand = "CS";

}  // namespace

UsbLink::UsbLink(Transactions& transactions, D2xx& d2xx)
    : tx_(transactions),
      link_(transactions.link()),
      events_(transactions.events()),
      config_(transactions.config()),
      timer_com_(transactions.timer_com()),
      clock_(transactions.clock()),
      d2xx_(d2xx) {}

// --- waits -------------------------------------------------------------------

std::int32_t UsbLink::FTDI_GetRandomTimeToWaitForUSB() {
  if (link_.RaRoTCP_NoUSBDelay) return kNoDelayWaitMs;
  // Gives 100 to 199 ms: a draw of 742 leaves 42, so the wait is 142 ms.
  return static_cast<std::int32_t>(random_() % kScanWaitSpreadMs) + kScanWaitBaseMs;
}

std::int32_t UsbLink::FTDI_GetTimeToWaitForUSB() const { return tx_.FTDI_GetTimeToWaitForUSB(); }

// --- frames ------------------------------------------------------------------

std::uint16_t UsbLink::FTDI_SendFrame(char typ, std::uint8_t address, std::string_view data,
                                      std::uint16_t sequenceNumber) {
  const EncodedFrame frame = encode_frame(typ, address, data, sequenceNumber);
  // A frame that could not be encoded is not written; the caller gets the CRC in either case.
  if (!frame.ok) return frame.crc;
  // A lost device shows up as a missing answer, so the write's status is kept
  // but not acted on.
  ftStatus =
      d2xx_.write(ftHandle, frame.bytes.data(), static_cast<std::uint32_t>(frame.bytes.size()), bytes_sent);
  // A set needs this value again, as the acknowledgement has to echo the CRC of the frame sent.
  return frame.crc;
}

ReceiveStatus UsbLink::FTDI_ReceiveFrame() { return receive(true); }

// With read_line false only the bytes already in RxBuffer are tried and the driver is not called.
ReceiveStatus UsbLink::receive(bool read_line) {
  FrameDecoder& decoder = tx_.decoder();
  auto decode_pending = [&]() {
    if (i_rec_data >= uiRxBytes) return false;
    // Moves on by what the decoder took, so anything behind a finished frame stays in RxBuffer for
    // the next call. With 30 bytes read and 18 taken, that call starts at byte 18.
    i_rec_data += static_cast<std::uint32_t>(
        decoder.feed(std::string_view(RxBuffer + i_rec_data, uiRxBytes - i_rec_data)));
    return decoder.frame_done();
  };
  // Bytes left from the last read come first; when they hold no complete
  // frame, what the line has received since may finish it in this call. A
  // read takes what is waiting and never waits for more.
  if (decode_pending()) return ReceiveStatus::Frame;
  if (!read_line) return ReceiveStatus::NoFrame;
  // The read uses up what the signal stood for. Left set, it would make wait_for_input report
  // input on a quiet line, and a caller would spin instead of waiting.
  input_signalled_ = false;
  ftStatus = d2xx_.read(ftHandle, RxBuffer, static_cast<std::uint32_t>(kUsbRxBufferSize), bytes_received);
  if (ftStatus != d2xx_status::kOk) {
    bytes_received = 0;
    // Bytes from the failed line must not be decoded as part of what a later connection sends.
    forget_received_bytes();
    return ReceiveStatus::Lost;
  }
  uiRxBytes = bytes_received;
  i_rec_data = 0;
  return decode_pending() ? ReceiveStatus::Frame : ReceiveStatus::NoFrame;
}

WaitStatus UsbLink::wait_for_input(int ms) {
  // Bytes left in RxBuffer are out of the driver's sight, so waiting on the line could time out
  // with an answer already here. A signal that no read has used up yet also still counts.
  if (i_rec_data < uiRxBytes || input_signalled_) return WaitStatus::Input;
  bool waiting = false;
  if (d2xx_.wait_for_input(ftHandle, ms, waiting) != d2xx_status::kOk) return WaitStatus::Lost;
  input_signalled_ = waiting;
  return waiting ? WaitStatus::Input : WaitStatus::Timeout;
}

void UsbLink::forget_received_bytes() {
  uiRxBytes = 0;
  i_rec_data = 0;
  input_signalled_ = false;
}

// Resets the port before closing it, which on a tty discards what is queued both ways. Without an
// open handle it does nothing, so it can be called twice.
void UsbLink::FTDI_CommError() {
  if (ftHandle == kNoD2xxHandle) return;
  d2xx_.reset_port(ftHandle);
  d2xx_.close(ftHandle);
  ftHandle = kNoD2xxHandle;
  forget_received_bytes();
}

// Closes without the reset, for moving between bridges. Clearing the handle is what makes a
// repeated call harmless.
void UsbLink::close_device() {
  if (ftHandle == kNoD2xxHandle) return;
  d2xx_.close(ftHandle);
  ftHandle = kNoD2xxHandle;
  forget_received_bytes();
}

// --- the state machine ---------------------------------------------------------

void UsbLink::show(const std::string& text) { events_.status_text(text); }

void UsbLink::show_and_debug(const std::string& text) {
  events_.status_text(text);
  tx_.DebugMsg(text);
}

void UsbLink::read_baud_rates() {
  const auto initial = parse_uint32_field(config_.initial_speed());
  const auto high = parse_uint32_field(config_.high_speed());
  // The rates are taken as a pair: if one field does not parse, both defaults apply, so a
  // configured rate is not mixed with a default one.
  if (initial && high) {
    initial_rate = *initial;
    high_rate = *high;
  } else {
    initial_rate = kDefaultInitialBaudRate;
    high_rate = kDefaultHighBaudRate;
  }
}

void UsbLink::FTDI_ComManagement() {
  // Read again on each call, so a changed setting counts from the next open or speed switch; an
  // open line keeps its rate until then.
  read_baud_rates();
  switch (stateConnection) {
    case USB_Scan:
      scan();
      break;
    case USB_NextDevice:
      next_device();
      break;
    case USB_Open:
      open_device();
      break;
    case USB_Identify:
      identify();
      break;
    case USB_Version:
      check_version();
      break;
    case USB_Service:
      hold_service();
      break;
    case USB_UpdateOnly:
      hold_update_only();
      break;
    case USB_SetAddress:
      if (SetAddressFeature) SetAddressFeature();
      break;
    default:
      break;
  }
}

// Leaves stateConnection at USB_Scan, so the next call searches again. The interval set here, 2000
// ms or 1 ms without the USB delay, replaces the random one that scan chose.
void UsbLink::fail_scan(const char* text) {
  events_.panel_colour(LinkColour::Red);
  show(text);
  timer_com_.set_interval(FTDI_GetTimeToWaitForUSB());
}

void UsbLink::scan() {
  // Tools started in the same second with different addresses draw different
  // waits, so two of them do not keep colliding on the same bridge.
  random_.seed(static_cast<std::uint_fast32_t>(std::time(nullptr)) +
               static_cast<std::uint_fast32_t>(link_.ServiceSWAddress));
  timer_com_.set_interval(FTDI_GetRandomTimeToWaitForUSB());
  show("Scanning USB: ...");

  ftStatus = d2xx_.create_device_info_list(numDevs);
  if (ftStatus == d2xx_status::kDriverUnavailable) {
    fail_scan("Cannot open the FTDI driver. Please Install the driver or connect over ethernet.");
    return;
  }
  if (ftStatus != d2xx_status::kOk) {
    fail_scan("Error while searching number of connected USB devices");
    return;
  }
  if (numDevs == 0) {
    fail_scan("No compatible USB device connected");
    return;
  }
  std::vector<D2xxDeviceInfo> list;
  // Fetches at most kDeviceListRoom entries, while numDevs may still count more than that.
  ftStatus = d2xx_.get_device_info_list(list, kDeviceListRoom, numDevs);
  if (ftStatus != d2xx_status::kOk) {
    fail_scan("Error while searching devices");
    return;
  }
  device_paths_.clear();
  for (const D2xxDeviceInfo& d : list) device_paths_.push_back(d.path);
  CurrentDev = 0;
  stateConnection = USB_Open;
}

void UsbLink::next_device() {
  timer_com_.set_interval(FTDI_GetRandomTimeToWaitForUSB());
  close_device();
  // The first test guards the subtraction, as 0 - 1 would wrap to a huge unsigned number. With
  // three devices, 1 moves on to 2, and 2 ends the round.
  if (numDevs > 0 && CurrentDev < numDevs - 1) {
    ++CurrentDev;
    stateConnection = USB_Open;
    return;
  }
  events_.panel_colour(LinkColour::Red);
  show("No compatible device free");
  // Replaces the short random wait: a full round found nothing, so the next scan comes after the
  // longer error wait.
  timer_com_.set_interval(FTDI_GetTimeToWaitForUSB());
  stateConnection = USB_Scan;
}

void UsbLink::open_device() {
  // A handle still open here would keep the same bridge busy for this open.
  close_device();
  D2xxHandle handle = kNoD2xxHandle;
  ftStatus = d2xx_.open(CurrentDev, handle);
  if (ftStatus != d2xx_status::kOk) {
    report_open_failure();
    // A named port that is not there is not one somebody else holds.
    const char* what = ftStatus == d2xx_status::kDeviceNotFound ? "Device not present" : "Device not free";
    show_and_debug(format_text("Scanning USB: %d/%d %s", static_cast<int>(CurrentDev + 1),
                               static_cast<int>(numDevs), what));
    // Covers a driver that hands out a handle along with an error; TtyD2xx leaves it at
    // kNoD2xxHandle.
    if (handle != kNoD2xxHandle) d2xx_.close(handle);
    ftHandle = kNoD2xxHandle;
    stateConnection = USB_NextDevice;
    return;
  }
  ftHandle = handle;
  forget_received_bytes();
  // The device listens at the initial rate until check_version has switched it, so each open
  // starts there, even after a link that ran at the high rate.
  d2xx_.set_baud_rate(ftHandle, initial_rate);
  d2xx_.set_data_characteristics(ftHandle, d2xx_line::kBits8, d2xx_line::kStopBits1, d2xx_line::kParityNone);
  d2xx_.set_flow_control(ftHandle, d2xx_line::kFlowNone, 0, 0);
  d2xx_.set_timeouts(ftHandle, kReadTimeoutMs, kWriteTimeoutMs);
  // Purged after the line is set up, so that bytes received under the former settings do not reach
  // the decoder.
  d2xx_.purge(ftHandle, d2xx_line::kPurgeRx);
  d2xx_.purge(ftHandle, d2xx_line::kPurgeTx);
  d2xx_.set_reset_pipe_retry_count(ftHandle, kResetPipeRetryCount);
  d2xx_.set_deadman_timeout(ftHandle, kDeadmanTimeoutMs);
  d2xx_.set_latency_timer(ftHandle, kLatencyTimerMs);

  stateConnection = USB_Identify;
  link_.FTDI_Connected = true;
  // Keeps the wait for a silent bridge short during the search; check_version returns to the
  // normal profile.
  tx_.CommSetTimeout(STimeout_Short);
}

void UsbLink::report_open_failure() {
  std::string reason = d2xx_.last_open_failure();
  if (reason.empty()) return;
  // The index can lie past device_paths_ when there are more devices than kDeviceListRoom; the
  // port is then named by its number counted from 1.
  const std::string port = CurrentDev < device_paths_.size() ? device_paths_[CurrentDev]
                                                             : "device " + std::to_string(CurrentDev + 1);
  events_.attempt_failed("USB " + port, reason);
}

void UsbLink::identify() {
  if (config_.set_address_enabled()) {
    stateConnection = USB_SetAddress;
    events_.panel_colour(LinkColour::Lime);
    show("Connected to FTDI: Service functions disabled! Restart Service SW to re Enable!");
    tx_.CommSetTimeout(STimeout_Normal);
    tx_.FTDI_NrOfTries = kNormalTries;
    return;
  }
  // No query is sent in this mode. Both flags are set by hand, as hold_service would otherwise
  // take the link for lost on the next call.
  if (config_.service_communication_disabled()) {
    stateConnection = USB_Service;
    link_.gbServiceComOK = true;
    link_.gbBootloaderComOK = true;
    events_.panel_colour(LinkColour::Lime);
    show("Connected: Service functions disabled!");
    tx_.CommSetTimeout(STimeout_Normal);
    tx_.FTDI_NrOfTries = kNormalTries;
    return;
  }

  tx_.decoder().USB_FrameReceived = false;
  // After a reset the device needs a while before it answers again; a plain
  // scan moves on quickly to the next bridge instead.
  tx_.FTDI_NrOfTries = link_.RaRoTCP_ResetIsPending ? kIdentifyTriesAfterReset : kIdentifyTries;
  // Cleared only after the tries were chosen from it, so one reset grants the longer attempt once;
  // if that fails, the search goes on with single tries.
  link_.RaRoTCP_ResetIsPending = false;
  const bool failed = tx_.Service_Query(0, kIdentifyQuery);
  // Restored before the result is looked at, so each way out leaves the normal number of tries for
  // later transactions.
  tx_.FTDI_NrOfTries = kNormalTries;

  const int device = static_cast<int>(CurrentDev + 1);
  const int count = static_cast<int>(numDevs);
  if (failed) {
    link_.FTDI_Connected = false;
    link_.gbServiceComOK = false;
    link_.gbBootloaderComOK = false;
    show_and_debug(
        format_text("Scanning USB: %d/%d Current Device:  No Answer! (Device Address does not match or "
                    "device is powered off)",
                    device, count));
    stateConnection = USB_NextDevice;
    return;
  }
  // A copy, because reply() is only a view into the decoder, whose contents change with the next
  // frame.
  const std::string reply(tx_.reply());
  if (!identification_matches(reply)) {
    show_and_debug(format_text("Scanning USB: %d/%d Current Device %s   Expected: %s", device, count,
                               reply.c_str(), std::string(kExpectedIdentification).c_str()));
    stateConnection = USB_NextDevice;
    return;
  }
  show_and_debug(format_text("Scanning USB: %d/%d Current Device %s   OK", device, count, reply.c_str()));
  timer_com_.set_interval(kIdentifiedPeriodMs);
  stateConnection = USB_Version;
}

bool UsbLink::switch_baud_rate() {
  // With equal rates there is nothing to agree on, so no command is sent and the step counts as
  // done.
  if (initial_rate == high_rate) return true;
  std::string command(kChangeSpeedCommand);
  append_ul_hex(command, high_rate);
  // The command and its acknowledgement both travel at the old rate. Only a confirmed switch may
  // change this side, or the two ends would no longer understand each other.
  if (tx_.Service_Set(kBroadcastAddress, command) != kSetOk) return false;
  d2xx_.set_baud_rate(ftHandle, high_rate);
  return true;
}

void UsbLink::check_version() {
  timer_com_.set_interval(link_.RaRoTCP_NoUSBDelay ? kVersionPeriodNoDelayMs : kVersionPeriodMs);
  tx_.CommSetTimeout(STimeout_Normal);
  const std::optional<std::uint32_t> answered = query_firmware_version(tx_);
  if (!answered) {
    // CurrentDev is unchanged, so the same bridge is opened again instead of the next one.
    stateConnection = USB_Open;
    tx_.CommError();
    return;
  }
  const std::uint32_t version = *answered;
  const FirmwareVerdict verdict = classify_firmware_version(version);
  switch (verdict) {
    case FirmwareVerdict::Accepted:
      // Comes before the flags are set, so a failed switch does not announce a working link.
      if (!switch_baud_rate()) {
        stateConnection = USB_Open;
        tx_.CommError();
        return;
      }
      stateConnection = USB_Service;
      link_.gbServiceComOK = true;
      link_.gbBootloaderComOK = true;
      // Gives the device time at the new rate before initialise_service starts to use the link.
      clock_.sleep_ms(kSettleAfterVersionMs);
      if (initialise_service) initialise_service();
      return;
    case FirmwareVerdict::UpdateOnly:
      show(firmware_version_message(verdict, version));
      events_.panel_colour(LinkColour::Orange);
      if (!switch_baud_rate()) {
        stateConnection = USB_Open;
        tx_.CommError();
        return;
      }
      stateConnection = USB_UpdateOnly;
      // Only the boot loader flag is raised, which is why hold_update_only watches that one alone.
      link_.gbBootloaderComOK = true;
      clock_.sleep_ms(kSettleAfterVersionMs);
      return;
    // The state stays at USB_Version for both, so the version is asked again on the next call and
    // the bridge remains open.
    case FirmwareVerdict::TooOld:
    case FirmwareVerdict::TooNew:
      show(firmware_version_message(verdict, version));
      events_.panel_colour(LinkColour::Black);
      return;
  }
}

void UsbLink::hold_service() {
  // Nothing is sent while both flags stand; either one being cleared elsewhere counts as a lost
  // link.
  if (link_.gbServiceComOK && link_.gbBootloaderComOK) return;
  // The pending flag is left set on purpose: identify reads it to allow six tries while the device
  // restarts.
  if (link_.RaRoTCP_ResetIsPending) {
    // The reset dropped the link quietly and the device stays open: it comes
    // back at the initial rate and is identified again.
    tx_.CommSetTimeout(STimeout_Normal);
    d2xx_.set_baud_rate(ftHandle, initial_rate);
    link_.FTDI_Connected = true;
    stateConnection = USB_Identify;
    return;
  }
  // Reopens the same bridge after 300 ms; open_device closes the old handle first and returns the
  // line to the initial rate.
  stateConnection = USB_Open;
  timer_com_.set_interval(kServiceLostPeriodMs);
}

// Has no branch for a pending reset: the lost link is always opened anew, which also sets the
// initial rate.
void UsbLink::hold_update_only() {
  if (link_.gbBootloaderComOK) return;
  stateConnection = USB_Open;
  timer_com_.set_interval(kUpdateOnlyLostPeriodMs);
}

}  // namespace qrm
