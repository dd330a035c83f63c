// Picking a port from the Maintenance page's list connects over USB on it:
// the tool's core in this process, a made-up device tree whose by-id name
// points at a simulator's pseudo-terminal.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "app/service_core.h"
#include "support/sim_process.h"
#include "support/test_env.h"

namespace qrm {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(SerialPortsEndToEnd, PickingAPortFromTheListConnectsOverUsbOnIt) {
  test::TestHome home;
  test::SimProcess sim({"--pty"});
  ASSERT_TRUE(sim.ok());
  ASSERT_FALSE(sim.pty_path().empty());
  const fs::path dev = fs::path(home.path()) / "dev";
  fs::create_directories(dev / "serial/by-id");
  fs::create_directories(fs::path(home.path()) / "sys/class/tty");
  fs::create_symlink(sim.pty_path(), dev / "serial/by-id/usb-FTDI_FT232R_USB_UART_SIM-if00-port0");

  ServiceCore core;
  // Ethernet to nowhere at first: only the pick can bring the link up.
  core.start({"qrm-service", "/IP", test::unique_loopback()});
  core.serial_ports().set_roots((fs::path(home.path()) / "sys").string(), dev.string());
  ASSERT_TRUE(core.input().click(kSerialPortRefresh));
  const Control& list = core.form().combo_box(kSerialPortChoice);
  ASSERT_EQ(list.items().size(), 2u);
  EXPECT_EQ(list.items()[1],
            fs::canonical(sim.pty_path()).string() + " (usb-FTDI_FT232R_USB_UART_SIM-if00-port0)");
  EXPECT_TRUE(core.serial_ports().ports()[0].ftdi);

  ASSERT_TRUE(core.input().select(kSerialPortChoice, 1));
  EXPECT_EQ(core.form().combo_box(kConnectionChoice).selected_text(), "USB");
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (!core.link().gbServiceComOK && std::chrono::steady_clock::now() < deadline) {
    core.loop().run_ready();
    std::this_thread::sleep_for(1ms);
  }
  EXPECT_TRUE(core.link().gbServiceComOK) << core.form().label("label_status").text();
  EXPECT_FALSE(core.link().ConETH);
  EXPECT_EQ(core.form().label("label_ServiceSoftware_Connection").text(), "USB");
  // The pick stays shown when the list is looked at again.
  ASSERT_TRUE(core.input().click(kSerialPortRefresh));
  EXPECT_EQ(list.selected(), 1);
  core.shutdown();
}

}  // namespace
}  // namespace qrm
