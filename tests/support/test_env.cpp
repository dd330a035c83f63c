/*
 * Gives a test its own folder tree and its own loopback address. The constructor makes the folder
 * and the two XDG folders in it, env() names those for a child process, and the destructor removes
 * the whole tree. unique_loopback draws random addresses until port_free can bind one.
 */
#include "test_env.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <stdexcept>

namespace qrm::test {

TestHome::TestHome() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/qrm-test-XXXXXX";
  // mkdtemp writes the final name over the X's in place, so pattern is the real path afterwards.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
  ::mkdir(config_home().c_str(), 0700);
  ::mkdir(data_home().c_str(), 0700);
}

TestHome::~TestHome() {
  // With an error code remove_all reports failure without throwing; an exception leaving a
  // destructor would end the program.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> TestHome::env() const {
  return {"XDG_CONFIG_HOME=" + config_home(), "XDG_DATA_HOME=" + data_home()};
}

namespace {

bool port_free(const std::string& host, int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  ::inet_pton(AF_INET, host.c_str(), &addr.sin_addr);
  const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  ::close(fd);
  return ok;
}

}  // namespace

std::string unique_loopback(int port) {
  static std::mt19937 rng(std::random_device{}());
  std::uniform_int_distribution<int> octet(1, 254);
  for (;;) {
    const std::string host = "127." + std::to_string(octet(rng)) + "." + std::to_string(octet(rng)) + "." +
                             std::to_string(octet(rng));
    // Draws again when the second octet is 0.
    if (host.rfind("127.0.", 0) == 0) continue;
    if (port_free(host, port)) return host;
  }
}

}  // namespace qrm::test
