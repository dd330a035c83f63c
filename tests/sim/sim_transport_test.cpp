// The real qrm-sim over loopback TCP and over a pseudo-terminal.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <gtest/gtest.h>

#include "support/sim_process.h"
#include "support/test_env.h"
#include "sim_test_support.h"

namespace qrm::sim {
namespace {

using namespace std::chrono_literals;

// Reads until a CR-ended frame arrived or the time is up.
std::string read_frame(int fd, std::chrono::milliseconds timeout) {
  // Takes one byte at a time, so bytes after the CR stay in the descriptor for the next call. On a
  // timeout, an error or a closed link it returns what has arrived so far, possibly nothing and
  // without the CR.
  std::string got;
  // The deadline covers the whole frame. A timeout counted anew for every byte would let a slow
  // trickle hold the test up for long.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (got.empty() || got.back() != '\r') {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    char c;
    const ssize_t n = ::read(fd, &c, 1);
    if (n <= 0) break;
    got.push_back(c);
  }
  return got;
}

// Sends one request and waits for one frame. An empty result can mean a failed write, a silent
// device or a closed link; the sequence number of the answer is not compared.
std::string query(int fd, char start, std::string_view payload, std::uint16_t seq,
                  std::chrono::milliseconds timeout = 2000ms) {
  const std::string frame = encode_frame(start, 0, payload, seq).bytes;
  if (::write(fd, frame.data(), frame.size()) != static_cast<ssize_t>(frame.size())) return {};
  return read_frame(fd, timeout);
}

int connect_to(const std::string& host, int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  ::inet_pton(AF_INET, host.c_str(), &a.sin_addr);
  // Tries for about two seconds (100 times 20 ms), since the simulator may still be starting or
  // restarting. The caller owns the returned descriptor and gets -1 if nobody accepted.
  for (int i = 0; i < 100; ++i) {
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return fd;
    ::usleep(20000);
  }
  ::close(fd);
  return -1;
}

TEST(SimTransport, TcpServesQueriesAndAResetDropsTheConnection) {
  const std::string ip = qrm::test::unique_loopback();
  qrm::test::SimProcess sim({"--listen", ip + ":50000", "--reboot-time", "300", "--trace"});
  ASSERT_TRUE(sim.ok());
  const int fd = connect_to(ip, 50000);
  ASSERT_GE(fd, 0);
  // Sequence 42 comes back as 002A behind the address 00, and the rest is the identification with
  // its CRC.
  EXPECT_EQ(query(fd, '%', "?IF", 42), "!00002A6270-QRM SW G01     1B9C\r");
  EXPECT_TRUE(sim.wait_for_text("< %00002A?IF1925", 2000ms)) << "the trace shows the request";
  EXPECT_TRUE(sim.wait_for_text("> !00002A6270-QRM SW G01     1B9C", 2000ms));
  EXPECT_TRUE(test::decode_answer(query(fd, '%', "RS", 43)).is_ack);
  char c;
  pollfd p{fd, POLLIN, 0};
  // A closed connection also counts as readable, so poll() returns 1 and the read that follows
  // gives 0, the end of the stream.
  ASSERT_EQ(::poll(&p, 1, 2000), 1);
  EXPECT_EQ(::read(fd, &c, 1), 0) << "the device closed the link";
  ::close(fd);
  // Back after the restart.
  int again = -1;
  std::string answer;
  // A connection may be accepted and still bring no answer, so connecting and asking are repeated
  // together until a reply arrives. The short timeout keeps the failed rounds brief.
  for (int i = 0; i < 50 && answer.empty(); ++i) {
    again = connect_to(ip, 50000);
    answer = query(again, '%', "?IF", 44, 200ms);
    if (answer.empty()) {
      ::close(again);
      ::usleep(50000);
    }
  }
  EXPECT_TRUE(test::decode_answer(answer).is_reply);
  ::close(again);
}

TEST(SimTransport, NewClientReplacesTheOldOne) {
  const std::string ip = qrm::test::unique_loopback();
  qrm::test::SimProcess sim({"--listen", ip + ":50000"});
  ASSERT_TRUE(sim.ok());
  const int a = connect_to(ip, 50000);
  EXPECT_FALSE(query(a, '%', "?IF", 1).empty());
  const int b = connect_to(ip, 50000);
  // The second client must be served before the first is checked: its answer proves that the
  // simulator has already taken the new connection.
  EXPECT_FALSE(query(b, '%', "?IF", 2).empty());
  char c;
  pollfd p{a, POLLIN, 0};
  ASSERT_EQ(::poll(&p, 1, 2000), 1);
  EXPECT_EQ(::read(a, &c, 1), 0);
  ::close(a);
  ::close(b);
}

// Sets raw mode together with the speed. In the usual terminal mode the CR at the end of a frame
// could be turned into a newline, and read_frame would never see its end. The function returns
// void because the ASSERT macros need that.
void set_speed(int fd, speed_t speed) {
  termios t{};
  ASSERT_EQ(::tcgetattr(fd, &t), 0);
  ::cfmakeraw(&t);
  ::cfsetispeed(&t, speed);
  ::cfsetospeed(&t, speed);
  ASSERT_EQ(::tcsetattr(fd, TCSANOW, &t), 0);
}

TEST(SimTransport, PtyFollowsTheLineSpeedTheDeviceExpects) {
  qrm::test::TestHome home;
  const std::string link = home.file("sim.pty");
  qrm::test::SimProcess sim({"--pty", "--pty-link", link});
  ASSERT_TRUE(sim.ok());
  ASSERT_FALSE(sim.pty_path().empty());
  char target[256] = {};
  // readlink() writes no terminator. The zeroed buffer and the byte held back keep the result a
  // proper string.
  ASSERT_GT(::readlink(link.c_str(), target, sizeof target - 1), 0);
  EXPECT_EQ(sim.pty_path(), target);

  const int fd = ::open(sim.pty_path().c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(fd, 0);
  set_speed(fd, B57600);
  EXPECT_TRUE(test::decode_answer(query(fd, '%', "?IF", 1)).is_reply);
  // At another speed the device hears nothing.
  set_speed(fd, B115200);
  EXPECT_TRUE(query(fd, '%', "?IF", 2, 300ms).empty());
  // The broadcast speed change, then the line follows.
  set_speed(fd, B57600);
  const std::string cs = encode_frame('%', 255, "CS000F4240", 3).bytes;
  // Written directly, as no answer to the broadcast is awaited. The pause that follows lets the
  // simulator read the frame at the old speed before the line changes.
  ASSERT_EQ(::write(fd, cs.data(), cs.size()), static_cast<ssize_t>(cs.size()));
  ::usleep(30000);
  set_speed(fd, B1000000);
  EXPECT_TRUE(test::decode_answer(query(fd, '%', "?IF", 4)).is_reply);
  ::close(fd);
}

TEST(SimTransport, SameSeedGivesTheSameFaultsOverTheWire) {
  // Each run has its own process and address, and sends the same 30 requests one after the other,
  // so that the seed alone decides the faults. A dropped answer and one with a bad CRC both appear
  // as '-'.
  auto run = [](const std::string& address) {
    qrm::test::SimProcess sim(
        {"--listen", address + ":50000", "--seed", "5", "--drop-rate", "0.3", "--crc-rate", "0.2"});
    EXPECT_TRUE(sim.ok());
    const int fd = connect_to(address, 50000);
    std::string pattern;
    for (int i = 0; i < 30; ++i) {
      const test::Answer a = test::decode_answer(query(fd, '%', "?IF", static_cast<std::uint16_t>(i), 300ms));
      pattern += a.is_reply ? 'R' : '-';
    }
    ::close(fd);
    return pattern;
  };
  const std::string first = run(qrm::test::unique_loopback());
  EXPECT_EQ(first, run(qrm::test::unique_loopback()));
  EXPECT_NE(first.find('-'), std::string::npos);
  EXPECT_NE(first.find('R'), std::string::npos);
}

TEST(SimTransport, DisconnectEveryClosesTheConnection) {
  const std::string ip = qrm::test::unique_loopback();
  qrm::test::SimProcess sim({"--listen", ip + ":50000", "--disconnect-every", "0.3", "--trace"});
  ASSERT_TRUE(sim.ok());
  const int fd = connect_to(ip, 50000);
  EXPECT_FALSE(query(fd, '%', "?IF", 1).empty());
  char c;
  pollfd p{fd, POLLIN, 0};
  // The client sends nothing more, so the end of the connection seen here comes from the timer.
  ASSERT_EQ(::poll(&p, 1, 3000), 1);
  EXPECT_EQ(::read(fd, &c, 1), 0);
  EXPECT_TRUE(sim.wait_for_text("* disconnect timer", 2000ms));
  ::close(fd);
}

TEST(SimTransport, HelpListsTheOptions) {
  qrm::test::SimProcess sim({"--help"}, 2000ms);
  // The process prints its options and does not go on to serve, so ok() stays false although
  // nothing went wrong.
  EXPECT_FALSE(sim.ok()) << "--help only prints";
  sim.stop();
  bool found = false;
  for (const std::string& l : sim.lines()) found = found || l.find("--disconnect-every") != std::string::npos;
  EXPECT_TRUE(found);
}

}  // namespace
}  // namespace qrm::sim
