#pragma once
// The TCP command server: one step per service-cycle tick, never waiting.
// It listens on the configured address, serves one client at a time (a
// second one is told it is busy and closed), takes one request per tick and
// sends its reply at the end of the next tick, after the cycle has carried
// out what the request placed. When the client leaves, or has been silent
// for the idle limit, the next one is served; a client that leaves frees its
// place in the same step, so an immediate reconnect is served, not refused.
// With a token, a connection's first request must be "Login|TOKEN".

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "link/link_state.h"
#include "platform/clock.h"
#include "platform/readable_watch.h"
#include "platform/tcp_listener.h"
#include "remote/remote_commands.h"
#include "remote/reply_builder.h"
#include "remote/request_scanner.h"

namespace qrm {

// Where the server listens; the default address keeps it to this machine.
inline constexpr const char* kRemoteDefaultHost = "127.0.0.1";
// A port that cannot be opened is tried again after this long.
inline constexpr std::int64_t kRemoteListenRetryMs = 5000;
// Replies waiting for a client that does not read; past this it is dropped.
inline constexpr std::size_t kRemoteSendQueueLimit = 1024 * 1024;
inline constexpr int kRemoteSocketSendBuffer = 64 * 1024;
// Bytes taken from the client per step at most, in reads of this size.
inline constexpr std::size_t kRemoteReadChunk = 1024;
inline constexpr std::size_t kRemoteReadPerStep = 64 * 1024;
// What a refused second client reads before the server closes it.
inline constexpr std::string_view kRemoteBusyLine = ">ERROR busy: another client is connected\r\n";
inline constexpr std::string_view kRemoteLoginRequired = "ERROR login required";
// A connection the server closes is given this long to take what was sent
// to it (closing at once with unread input would reset it, and the peer
// could lose the last line); at most this many wait at a time.
inline constexpr std::int64_t kRemoteCloseGraceMs = 2000;
inline constexpr std::size_t kRemoteClosingMax = 8;
// A second client waits this long before it is refused: a client that closes
// and connects again at once may be seen connecting before its close, and on
// a busy machine the close can trail the new connection by more than a step.
inline constexpr std::int64_t kRemoteWaitingGraceMs = 500;

struct RemoteServerSettings {
  bool RaRoTCP_Enabled = false;
  std::string host = kRemoteDefaultHost;
  std::uint16_t RaRoTCP_Port = 0;
  // A client that sent nothing for this long is closed; 0 never.
  std::int64_t idle_ms = 0;
  // Why the server must not start (a token file that cannot be used); it
  // then never listens, rather than listening without the login asked for.
  std::string refusal;
};

class RaRoTcpServer {
 public:
  // `report` gets the server's own events for the debug output: clients
  // coming and going, and (`notice` set) where it listens or why it cannot,
  // which also goes to standard error.
  using Report = std::function<void(std::string_view text, bool notice)>;
  // `post` hands an action to the core's loop from another thread. With it,
  // a request is taken as soon as it arrives rather than at the end of the
  // next tick, so its reply comes at the end of the tick after it, not two
  // ticks later. Without it (unit tests) requests are taken at tick ends.
  using Post = std::function<void(std::function<void()>)>;
  RaRoTcpServer(RemoteCommands& commands, LinkState& link, Clock& clock, Report report, Post post = {});
  ~RaRoTcpServer();

  // Takes the settings from the command line; the server starts on the next step.
  void configure(RemoteServerSettings settings);
  void RaRoTCP_Run();

  enum class State { NotListening = 0, Listening = 1, Connected = 2, ReplyPending = 3 };
  State status() const { return Status_; }
  // The port bound (after a successful listen; useful when 0 was asked for).
  std::uint16_t bound_port() const { return listener_.port(); }

 private:
  void try_listen();
  void take_client();
  void refuse_extra_clients();
  void refuse(std::unique_ptr<TcpConnection> extra);
  // Ends the client; `gently` lets it read what was sent to it first.
  void drop_client(std::string_view why, bool gently = false);
  void read_request();
  void answer(const std::string& request);
  void send_reply();
  void close_if_idle();
  void close_gently(std::unique_ptr<TcpConnection> connection);
  void tend_closing();
  void watch_client();
  void client_readable(std::uint64_t generation);

  RemoteCommands& commands_;
  LinkState& link_;
  Clock& clock_;
  Report report_;
  RemoteServerSettings settings_;
  State Status_ = State::NotListening;
  TcpListener RaRoTCP_Listener_;
  TcpListener& listener_ = RaRoTCP_Listener_;
  Post post_;
  std::unique_ptr<TcpConnection> RaRoTCP_Client_;
  std::unique_ptr<TcpConnection> waiting_;  // a second client, refused once its grace is over
  std::int64_t waiting_since_ms_ = 0;
  std::unique_ptr<ReadableWatch> watch_;
  std::uint64_t client_generation_ = 0;
  RequestScanner scanner_;
  ReplyBuilder RaRoTCP_TxMesssage_;
  std::int64_t next_listen_ms_ = 0;
  bool listen_failure_reported_ = false;
  bool refusal_reported_ = false;
  bool logged_in_ = false;
  bool close_after_reply_ = false;
  std::int64_t last_activity_ms_ = 0;
  struct Closing {
    std::unique_ptr<TcpConnection> connection;
    std::int64_t until_ms = 0;
    bool shut = false;
  };
  std::vector<Closing> closing_;
};

}  // namespace qrm
