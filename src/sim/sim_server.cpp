#include "sim/sim_server.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>

namespace qrm::sim {

namespace {

constexpr std::size_t kReadChunk = 4096;
// What a slow reader may leave queued before further answers are dropped.
constexpr std::size_t kMaxQueued = 1 << 20;
constexpr double kDeadLineSeconds = 1.0;
// Silence on the serial line after which the device takes traffic at its
// initial speed again; shorter than the two seconds a host waits before it
// opens the line again.
constexpr double kBaudFallbackSeconds = 1.5;

double steady_seconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

std::string request_text(const DecodedRequest& r) {
  std::string s(1, r.start);
  append_uc_hex(s, r.address);
  append_ui_hex(s, r.sequence);
  s += r.payload;
  append_ui_hex(s, r.crc);
  return s;
}

}  // namespace

SimServer::SimServer(const SimOptions& options, std::FILE* out)
    : options_(options),
      out_(out),
      device_(options.device),
      faults_(options.faults, options.device.seed ^ 0xFA017ull),
      trace_(options.trace, out) {
  start_ = steady_seconds();
}

SimServer::~SimServer() {
  if (tcp_.fd >= 0) ::close(tcp_.fd);
}

double SimServer::real_now() const { return steady_seconds() - start_; }

std::string SimServer::start() {
  if (options_.listen) {
    if (std::string e = listener_.listen(options_.listen_host, options_.listen_port); !e.empty()) return e;
  }
  if (options_.pty) {
    pty_ = std::make_unique<PtyPort>();
    if (std::string e = pty_->open(options_.pty_link); !e.empty()) return e;
    pty_link_.fd = pty_->fd();
    pty_link_.is_pty = true;
    std::fprintf(out_, "%s\n", pty_->path().c_str());
  }
  std::fprintf(out_, "ready\n");
  std::fflush(out_);
  return {};
}

int SimServer::poll_timeout_ms(double now) const {
  double next = -1;
  auto consider = [&](double t) {
    if (t >= 0 && (next < 0 || t < next)) next = t;
  };
  for (const Link* l : {&tcp_, &pty_link_})
    if (!l->scheduled.empty()) consider(l->scheduled.front().due);
  consider(down_until_);
  if (tcp_.fd >= 0) consider(next_disconnect_);
  if (next < 0) return -1;
  return static_cast<int>(std::clamp(std::ceil((next - now) * 1000.0), 0.0, 60000.0));
}

void SimServer::run(const volatile bool& stop) {
  while (!stop) {
    double now = real_now();
    if (down_until_ >= 0 && now >= down_until_) {
      down_until_ = -1;
      trace_.event(now, "link up");
    }
    if (tcp_.fd >= 0 && next_disconnect_ >= 0 && now >= next_disconnect_) close_tcp_client(now, "timer");
    pump(tcp_, now);
    pump(pty_link_, now);

    pollfd fds[3];
    int n = 0;
    int i_listen = -1, i_tcp = -1, i_pty = -1;
    if (listener_.fd() >= 0) {
      i_listen = n;
      fds[n++] = {listener_.fd(), POLLIN, 0};
    }
    if (tcp_.fd >= 0) {
      i_tcp = n;
      fds[n++] = {tcp_.fd, static_cast<short>(POLLIN | (tcp_.out.empty() ? 0 : POLLOUT)), 0};
    }
    if (pty_link_.fd >= 0) {
      i_pty = n;
      fds[n++] = {pty_link_.fd, static_cast<short>(POLLIN | (pty_link_.out.empty() ? 0 : POLLOUT)), 0};
    }
    const int ready = ::poll(fds, static_cast<nfds_t>(n), poll_timeout_ms(now));
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    now = real_now();
    char buffer[kReadChunk];
    if (i_listen >= 0 && (fds[i_listen].revents & POLLIN)) {
      for (int fd; (fd = listener_.accept_client()) >= 0;) {
        if (down_until_ >= 0) {  // the device is restarting: its port is not up
          ::close(fd);
          continue;
        }
        if (tcp_.fd >= 0) close_tcp_client(now, "replaced");
        tcp_ = Link{};
        tcp_.fd = fd;
        trace_.event(now, "connect");
        next_disconnect_ =
            options_.faults.disconnect_every_s > 0 ? now + options_.faults.disconnect_every_s : -1;
      }
    }
    if (i_tcp >= 0 && tcp_.fd == fds[i_tcp].fd) {
      if (fds[i_tcp].revents & (POLLIN | POLLHUP | POLLERR)) {
        const ssize_t got = ::recv(tcp_.fd, buffer, sizeof buffer, 0);
        if (got > 0)
          on_bytes(tcp_, buffer, static_cast<std::size_t>(got), now);
        else if (got == 0 || (errno != EAGAIN && errno != EINTR))
          close_tcp_client(now, "closed by client");
      }
      if (tcp_.fd >= 0 && (fds[i_tcp].revents & POLLOUT)) flush(tcp_);
    }
    if (i_pty >= 0) {
      if (fds[i_pty].revents & POLLIN) {
        const ssize_t got = ::read(pty_link_.fd, buffer, sizeof buffer);
        if (got > 0) {
          // A UART at another speed than the device expects receives only
          // garbage: the bytes are lost and a frame in progress with them.
          const std::uint32_t speed = pty_->line_speed();
          // A restart that has run its time has also put the UART back to its
          // initial speed; the device must get there before it judges these
          // bytes, or it would ignore the first frame at that speed for good.
          device_.advance_to(device_now(now));
          // A host that lost the link opens the line again at the initial
          // speed; after a silence the device listens for it there too.
          if (speed == kInitialBaudRate && device_.expected_baud() != kInitialBaudRate &&
              now - last_pty_frame_ > kBaudFallbackSeconds) {
            device_.fall_back_to_initial_baud();
            trace_.event(now, "line silent: back to " + std::to_string(kInitialBaudRate) + " baud");
          }
          if (pty_dead(now)) {
            if (trace_.enabled()) trace_.event(now, "ignored " + std::to_string(got) + " bytes: line dead");
          } else if (speed == device_.expected_baud() && down_until_ < 0) {
            on_bytes(pty_link_, buffer, static_cast<std::size_t>(got), now);
          } else {
            pty_link_.decoder = RequestDecoder{};
            if (trace_.enabled())
              trace_.event(now,
                           "ignored " + std::to_string(got) + " bytes at " + std::to_string(speed) + " baud");
          }
        }
      }
      if (fds[i_pty].revents & POLLOUT) flush(pty_link_);
      if (fds[i_pty].revents & POLLHUP) {
        // Nobody else has the slave open; wait a little instead of spinning.
        ::usleep(2000);
      }
    }
  }
}

bool SimServer::pty_dead(double now) const {
  // A serial line cannot be closed, so a "disconnect" there is a dead line
  // for the first second of every period.
  const double every = options_.faults.disconnect_every_s;
  return every > 0 && now >= every && std::fmod(now, every) < kDeadLineSeconds;
}

void SimServer::on_bytes(Link& link, const char* data, std::size_t n, double now) {
  DecodedRequest req;
  for (std::size_t i = 0; i < n; ++i)
    if (link.decoder.feed(static_cast<std::uint8_t>(data[i]), req)) on_request(link, req, now);
}

void SimServer::on_request(Link& link, const DecodedRequest& req, double now) {
  if (link.is_pty) last_pty_frame_ = now;
  if (trace_.enabled()) trace_.frame(now, '<', request_text(req));
  const DeviceOutput out = device_.handle(req, device_now(now));
  if (!out.bytes.empty() && req.payload.starts_with("?BS") && faults_.drop_boot_data_answer()) {
    trace_.event(now, "fault bl-drop");
  } else if (!out.bytes.empty()) {
    const double base = now + out.delay_s / options_.speed;
    if (options_.faults.any()) {
      FaultOutcome f = faults_.apply(out.bytes);
      if (!f.label.empty()) trace_.event(now, "fault " + f.label);
      double due = base;
      for (Piece& p : f.pieces) {
        due += p.delay_ms / 1000.0;
        schedule(link, std::move(p.bytes), due);
      }
    } else {
      schedule(link, out.bytes, base);
    }
  }
  switch (out.action) {
    case LinkAction::None:
      break;
    case LinkAction::Silence:
      trace_.event(now, "silent");
      break;
    case LinkAction::Reboot:
      trace_.event(now, "reboot");
      down_until_ = std::max(down_until_, now + out.action_s / options_.speed);
      if (!link.is_pty) link.close_after_flush = true;
      break;
  }
  pump(link, now);
}

void SimServer::schedule(Link& link, std::string bytes, double due) {
  // Answers leave in the order they were made, whatever their delays.
  due = std::max(due, link.last_due);
  link.last_due = due;
  link.scheduled.push_back({due, std::move(bytes)});
}

void SimServer::pump(Link& link, double now) {
  if (link.fd < 0) return;
  while (!link.scheduled.empty() && link.scheduled.front().due <= now) {
    Scheduled& s = link.scheduled.front();
    if (link.out.size() + s.bytes.size() <= kMaxQueued) {
      if (trace_.enabled()) trace_.frame(now, '>', s.bytes);
      link.out += s.bytes;
    }
    link.scheduled.pop_front();
  }
  flush(link);
  if (link.close_after_flush && link.out.empty() && link.scheduled.empty() && !link.is_pty)
    close_tcp_client(now, "reset");
}

void SimServer::flush(Link& link) {
  while (!link.out.empty() && link.fd >= 0) {
    const ssize_t put = link.is_pty ? ::write(link.fd, link.out.data(), link.out.size())
                                    : ::send(link.fd, link.out.data(), link.out.size(), MSG_NOSIGNAL);
    if (put > 0) {
      link.out.erase(0, static_cast<std::size_t>(put));
      continue;
    }
    if (put < 0 && errno == EINTR) continue;
    if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    if (link.is_pty) {  // the pty is gone for writing; keep nothing
      link.out.clear();
      return;
    }
    close_tcp_client(real_now(), "write failed");
    return;
  }
}

void SimServer::close_tcp_client(double now, const char* why) {
  if (tcp_.fd < 0) return;
  ::close(tcp_.fd);
  tcp_ = Link{};
  next_disconnect_ = -1;
  trace_.event(now, std::string("disconnect ") + why);
}

}  // namespace qrm::sim
