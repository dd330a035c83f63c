#include "link/transactions.h"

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

constexpr int kWaitRoundMs = 1;
// A broadcast is never answered; the wait lets the slowest device take the
// frame in before the next one follows.
constexpr int kBroadcastWaitBaseMs = 10;
constexpr char kErrorReplyMark = '+';

constexpr const char* kAppTitle = "QRM Service Software";

}  // namespace

Transactions::Transactions(FormModel& form, LinkState& link, Clock& clock, Timer& timer_com)
    // Taken before anyone seeds the generator, so every run starts from the
    // same number; all that matters is that consecutive transactions differ.
    : communicationSequenceNumber(static_cast<std::uint16_t>(std::rand())),
      form_(form),
      link_(link),
      clock_(clock),
      timer_com_(timer_com),
      checkBox_DisableSericeCom_(form.check_box("checkBox_DisableSericeCom")),
      checkBox_EnableDebugOutput_([&form]() -> Control& {
        // The debug output is switched on at start; a window that built the
        // check box already decided for itself.
        const bool is_new = form.find("checkBox_EnableDebugOutput") == nullptr;
        Control& box = form.check_box("checkBox_EnableDebugOutput");
        if (is_new) box.set_checked(true);
        return box;
      }()),
      textBox_debug_(form.text_box("textBox_debug")),
      label_status_(form.label("label_status")),
      panel_connect_(form.panel("panel_connect")),
      label_Bar_ObjectTemp1_(form.label("label_Bar_ObjectTemp1")),
      label_Bar_ObjectTemp2_(form.label("label_Bar_ObjectTemp2")) {}

// --- channel wrappers ----------------------------------------------------------

bool Transactions::Service_Query(int adress, std::string_view payload) {
  if (!link_.FTDI_Connected) return true;
  return _Query(kServiceChannel, adress, payload);
}

std::uint8_t Transactions::Service_Set(int adress, std::string_view payload) {
  if (!link_.FTDI_Connected) return kSetNoAnswer;
  return _Set(kServiceChannel, adress, payload);
}

bool Transactions::Control_Query(int adress, std::string_view payload) {
  if (!link_.FTDI_Connected) return true;
  return _Query(kControlChannel, adress, payload);
}

std::uint8_t Transactions::Control_Set(int adress, std::string_view payload) {
  if (!link_.FTDI_Connected) return kSetNoAnswer;
  return _Set(kControlChannel, adress, payload);
}

bool Transactions::VU_Query(int adress, std::string_view payload) {
  if (!link_.FTDI_Connected) return true;
  // Without service communication the device listens on the control channel
  // only.
  if (checkBox_DisableSericeCom_.checked()) return Control_Query(0, payload);
  return Service_Query(adress, payload);
}

bool Transactions::BL_Query(int adress, std::string_view payload) {
  if (!link_.FTDI_Connected) return true;
  return VU_Query(adress, payload);
}

bool Transactions::_Query(char type, int adress, std::string_view payload) {
  (void)adress;  // every query goes to the device the link talks to
  if (!link_.FTDI_Connected) return true;
  if (payload.size() > kMaxPayload) {
    DebugMsg("Frame too long");
    return true;
  }
  const auto address = static_cast<std::uint8_t>(link_.ServiceSWAddress);
  return link_.ConETH ? ETH_Query(type, address, payload) : FTDI_Query(type, address, payload);
}

std::uint8_t Transactions::_Set(char type, int adress, std::string_view payload) {
  if (!link_.FTDI_Connected) return kSetNoAnswer;
  if (payload.size() > kMaxPayload) {
    DebugMsg("Frame too long");
    return kSetNoAnswer;
  }
  // Only a broadcast keeps its address; everything else goes to our device.
  const auto address =
      adress == kBroadcastAddress ? kBroadcastAddress : static_cast<std::uint8_t>(link_.ServiceSWAddress);
  return link_.ConETH ? ETH_Set(type, address, payload) : FTDI_Set(type, address, payload);
}

// --- USB --------------------------------------------------------------------------

bool Transactions::is_error_reply() {
  const std::string_view payload = decoder_.payload();
  if (payload.empty() || payload.front() != kErrorReplyMark) return false;
  // A truncated error reply reads its missing digits as 0 rather than
  // whatever an earlier frame left in the buffer.
  const char high = payload.size() > 1 ? payload[1] : '0';
  const char low = payload.size() > 2 ? payload[2] : '0';
  DebugMsg("Error Code: " + std::to_string(HEXtoChar(high, low)));
  return true;
}

Transactions::Answer Transactions::take_query_reply(std::uint8_t adress) {
  if (!decoder_.USB_FrameReceived) return Answer::None;
  decoder_.USB_FrameReceived = false;
  const bool sequence_fits = decoder_.USB_FrameSequenceNr == communicationSequenceNumber;
  if (sequence_fits && decoder_.USB_FrameAdress == adress)
    return is_error_reply() ? Answer::ErrorReply : Answer::Ok;
  DebugMsg(sequence_fits ? "Wrong Address Nr" : "Wrong Sequence Nr");
  return Answer::None;
}

Transactions::Answer Transactions::take_set_answer(std::uint8_t adress, std::uint16_t crc) {
  if (decoder_.USB_AckReceived) {
    decoder_.USB_AckReceived = false;
    if (decoder_.USB_AckAdress != adress) {
      DebugMsg("Wrong Address");
    } else if (decoder_.USB_AckSequenceNr != communicationSequenceNumber) {
      DebugMsg("Wrong Sequence Nr");
    } else if (decoder_.USB_AckChecksum != crc) {
      DebugMsg("Wrong CRC");
    } else {
      return Answer::Ok;
    }
  }
  if (decoder_.USB_FrameReceived) {
    decoder_.USB_FrameReceived = false;
    // Only an error reply answers a set; any other reply is ignored.
    if (decoder_.USB_FrameAdress != adress) {
      DebugMsg("Wrong Address");
    } else if (decoder_.USB_FrameSequenceNr != communicationSequenceNumber) {
      DebugMsg("Wrong Sequence Nr");
    } else if (is_error_reply()) {
      return Answer::ErrorReply;
    }
  }
  return Answer::None;
}

bool Transactions::FTDI_Query(char type, std::uint8_t adress, std::string_view payload) {
  if (usb_ == nullptr) return true;
  ++communicationSequenceNumber;
  LinkPort& port = *usb_;
  for (std::uint32_t attempt = 0; attempt < FTDI_NrOfTries; ++attempt) {
    port.send_frame(type, adress, payload, communicationSequenceNumber);
    for (std::uint32_t round = 0; round < FTDI_QueryTimeout; ++round) {
      port.receive_frame();
      if (const Answer answer = take_query_reply(adress); answer != Answer::None)
        return answer == Answer::ErrorReply;
      port.wait_for_input(kWaitRoundMs);
    }
    DebugMsg("Query Timeout!");
    if (link_.RaRoTCP_ResetIsPending) {
      DebugMsg("Reset Requested exit!");
      return true;
    }
  }
  return true;
}

std::uint8_t Transactions::FTDI_Set(char type, std::uint8_t adress, std::string_view payload) {
  if (usb_ == nullptr) return kSetNoAnswer;
  ++communicationSequenceNumber;
  LinkPort& port = *usb_;
  for (std::uint32_t attempt = 0; attempt < FTDI_NrOfTries; ++attempt) {
    const std::uint16_t crc = port.send_frame(type, adress, payload, communicationSequenceNumber);
    if (adress == kBroadcastAddress) {
      clock_.sleep_ms(2 * static_cast<int>(payload.size()) + kBroadcastWaitBaseMs);
      return kSetOk;
    }
    for (std::uint32_t round = 0; round < FTDI_QueryTimeout; ++round) {
      port.receive_frame();
      if (const Answer answer = take_set_answer(adress, crc); answer != Answer::None)
        return answer == Answer::Ok ? kSetOk : kSetErrorReply;
      port.wait_for_input(kWaitRoundMs);
    }
    DebugMsg("Set Timeout!");
    if (link_.RaRoTCP_ResetIsPending) {
      DebugMsg("Reset Requested exit!");
      return kSetNoAnswer;
    }
  }
  return kSetNoAnswer;
}

// --- Ethernet -------------------------------------------------------------------
// TCP delivers or fails on its own, so an Ethernet transaction has one try; a
// receive that runs into its timeout has already dropped the link.

bool Transactions::ETH_Query(char type, std::uint8_t adress, std::string_view payload) {
  if (eth_ == nullptr) return true;
  ++communicationSequenceNumber;
  LinkPort& port = *eth_;
  port.set_receive_timeout(static_cast<int>(ETH_QueryTimeout));
  port.send_frame(type, adress, payload, communicationSequenceNumber);
  port.receive_frame();
  if (const Answer answer = take_query_reply(adress); answer != Answer::None)
    return answer == Answer::ErrorReply;
  DebugMsg("Query Timeout!");
  return true;
}

std::uint8_t Transactions::ETH_Set(char type, std::uint8_t adress, std::string_view payload) {
  if (eth_ == nullptr) return kSetNoAnswer;
  ++communicationSequenceNumber;
  LinkPort& port = *eth_;
  port.set_receive_timeout(static_cast<int>(ETH_QueryTimeout));
  const std::uint16_t crc = port.send_frame(type, adress, payload, communicationSequenceNumber);
  port.receive_frame();
  if (const Answer answer = take_set_answer(adress, crc); answer != Answer::None)
    return answer == Answer::Ok ? kSetOk : kSetErrorReply;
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
  form_.message_box(kAppTitle, "CommSetTimeout: unexpected case!", MessageIcon::Error, MessageButtons::Ok);
}

void Transactions::ResetGraphicalElementsUponComError() {
  label_Bar_ObjectTemp1_.set_back(colors::kControl);
  label_Bar_ObjectTemp2_.set_back(colors::kControl);
}

void Transactions::CommError() {
  if (!link_.FTDI_Connected) return;
  link_.gbServiceComOK = false;
  link_.gbBootloaderComOK = false;
  link_.FTDI_Connected = false;
  ResetGraphicalElementsUponComError();
  // A requested reset is expected to drop the link; the port stays open so
  // that the link comes back without a new scan.
  if (link_.RaRoTCP_ResetIsPending) return;
  label_status_.set_text("Communication error with Device");
  panel_connect_.set_back(colors::kRed);
  if (LinkPort* port = active_port()) port->close_after_error();
  timer_com_.start();
  timer_com_.set_interval(FTDI_GetTimeToWaitForUSB());
}

void Transactions::DebugMsg(std::string_view s) {
  if (!checkBox_EnableDebugOutput_.checked()) return;
  debug_log_.add(s);
}

}  // namespace qrm
