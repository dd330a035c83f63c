#include "link/ethernet_link.h"

#include <algorithm>
#include <array>

#include "protocol/field_numbers.h"
#include "link/firmware_identity.h"
#include "protocol/frame_codec.h"

namespace qrm {

namespace {

constexpr std::uint32_t kConnectWaitTicks = 10;
constexpr int kReceiveRounds = 300;
constexpr std::size_t kReceiveArraySize = 10000;
// Reads that find more bytes waiting do not count as rounds, so that a long
// answer is taken at once. A peer that sends bytes without ever completing a
// frame must not hold the cycle forever, though: past this many reads in one
// receive every read counts.
constexpr int kMaxUncountedReads = 100;
constexpr std::size_t kDiscardPiece = 1000;
constexpr int kRoundSleepMs = 1;
constexpr int kIdentifiedPeriodMs = 100;
constexpr int kLinkLostPeriodMs = 500;
constexpr int kSettleAfterVersionMs = 100;

constexpr std::string_view kIdentifyQuery = "?IF";

}  // namespace

std::optional<EthernetEndpoint> parse_ethernet_endpoint(std::string_view text) {
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  if (text.empty()) return std::nullopt;

  EthernetEndpoint out;
  std::string_view port_text;
  if (text.front() == '[') {
    const std::size_t close = text.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    out.host = std::string(text.substr(1, close - 1));
    std::string_view rest = text.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') return std::nullopt;
      port_text = rest.substr(1);
    }
  } else if (const std::size_t colon = text.find(':');
             colon != std::string_view::npos && text.find(':', colon + 1) == std::string_view::npos) {
    out.host = std::string(text.substr(0, colon));
    port_text = text.substr(colon + 1);
    if (port_text.empty()) return std::nullopt;
  } else {
    // No colon, or an IPv6 address without brackets: the device's own port.
    out.host = std::string(text);
  }
  if (out.host.empty()) return std::nullopt;
  if (!port_text.empty()) {
    const auto port = parse_uint32_field(port_text);
    if (!port || *port == 0 || *port > 0xFFFF) return std::nullopt;
    out.port = static_cast<std::uint16_t>(*port);
  }
  return out;
}

EthernetLink::EthernetLink(Transactions& transactions, ClientFactory factory)
    : tx_(transactions),
      link_(transactions.link()),
      form_(transactions.form()),
      timer_com_(transactions.timer_com()),
      clock_(transactions.clock()),
      factory_(std::move(factory)),
      label_status_(form_.label("label_status")),
      panel_connect_(form_.panel("panel_connect")),
      label_Ethernet_IP_(form_.label("label_Ethernet_IP")),
      checkBox_DisableSericeCom_(form_.check_box("checkBox_DisableSericeCom")) {}

// --- frames ------------------------------------------------------------------

std::uint16_t EthernetLink::ETH_SendFrame(char typ, std::uint8_t adress, std::string_view data,
                                          std::uint16_t sequenceNumber) {
  const EncodedFrame frame = encode_frame(typ, adress, data, sequenceNumber);
  if (!ETHCom || !ETHCom->connected()) {
    tx_.CommError();
    return frame.crc;
  }
  if (!frame.ok || !ETHCom->write_all(frame.bytes.data(), frame.bytes.size())) tx_.CommError();
  return frame.crc;
}

void EthernetLink::ETH_ReceiveFrame() {
  if (!ETHCom || !ETHCom->connected()) {
    tx_.CommError();
    return;
  }
  FrameDecoder& decoder = tx_.decoder();
  std::array<std::uint8_t, kReceiveArraySize> received;
  int rounds = 0;
  int uncounted_reads = 0;
  while (rounds < kReceiveRounds) {
    const ReadResult r = ETHCom->read(received.data(), received.size());
    if (r.status == ReadStatus::Timeout || r.status == ReadStatus::Error) {
      tx_.CommError();
      return;
    }
    // Only one frame answers a request; whatever follows it in the same read
    // belongs to no transaction.
    for (std::size_t i = 0; i < r.count; ++i)
      if (decoder.decode_data_frame(received[i])) return;
    if (r.status == ReadStatus::Data) {
      const auto waiting = ETHCom->bytes_available();
      if (waiting && *waiting > 0 && ++uncounted_reads <= kMaxUncountedReads) continue;
    }
    ++rounds;
    // The rest of a frame is taken as soon as it arrives; a closed connection
    // reads as ready at once, so there the round is a plain sleep and 300 of
    // them still take about 300 ms.
    if (r.status == ReadStatus::Closed)
      clock_.sleep_ms(kRoundSleepMs);
    else
      ETHCom->wait_readable(kRoundSleepMs);
  }
  tx_.CommError();
}

void EthernetLink::ETH_CommError() {
  if (ETHCom) ETHCom->close();
  ETHCom.reset();
}

void EthernetLink::wait_for_input(int ms) {
  if (ETHCom)
    ETHCom->wait_readable(ms);
  else
    clock_.sleep_ms(ms);
}

void EthernetLink::set_receive_timeout(int ms) {
  receive_timeout_ms_ = ms;
  if (ETHCom) ETHCom->set_receive_timeout(ms);
}

// --- the state machine ---------------------------------------------------------

void EthernetLink::ETH_ComManagement() {
  switch (stateConnection) {
    case ETH_Connect:
      connect();
      break;
    case ETH_WaitConnected:
      wait_connected();
      break;
    case ETH_Identify:
      identify();
      break;
    case ETH_Version:
      check_version();
      break;
    case ETH_Service:
      hold_service();
      break;
    case ETH_UpdateOnly:
      hold_update_only();
      break;
    default:
      break;
  }
}

void EthernetLink::connect() {
  ETH_CommError();
  const auto endpoint = parse_ethernet_endpoint(label_Ethernet_IP_.text());
  auto client = factory_ ? factory_() : nullptr;
  if (!endpoint || !client || !client->start_connect(endpoint->host, endpoint->port)) {
    label_status_.set_text("Device DataLink Error");
    return;
  }
  ETHCom = std::move(client);
  ETHCom->set_receive_timeout(receive_timeout_ms_);
  ConnectTimeout = kConnectWaitTicks;
  stateConnection = ETH_WaitConnected;
}

bool EthernetLink::discard_waiting_bytes() {
  std::array<std::uint8_t, kDiscardPiece> piece;
  for (;;) {
    const auto waiting = ETHCom->bytes_available();
    if (!waiting) return false;
    if (*waiting == 0) return true;
    const ReadResult r = ETHCom->read(piece.data(), std::min(*waiting, piece.size()));
    if (r.status != ReadStatus::Data) return false;
  }
}

void EthernetLink::wait_connected() {
  // A refused or unreachable peer looks the same as a slow one: the attempt
  // simply runs out of ticks and starts again, without a message.
  if (!ETHCom || ETHCom->poll_connected() != ConnectProgress::Connected) {
    if (ETHCom && ConnectTimeout > 0) {
      --ConnectTimeout;
      return;
    }
    stateConnection = ETH_Connect;
    if (!ETHCom) label_status_.set_text("Device DataLink Error");
    return;
  }
  // Bytes from before the first request answer nothing we ask.
  if (!discard_waiting_bytes()) {
    stateConnection = ETH_Connect;
    label_status_.set_text("Device DataLink Error");
    return;
  }
  label_status_.set_text("Device DataLink connected");
  link_.FTDI_Connected = true;
  stateConnection = ETH_Identify;
  tx_.CommSetTimeout(STimeout_Normal);
}

void EthernetLink::identify() {
  if (checkBox_DisableSericeCom_.checked()) {
    stateConnection = ETH_Service;
    link_.gbServiceComOK = true;
    link_.gbBootloaderComOK = true;
    panel_connect_.set_back(colors::kLime);
    label_status_.set_text("Connected: Serice functions disabled!");
    return;
  }
  tx_.decoder().USB_FrameReceived = false;
  if (tx_.Service_Query(0, kIdentifyQuery)) {
    stateConnection = ETH_Connect;
    tx_.CommError();
    return;
  }
  const std::string reply(tx_.reply());
  if (!identification_matches(reply)) {
    label_status_.set_text(format_text("The Firmware Identification String is not correct! %s | Expected: %s",
                                       reply.c_str(), std::string(kExpectedIdentification).c_str()));
    panel_connect_.set_back(colors::kBlack);
    return;
  }
  timer_com_.set_interval(kIdentifiedPeriodMs);
  stateConnection = ETH_Version;
}

void EthernetLink::check_version() {
  const std::optional<std::uint32_t> answered = query_firmware_version(tx_);
  if (!answered) {
    stateConnection = ETH_Connect;
    tx_.CommError();
    return;
  }
  const std::uint32_t version = *answered;
  const FirmwareVerdict verdict = classify_firmware_version(version);
  switch (verdict) {
    case FirmwareVerdict::Accepted:
      stateConnection = ETH_Service;
      link_.gbServiceComOK = true;
      link_.gbBootloaderComOK = true;
      clock_.sleep_ms(kSettleAfterVersionMs);
      if (initialise_service) initialise_service();
      return;
    case FirmwareVerdict::UpdateOnly:
      label_status_.set_text(firmware_version_message(verdict, version));
      panel_connect_.set_back(colors::kOrange);
      stateConnection = ETH_UpdateOnly;
      link_.gbBootloaderComOK = true;
      return;
    case FirmwareVerdict::TooOld:
    case FirmwareVerdict::TooNew:
      label_status_.set_text(firmware_version_message(verdict, version));
      panel_connect_.set_back(colors::kBlack);
      return;
  }
}

void EthernetLink::hold_service() {
  if (link_.gbServiceComOK && link_.gbBootloaderComOK) return;
  stateConnection = ETH_Connect;
  timer_com_.set_interval(kLinkLostPeriodMs);
}

void EthernetLink::hold_update_only() {
  if (link_.gbBootloaderComOK) return;
  stateConnection = ETH_Connect;
  timer_com_.set_interval(kLinkLostPeriodMs);
}

}  // namespace qrm
