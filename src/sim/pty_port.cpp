/*
 * Creates a pseudo-terminal pair, keeps both ends open until destruction and, on request,
 * publishes the slave under a symbolic link.
 */
#include "sim/pty_port.h"

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace qrm::sim {

PtyPort::~PtyPort() {
  if (!link_.empty()) ::unlink(link_.c_str());
  if (slave_ >= 0) ::close(slave_);
  if (master_ >= 0) ::close(master_);
}

std::string PtyPort::open(const std::string& link) {
  master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (master_ < 0) return std::string("posix_openpt: ") + std::strerror(errno);
  if (::grantpt(master_) != 0 || ::unlockpt(master_) != 0)
    return std::string("grantpt: ") + std::strerror(errno);
  const char* name = ::ptsname(master_);
  if (!name) return "ptsname failed";
  path_ = name;
  slave_ = ::open(path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (slave_ < 0) return "open " + path_ + ": " + std::strerror(errno);
  // Without raw mode the line discipline would echo and translate the bytes passing through.
  termios t{};
  if (::tcgetattr(slave_, &t) == 0) {
    ::cfmakeraw(&t);
    ::cfsetispeed(&t, B57600);
    ::cfsetospeed(&t, B57600);
    ::tcsetattr(slave_, TCSANOW, &t);
  }
  // symlink() fails when the name exists, so an old entry goes first; link_ is set only on
  // success, so the destructor does not remove a link that was not made here.
  if (!link.empty()) {
    ::unlink(link.c_str());
    if (::symlink(path_.c_str(), link.c_str()) != 0) return "symlink " + link + ": " + std::strerror(errno);
    link_ = link;
  }
  return {};
}

std::uint32_t PtyPort::line_speed() const { return slave_ >= 0 ? terminal_speed(slave_) : 0; }

}  // namespace qrm::sim
