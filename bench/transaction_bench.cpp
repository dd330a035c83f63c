// A query transaction against a responder over a socket pair, next to a raw
// ping-pong of the same frames over the same kind of socket and against the
// same responder. The budget:
// the transaction takes at most 1.5 times the raw round trip. Read the ratio
// from the two rows of one run with the same arguments (request payload,
// reply payload).

#include <benchmark/benchmark.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <sys/time.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>

#include "support/manual_timer.h"
#include "app/link_presenter.h"
#include "form/form_model.h"
#include "protocol/frame_codec.h"
#include "link/link_port.h"
#include "link/link_state.h"
#include "link/transactions.h"
#include "platform/clock.h"
#include "platform/timer.h"

namespace {

using namespace qrm;

bool write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// The USB link's way of receiving, over a socket: take what has arrived
// without waiting, feed it to the decoder up to one frame, wait for more
// input. The wait is either poll (then a receive takes the input) or a
// receive with a 1 ms time-out that takes the input itself, one system call
// fewer per round trip.
enum class WaitBy { Poll, TimedReceive };

class SocketLinkPort final : public LinkPort {
 public:
  SocketLinkPort(int fd, FrameDecoder& decoder, WaitBy wait_by)
      : fd_(fd), decoder_(decoder), wait_by_(wait_by) {
    if (wait_by_ == WaitBy::TimedReceive) {
      timeval tv{0, 1000};
      ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    }
  }

  SendResult send_frame(char typ, std::uint8_t address, std::string_view payload,
                        std::uint16_t sequenceNumber) override {
    const EncodedFrame f = encode_frame(typ, address, payload, sequenceNumber);
    return {f.crc, f.ok && write_all(fd_, f.bytes.data(), f.bytes.size())};
  }

  ReceiveStatus receive_frame() override {
    if (pending_.empty() && readable_) {
      readable_ = false;
      char buf[4096];
      const ssize_t n = ::recv(fd_, buf, sizeof buf, MSG_DONTWAIT);
      if (n > 0) pending_.append(buf, static_cast<std::size_t>(n));
      if (n == 0) return ReceiveStatus::Lost;
    }
    pending_.erase(0, decoder_.feed(pending_));
    return decoder_.frame_done() ? ReceiveStatus::Frame : ReceiveStatus::NoFrame;
  }

  WaitStatus wait_for_input(int ms) override {
    if (!pending_.empty()) return WaitStatus::Input;
    if (wait_by_ == WaitBy::Poll) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, ms) <= 0) return WaitStatus::Timeout;
      readable_ = true;
      return WaitStatus::Input;
    }
    char buf[4096];
    const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
    if (n == 0) return WaitStatus::Lost;
    if (n < 0) return WaitStatus::Timeout;
    pending_.append(buf, static_cast<std::size_t>(n));
    return WaitStatus::Input;
  }

  void close_after_error() override {}

 private:
  int fd_;
  FrameDecoder& decoder_;
  WaitBy wait_by_;
  bool readable_ = false;
  std::string pending_;
};

struct SocketPair {
  int host = -1;
  int device = -1;
  SocketPair() {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) == 0) {
      host = fds[0];
      device = fds[1];
    }
  }
  ~SocketPair() {
    if (host >= 0) ::close(host);
    if (device >= 0) ::close(device);
  }
  // Ends the responder: it reads end of file.
  void close_host() {
    if (host >= 0) ::shutdown(host, SHUT_WR);
  }
};

// Plays the device: every request is answered with a reply of reply_size
// payload characters, built like the real device builds it.
void run_responder(int fd, std::size_t reply_size) {
  RequestDecoder decoder;
  DecodedRequest request;
  const std::string payload(reply_size, '0');
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) return;
    for (ssize_t i = 0; i < n; ++i) {
      if (!decoder.feed(static_cast<std::uint8_t>(buf[i]), request)) continue;
      const std::string reply = encode_reply(request.address, request.sequence, payload);
      if (!write_all(fd, reply.data(), reply.size())) return;
    }
  }
}

std::string payload_of(std::int64_t size) {
  std::string p = "?PX";
  p.resize(static_cast<std::size_t>(size), '0');
  return p;
}

void query_transaction(benchmark::State& state, WaitBy wait_by) {
  SocketPair sockets;
  std::thread device(run_responder, sockets.device, static_cast<std::size_t>(state.range(1)));
  FormModel form;
  LinkState link;
  link.FTDI_Connected = true;
  test::ManualTimer timer;
  LinkPresenter tx_view{form};
  Transactions tx(tx_view, tx_view, link, system_clock(), timer);
  SocketLinkPort port(sockets.host, tx.decoder(), wait_by);
  tx.set_usb_port(&port);
  tx.CommSetTimeout(STimeout_Normal);
  const std::string payload = payload_of(state.range(0));
  std::int64_t failures = 0;
  for (auto _ : state) failures += tx.Service_Query(0, payload) ? 1 : 0;
  sockets.close_host();
  device.join();
  state.counters["failures"] = static_cast<double>(failures);
  state.SetItemsProcessed(state.iterations());
}

void BM_QueryTransaction(benchmark::State& state) { query_transaction(state, WaitBy::Poll); }
void BM_QueryTransactionTimedReceive(benchmark::State& state) {
  query_transaction(state, WaitBy::TimedReceive);
}

// The same frames with plain blocking reads and writes, against the same
// responder: the device's work (decoding the request, building the reply) is
// in both rows alike, so the ratio of the rows is the tool's own share.
void BM_RawPingPong(benchmark::State& state) {
  SocketPair sockets;
  std::thread device(run_responder, sockets.device, static_cast<std::size_t>(state.range(1)));
  const std::string request = payload_of(state.range(0));
  std::uint16_t sequence = 0;
  char buf[4096];
  for (auto _ : state) {
    const EncodedFrame frame = encode_frame(kServiceChannel, 0, request, ++sequence);
    write_all(sockets.host, frame.bytes.data(), frame.bytes.size());
    bool done = false;
    while (!done) {
      const ssize_t n = ::read(sockets.host, buf, sizeof buf);
      if (n <= 0) break;
      done = std::memchr(buf, '\r', static_cast<std::size_t>(n)) != nullptr;
    }
    benchmark::DoNotOptimize(buf[0]);
  }
  sockets.close_host();
  device.join();
  state.SetItemsProcessed(state.iterations());
}

// (request payload, reply payload): a single read and a full bulk read. Each
// transaction row follows its baseline row directly, so that both see the
// same machine load.
BENCHMARK(BM_RawPingPong)->Args({13, 8})->UseRealTime();
BENCHMARK(BM_QueryTransaction)->Args({13, 8})->UseRealTime();
BENCHMARK(BM_QueryTransactionTimedReceive)->Args({13, 8})->UseRealTime();
BENCHMARK(BM_RawPingPong)->Args({505, 400})->UseRealTime();
BENCHMARK(BM_QueryTransaction)->Args({505, 400})->UseRealTime();
BENCHMARK(BM_QueryTransactionTimedReceive)->Args({505, 400})->UseRealTime();

}  // namespace
