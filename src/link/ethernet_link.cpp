/*
 * Runs the link to the device over TCP as a state machine that takes one step per call: connect,
 * wait, identify, check the version, then hold the link. Failed steps lead back to the connect
 * state, which drops the old socket before it opens another. The query steps go through the shared
 * transaction object. The frame methods work on the same socket and share one receive buffer:
 * waiting fills it, and receiving feeds it to the decoder.
 */
#include "link/ethernet_link.h"

#include <algorithm>
#include <array>

#include "protocol/field_numbers.h"
#include "link/attempt_reason.h"
#include "link/firmware_identity.h"
#include "protocol/frame_codec.h"

namespace qrm {

namespace {

constexpr std::uint32_t kConnectWaitTicks = 10;
constexpr std::size_t kReceiveArraySize = 10000;
constexpr std::size_t kDiscardPiece = 1000;
constexpr int kIdentifiedPeriodMs = 100;
constexpr int kLinkLostPeriodMs = 500;
constexpr int kSettleAfterVersionMs = 100;

constexpr std::string_view kIdentifyQuery = "?IF";

}  // namespace

// Returns the host and port, or nothing when the text is blank, the host is empty or the port is
// invalid. "[::1]:502" gives host "::1" and port 502, while "::1" alone has several colons and is
// taken whole as a host with the default port.
std::optional<EthernetEndpoint> parse_ethernet_endpoint(std::string_view text, std::uint16_t default_port) {
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  if (text.empty()) return std::nullopt;

  EthernetEndpoint out;
  out.port = default_port;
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
    // Exactly one colon splits host from port, so "plc:502" gives "plc" and 502, and "plc:" is
    // refused.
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
    // Checked at 32 bits before the narrowing cast, since 65537 would otherwise turn into port 1.
    if (!port || *port == 0 || *port > 0xFFFF) return std::nullopt;
    out.port = static_cast<std::uint16_t>(*port);
  }
  return out;
}

std::string ethernet_endpoint_name(const EthernetEndpoint& endpoint) {
  // Brackets keep the colons of an IPv6 host apart from the one before the port.
  const bool v6 = endpoint.host.find(':') != std::string::npos;
  return "Ethernet " + (v6 ? "[" + endpoint.host + "]" : endpoint.host) + ":" + std::to_string(endpoint.port);
}

EthernetLink::EthernetLink(Transactions& transactions, ClientFactory factory)
    : tx_(transactions),
      link_(transactions.link()),
      events_(transactions.events()),
      config_(transactions.config()),
      timer_com_(transactions.timer_com()),
      clock_(transactions.clock()),
      factory_(std::move(factory)),
      received_(std::make_unique<std::uint8_t[]>(kReceiveArraySize)) {}

// --- frames ------------------------------------------------------------------

SendResult EthernetLink::ETH_SendFrame(char typ, std::uint8_t address, std::string_view data,
                                       std::uint16_t sequenceNumber) {
  // Encoded before the connection check, so the caller gets the frame's checksum even when nothing
  // is sent.
  const EncodedFrame frame = encode_frame(typ, address, data, sequenceNumber);
  if (!ETHCom || !ETHCom->connected() || !frame.ok) return {frame.crc, false};
  // The write is bounded like the answer it waits for.
  ETHCom->set_receive_timeout(receive_timeout_ms_);
  return {frame.crc, ETHCom->write_all(frame.bytes.data(), frame.bytes.size())};
}

// Never reads the socket: it consumes only what wait_for_input has stored. A frame split over
// several reads returns NoFrame until a later wait brings the rest, with the partial frame held in
// the decoder.
ReceiveStatus EthernetLink::ETH_ReceiveFrame() {
  if (!ETHCom || !ETHCom->connected()) return ReceiveStatus::Lost;
  if (received_used_ >= received_count_) return ReceiveStatus::NoFrame;
  FrameDecoder& decoder = tx_.decoder();
  // The decoder reports how many bytes it took, and the offset moves on by that much.
  received_used_ += decoder.feed(std::string_view(
      reinterpret_cast<const char*>(received_.get()) + received_used_, received_count_ - received_used_));
  if (!decoder.frame_done()) return ReceiveStatus::NoFrame;
  // Only one frame answers a request; whatever follows it in the same read
  // belongs to no transaction.
  forget_received_bytes();
  return ReceiveStatus::Frame;
}

WaitStatus EthernetLink::wait_for_input(int ms) {
  if (!ETHCom || !ETHCom->connected()) return WaitStatus::Lost;
  // Unconsumed bytes are reported first, because the read below starts at the front of the buffer
  // and would overwrite them.
  if (received_used_ < received_count_) return WaitStatus::Input;
  ETHCom->set_receive_timeout(ms);
  const ReadResult r = ETHCom->read(received_.get(), kReceiveArraySize);
  switch (r.status) {
    case ReadStatus::Data:
      received_count_ = r.count;
      received_used_ = 0;
      return WaitStatus::Input;
    case ReadStatus::Timeout:
      return WaitStatus::Timeout;
    case ReadStatus::Closed:
    case ReadStatus::Error:
      break;
  }
  return WaitStatus::Lost;
}

void EthernetLink::forget_received_bytes() {
  received_count_ = 0;
  received_used_ = 0;
}

// Emptying the buffer along with the socket keeps bytes of the old connection from being decoded
// as answers on the next one. It may be called without a socket.
void EthernetLink::ETH_CommError() {
  if (ETHCom) ETHCom->close();
  ETHCom.reset();
  forget_received_bytes();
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
  // The previous attempt's socket may still be here, as the other states only switch back to this
  // one.
  ETH_CommError();
  const std::string text = config_.ethernet_endpoint();
  const auto endpoint = parse_ethernet_endpoint(text);
  auto client = factory_ ? factory_() : nullptr;
  if (!endpoint) {
    events_.attempt_failed("Ethernet " + text, "not an address (host or host:port)");
  } else if (client) {
    attempt_endpoint_ = ethernet_endpoint_name(*endpoint);
    // An attempt that fails at once drops its client and joins the error exit below. The state
    // stays at connect, so the next call tries again.
    if (!client->start_connect(endpoint->host, endpoint->port)) {
      events_.attempt_failed(attempt_endpoint_, connect_failure_reason(client->last_error()));
      client.reset();
    }
  }
  if (!endpoint || !client) {
    events_.status_text("Device DataLink Error");
    return;
  }
  ETHCom = std::move(client);
  // Ten unsuccessful polls count this down from 10 to 0, and the eleventh ends the attempt.
  ConnectTimeout = kConnectWaitTicks;
  stateConnection = ETH_WaitConnected;
}

// Reads until nothing is waiting, in pieces of at most 1000 bytes, so 2500 waiting bytes need at
// least three reads. Returns false when the socket can no longer be queried or read.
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
  // A refused or unreachable peer is treated like a slow one: the attempt
  // runs out of ticks and starts again, so retries keep their pace.
  if (!ETHCom || ETHCom->poll_connected() != ConnectProgress::Connected) {
    if (ETHCom && ConnectTimeout > 0) {
      --ConnectTimeout;
      return;
    }
    // The status line stays as it is; why the attempt failed goes to the
    // panel's tooltip and the debug output.
    if (ETHCom) {
      // Polled again to tell a connection that failed from one still pending when the ticks ran
      // out.
      const bool failed = ETHCom->poll_connected() == ConnectProgress::Failed;
      events_.attempt_failed(attempt_endpoint_, failed ? connect_failure_reason(ETHCom->last_error())
                                                       : std::string(kConnectTimedOut));
    }
    stateConnection = ETH_Connect;
    if (!ETHCom) events_.status_text("Device DataLink Error");
    return;
  }
  // Bytes from before the first request answer nothing we ask.
  if (!discard_waiting_bytes()) {
    stateConnection = ETH_Connect;
    events_.status_text("Device DataLink Error");
    return;
  }
  events_.status_text("Device DataLink connected");
  link_.FTDI_Connected = true;
  stateConnection = ETH_Identify;
  tx_.CommSetTimeout(STimeout_Normal);
}

void EthernetLink::identify() {
  // With service communication disabled, neither the identification nor the version is asked for,
  // and initialise_service is not run. Both flags must still be set, or hold_service would
  // reconnect on the next call.
  if (config_.service_communication_disabled()) {
    stateConnection = ETH_Service;
    link_.gbServiceComOK = true;
    link_.gbBootloaderComOK = true;
    events_.panel_colour(LinkColour::Lime);
    events_.status_text("Connected: Serice functions disabled!");
    return;
  }
  tx_.decoder().USB_FrameReceived = false;
  // A true result means that the query failed.
  if (tx_.Service_Query(0, kIdentifyQuery)) {
    stateConnection = ETH_Connect;
    tx_.CommError();
    return;
  }
  // The copy gives the %s format below its zero-terminated text.
  const std::string reply(tx_.reply());
  if (!identification_matches(reply)) {
    events_.status_text(format_text("The Firmware Identification String is not correct! %s | Expected: %s",
                                    reply.c_str(), std::string(kExpectedIdentification).c_str()));
    // The state is left unchanged, so the connection stays open and the next call asks again.
    events_.panel_colour(LinkColour::Black);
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
      // The pause falls between the version answer and the first work of initialise_service, and
      // holds up the caller for that time.
      clock_.sleep_ms(kSettleAfterVersionMs);
      if (initialise_service) initialise_service();
      return;
    case FirmwareVerdict::UpdateOnly:
      events_.status_text(firmware_version_message(verdict, version));
      events_.panel_colour(LinkColour::Orange);
      stateConnection = ETH_UpdateOnly;
      // Only the bootloader flag is raised, which is why hold_update_only tests that one alone.
      link_.gbBootloaderComOK = true;
      return;
    case FirmwareVerdict::TooOld:
    case FirmwareVerdict::TooNew:
      events_.status_text(firmware_version_message(verdict, version));
      events_.panel_colour(LinkColour::Black);
      // As with a wrong identification, the state stays and the version is queried again on the
      // next call.
      return;
  }
}

// Other code reports a lost link by clearing either flag. The next call then reconnects, and the
// timer goes from 100 ms to the slower 500 ms until a device is identified again.
void EthernetLink::hold_service() {
  if (link_.gbServiceComOK && link_.gbBootloaderComOK) return;
  stateConnection = ETH_Connect;
  timer_com_.set_interval(kLinkLostPeriodMs);
}

void EthernetLink::hold_update_only() {
  // Testing the service flag here as well would end an update-only link, since check_version does
  // not set it on that path.
  if (link_.gbBootloaderComOK) return;
  stateConnection = ETH_Connect;
  timer_com_.set_interval(kLinkLostPeriodMs);
}

}  // namespace qrm
