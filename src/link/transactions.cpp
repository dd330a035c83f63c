#include "link/transactions.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>

namespace qrm {

namespace {

struct TimeoutProfile {
  STimeout profile;
  std::uint32_t usb_rounds;  // 1 ms wait rounds per USB try
  std::uint32_t eth_ms;      // receive timeout of the TCP connection
};

constexpr std::array<TimeoutProfile, 3> kTimeoutProfiles{{
    {STimeout_Normal, 300, 3000},
    {STimeout_Long, 10000, 32000},
    {STimeout_Short, 100, 3000},
}};

// One USB wait round is 1 ms; the budget of a try is the rounds times that.
constexpr std::int64_t kWaitRoundMs = 1;
// A broadcast is never answered; the wait lets the slowest device take the
// frame in before the next one follows.
constexpr int kBroadcastWaitBaseMs = 10;
constexpr char kErrorReplyMark = '+';

constexpr const char* kAppTitle = "QRM Service Software";

}  // namespace

Transactions::Transactions(LinkEvents& events, const LinkConfig& config, LinkState& link, Clock& clock,
                           Timer& timer_com)
    // Taken before anyone seeds the generator, so every run starts from the
    // same number; all that matters is that consecutive transactions differ.
    : communicationSequenceNumber(static_cast<std::uint16_t>(std::rand())),
      events_(events),
      config_(config),
      link_(link),
      clock_(clock),
      timer_com_(timer_com) {}

// --- channel wrappers ----------------------------------------------------------

bool Transactions::Service_Query(int address, std::string_view payload) {
  if (!link_.FTDI_Connected) return true;
  return channel_query(kServiceChannel, address, payload);
}

std::uint8_t Transactions::Service_Set(int address, std::string_view payload) {
  if (!link_.FTDI_Connected) return kSetNoAnswer;
  return channel_set(kServiceChannel, address, payload);
}

bool Transactions::Control_Query(int address, std::string_view payload) {
  if (!link_.FTDI_Connected) return true;
  return channel_query(kControlChannel, address, payload);
}

std::uint8_t Transactions::Control_Set(int address, std::string_view payload) {
  if (!link_.FTDI_Connected) return kSetNoAnswer;
  return channel_set(kControlChannel, address, payload);
}

bool Transactions::VU_Query(int address, std::string_view payload) {
  if (!link_.FTDI_Connected) return true;
  // Without service communication the device listens on the control channel
  // only.
  if (config_.service_communication_disabled()) return Control_Query(0, payload);
  return Service_Query(address, payload);
}

bool Transactions::BL_Query(int address, std::string_view payload) {
  if (!link_.FTDI_Connected) return true;
  return VU_Query(address, payload);
}

bool Transactions::BL_DataQuery(int address, std::string_view payload) {
  if (!link_.FTDI_Connected) return true;
  if (!link_.ConETH) return BL_Query(address, payload);
  last_error_reply_.reset();
  if (payload.size() > kMaxPayload) {
    DebugMsg("Frame too long");
    return true;
  }
  const char type = config_.service_communication_disabled() ? kControlChannel : kServiceChannel;
  (void)address;  // as every query: to the device the link talks to
  return ETH_RepeatableQuery(type, static_cast<std::uint8_t>(link_.ServiceSWAddress), payload);
}

bool Transactions::channel_query(char type, int address, std::string_view payload) {
  (void)address;  // every query goes to the device the link talks to
  last_error_reply_.reset();
  if (!link_.FTDI_Connected) return true;
  if (payload.size() > kMaxPayload) {
    DebugMsg("Frame too long");
    return true;
  }
  const auto device = static_cast<std::uint8_t>(link_.ServiceSWAddress);
  const std::uint64_t crc_before = crc_rejects();
  const bool failed = link_.ConETH ? ETH_Query(type, device, payload) : FTDI_Query(type, device, payload);
  if (failed)
    count_failure(crc_before);
  else
    ++counts_.ok;
  return failed;
}

std::uint8_t Transactions::channel_set(char type, int address, std::string_view payload) {
  last_error_reply_.reset();
  if (!link_.FTDI_Connected) return kSetNoAnswer;
  if (payload.size() > kMaxPayload) {
    DebugMsg("Frame too long");
    return kSetNoAnswer;
  }
  // Only a broadcast keeps its address; everything else goes to our device.
  const auto device =
      address == kBroadcastAddress ? kBroadcastAddress : static_cast<std::uint8_t>(link_.ServiceSWAddress);
  const std::uint64_t crc_before = crc_rejects();
  const std::uint8_t result = link_.ConETH ? ETH_Set(type, device, payload) : FTDI_Set(type, device, payload);
  if (result == kSetOk)
    ++counts_.ok;
  else
    count_failure(crc_before);
  return result;
}

void Transactions::count_failure(std::uint64_t crc_rejects_before) {
  if (last_error_reply_)
    ++counts_.error_reply;
  else if (crc_rejects() != crc_rejects_before)
    ++counts_.crc;
  else
    ++counts_.timeout;
}

// --- answers ----------------------------------------------------------------------

bool Transactions::is_error_reply() {
  const std::string_view payload = decoder_.payload();
  if (payload.empty() || payload.front() != kErrorReplyMark) return false;
  // A truncated error reply reads its missing digits as 0 rather than
  // whatever an earlier frame left in the buffer.
  const char high = payload.size() > 1 ? payload[1] : '0';
  const char low = payload.size() > 2 ? payload[2] : '0';
  const std::uint8_t code = HEXtoChar(high, low);
  last_error_reply_ = code;
  DebugMsg("Error Code: " + std::to_string(code));
  return true;
}

Transactions::Answer Transactions::take_query_reply(std::uint8_t address) {
  if (!decoder_.USB_FrameReceived) return Answer::None;
  decoder_.USB_FrameReceived = false;
  const bool sequence_fits = decoder_.USB_FrameSequenceNr == communicationSequenceNumber;
  if (sequence_fits && decoder_.USB_FrameAdress == address)
    return is_error_reply() ? Answer::ErrorReply : Answer::Ok;
  DebugMsg(sequence_fits ? "Wrong Address Nr" : "Wrong Sequence Nr");
  return Answer::None;
}

Transactions::Answer Transactions::take_set_answer(std::uint8_t address, std::uint16_t crc) {
  if (decoder_.USB_AckReceived) {
    decoder_.USB_AckReceived = false;
    if (decoder_.USB_AckAdress != address) {
      DebugMsg("Wrong Address");
    } else if (decoder_.USB_AckSequenceNr != communicationSequenceNumber) {
      DebugMsg("Wrong Sequence Nr");
    } else if (decoder_.USB_AckChecksum != crc) {
      ++wrong_crc_acks_;
      DebugMsg("Wrong CRC");
    } else {
      return Answer::Ok;
    }
  }
  if (decoder_.USB_FrameReceived) {
    decoder_.USB_FrameReceived = false;
    // Only an error reply answers a set; any other reply is ignored.
    if (decoder_.USB_FrameAdress != address) {
      DebugMsg("Wrong Address");
    } else if (decoder_.USB_FrameSequenceNr != communicationSequenceNumber) {
      DebugMsg("Wrong Sequence Nr");
    } else if (is_error_reply()) {
      return Answer::ErrorReply;
    }
  }
  return Answer::None;
}

// --- waiting ------------------------------------------------------------------------

bool Transactions::stopping(bool waiting) {
  if (!stop_requested()) return false;
  const std::int64_t now = clock_.now_ms();
  if (!stop_seen_ms_) stop_seen_ms_ = now;
  if (waiting && now - *stop_seen_ms_ < kStopGraceMs) return false;
  // Quietly, like a link dropped for a reset: the caller's CommError then
  // finds no link and says nothing.
  link_.FTDI_Connected = false;
  link_.gbServiceComOK = false;
  link_.gbBootloaderComOK = false;
  return true;
}

int Transactions::wait_slice(std::int64_t left) const {
  // Without anyone to ask for a stop the wait may take all that is left.
  const std::int64_t slice = stop_requested_ ? std::min<std::int64_t>(left, kStopCheckPeriodMs) : left;
  return static_cast<int>(slice);
}

template <typename Take>
Transactions::Awaited Transactions::await_answer(LinkPort& port, std::int64_t deadline, Take take) {
  for (;;) {
    const ReceiveStatus received = port.receive_frame();
    if (received == ReceiveStatus::Lost) return {Wait::Lost, Answer::None};
    // Frames left pending by an earlier transaction are looked at too, and
    // rejected by their numbers.
    if (const Answer answer = take(); answer != Answer::None) return {Wait::Answered, answer};
    // A frame that answers nothing (an old sequence number, another address)
    // leaves the wait going; more may already be buffered.
    if (received == ReceiveStatus::Frame) continue;
    if (stopping(true)) return {Wait::Stopped, Answer::None};
    const std::int64_t left = deadline - clock_.now_ms();
    if (left <= 0) return {Wait::Timeout, Answer::None};
    events_.still_waiting();
    if (port.wait_for_input(wait_slice(left)) == WaitStatus::Lost) return {Wait::Lost, Answer::None};
  }
}

Transactions::Wait Transactions::await_one_frame(LinkPort& port, std::int64_t deadline) {
  for (;;) {
    const ReceiveStatus received = port.receive_frame();
    if (received == ReceiveStatus::Frame) return Wait::Answered;
    if (received == ReceiveStatus::Lost) return Wait::Lost;
    if (stopping(true)) return Wait::Stopped;
    const std::int64_t left = deadline - clock_.now_ms();
    if (left <= 0) return Wait::Timeout;
    events_.still_waiting();
    if (port.wait_for_input(wait_slice(left)) == WaitStatus::Lost) return Wait::Lost;
  }
}

// --- USB --------------------------------------------------------------------------

bool Transactions::FTDI_Query(char type, std::uint8_t address, std::string_view payload) {
  if (usb_ == nullptr) return true;
  ++communicationSequenceNumber;
  LinkPort& port = *usb_;
  const std::int64_t budget = static_cast<std::int64_t>(FTDI_QueryTimeout) * kWaitRoundMs;
  for (std::uint32_t attempt = 0; attempt < FTDI_NrOfTries; ++attempt) {
    if (stopping(false)) return true;
    port.send_frame(type, address, payload, communicationSequenceNumber);
    const std::int64_t deadline = clock_.now_ms() + budget;
    const Awaited got = await_answer(port, deadline, [&] { return take_query_reply(address); });
    if (got.how == Wait::Answered) return got.answer == Answer::ErrorReply;
    if (got.how == Wait::Stopped) return true;
    // A line that is gone shows up as a missing answer: the try keeps its
    // length, and the caller drops the link.
    if (got.how == Wait::Lost)
      clock_.sleep_ms(static_cast<int>(std::max<std::int64_t>(0, deadline - clock_.now_ms())));
    DebugMsg("Query Timeout!");
    if (link_.RaRoTCP_ResetIsPending) {
      DebugMsg("Reset Requested exit!");
      return true;
    }
  }
  return true;
}

std::uint8_t Transactions::FTDI_Set(char type, std::uint8_t address, std::string_view payload) {
  if (usb_ == nullptr) return kSetNoAnswer;
  ++communicationSequenceNumber;
  LinkPort& port = *usb_;
  const std::int64_t budget = static_cast<std::int64_t>(FTDI_QueryTimeout) * kWaitRoundMs;
  for (std::uint32_t attempt = 0; attempt < FTDI_NrOfTries; ++attempt) {
    if (stopping(false)) return kSetNoAnswer;
    const std::uint16_t crc = port.send_frame(type, address, payload, communicationSequenceNumber).crc;
    if (address == kBroadcastAddress) {
      clock_.sleep_ms(2 * static_cast<int>(payload.size()) + kBroadcastWaitBaseMs);
      return kSetOk;
    }
    const std::int64_t deadline = clock_.now_ms() + budget;
    const Awaited got = await_answer(port, deadline, [&] { return take_set_answer(address, crc); });
    if (got.how == Wait::Answered) return got.answer == Answer::Ok ? kSetOk : kSetErrorReply;
    if (got.how == Wait::Stopped) return kSetNoAnswer;
    if (got.how == Wait::Lost)
      clock_.sleep_ms(static_cast<int>(std::max<std::int64_t>(0, deadline - clock_.now_ms())));
    DebugMsg("Set Timeout!");
    if (link_.RaRoTCP_ResetIsPending) {
      DebugMsg("Reset Requested exit!");
      return kSetNoAnswer;
    }
  }
  return kSetNoAnswer;
}

// --- Ethernet -------------------------------------------------------------------
// TCP delivers or fails on its own, so an Ethernet transaction has one try and
// takes the first complete frame as its answer. A connection that breaks, or
// stays silent for the whole receive timeout, can carry nothing more: it is
// dropped here at once.

bool Transactions::ETH_Query(char type, std::uint8_t address, std::string_view payload) {
  if (eth_ == nullptr) return true;
  ++communicationSequenceNumber;
  LinkPort& port = *eth_;
  if (stopping(false)) return true;
  port.set_receive_timeout(static_cast<int>(ETH_QueryTimeout));
  const SendResult sent = port.send_frame(type, address, payload, communicationSequenceNumber);
  const std::int64_t deadline = clock_.now_ms() + static_cast<std::int64_t>(ETH_QueryTimeout);
  const Wait how = sent.ok ? await_one_frame(port, deadline) : Wait::Lost;
  if (how == Wait::Stopped) return true;
  if (how == Wait::Answered) {
    if (const Answer answer = take_query_reply(address); answer != Answer::None)
      return answer == Answer::ErrorReply;
  } else {
    CommError();
  }
  DebugMsg("Query Timeout!");
  return true;
}

bool Transactions::ETH_RepeatableQuery(char type, std::uint8_t address, std::string_view payload) {
  if (eth_ == nullptr) return true;
  ++communicationSequenceNumber;
  LinkPort& port = *eth_;
  port.set_receive_timeout(static_cast<int>(ETH_QueryTimeout));
  for (std::uint32_t attempt = 0; attempt < FTDI_NrOfTries; ++attempt) {
    if (stopping(false)) return true;
    const SendResult sent = port.send_frame(type, address, payload, communicationSequenceNumber);
    if (!sent.ok) break;
    const std::int64_t deadline = clock_.now_ms() + static_cast<std::int64_t>(ETH_QueryTimeout);
    // A late answer to an earlier try carries the same number and is as good
    // as the one asked for; anything else is passed over.
    const Awaited got = await_answer(port, deadline, [&] { return take_query_reply(address); });
    if (got.how == Wait::Answered) return got.answer == Answer::ErrorReply;
    if (got.how == Wait::Stopped) return true;
    if (got.how == Wait::Lost) break;
    DebugMsg("Query Timeout!");
  }
  CommError();
  DebugMsg("Query Timeout!");
  return true;
}

std::uint8_t Transactions::ETH_Set(char type, std::uint8_t address, std::string_view payload) {
  if (eth_ == nullptr) return kSetNoAnswer;
  ++communicationSequenceNumber;
  LinkPort& port = *eth_;
  if (stopping(false)) return kSetNoAnswer;
  port.set_receive_timeout(static_cast<int>(ETH_QueryTimeout));
  const SendResult sent = port.send_frame(type, address, payload, communicationSequenceNumber);
  const std::int64_t deadline = clock_.now_ms() + static_cast<std::int64_t>(ETH_QueryTimeout);
  const Wait how = sent.ok ? await_one_frame(port, deadline) : Wait::Lost;
  if (how == Wait::Stopped) return kSetNoAnswer;
  if (how == Wait::Answered) {
    if (const Answer answer = take_set_answer(address, sent.crc); answer != Answer::None)
      return answer == Answer::Ok ? kSetOk : kSetErrorReply;
  } else {
    CommError();
  }
  DebugMsg("Set Timeout!");
  return kSetNoAnswer;
}

// --- profiles, failures, debug output ---------------------------------------------

void Transactions::CommSetTimeout(int Timeout) {
  for (const TimeoutProfile& p : kTimeoutProfiles) {
    if (p.profile == Timeout) {
      FTDI_QueryTimeout = p.usb_rounds;
      ETH_QueryTimeout = p.eth_ms;
      return;
    }
  }
  events_.error_message(kAppTitle, "CommSetTimeout: unexpected case!");
}

void Transactions::CommError() {
  // Commands call this after every failed transaction, also when the link had
  // already gone before they started; only the first call acts.
  if (!link_.FTDI_Connected) return;
  link_.gbServiceComOK = false;
  link_.gbBootloaderComOK = false;
  link_.FTDI_Connected = false;
  events_.link_lost();
  // A requested reset is expected to drop the link; the port stays open so
  // that the link comes back without a new scan.
  if (link_.RaRoTCP_ResetIsPending) return;
  events_.status_text("Communication error with Device");
  events_.panel_colour(LinkColour::Red);
  if (LinkPort* port = link_.ConETH ? eth_ : usb_) port->close_after_error();
  timer_com_.start();
  timer_com_.set_interval(FTDI_GetTimeToWaitForUSB());
}

void Transactions::DebugMsg(std::string_view s) {
  if (!config_.debug_output_enabled()) return;
  events_.debug_line(s);
}

}  // namespace qrm
