// The kernel's termios2 interface is the only way to set a rate outside the
// classic speed table (BOTHER), and its header clashes with the C library's
// <termios.h>; this file therefore uses the kernel's definitions only and
// nothing else in the tree includes them.
#include "platform/serial_port.h"

#include <asm/termbits.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

namespace qrm {

namespace {

bool get_line(int fd, termios2& tio) { return ::ioctl(fd, TCGETS2, &tio) == 0; }
bool set_line(int fd, const termios2& tio) { return ::ioctl(fd, TCSETS2, &tio) == 0; }

void make_raw(termios2& tio) {
  tio.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON |
                                        IXOFF | IXANY | INPCK);
  tio.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  tio.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
  tio.c_cflag |= CS8 | CLOCAL | CREAD;
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 0;
}

int waiting(int fd) {
  int n = 0;
  return ::ioctl(fd, FIONREAD, &n) == 0 ? n : 0;
}

// A tty whose far side is gone reports a hang-up (and, on a pseudo-terminal,
// also "readable" with nothing to read).
bool hung_up(int fd) {
  pollfd p{fd, POLLIN, 0};
  if (::poll(&p, 1, 0) < 0) return errno != EINTR;
  return (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0 && waiting(fd) == 0;
}

void sleep_ms(int ms) {
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace

SerialPort::~SerialPort() { close(); }

SerialOpenResult SerialPort::open(const std::string& path) {
  close();
  int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENODEV || errno == ENXIO) return SerialOpenResult::NotFound;
    if (errno == EBUSY) return SerialOpenResult::Busy;
    if (errno == EACCES || errno == EPERM) return SerialOpenResult::Denied;
    return SerialOpenResult::Failed;
  }
  // The lock covers programs that respect it even where the exclusive flag
  // does not bind (the super-user may open an exclusive tty regardless).
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const bool busy = errno == EWOULDBLOCK;
    ::close(fd);
    return busy ? SerialOpenResult::Busy : SerialOpenResult::Failed;
  }
  termios2 tio{};
  if (!get_line(fd, tio)) {
    ::close(fd);
    return SerialOpenResult::Failed;
  }
  if (::ioctl(fd, TIOCEXCL) != 0) {
    ::close(fd);
    return SerialOpenResult::Failed;
  }
  make_raw(tio);
  if (!set_line(fd, tio)) {
    ::ioctl(fd, TIOCNXCL);
    ::close(fd);
    return SerialOpenResult::Failed;
  }
  fd_ = fd;
  path_ = path;
  return SerialOpenResult::Ok;
}

void SerialPort::close() {
  if (fd_ < 0) return;
  // The exclusive flag outlives this descriptor while another one is open on
  // the same tty (the far side of a pseudo-terminal often is), and would keep
  // the next open out.
  ::ioctl(fd_, TIOCNXCL);
  ::close(fd_);
  fd_ = -1;
  path_.clear();
}

bool SerialPort::set_baud_rate(std::uint32_t rate) {
  if (fd_ < 0 || rate == 0) return false;
  termios2 tio{};
  if (!get_line(fd_, tio)) return false;
  tio.c_cflag &= ~static_cast<tcflag_t>(CBAUD | (CBAUD << IBSHIFT));
  tio.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
  tio.c_ispeed = rate;
  tio.c_ospeed = rate;
  return set_line(fd_, tio);
}

std::optional<std::uint32_t> SerialPort::baud_rate() const {
  termios2 tio{};
  if (fd_ < 0 || !get_line(fd_, tio)) return std::nullopt;
  return tio.c_ospeed;
}

bool SerialPort::set_data_characteristics(int data_bits, int stop_bits, SerialParity parity) {
  if (fd_ < 0) return false;
  tcflag_t size = 0;
  switch (data_bits) {
    case 5:
      size = CS5;
      break;
    case 6:
      size = CS6;
      break;
    case 7:
      size = CS7;
      break;
    case 8:
      size = CS8;
      break;
    default:
      return false;
  }
  if (stop_bits != 1 && stop_bits != 2) return false;
  termios2 tio{};
  if (!get_line(fd_, tio)) return false;
  tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | CSTOPB | PARENB | PARODD);
  tio.c_cflag |= size;
  if (stop_bits == 2) tio.c_cflag |= CSTOPB;
  if (parity != SerialParity::None) tio.c_cflag |= PARENB;
  if (parity == SerialParity::Odd) tio.c_cflag |= PARODD;
  return set_line(fd_, tio);
}

bool SerialPort::set_flow_control(SerialFlow flow) {
  if (fd_ < 0) return false;
  termios2 tio{};
  if (!get_line(fd_, tio)) return false;
  tio.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);
  tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
  if (flow == SerialFlow::RtsCts) tio.c_cflag |= CRTSCTS;
  if (flow == SerialFlow::XonXoff) tio.c_iflag |= IXON | IXOFF;
  return set_line(fd_, tio);
}

bool SerialPort::flush_input() { return fd_ >= 0 && ::ioctl(fd_, TCFLSH, TCIFLUSH) == 0; }
bool SerialPort::flush_output() { return fd_ >= 0 && ::ioctl(fd_, TCFLSH, TCOFLUSH) == 0; }

std::optional<std::size_t> SerialPort::bytes_waiting() const {
  if (fd_ < 0) return std::nullopt;
  int n = 0;
  if (::ioctl(fd_, FIONREAD, &n) != 0) return std::nullopt;
  if (n == 0 && hung_up(fd_)) return std::nullopt;
  return static_cast<std::size_t>(n < 0 ? 0 : n);
}

std::optional<std::size_t> SerialPort::bytes_to_send() const {
  if (fd_ < 0) return std::nullopt;
  int n = 0;
  if (::ioctl(fd_, TIOCOUTQ, &n) != 0) return std::nullopt;
  return static_cast<std::size_t>(n < 0 ? 0 : n);
}

std::optional<std::size_t> SerialPort::read_some(void* buffer, std::size_t n) {
  if (fd_ < 0) return std::nullopt;
  if (n == 0) return 0;
  for (;;) {
    const ssize_t got = ::read(fd_, buffer, n);
    if (got > 0) return static_cast<std::size_t>(got);
    if (got == 0) return hung_up(fd_) ? std::nullopt : std::optional<std::size_t>(0);
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
    return std::nullopt;  // EIO, ENODEV: the tty is gone
  }
}

std::size_t SerialPort::write_all(const void* data, std::size_t n, int timeout_ms) {
  if (fd_ < 0) return 0;
  const auto* bytes = static_cast<const unsigned char*>(data);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  std::size_t done = 0;
  while (done < n) {
    const ssize_t put = ::write(fd_, bytes + done, n - done);
    if (put > 0) {
      done += static_cast<std::size_t>(put);
      continue;
    }
    if (put < 0 && errno == EINTR) continue;
    if (put < 0 && errno != EAGAIN && errno != EWOULDBLOCK) break;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
            .count();
    if (left <= 0) break;
    pollfd p{fd_, POLLOUT, 0};
    if (::poll(&p, 1, static_cast<int>(left)) <= 0) break;
    if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) break;
  }
  return done;
}

void SerialPort::wait_readable(int ms) {
  if (fd_ < 0) {
    sleep_ms(ms);
    return;
  }
  const auto start = std::chrono::steady_clock::now();
  pollfd p{fd_, POLLIN, 0};
  const int r = ::poll(&p, 1, ms);
  if (r > 0 && (p.revents & POLLIN) && waiting(fd_) > 0) return;
  const auto spent =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  if (spent < ms) sleep_ms(ms - static_cast<int>(spent));
}

SerialWait SerialPort::wait_input(int ms) {
  if (fd_ < 0) return SerialWait::Lost;
  pollfd p{fd_, POLLIN, 0};
  const int r = ::poll(&p, 1, ms < 0 ? 0 : ms);
  if (r > 0) {
    if (p.revents & POLLIN) return SerialWait::Input;
    if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) return SerialWait::Lost;
    return SerialWait::Timeout;
  }
  // A signal that cut the wait short is no failure: the caller's deadline
  // decides what is left.
  if (r < 0 && errno != EINTR) return SerialWait::Lost;
  return SerialWait::Timeout;
}

}  // namespace qrm
