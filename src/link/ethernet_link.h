#pragma once
// The Ethernet link: the same frames over one TCP connection to the device.
// One step of the connection state machine runs per service-cycle tick; it
// connects without blocking, identifies the firmware, checks its version and
// then holds the link. Every failure to send or receive drops the link at
// once, and the state machine connects anew.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "link/link_port.h"
#include "link/transactions.h"
#include "platform/tcp_socket.h"

namespace qrm {

enum EthConnectionState : std::uint32_t {
  ETH_Connect = 0,
  ETH_WaitConnected = 1,
  ETH_Identify = 2,
  ETH_Version = 3,
  ETH_Service = 5,
  ETH_UpdateOnly = 10,
};

inline constexpr std::uint16_t kDeviceTcpPort = 50000;

// The remote end typed into the IP field: a host name or address, optionally
// followed by ":PORT" ("[v6-address]:PORT" for an IPv6 address with a port).
struct EthernetEndpoint {
  std::string host;
  std::uint16_t port = kDeviceTcpPort;
};
// `default_port` is taken when the text names none.
std::optional<EthernetEndpoint> parse_ethernet_endpoint(std::string_view text,
                                                        std::uint16_t default_port = kDeviceTcpPort);
// How an endpoint is named to the user: "Ethernet 10.0.0.5:50000".
std::string ethernet_endpoint_name(const EthernetEndpoint& endpoint);

class EthernetLink final : public LinkPort {
 public:
  using ClientFactory = std::function<std::unique_ptr<TcpClient>()>;

  explicit EthernetLink(Transactions& transactions, ClientFactory factory = make_tcp_client);

  // Wired by the composition root: the work on entering normal service mode.
  std::function<void()> initialise_service;

  void ETH_ComManagement();
  // Builds and writes a request frame; ok is false when the connection cannot
  // take it.
  SendResult ETH_SendFrame(char typ, std::uint8_t address, std::string_view data,
                           std::uint16_t sequenceNumber);
  // Decodes what the last read brought; after a complete frame the rest of
  // that read belongs to no transaction and is dropped.
  ReceiveStatus ETH_ReceiveFrame();
  void ETH_CommError();
  bool connection_open() const { return ETHCom != nullptr; }

  // LinkPort
  SendResult send_frame(char typ, std::uint8_t address, std::string_view payload,
                        std::uint16_t sequenceNumber) override {
    return ETH_SendFrame(typ, address, payload, sequenceNumber);
  }
  ReceiveStatus receive_frame() override { return ETH_ReceiveFrame(); }
  // One read that waits at most ms for the connection's next bytes.
  WaitStatus wait_for_input(int ms) override;
  void set_receive_timeout(int ms) override { receive_timeout_ms_ = ms; }
  void close_after_error() override { ETH_CommError(); }

  std::uint32_t stateConnection = ETH_Connect;
  std::uint32_t ConnectTimeout = 0;
  std::string attempt_endpoint_;  // the endpoint of the attempt under way, as named to the user

 private:
  void connect();
  void wait_connected();
  void identify();
  void check_version();
  void hold_service();
  void hold_update_only();
  bool discard_waiting_bytes();

  void forget_received_bytes();

  Transactions& tx_;
  LinkState& link_;
  LinkEvents& events_;
  const LinkConfig& config_;
  Timer& timer_com_;
  Clock& clock_;
  ClientFactory factory_;
  std::unique_ptr<TcpClient> ETHCom;
  // The bytes of the last read, and how far the decoder has taken them.
  std::unique_ptr<std::uint8_t[]> received_;
  std::size_t received_count_ = 0;
  std::size_t received_used_ = 0;
  int receive_timeout_ms_ = 0;
};

}  // namespace qrm
