// The real tool (headless) against the real simulator: connecting over TCP
// and over pseudo-terminals, identification, version ranges, link loss,
// faults. Observed through the tool's standard error (title, status line,
// link panel, debug output) and the simulator's frame trace.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/sim_process.h"
#include "support/test_env.h"
#include "support/tool_process.h"

namespace qrm {
namespace {

using namespace std::chrono_literals;
using test::SimProcess;
using test::ToolProcess;

constexpr auto kConnectWait = 20s;
constexpr const char* kConnected = "status: Connected";
constexpr const char* kCommError = "status: Communication error with Device";
constexpr const char* kLinkLost = "panel: red";

std::size_t count_line(const ToolProcess& tool, const std::string& line) {
  return tool.count([&](const std::string& l) { return l == line; });
}

// What a reconnect shows after the first "Connected": a new USB scan, a new
// Ethernet connection or a lost link. How often a status text itself is
// shown is no such event: a slow configuration read puts "Reading
// Parameter" between two "Connected" lines on one and the same link.
std::size_t reconnects_after_connect(const ToolProcess& tool) {
  const std::vector<std::string> lines = tool.lines();
  const auto connected = std::find(lines.begin(), lines.end(), kConnected);
  if (connected == lines.end()) return 0;
  return static_cast<std::size_t>(std::count_if(connected + 1, lines.end(), [](const std::string& l) {
    return l.starts_with("status: Scanning USB") || l.starts_with("status: Device DataLink connected") ||
           l.starts_with(kCommError);
  }));
}

bool trace_has(const SimProcess& sim, const std::string& text) {
  for (const auto& l : sim.lines())
    if (l.find(text) != std::string::npos) return true;
  return false;
}

// Lines of the simulator's trace that carry a request from the tool.
std::size_t requests_seen(const SimProcess& sim, const std::string& payload) {
  std::size_t n = 0;
  for (const auto& l : sim.lines())
    if (l.find(" < ") != std::string::npos && l.find(payload) != std::string::npos) ++n;
  return n;
}

// Waits until the simulator has seen `more` further requests carrying
// `payload` than it had when called: the tool has gone on working for a
// while, which is what a test that something did not happen waits for.
bool wait_for_more_requests(const SimProcess& sim, const std::string& payload, std::size_t more,
                            std::chrono::milliseconds timeout) {
  const std::size_t target = requests_seen(sim, payload) + more;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (requests_seen(sim, payload) < target) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

std::vector<std::string> usb_args(const std::vector<std::string>& ptys) {
  std::vector<std::string> args{"--headless", "--verbose", "/NoUSBDelay"};
  for (const auto& p : ptys) {
    args.push_back("/USBPort");
    args.push_back(p);
  }
  return args;
}

TEST(LinkEndToEnd, TcpReachesServiceModeOnce) {
  const std::string ip = test::unique_loopback();
  SimProcess sim({"--listen", ip + ":50000", "--trace"});
  ASSERT_TRUE(sim.ok());
  ToolProcess tool;
  ASSERT_TRUE(tool.start({"--headless", "--verbose", "/IP", ip}));
  ASSERT_TRUE(tool.wait_for_text("status: Device DataLink connected", kConnectWait));
  ASSERT_TRUE(tool.wait_for_line([](const std::string& l) { return l == kConnected; }, kConnectWait));
  EXPECT_EQ(count_line(tool, "panel: lime"), 1u);
  EXPECT_EQ(count_line(tool, "title: QRM Service Software           V 4.20          Ethernet:   " + ip), 1u);
  // A while of normal service: no second entry, no error.
  ASSERT_TRUE(wait_for_more_requests(sim, "?DS", 4, kConnectWait));
  EXPECT_EQ(reconnects_after_connect(tool), 0u);
  EXPECT_EQ(count_line(tool, kCommError), 0u);
  EXPECT_TRUE(tool.running());
  EXPECT_EQ(requests_seen(sim, "?IF"), 1u);
  EXPECT_EQ(requests_seen(sim, "?VI"), 1u);
  EXPECT_FALSE(trace_has(sim, "CS000F4240"));  // no baud rate on Ethernet
}

TEST(LinkEndToEnd, PtyReachesServiceModeAtOneMegabaud) {
  SimProcess sim({"--pty", "--trace"});
  ASSERT_TRUE(sim.ok());
  ASSERT_FALSE(sim.pty_path().empty());
  ToolProcess tool;
  ASSERT_TRUE(tool.start(usb_args({sim.pty_path()})));
  ASSERT_TRUE(
      tool.wait_for_text("status: Scanning USB: 1/1 Current Device 6270-QRM SW G01        OK", kConnectWait));
  ASSERT_TRUE(tool.wait_for_line([](const std::string& l) { return l == kConnected; }, kConnectWait));
  EXPECT_EQ(count_line(tool, "title: QRM Service Software           V 4.20"), 1u);
  EXPECT_TRUE(trace_has(sim, "%FF"));
  EXPECT_TRUE(trace_has(sim, "CS000F4240"));
  // The simulator answers only at the rate it was told; the limits and
  // values read after the switch are answered, so the line follows.
  EXPECT_TRUE(sim.wait_for_text("?PL", 5s));
  ASSERT_TRUE(wait_for_more_requests(sim, "?DS", 4, kConnectWait));
  EXPECT_EQ(reconnects_after_connect(tool), 0u);
  EXPECT_EQ(count_line(tool, kCommError), 0u);
  EXPECT_EQ(requests_seen(sim, "?VI"), 1u);  // identified once: no new link
}

TEST(LinkEndToEnd, UsbSkipsAnotherProductAndTakesTheSecondDevice) {
  SimProcess other({"--pty", "--trace", "--id", "9999-OTHER PRODUCT  "});
  SimProcess ours({"--pty", "--trace"});
  ASSERT_TRUE(other.ok() && ours.ok());
  ToolProcess tool;
  ASSERT_TRUE(tool.start(usb_args({other.pty_path(), ours.pty_path()})));
  EXPECT_TRUE(tool.wait_for_text(
      "status: Scanning USB: 1/2 Current Device 9999-OTHER PRODUCT     Expected: 6270-QRM SW G01     ",
      kConnectWait));
  ASSERT_TRUE(tool.wait_for_line([](const std::string& l) { return l == kConnected; }, kConnectWait));
  EXPECT_TRUE(tool.wait_for_text("Scanning USB: 2/2 Current Device 6270-QRM SW G01        OK", 1s));
  EXPECT_EQ(requests_seen(other, "?VI"), 0u);
  EXPECT_EQ(requests_seen(ours, "?VI"), 1u);
}

TEST(LinkEndToEnd, EthernetStaysWithABlackPanelForAnotherProduct) {
  const std::string ip = test::unique_loopback();
  SimProcess sim({"--listen", ip + ":50000", "--trace", "--id", "9999-OTHER PRODUCT  "});
  ASSERT_TRUE(sim.ok());
  ToolProcess tool;
  ASSERT_TRUE(tool.start({"--headless", "--verbose", "/IP", ip}));
  ASSERT_TRUE(tool.wait_for_text(
      "status: The Firmware Identification String is not correct! 9999-OTHER PRODUCT   | Expected: "
      "6270-QRM SW G01     ",
      kConnectWait));
  EXPECT_TRUE(tool.wait_for_text("panel: black", 2s));
  // It keeps asking for the identification and never for the version.
  ASSERT_TRUE(wait_for_more_requests(sim, "?IF", 2, kConnectWait));
  EXPECT_GE(requests_seen(sim, "?IF"), 2u);
  EXPECT_EQ(requests_seen(sim, "?VI"), 0u);
  EXPECT_EQ(count_line(tool, kConnected), 0u);
}

TEST(LinkEndToEnd, FirmwareVersionsOverThePty) {
  struct Case {
    const char* version;
    const char* status;
    const char* panel;
    bool switches;
  };
  const Case cases[] = {
      {"300",
       "status: The Device Firmware V 3.00 is too old. Please update the Device Firmware by using "
       "this Software or use an older Service Software version!",
       "panel: orange", true},
      {"50", "status: The Device Firmware V 0.50 is too old. Please use an older Service Software version!",
       "panel: black", false},
      {"500", "status: The Device Firmware V 5.00 is too new. Please use an newer Service Software version!",
       "panel: black", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    SimProcess sim({"--pty", "--trace", "--fw-version", c.version});
    ASSERT_TRUE(sim.ok());
    ToolProcess tool;
    ASSERT_TRUE(tool.start(usb_args({sim.pty_path()})));
    EXPECT_TRUE(tool.wait_for_text(c.status, kConnectWait));
    EXPECT_TRUE(tool.wait_for_text(c.panel, 2s));
    ASSERT_TRUE(wait_for_more_requests(sim, "", 2, kConnectWait));
    EXPECT_EQ(count_line(tool, kConnected), 0u);
    EXPECT_EQ(trace_has(sim, "CS000F4240"), c.switches);
    EXPECT_EQ(requests_seen(sim, "?PL"), 0u);  // no service functions
  }
}

TEST(LinkEndToEnd, TitleShowsTheAddressRule) {
  // Nothing needs to answer there: only the title is looked at.
  const std::string ip = test::unique_loopback();
  const char* kTitleIp = ip.c_str();
  struct Case {
    std::vector<std::string> args;
    std::string title;
  };
  const Case cases[] = {
      {{"--headless", "--verbose", "/DevAddr", "5"}, "title: QRM Service Software           V 4.20          USB:   #5"},
      {{"--headless", "--verbose", "/DevAddr", "0"}, "title: QRM Service Software           V 4.20"},
      {{"--headless", "--verbose", "/IP", kTitleIp, "/DevAddr", "3"},
       std::string("title: QRM Service Software           V 4.20          Ethernet:   ") + kTitleIp +
           "   #3"},
      {{"--headless", "--verbose", "/DevAddr", "300"},
       "title: QRM Service Software           V 4.20          USB:   #255"},
      {{"--headless", "--verbose", "/DevAddr", "x"}, "title: QRM Service Software           V 4.20"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    ToolProcess tool;
    ASSERT_TRUE(tool.start(c.args, {"QRM_USB_PORTS="}));
    EXPECT_TRUE(tool.wait_for_line([&](const std::string& l) { return l.rfind("title: ", 0) == 0; }, 5s));
    EXPECT_EQ(count_line(tool, c.title), 1u);
  }
}

TEST(LinkEndToEnd, DeviceAtAnotherAddressIsReachedWithItsAddress) {
  const std::string ip = test::unique_loopback();
  SimProcess sim({"--listen", ip + ":50000", "--trace", "--address", "3"});
  ASSERT_TRUE(sim.ok());
  ToolProcess tool;
  ASSERT_TRUE(tool.start({"--headless", "--verbose", "/IP", ip, "/DevAddr", "3"}));
  ASSERT_TRUE(tool.wait_for_line([](const std::string& l) { return l == kConnected; }, kConnectWait));
  EXPECT_TRUE(trace_has(sim, "< %03"));
}

TEST(LinkEndToEnd, EthernetDisconnectsAreNoticedAndTheLinkComesBack) {
  const std::string ip = test::unique_loopback();
  SimProcess sim({"--listen", ip + ":50000", "--trace", "--disconnect-every", "2"});
  ASSERT_TRUE(sim.ok());
  ToolProcess tool;
  ASSERT_TRUE(tool.start({"--headless", "--verbose", "/IP", ip}));
  ASSERT_TRUE(tool.wait_for_line([](const std::string& l) { return l == kConnected; }, kConnectWait));
  // The simulator drops the connection every two seconds; the tool notices,
  // says so, and is in service again after each drop.
  std::size_t from = tool.lines().size();
  ASSERT_TRUE(tool.wait_for_line([](const std::string& l) { return l == kLinkLost; }, 10s, &from));
  ASSERT_TRUE(tool.wait_for_line([](const std::string& l) { return l == kConnected; }, kConnectWait, &from));
  EXPECT_TRUE(tool.running());
  EXPECT_GE(count_line(tool, kCommError), 1u) << "a lost link is never shown as connected";
}

TEST(LinkEndToEnd, UsbLinkComesBackAfterTheLineWentDeadAtTheHighRate) {
  // The line is switched to 1,000,000 baud, then goes dead for a second; the
  // tool opens it again at the initial rate and must find the device there.
  test::TestHome home;
  const std::string link = home.file("links-dead");
  SimProcess sim({"--pty", "--pty-link", link, "--disconnect-every", "4", "--trace"});
  ASSERT_TRUE(sim.ok());
  ToolProcess tool;
  ASSERT_TRUE(tool.start({"--headless", "--verbose", "/USBPort", link}));
  ASSERT_TRUE(tool.wait_for_line([](const std::string& l) { return l == kConnected; }, kConnectWait));
  std::size_t from = tool.lines().size();
  ASSERT_TRUE(tool.wait_for_line([](const std::string& l) { return l == kLinkLost; }, 15s, &from));
  ASSERT_TRUE(tool.wait_for_line([](const std::string& l) { return l == kConnected; }, kConnectWait, &from));
  EXPECT_TRUE(trace_has(sim, "CS000F4240"));
}

TEST(LinkEndToEnd, UnpluggedPtyIsALostLinkAndAnotherDeviceIsFound) {
  test::TestHome home;
  const std::string link = home.file("links-dev");
  auto first = std::make_unique<SimProcess>(std::vector<std::string>{"--pty", "--pty-link", link});
  ASSERT_TRUE(first->ok());
  ToolProcess tool;
  ASSERT_TRUE(tool.start(usb_args({link})));
  ASSERT_TRUE(tool.wait_for_line([](const std::string& l) { return l == kConnected; }, kConnectWait));
  std::size_t from = tool.lines().size();
  first.reset();  // unplugged while open
  ASSERT_TRUE(tool.wait_for_line([](const std::string& l) { return l == kLinkLost; }, 15s, &from));
  EXPECT_TRUE(tool.running());
  // Plugged in again (a new device behind the same name).
  SimProcess second({"--pty", "--pty-link", link});
  ASSERT_TRUE(second.ok());
  EXPECT_TRUE(tool.wait_for_line([](const std::string& l) { return l == kConnected; }, kConnectWait, &from));
}

TEST(LinkEndToEnd, FaultsNeverCrashTheToolAndServiceComesBackAfterThem) {
  struct Case {
    bool ethernet;
    std::vector<std::string> faults;
  };
  const Case cases[] = {
      {true,
       {"--drop-rate", "0.05", "--crc-rate", "0.05", "--seq-rate", "0.05", "--addr-rate", "0.05",
        "--error-rate", "0.03", "--split-rate", "0.3", "--garbage-rate", "0.3", "--seed", "7"}},
      {false,
       {"--drop-rate", "0.05", "--crc-rate", "0.05", "--seq-rate", "0.05", "--addr-rate", "0.05",
        "--error-rate", "0.03", "--split-rate", "0.3", "--garbage-rate", "0.3", "--seed", "11"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ethernet ? "tcp" : "pty");
    test::TestHome home;
    const std::string link_path = home.file("links-faulty");
    const std::string ip = test::unique_loopback();
    std::vector<std::string> args = c.ethernet ? std::vector<std::string>{"--listen", ip + ":50000"}
                                               : std::vector<std::string>{"--pty", "--pty-link", link_path};
    std::vector<std::string> faulty = args;
    faulty.insert(faulty.end(), c.faults.begin(), c.faults.end());
    faulty.push_back("--trace");
    auto sim = std::make_unique<SimProcess>(faulty);
    ASSERT_TRUE(sim->ok());
    ToolProcess tool;
    ASSERT_TRUE(
        tool.start(c.ethernet ? std::vector<std::string>{"--headless", "--verbose", "/IP", ip} : usb_args({link_path})));
    // A good while under faults: the tool met one it could not ride out
    // and gave the link up at least once.
    ASSERT_TRUE(tool.wait_for_line([](const std::string& l) { return l == kCommError; }, 30s));
    ASSERT_TRUE(tool.running());
    // The faults stop: a clean device in the same place.
    sim.reset();
    SimProcess clean(args);
    ASSERT_TRUE(clean.ok());
    std::size_t from = tool.lines().size();
    EXPECT_TRUE(tool.wait_for_line([](const std::string& l) { return l == kConnected; }, 30s, &from));
    EXPECT_TRUE(tool.running());
    EXPECT_EQ(tool.stop(), 0);
  }
}

}  // namespace
}  // namespace qrm
