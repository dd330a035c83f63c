// Reads a terminal's speed with the kernel's termios2 request, which reports
// any rate (also those without a B constant). It lives in a file of its own
// because the kernel's termios header cannot be mixed with the C library's.
#include <asm/termbits.h>
#include <sys/ioctl.h>

#include <cstdint>

namespace qrm::sim {

std::uint32_t terminal_speed(int fd) {
  struct termios2 t {};
  if (ioctl(fd, TCGETS2, &t) != 0) return 0;
  return t.c_ospeed;
}

}  // namespace qrm::sim
