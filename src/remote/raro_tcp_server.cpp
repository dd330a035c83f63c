/*
 * Runs the command server as a state machine that RaRoTCP_Run steps. try_listen opens the port,
 * take_client brings in a connection, read_request collects bytes until the scanner yields a
 * request, and answer builds the reply that a later send_reply finishes and sends. With a post
 * function, client_readable also reads between those steps, and client_generation_ tells it
 * whether its client is still the one being served. Connections on their way out sit in closing_,
 * which is tended whatever the state.
 */
#include "remote/raro_tcp_server.h"

#include <array>

namespace qrm {

RaRoTcpServer::RaRoTcpServer(RemoteCommands& commands, LinkState& link, Clock& clock, Report report,
                             Post post)
    : commands_(commands), link_(link), clock_(clock), report_(std::move(report)), post_(std::move(post)) {}

// The watch holds the client's descriptor and a callback into this object, so it ends before
// either goes.
RaRoTcpServer::~RaRoTcpServer() { watch_.reset(); }

void RaRoTcpServer::watch_client() {
  if (!post_) return;
  const std::uint64_t generation = client_generation_;
  watch_ = std::make_unique<ReadableWatch>(RaRoTCP_Client_->fd(), [this, generation] {
    // The callback does no more than post, so client_readable runs on the core's loop; the
    // generation is copied beforehand because the member may have changed by the time the action
    // runs.
    post_([this, generation] { client_readable(generation); });
  });
}

void RaRoTcpServer::client_readable(std::uint64_t generation) {
  // The action may arrive after that client has gone.
  if (generation != client_generation_ || Status_ != State::Connected) return;
  read_request();
  // With a reply pending the watch is not rearmed here; send_reply does that once the reply is
  // out.
  if (Status_ == State::Connected && watch_) watch_->rearm();
}

void RaRoTcpServer::configure(RemoteServerSettings settings) { settings_ = std::move(settings); }

void RaRoTcpServer::RaRoTCP_Run() {
  if (!settings_.RaRoTCP_Enabled) return;
  commands_.observe_tick();
  tend_closing();
  switch (Status_) {
    case State::NotListening:
      try_listen();
      return;
    case State::Listening:
      break;
    case State::Connected:
      read_request();
      // read_request may have dropped the client, and the idle check must then not drop it a
      // second time.
      if (Status_ == State::Connected) close_if_idle();
      break;
    case State::ReplyPending:
      send_reply();
      break;
  }
  // A client that has just gone leaves its place to one already waiting.
  if (Status_ == State::Listening) take_client();
  if (Status_ == State::Connected || Status_ == State::ReplyPending) refuse_extra_clients();
}

void RaRoTcpServer::take_client() {
  RaRoTCP_Client_ = waiting_ ? std::move(waiting_) : listener_.accept(kRemoteSendQueueLimit);
  if (!RaRoTCP_Client_) return;
  RaRoTCP_Client_->set_send_buffer(kRemoteSocketSendBuffer);
  scanner_.clear();
  Status_ = State::Connected;
  logged_in_ = false;
  close_after_reply_ = false;
  last_activity_ms_ = clock_.now_ms();
  // Counted up before watch_client copies it, so actions posted for an earlier client no longer
  // match.
  ++client_generation_;
  watch_client();
  report_("remote client connected", false);
}

void RaRoTcpServer::try_listen() {
  if (!settings_.refusal.empty()) {
    if (!refusal_reported_) report_("remote server not started: " + settings_.refusal, true);
    refusal_reported_ = true;
    return;
  }
  if (clock_.now_ms() < next_listen_ms_) return;
  const std::string error = listener_.listen(settings_.host, settings_.RaRoTCP_Port);
  const std::string where = settings_.host + ":" + std::to_string(settings_.RaRoTCP_Port);
  if (!error.empty()) {
    // A failure at 10000 ms puts the next attempt at 15000; it is reported once, until a
    // successful listen clears the flag.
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

// Needs a current client. One waiting since 1000 ms is refused from 1500 on, but kept if the
// current client has hung up, as it is about to get that place.
void RaRoTcpServer::refuse_extra_clients() {
  // One client at a time: a second one is told so and closed before
  // anything it sent is read. It waits a little first: a client that closes
  // and connects again at once may be seen connecting before its close has
  // arrived, and must then get the place it left.
  if (waiting_ && !RaRoTCP_Client_->peer_hung_up() &&
      clock_.now_ms() - waiting_since_ms_ >= kRemoteWaitingGraceMs)
    refuse(std::move(waiting_));
  while (std::unique_ptr<TcpConnection> extra = listener_.accept(kRemoteSendQueueLimit)) {
    if (!waiting_) {
      waiting_ = std::move(extra);
      waiting_since_ms_ = clock_.now_ms();
    } else {
      refuse(std::move(extra));
    }
  }
}

void RaRoTcpServer::refuse(std::unique_ptr<TcpConnection> extra) {
  (void)extra->send(kRemoteBusyLine);
  close_gently(std::move(extra));
  report_("remote client refused: another client is being served", false);
}

void RaRoTcpServer::close_gently(std::unique_ptr<TcpConnection> connection) {
  if (closing_.size() >= kRemoteClosingMax) return;  // closed here, at once
  closing_.push_back({std::move(connection), clock_.now_ms() + kRemoteCloseGraceMs, false});
  // Tended at once, so a connection with nothing left to send is shut down for sending in this
  // step.
  tend_closing();
}

void RaRoTcpServer::tend_closing() {
  std::array<char, kRemoteReadChunk> sink;
  for (auto it = closing_.begin(); it != closing_.end();) {
    TcpConnection& c = *it->connection;
    bool done = clock_.now_ms() >= it->until_ms || !c.flush();
    // Sending is shut down once, and not before the queue is empty, since bytes still queued could
    // no longer go out.
    if (!done && !it->shut && c.queued() == 0) {
      c.shutdown_send();
      it->shut = true;
    }
    // Whatever it still sends is dropped; its end (or a failure) ends the wait.
    for (std::size_t taken = 0; !done && taken < kRemoteReadPerStep; taken += sink.size()) {
      const TcpConnection::ReadResult got = c.read_some(sink.data(), sink.size());
      if (got.status == TcpConnection::ReadStatus::Nothing) break;
      if (got.status != TcpConnection::ReadStatus::Data) done = true;
    }
    it = done ? closing_.erase(it) : it + 1;
  }
}

void RaRoTcpServer::drop_client(std::string_view why, bool gently) {
  // The watch goes before the descriptor it watches, and the new generation voids actions it has
  // already posted.
  watch_.reset();
  ++client_generation_;
  if (gently && RaRoTCP_Client_) close_gently(std::move(RaRoTCP_Client_));
  RaRoTCP_Client_.reset();
  scanner_.clear();
  // A reply not yet sent must not reach the next client.
  RaRoTCP_TxMesssage_.clear();
  Status_ = State::Listening;
  report_(std::string("remote client ") + std::string(why), false);
}

void RaRoTcpServer::close_if_idle() {
  // With a limit of 60000 ms and the last activity at 10000, the client is closed from 70000 on.
  if (settings_.idle_ms <= 0 || clock_.now_ms() - last_activity_ms_ < settings_.idle_ms) return;
  drop_client("closed: it sent nothing for " + std::to_string(settings_.idle_ms / 1000) + " s", true);
}

void RaRoTcpServer::read_request() {
  if (!RaRoTCP_Client_->flush()) {
    drop_client("disconnected (send failed)");
    return;
  }
  std::array<char, kRemoteReadChunk> buffer;
  // Each read counts as a full buffer however little it brought, so a step makes at most 64 reads
  // (65536 / 1024).
  for (std::size_t taken = 0; taken < kRemoteReadPerStep; taken += buffer.size()) {
    const TcpConnection::ReadResult got = RaRoTCP_Client_->read_some(buffer.data(), buffer.size());
    if (got.status == TcpConnection::ReadStatus::Nothing) return;
    if (got.status != TcpConnection::ReadStatus::Data) {
      drop_client(got.status == TcpConnection::ReadStatus::Closed ? "closed the connection"
                                                                  : "disconnected (read failed)");
      return;
    }
    last_activity_ms_ = clock_.now_ms();
    if (std::optional<std::string> request = scanner_.feed({buffer.data(), got.count})) {
      answer(*request);
      Status_ = State::ReplyPending;
      return;
    }
  }
}

void RaRoTcpServer::answer(const std::string& request) {
  RaRoTCP_TxMesssage_.clear();
  if (!commands_.login_required() || logged_in_) {
    commands_.ProcessMessage(request, RaRoTCP_TxMesssage_);
    return;
  }
  // The first request must log in; the commands after the login in the same
  // request are served.
  const std::size_t end = request.find('<');
  // In "Login|T<Is Connected" the separator is at 7: "Login|T" is checked and "Is Connected" goes
  // to ProcessMessage. Without a separator end is npos and the whole request is taken as the
  // login.
  if (!commands_.login_accepted(std::string_view(request).substr(0, end))) {
    RaRoTCP_TxMesssage_.RaRoTCP_AddTxMessage(kRemoteLoginRequired);
    close_after_reply_ = true;
    return;
  }
  logged_in_ = true;
  RaRoTCP_TxMesssage_.RaRoTCP_AddTxMessage(kReplyOk);
  if (end != std::string::npos) commands_.ProcessMessage(request.substr(end + 1), RaRoTCP_TxMesssage_);
}

void RaRoTcpServer::send_reply() {
  // Finished here rather than in answer, so that deferred answers can tell what the cycle did with
  // the request.
  const std::string bytes = RaRoTCP_TxMesssage_.finish(link_.gbServiceComOK);
  RaRoTCP_TxMesssage_.clear();
  if (!RaRoTCP_Client_->send(bytes)) {
    drop_client("dropped: its replies cannot be sent (it does not read them, or it is gone)");
    return;
  }
  last_activity_ms_ = clock_.now_ms();
  if (close_after_reply_) {
    drop_client("closed: it did not log in first", true);
    return;
  }
  // A client that left while its reply was pending frees its place now.
  if (RaRoTCP_Client_->peer_hung_up()) {
    drop_client("closed the connection", true);
    return;
  }
  Status_ = State::Connected;
  if (watch_) watch_->rearm();
}

}  // namespace qrm
