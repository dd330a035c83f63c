// The bridge driver over ttys, against pseudo-terminals and a made-up kernel
// device tree.

#include "link/tty_d2xx.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace qrm {
namespace {

namespace fs = std::filesystem;

// The device side of a pseudo-terminal.
class PtyMaster {
 public:
  PtyMaster() {
    // O_NOCTTY keeps the pseudo-terminal from becoming the controlling terminal of the test
    // process.
    fd_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    // The path stays empty when any of the steps fails, so an empty path() is the sign that no
    // pseudo-terminal was made. ptsname returns a buffer that a later call may overwrite, which is
    // why the name is copied at once.
    if (fd_ >= 0 && ::grantpt(fd_) == 0 && ::unlockpt(fd_) == 0) path_ = ::ptsname(fd_);
  }
  ~PtyMaster() { close(); }
  // May be called more than once: the descriptor is set to -1, so the destructor after an explicit
  // close does nothing.
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  const std::string& path() const { return path_; }
  // A fatal assertion in a helper leaves only the helper, so a short write marks the test as
  // failed but the test itself runs on.
  void put(const std::string& bytes) {
    ASSERT_EQ(::write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // Collects at least n bytes unless the line goes quiet or fails first. The timeout applies to
  // each wait, not to the whole call, and the result can be longer than n because a read takes
  // whatever is there, up to 256 bytes.
  std::string take(std::size_t n, int timeout_ms = 2000) {
    std::string out;
    while (out.size() < n) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, timeout_ms) <= 0) break;
      char buf[256];
      const ssize_t got = ::read(fd_, buf, sizeof buf);
      if (got <= 0) break;
      out.append(buf, static_cast<std::size_t>(got));
    }
    return out;
  }

 private:
  int fd_ = -1;
  std::string path_;
};

// Both roots name folders that do not exist, so nothing is found by searching and the list holds
// just the named ports. Real adapters on the machine running the tests cannot change the counts.
TtyD2xxOptions isolated(std::vector<std::string> ports) {
  TtyD2xxOptions o;
  o.named_ports = std::move(ports);
  o.sysfs_root = "/nonexistent-sysfs";
  o.dev_root = "/nonexistent-dev";
  return o;
}

// Polls the status until at least want bytes are queued, for at most 200 rounds. A failed status
// gives 0 and running out of rounds gives the last count, so callers compare the result with the
// length they expect.
std::uint32_t wait_for_rx(TtyD2xx& d2xx, D2xxHandle h, std::uint32_t want) {
  std::uint32_t rx = 0, tx = 0, ev = 0;
  for (int i = 0; i < 200; ++i) {
    if (d2xx.get_status(h, rx, tx, ev) != d2xx_status::kOk) return 0;
    if (rx >= want) break;
    bool waiting = false;
    // The result of the wait is not looked at: the next status call decides, and a wait that ends
    // early costs just one of the rounds.
    d2xx.wait_for_input(h, 10, waiting);
  }
  return rx;
}

TEST(TtyD2xx, PseudoTerminalCarriesBytesBothWaysAtAnyRate) {
  PtyMaster master;
  ASSERT_FALSE(master.path().empty());
  TtyD2xx d2xx(isolated({master.path()}));
  std::uint32_t n = 0;
  ASSERT_EQ(d2xx.create_device_info_list(n), d2xx_status::kOk);
  ASSERT_EQ(n, 1u);
  D2xxHandle h = kNoD2xxHandle;
  ASSERT_EQ(d2xx.open(0, h), d2xx_status::kOk);
  // 250000 has no termios speed constant of its own, so the list covers a custom rate as well as
  // two standard ones. The port must report back the exact number it was given.
  for (std::uint32_t rate : {57600u, 1000000u, 250000u}) {
    EXPECT_EQ(d2xx.set_baud_rate(h, rate), d2xx_status::kOk);
    EXPECT_EQ(d2xx.port(h)->baud_rate(), rate);
  }
  EXPECT_EQ(d2xx.set_data_characteristics(h, 8, 0, 0), d2xx_status::kOk);
  EXPECT_EQ(d2xx.set_flow_control(h, 0, 0, 0), d2xx_status::kOk);
  EXPECT_EQ(d2xx.purge(h, d2xx_line::kPurgeRx | d2xx_line::kPurgeTx), d2xx_status::kOk);

  // Raw: a carriage return and bytes above 127 pass unchanged.
  const std::string frame = "%00002A?IF\x8F\x01\r";
  std::uint32_t sent = 0;
  ASSERT_EQ(d2xx.write(h, frame.data(), static_cast<std::uint32_t>(frame.size()), sent), d2xx_status::kOk);
  EXPECT_EQ(sent, frame.size());
  EXPECT_EQ(master.take(frame.size()), frame);

  const std::string reply = "!00002Areply\r\n";
  master.put(reply);
  // The whole reply of 14 bytes has to be queued before the reads below, or the split into 5 and 9
  // bytes would depend on timing.
  ASSERT_EQ(wait_for_rx(d2xx, h, static_cast<std::uint32_t>(reply.size())), reply.size());
  char buf[64] = {};
  std::uint32_t got = 0;
  ASSERT_EQ(d2xx.read(h, buf, 5, got), d2xx_status::kOk);
  EXPECT_EQ(std::string(buf, got), "!0000");
  // Asks for 64 bytes and gets the 9 that are left. A read returns what is queued and does not
  // wait to fill the buffer.
  ASSERT_EQ(d2xx.read(h, buf, sizeof buf, got), d2xx_status::kOk);
  EXPECT_EQ(std::string(buf, got), "2Areply\r\n");
  ASSERT_EQ(d2xx.read(h, buf, sizeof buf, got), d2xx_status::kOk);  // nothing waiting: no wait
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(d2xx.close(h), d2xx_status::kOk);
}

TEST(TtyD2xx, HeldPortIsNotFreeUntilClosed) {
  PtyMaster master;
  TtyD2xx first(isolated({master.path()}));
  // Two driver objects in one process share the port, so the lock has to work between handles of
  // the same program and not only between programs.
  TtyD2xx second(isolated({master.path()}));
  std::uint32_t n = 0;
  first.create_device_info_list(n);
  second.create_device_info_list(n);
  D2xxHandle a = kNoD2xxHandle, b = kNoD2xxHandle;
  ASSERT_EQ(first.open(0, a), d2xx_status::kOk);
  EXPECT_NE(second.open(0, b), d2xx_status::kOk);
  // A refused open must leave the caller's handle at the "none" value.
  EXPECT_EQ(b, kNoD2xxHandle);
  first.close(a);
  ASSERT_EQ(second.open(0, b), d2xx_status::kOk);
  second.close(b);
  // The same program may open it again after closing (the exclusive flag is gone).
  ASSERT_EQ(first.open(0, a), d2xx_status::kOk);
  first.close(a);
}

TEST(TtyD2xx, PortThatGoesAwayIsALostLink) {
  // Held by pointer so that the device side can be destroyed in the middle of the test while the
  // driver still has the port open.
  auto master = std::make_unique<PtyMaster>();
  // A named port is listed without checking that it exists, hence two entries. The absence shows
  // only when index 1 is opened.
  TtyD2xx d2xx(isolated({master->path(), "/dev/does-not-exist-qrm"}));
  std::uint32_t n = 0;
  d2xx.create_device_info_list(n);
  ASSERT_EQ(n, 2u);
  D2xxHandle missing = kNoD2xxHandle;
  EXPECT_EQ(d2xx.open(1, missing), d2xx_status::kDeviceNotFound);
  D2xxHandle h = kNoD2xxHandle;
  ASSERT_EQ(d2xx.open(0, h), d2xx_status::kOk);
  master.reset();  // unplugged
  std::uint32_t rx = 0, tx = 0, ev = 0;
  EXPECT_NE(d2xx.get_status(h, rx, tx, ev), d2xx_status::kOk);
  char buf[8];
  std::uint32_t got = 0;
  // Must be an error and not a successful read of 0 bytes, which is how a healthy but quiet port
  // answers.
  EXPECT_NE(d2xx.read(h, buf, sizeof buf, got), d2xx_status::kOk);
  std::uint32_t sent = 0;
  EXPECT_NE(d2xx.write(h, "x\r", 2, sent), d2xx_status::kOk);
  // A handle to a lost port still has to be closed by its owner. That first close succeeds and
  // ends the handle, so the second is refused.
  EXPECT_EQ(d2xx.close(h), d2xx_status::kOk);
  EXPECT_EQ(d2xx.close(h), d2xx_status::kInvalidHandle);
}

TEST(TtyD2xx, MissingLatencyTimerIsReportedOncePerPort) {
  PtyMaster master;
  TtyD2xx d2xx(isolated({master.path()}));
  std::vector<std::string> lines;
  d2xx.set_debug_sink([&](std::string_view s) { lines.emplace_back(s); });
  std::uint32_t n = 0;
  d2xx.create_device_info_list(n);
  // The port is closed and opened again between the two calls, so the single line shows that the
  // driver remembers the report per port and not per handle.
  for (int i = 0; i < 2; ++i) {
    D2xxHandle h = kNoD2xxHandle;
    ASSERT_EQ(d2xx.open(0, h), d2xx_status::kOk);
    // Having no timer to set still counts as success: the caller goes on and only the debug line
    // tells.
    EXPECT_EQ(d2xx.set_latency_timer(h, 1), d2xx_status::kOk);
    d2xx.close(h);
  }
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find(master.path()), std::string::npos);
}

// Builds small copies of the sysfs and dev folders under the temporary directory. Each entry
// stands for one way a tty can be found, found twice or passed over.
class FakeDeviceTree : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs running side by side out of each other's tree.
    root_ = fs::temp_directory_path() / ("qrm-tty-tree-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    // Added before ttyUSB0 so that creation order cannot be mistaken for the sorted order.
    add_usb_tty("ttyUSB10", "0403", "1-2");
    add_usb_tty("ttyUSB0", "0403", "1-1");
    add_usb_tty("ttyACM0", "2341", "1-3");
    fs::create_directories(root_ / "sys/class/tty/ttyS0");  // no device behind it
    fs::create_directories(root_ / "dev/serial/by-id");
    // ttyUSB2 has a node and a by-id link but no sysfs entry, so it can be found only through the
    // link. ttyUSB0 below is reachable both ways and must still be listed once.
    std::ofstream(root_ / "dev/ttyUSB2").put('\n');
    fs::create_symlink("../../ttyUSB2", root_ / "dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A1-if00-port0");
    fs::create_symlink("../../ttyUSB0", root_ / "dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A0-if00-port0");
  }
  void TearDown() override { fs::remove_all(root_); }

  // Lays the folders out as the kernel does for a USB serial adapter: for port 1-1 the tty sits in
  // 1-1/1-1:1.0/ttyUSB0 and the vendor file two levels up in 1-1. Finding the vendor therefore
  // means following the device link and climbing.
  void add_usb_tty(const std::string& name, const std::string& vendor, const std::string& port) {
    const fs::path usb = root_ / "sys/devices/pci0/usb1" / port;
    const fs::path iface = usb / (port + ":1.0") / name;
    fs::create_directories(iface);
    std::ofstream(usb / "idVendor") << vendor << "\n";
    fs::create_directories(root_ / "sys/class/tty" / name);
    fs::create_directory_symlink(iface, root_ / "sys/class/tty" / name / "device");
    std::ofstream(root_ / "dev" / name).put('\n');
  }

  fs::path root_;
};

TEST_F(FakeDeviceTree, BridgesAreListedOnceInNaturalOrderAfterTheNamedPorts) {
  const auto bridges = list_ftdi_bridges((root_ / "sys").string(), (root_ / "dev").string());
  std::vector<std::string> paths;
  for (const auto& b : bridges) paths.push_back(fs::path(b.path).filename().string());
  // Numbers in names compare as numbers: plain text order would put ttyUSB10 before ttyUSB2.
  // ttyACM0 is left out for its vendor and ttyS0 for having no device.
  EXPECT_EQ(paths, (std::vector<std::string>{"ttyUSB0", "ttyUSB2", "ttyUSB10"}));

  TtyD2xxOptions o;
  o.named_ports = {"/dev/pts/77", (root_ / "dev/ttyUSB10").string()};
  o.sysfs_root = (root_ / "sys").string();
  o.dev_root = (root_ / "dev").string();
  TtyD2xx d2xx(o);
  std::uint32_t n = 0;
  ASSERT_EQ(d2xx.create_device_info_list(n), d2xx_status::kOk);
  std::vector<D2xxDeviceInfo> list;
  ASSERT_EQ(d2xx.get_device_info_list(list, 100, n), d2xx_status::kOk);
  ASSERT_EQ(n, 4u);  // ttyUSB10 named and found: listed once, where it was named
  EXPECT_EQ(list[0].path, "/dev/pts/77");
  EXPECT_EQ(fs::path(list[1].path).filename(), "ttyUSB10");
  EXPECT_EQ(fs::path(list[2].path).filename(), "ttyUSB0");
  EXPECT_EQ(fs::path(list[3].path).filename(), "ttyUSB2");
  // The capacity limits the entries copied, while n still reports all four, so a caller can tell
  // that its list was cut short.
  ASSERT_EQ(d2xx.get_device_info_list(list, 2, n), d2xx_status::kOk);
  EXPECT_EQ(list.size(), 2u);
  EXPECT_EQ(n, 4u);
}

TEST_F(FakeDeviceTree, SerialPortListHasFtdiBridgesFirstThenTheRestWithTheirByIdNames) {
  // Two built-in UARTs, one with a chip and one the driver found empty, and
  // a virtual console with no device.
  for (const auto& [name, type] : {std::pair{"ttyS4", "4"}, std::pair{"ttyS5", "0"}}) {
    const fs::path dev = root_ / "sys/devices/platform/serial8250" / name;
    fs::create_directories(dev);
    fs::create_directories(root_ / "sys/class/tty" / name);
    fs::create_directory_symlink(dev, root_ / "sys/class/tty" / name / "device");
    // The type file separates the two UARTs: ttyS4 with 4 is listed, ttyS5 with 0 is dropped
    // although it has a device and a node.
    std::ofstream(root_ / "sys/class/tty" / name / "type") << type << "\n";
    std::ofstream(root_ / "dev" / name).put('\n');
  }
  // The fixture's USB ttys get their nodes (it makes them before the folder).
  for (const char* name : {"ttyUSB0", "ttyUSB10", "ttyACM0"}) std::ofstream(root_ / "dev" / name).put('\n');
  fs::create_directories(root_ / "sys/class/tty/tty1");
  std::ofstream(root_ / "dev/tty1").put('\n');
  fs::create_symlink("../../ttyACM0", root_ / "dev/serial/by-id/usb-Arduino_Uno_85-if00");

  const auto ports = list_serial_ports((root_ / "sys").string(), (root_ / "dev").string());
  std::vector<std::string> shown;
  for (const auto& p : ports) {
    shown.push_back(fs::path(p.path).filename().string() + (p.ftdi ? " ftdi " : " other ") + p.by_id);
  }
  // ttyUSB10 and ttyS4 have no by-id link, so their lines end after the kind with an empty name.
  // The order is by kind first and by name within it.
  EXPECT_EQ(shown, (std::vector<std::string>{
                       "ttyUSB0 ftdi usb-FTDI_FT232R_USB_UART_A0-if00-port0",
                       "ttyUSB2 ftdi usb-FTDI_FT232R_USB_UART_A1-if00-port0",
                       "ttyUSB10 ftdi ",
                       "ttyACM0 other usb-Arduino_Uno_85-if00",
                       "ttyS4 other ",
                   }));
  // The node to open is the one in the device folder.
  EXPECT_EQ(ports[0].path, (root_ / "dev/ttyUSB0").string());

  // Nothing to look in: an empty list, no failure.
  EXPECT_TRUE(list_serial_ports((root_ / "none").string(), (root_ / "none").string()).empty());
}

TEST(UsbPortsVariable, IsColonSeparated) {
  ::setenv(kUsbPortsVariable, "/dev/pts/3::/tmp/sim-b:", 1);
  // The empty items, one between the double colon and one after the last colon, are dropped and do
  // not become ports with empty names.
  EXPECT_EQ(usb_ports_from_environment(), (std::vector<std::string>{"/dev/pts/3", "/tmp/sim-b"}));
  ::unsetenv(kUsbPortsVariable);
  EXPECT_TRUE(usb_ports_from_environment().empty());
}

}  // namespace
}  // namespace qrm
