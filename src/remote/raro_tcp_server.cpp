#include "remote/raro_tcp_server.h"

#include <array>

namespace qrm {

RaRoTcpServer::RaRoTcpServer(RemoteCommands& commands, LinkState& link, Clock& clock, Report report,
                             Post post)
    : commands_(commands), link_(link), clock_(clock), report_(std::move(report)), post_(std::move(post)) {}

RaRoTcpServer::~RaRoTcpServer() { watch_.reset(); }

void RaRoTcpServer::watch_client() {
  if (!post_) return;
  const std::uint64_t generation = client_generation_;
  watch_ = std::make_unique<ReadableWatch>(RaRoTCP_Client_->fd(), [this, generation] {
    post_([this, generation] { client_readable(generation); });
  });
}

void RaRoTcpServer::client_readable(std::uint64_t generation) {
  // The action may arrive after that client has gone.
  if (generation != client_generation_ || Status_ != State::Connected) return;
  read_request();
  if (Status_ == State::Connected && watch_) watch_->rearm();
}

void RaRoTcpServer::configure(RemoteServerSettings settings) { settings_ = std::move(settings); }

void RaRoTcpServer::RaRoTCP_Run() {
  if (!settings_.RaRoTCP_Enabled) return;
  commands_.observe_tick();
  switch (Status_) {
    case State::NotListening:
      try_listen();
      return;
    case State::Listening:
      if ((RaRoTCP_Client_ = listener_.accept(kRemoteSendQueueLimit))) {
        RaRoTCP_Client_->set_send_buffer(kRemoteSocketSendBuffer);
        scanner_.clear();
        Status_ = State::Connected;
        ++client_generation_;
        watch_client();
        report_("remote client connected", false);
      }
      return;
    case State::Connected:
      refuse_extra_clients();
      read_request();
      return;
    case State::ReplyPending:
      refuse_extra_clients();
      send_reply();
      return;
  }
}

void RaRoTcpServer::try_listen() {
  if (clock_.now_ms() < next_listen_ms_) return;
  const std::string error = listener_.listen(settings_.host, settings_.RaRoTCP_Port);
  const std::string where = settings_.host + ":" + std::to_string(settings_.RaRoTCP_Port);
  if (!error.empty()) {
    next_listen_ms_ = clock_.now_ms() + kRemoteListenRetryMs;
    if (!listen_failure_reported_) {
      report_("remote server cannot listen on " + where + ": " + error + " (trying again every " +
                  std::to_string(kRemoteListenRetryMs / 1000) + " s)",
              true);
      listen_failure_reported_ = true;
    }
    return;
  }
  listen_failure_reported_ = false;
  Status_ = State::Listening;
  report_("remote server listening on " + settings_.host + ":" + std::to_string(listener_.port()), true);
}

void RaRoTcpServer::refuse_extra_clients() {
  // One client at a time: a second one is closed before it can send anything.
  while (std::unique_ptr<TcpConnection> extra = listener_.accept(0)) {
    extra->close();
    report_("remote client refused: another client is being served", false);
  }
}

void RaRoTcpServer::drop_client(std::string_view why) {
  watch_.reset();
  ++client_generation_;
  RaRoTCP_Client_.reset();
  scanner_.clear();
  RaRoTCP_TxMesssage_.clear();
  Status_ = State::Listening;
  report_(std::string("remote client ") + std::string(why), false);
}

void RaRoTcpServer::read_request() {
  if (!RaRoTCP_Client_->flush()) {
    drop_client("disconnected (send failed)");
    return;
  }
  std::array<char, kRemoteReadChunk> buffer;
  for (std::size_t taken = 0; taken < kRemoteReadPerStep; taken += buffer.size()) {
    const TcpConnection::ReadResult got = RaRoTCP_Client_->read_some(buffer.data(), buffer.size());
    if (got.status == TcpConnection::ReadStatus::Nothing) return;
    if (got.status != TcpConnection::ReadStatus::Data) {
      drop_client(got.status == TcpConnection::ReadStatus::Closed ? "closed the connection"
                                                                  : "disconnected (read failed)");
      return;
    }
    if (std::optional<std::string> request = scanner_.feed({buffer.data(), got.count})) {
      RaRoTCP_TxMesssage_.clear();
      commands_.ProcessMessage(*request, RaRoTCP_TxMesssage_);
      Status_ = State::ReplyPending;
      return;
    }
  }
}

void RaRoTcpServer::send_reply() {
  const std::string bytes = RaRoTCP_TxMesssage_.finish(link_.gbServiceComOK);
  RaRoTCP_TxMesssage_.clear();
  if (!RaRoTCP_Client_->send(bytes)) {
    drop_client("dropped: its replies cannot be sent (it does not read them, or it is gone)");
    return;
  }
  Status_ = State::Connected;
  if (watch_) watch_->rearm();
}

}  // namespace qrm
