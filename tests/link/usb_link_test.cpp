// The USB connection state machine against a recording bridge driver whose
// fake devices answer like the controller.

#include "link/usb_link.h"
#include "app/link_presenter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/manual_clock.h"
#include "support/manual_timer.h"
#include "support/recording_d2xx.h"

namespace qrm {
namespace {

using test::FakeBridgeDevice;

// Joins the real link, transaction and presenter code to a fake driver, clock and timer. The
// members refer to each other, so their order matters: tx takes references to the view, link
// state, clock and timer declared above it, and usb takes tx and d2xx.
struct UsbFixture : ::testing::Test {
  test::ManualClock clock;
  FormModel form;
  LinkState link;
  test::ManualTimer timer_com{500};
  LinkPresenter tx_view{form};
  Transactions tx{tx_view, tx_view, link, clock, timer_com};
  test::RecordingD2xx d2xx{clock};
  UsbLink usb{tx, d2xx};
  int initialised = 0;
  int set_address_runs = 0;

  UsbFixture() {
    // The link and the transactions need each other. UsbLink gets tx in its constructor, so the
    // way back is set here, once both exist.
    tx.set_usb_port(&usb);
    form.text_box("textBox_InitialComSpeed").set_text("57600");
    form.text_box("textBox_HiComSpeed").set_text("1000000");
    // Counts service starts and takes down the reset flag. A test that wants to know who cleared
    // that flag has to look before this has run.
    usb.initialise_service = [this] {
      ++initialised;
      link.RaRoTCP_ResetIsPending = false;
    };
    usb.SetAddressFeature = [this] { ++set_address_runs; };
  }

  // One tick is one pass of the state machine. The tests call it directly, so timer_com only
  // records the interval the link asked for and nobody waits for it.
  void tick(int n = 1) {
    for (int i = 0; i < n; ++i) usb.FTDI_ComManagement();
  }
  // Ticks until the state is reached; false after max ticks.
  bool tick_until(std::int32_t state, int max_ticks = 20) {
    // The state is checked before each tick, so no tick is spent when it is already reached. The
    // machine stops in the wanted state without having run it.
    for (int i = 0; i < max_ticks && usb.stateConnection != state; ++i) tick();
    return usb.stateConnection == state;
  }
  std::string status() { return form.label("label_status").text(); }
  Color panel() { return form.panel("panel_connect").back(); }
  const std::vector<std::string>& debug_lines() { return form.text_box("textBox_debug").lines(); }
  bool debug_has(const std::string& text) {
    const auto& lines = debug_lines();
    return std::find(lines.begin(), lines.end(), text) != lines.end();
  }
  // Finds the text anywhere in a recorded write, not just at the start of its payload, so the text
  // given should be distinctive.
  std::vector<std::string> writes_of(const std::string& payload_start) {
    std::vector<std::string> out;
    for (const auto& c : d2xx.calls)
      if (c.rfind("Write ", 0) == 0 && c.find(payload_start) != std::string::npos) out.push_back(c);
    return out;
  }
  // Counts the requests that reached the device with exactly this payload, whether or not it
  // answered them.
  static int count_payload(const FakeBridgeDevice& d, const std::string& payload) {
    return static_cast<int>(std::count_if(d.requests.begin(), d.requests.end(),
                                          [&](const DecodedRequest& r) { return r.payload == payload; }));
  }
};

TEST_F(UsbFixture, OpensConfiguresIdentifiesAndEntersServiceAtTheHighRate) {
  d2xx.add_device();
  tick();  // scan
  EXPECT_EQ(usb.stateConnection, USB_Open);
  EXPECT_EQ(status(), "Scanning USB: ...");
  // Drops the calls made by the scan so that the exact comparison below begins with the open.
  d2xx.clear_calls();

  tick();  // open
  const std::vector<std::string> setup = {"Open 0",
                                          "SetBaudRate 57600",
                                          "SetDataCharacteristics 8 0 0",
                                          "SetFlowControl 0 0 0",
                                          "SetTimeouts 2500 100",
                                          "Purge 1",
                                          "Purge 2",
                                          "SetResetPipeRetryCount 300",
                                          "SetDeadmanTimeout 6000",
                                          "SetLatencyTimer 1"};
  EXPECT_EQ(d2xx.calls, setup);
  EXPECT_EQ(usb.stateConnection, USB_Identify);
  EXPECT_TRUE(link.FTDI_Connected);
  // Identification starts with a short timeout of 100, so silent devices do not hold up the scan.
  // It becomes 300 once the version is accepted.
  EXPECT_EQ(tx.FTDI_QueryTimeout, 100u);

  tick();  // identify
  EXPECT_EQ(status(), "Scanning USB: 1/1 Current Device 6270-QRM SW G01        OK");
  EXPECT_TRUE(debug_has(status()));
  EXPECT_EQ(usb.stateConnection, USB_Version);
  EXPECT_EQ(timer_com.interval(), 10);
  // Identification at scan time uses a single try, so this shows that the normal count of three
  // was put back.
  EXPECT_EQ(tx.FTDI_NrOfTries, 3u);

  d2xx.clear_calls();
  const auto sleeps_before = clock.sleeps().size();
  tick();  // version 425: accepted
  EXPECT_EQ(usb.stateConnection, USB_Service);
  EXPECT_EQ(timer_com.interval(), 100);
  EXPECT_EQ(tx.FTDI_QueryTimeout, 300u);
  EXPECT_TRUE(link.gbServiceComOK);
  EXPECT_TRUE(link.gbBootloaderComOK);
  EXPECT_EQ(initialised, 1);
  // The rate travels as eight hex digits: 000F4240 is 1000000, the value of the high speed box.
  const auto cs = writes_of("CS000F4240");
  ASSERT_EQ(cs.size(), 1u);
  // "Write " takes six characters, so position 6 is where the frame itself begins.
  EXPECT_EQ(cs[0].substr(6, 3), "%FF");  // broadcast on the service channel
  // The port changes its rate after the broadcast has gone out. The other way round, the device
  // would get the command at a rate it is not yet listening at.
  EXPECT_EQ(d2xx.calls.back(), "SetBaudRate 1000000");
  EXPECT_EQ(d2xx.device(0).line_rate, 1000000u);
  // The broadcast's 30 ms, then 100 ms before the service starts.
  const std::vector<int> tail(clock.sleeps().end() - 2, clock.sleeps().end());
  EXPECT_EQ(tail, (std::vector<int>{30, 100}));
  EXPECT_GT(clock.sleeps().size(), sleeps_before);

  tick(3);  // healthy: nothing happens
  EXPECT_EQ(usb.stateConnection, USB_Service);
  EXPECT_EQ(initialised, 1);
}

// Each row runs one scan on a set of objects of its own, so no timer interval or label is left
// over from the row before.
TEST_F(UsbFixture, ScanFailuresShowTheirTextAndRetryAfterTheErrorWait) {
  struct Case {
    D2xxStatus count_status;
    D2xxStatus list_status;
    int devices;
    bool no_delay;
    const char* text;
    int wait;
  };
  // The first two rows have a device attached and still show the counting error: a failed count
  // ends the scan before the list is asked for. The last row repeats the empty scan with the
  // delays off, which cuts the wait from 2000 to 1.
  const Case cases[] = {
      {d2xx_status::kDriverUnavailable, 0, 1, false,
       "Cannot open the FTDI driver. Please Install the driver or connect over ethernet.", 2000},
      {d2xx_status::kIoError, 0, 1, false, "Error while searching number of connected USB devices", 2000},
      {d2xx_status::kOk, 0, 0, false, "No compatible USB device connected", 2000},
      {d2xx_status::kOk, d2xx_status::kIoError, 1, false, "Error while searching devices", 2000},
      {d2xx_status::kOk, 0, 0, true, "No compatible USB device connected", 1},
  };
  for (const Case& c : cases) {
    test::ManualClock clk;
    FormModel f;
    LinkState l;
    l.RaRoTCP_NoUSBDelay = c.no_delay;
    test::ManualTimer t{500};
    LinkPresenter x_view{f};
    Transactions x{x_view, x_view, l, clk, t};
    test::RecordingD2xx drv{clk};
    for (int i = 0; i < c.devices; ++i) drv.add_device();
    drv.count_status = c.count_status;
    drv.list_status = c.list_status;
    UsbLink u{x, drv};
    u.FTDI_ComManagement();
    SCOPED_TRACE(c.text);
    EXPECT_EQ(u.stateConnection, USB_Scan);
    EXPECT_EQ(f.label("label_status").text(), c.text);
    EXPECT_EQ(f.panel("panel_connect").back(), colors::kRed);
    // The wait is not slept through: it becomes the timer interval, and the next tick scans again
    // from the same state.
    EXPECT_EQ(t.interval(), c.wait);
  }
}

TEST_F(UsbFixture, ScanWaitIsDrawnFromOneHundredTo199Ms) {
  // The draws are random, so only the bounds are checked. Fifty of them make a wrong bound likely,
  // not certain, to show.
  for (int i = 0; i < 50; ++i) {
    const int wait = usb.FTDI_GetRandomTimeToWaitForUSB();
    EXPECT_GE(wait, 100);
    EXPECT_LE(wait, 199);
  }
  link.RaRoTCP_NoUSBDelay = true;
  EXPECT_EQ(usb.FTDI_GetRandomTimeToWaitForUSB(), 1);
  EXPECT_EQ(usb.FTDI_GetTimeToWaitForUSB(), 1);
}

TEST_F(UsbFixture, AnotherProductFirstIsSkippedForTheSecondDevice) {
  FakeBridgeDevice other;
  other.identification = "9999-OTHER PRODUCT  ";
  d2xx.add_device(other);
  d2xx.add_device();
  tick(3);  // scan, open, identify
  // The position in the text counts from one, while CurrentDev and the driver's index count from
  // zero: "1/2" is device 0.
  EXPECT_EQ(status(),
            "Scanning USB: 1/2 Current Device 9999-OTHER PRODUCT     Expected: 6270-QRM SW G01     ");
  EXPECT_TRUE(debug_has(status()));
  EXPECT_EQ(usb.stateConnection, USB_NextDevice);
  d2xx.clear_calls();
  tick();  // next device
  EXPECT_EQ(usb.stateConnection, USB_Open);
  EXPECT_EQ(usb.CurrentDev, 1u);
  // Moving on does nothing but close the old handle. The next device is opened on the tick after,
  // as the second recorded call.
  EXPECT_EQ(d2xx.calls, std::vector<std::string>{"Close"});
  tick();
  EXPECT_EQ(d2xx.calls[1], "Open 1");
  ASSERT_TRUE(tick_until(USB_Service));
  EXPECT_EQ(initialised, 1);
  // The wrong product is dropped on its name alone and is never asked for its version.
  EXPECT_EQ(count_payload(d2xx.device(0), "?VI"), 0);
}

TEST_F(UsbFixture, SilentDeviceIsReportedOnceAndTheScanStartsOver) {
  FakeBridgeDevice elsewhere;
  // The link does not talk to this address, so the fake records the request and stays silent.
  elsewhere.address = 7;
  d2xx.add_device(elsewhere);
  tick(3);
  EXPECT_EQ(status(),
            "Scanning USB: 1/1 Current Device:  No Answer! (Device Address does not match or device "
            "is powered off)");
  EXPECT_FALSE(link.FTDI_Connected);
  // One try only while scanning, at the short timeout: 100 rounds.
  EXPECT_EQ(count_payload(d2xx.device(0), "?IF"), 1);
  // The normal number of tries must come back after a failed identification too, or later queries
  // would give up after one.
  EXPECT_EQ(tx.FTDI_NrOfTries, 3u);
  // There is no second device, so this tick ends the round: the handle is closed and the scan
  // starts over after 2000.
  tick();
  EXPECT_EQ(status(), "No compatible device free");
  EXPECT_EQ(panel(), colors::kRed);
  EXPECT_EQ(timer_com.interval(), 2000);
  EXPECT_EQ(usb.stateConnection, USB_Scan);
  EXPECT_EQ(d2xx.open_handles(), 0u);
}

TEST_F(UsbFixture, DeviceHeldElsewhereIsNotFree) {
  FakeBridgeDevice busy;
  busy.free = false;
  d2xx.add_device(busy);
  d2xx.add_device();
  // Two ticks are enough, since the refusal comes from the open itself and no identification is
  // sent.
  tick(2);
  EXPECT_EQ(status(), "Scanning USB: 1/2 Device not free");
  EXPECT_TRUE(debug_has("Scanning USB: 1/2 Device not free"));
  EXPECT_EQ(usb.stateConnection, USB_NextDevice);
  EXPECT_FALSE(link.FTDI_Connected);
  ASSERT_TRUE(tick_until(USB_Service));
  EXPECT_EQ(usb.CurrentDev, 1u);
}

// The version is a whole number with two decimals implied, so 419 is shown as 4.19. The rows sit
// on the edges: 69 and 70 part "refused" from "update only", 419 and 420 part "update only" from
// "service", and 429 and 430 part "service" from "too new".
TEST_F(UsbFixture, VersionDecidesTheMode) {
  struct Case {
    std::uint32_t version;
    std::int32_t state;
    bool service;
    bool bootloader;
    Color panel;
    const char* text;  // empty: the version check shows nothing
    bool switches;
  };
  const Case cases[] = {
      {420, USB_Service, true, true, colors::kControl, "", true},
      {425, USB_Service, true, true, colors::kControl, "", true},
      {429, USB_Service, true, true, colors::kControl, "", true},
      {300, USB_UpdateOnly, false, true, colors::kOrange,
       "The Device Firmware V 3.00 is too old. Please update the Device Firmware by using this "
       "Software or use an older Service Software version!",
       true},
      {70, USB_UpdateOnly, false, true, colors::kOrange,
       "The Device Firmware V 0.70 is too old. Please update the Device Firmware by using this "
       "Software or use an older Service Software version!",
       true},
      {419, USB_UpdateOnly, false, true, colors::kOrange,
       "The Device Firmware V 4.19 is too old. Please update the Device Firmware by using this "
       "Software or use an older Service Software version!",
       true},
      {50, USB_Version, false, false, colors::kBlack,
       "The Device Firmware V 0.50 is too old. Please use an older Service Software version!", false},
      {69, USB_Version, false, false, colors::kBlack,
       "The Device Firmware V 0.69 is too old. Please use an older Service Software version!", false},
      {430, USB_Version, false, false, colors::kBlack,
       "The Device Firmware V 4.30 is too new. Please use an newer Service Software version!", false},
      {500, USB_Version, false, false, colors::kBlack,
       "The Device Firmware V 5.00 is too new. Please use an newer Service Software version!", false},
  };
  for (const Case& c : cases) {
    test::ManualClock clk;
    FormModel f;
    LinkState l;
    test::ManualTimer t{500};
    LinkPresenter x_view{f};
    Transactions x{x_view, x_view, l, clk, t};
    test::RecordingD2xx drv{clk};
    FakeBridgeDevice d;
    d.version = c.version;
    drv.add_device(d);
    UsbLink u{x, drv};
    int init = 0;
    u.initialise_service = [&] { ++init; };
    x.set_usb_port(&u);
    // Scan, open, identify and version take one tick each, so the fourth has just judged the
    // version.
    for (int i = 0; i < 4; ++i) u.FTDI_ComManagement();
    SCOPED_TRACE(c.version);
    EXPECT_EQ(u.stateConnection, c.state);
    EXPECT_EQ(l.gbServiceComOK, c.service);
    EXPECT_EQ(l.gbBootloaderComOK, c.bootloader);
    // An update-only link must not start the service, although it does go to the high rate.
    EXPECT_EQ(init, c.service ? 1 : 0);
    if (*c.text) {
      EXPECT_EQ(f.label("label_status").text(), c.text);
    }
    EXPECT_EQ(f.panel("panel_connect").back(), c.panel);
    // The speed boxes of this form are never filled in, so 57600 and 1000000 are the rates the
    // link takes by itself. A refused device is left at the first.
    EXPECT_EQ(drv.device(0).line_rate, c.switches ? 1000000u : 57600u);
    // A refused version stays where it is and asks again on the next tick.
    if (c.state == USB_Version) {
      u.FTDI_ComManagement();
      EXPECT_EQ(u.stateConnection, USB_Version);
      EXPECT_EQ(std::count_if(drv.device(0).requests.begin(), drv.device(0).requests.end(),
                              [](const DecodedRequest& r) { return r.payload == "?VI"; }),
                2);
    }
  }
}

// The switch is made only when the two rates differ. With 57600 in both boxes no CS command is
// sent at all.
TEST_F(UsbFixture, BaudRateFieldsDecideTheSwitch) {
  struct Case {
    const char* initial;
    const char* high;
    std::uint32_t open_rate;
    std::uint32_t final_rate;
    bool broadcast;
  };
  // The boxes are judged as a pair: with "9600" and "-5" the usable 9600 is given up as well and
  // the port opens at 57600. Blanks around a number, as in " 19200 ", do no harm.
  const Case cases[] = {
      {"57600", "57600", 57600, 57600, false},   {"57600", "115200", 57600, 115200, true},
      {"fast", "1000000", 57600, 1000000, true},  // either not a number: both defaults
      {"9600", "-5", 57600, 1000000, true},      {" 19200 ", "1000000", 19200, 1000000, true},
  };
  for (const Case& c : cases) {
    test::ManualClock clk;
    FormModel f;
    LinkState l;
    test::ManualTimer t{500};
    LinkPresenter x_view{f};
    Transactions x{x_view, x_view, l, clk, t};
    test::RecordingD2xx drv{clk};
    FakeBridgeDevice d;
    // The fake answers only at its expected rate, so a link that opened at another rate would
    // never get as far as the service state.
    d.expected_rate = c.open_rate;
    drv.add_device(d);
    UsbLink u{x, drv};
    x.set_usb_port(&u);
    f.text_box("textBox_InitialComSpeed").set_text(c.initial);
    f.text_box("textBox_HiComSpeed").set_text(c.high);
    for (int i = 0; i < 4; ++i) u.FTDI_ComManagement();
    SCOPED_TRACE(std::string(c.initial) + " / " + c.high);
    EXPECT_EQ(u.stateConnection, USB_Service);
    EXPECT_EQ(drv.device(0).line_rate, c.final_rate);
    const bool sent_cs = std::any_of(drv.device(0).requests.begin(), drv.device(0).requests.end(),
                                     [](const DecodedRequest& r) { return r.payload.rfind("CS", 0) == 0; });
    EXPECT_EQ(sent_cs, c.broadcast);
  }
}

TEST_F(UsbFixture, ResetDropsQuietlyAndIdentifiesAgainWithSixTries) {
  FakeBridgeDevice d;
  // After its acknowledgement the device is back at the initial rate (the
  // refresh at the high rate is noise to it) and misses five requests.
  d.deaf_after_reset = 5;
  d2xx.add_device(d);
  ASSERT_TRUE(tick_until(USB_Service));
  ASSERT_EQ(initialised, 1);

  // What the service cycle does for a reset request.
  link.RaRoTCP_ResetIsPending = true;
  tx.CommSetTimeout(STimeout_Short);
  ASSERT_EQ(tx.Service_Set(0, "RS"), kSetOk);
  // A query returns true when it failed, the reverse of what the name suggests. Service_Set has
  // its own result codes.
  EXPECT_TRUE(tx.Service_Query(0, "?PR010100A601"));  // the next refresh times out once
  EXPECT_TRUE(debug_has("Reset Requested exit!"));
  // With a reset pending this marks the link as down but keeps the handle and shows no error,
  // since the silence is expected.
  tx.CommError();
  EXPECT_FALSE(link.FTDI_Connected);
  EXPECT_NE(status(), "Communication error with Device");
  EXPECT_EQ(d2xx.open_handles(), 1u);  // the device stays open

  d2xx.clear_calls();
  tick();  // service state sees the drop with a reset pending
  EXPECT_EQ(usb.stateConnection, USB_Identify);
  // The rate change is the only driver call: nothing is closed, opened or set up again, because
  // the same handle goes on.
  EXPECT_EQ(d2xx.calls, std::vector<std::string>{"SetBaudRate 57600"});
  EXPECT_TRUE(link.FTDI_Connected);
  // The longer timeout stays in use here, unlike the 100 of a first identification. The device is
  // known and merely restarting.
  EXPECT_EQ(tx.FTDI_QueryTimeout, 300u);

  // The first connection already sent one ?IF, so the later count is taken relative to this one.
  const int if_before = count_payload(d2xx.device(0), "?IF");
  tick();  // identify: five deaf tries, the sixth answered
  EXPECT_EQ(usb.stateConnection, USB_Version);
  EXPECT_EQ(count_payload(d2xx.device(0), "?IF") - if_before, 6);
  // The service has not started again yet, so it was the link and not the fixture's hook that
  // cleared the flag.
  EXPECT_FALSE(link.RaRoTCP_ResetIsPending);
  EXPECT_EQ(tx.FTDI_NrOfTries, 3u);
  ASSERT_TRUE(tick_until(USB_Service));
  EXPECT_EQ(initialised, 2);
  EXPECT_EQ(d2xx.device(0).line_rate, 1000000u);
  // Covers the whole run, so a message shown for a moment and then overwritten in the label would
  // be found too.
  EXPECT_EQ(std::count(debug_lines().begin(), debug_lines().end(), "Communication error with Device"), 0);
}

TEST_F(UsbFixture, UnpluggedDeviceIsALostLinkAndTheScanGoesOn) {
  d2xx.add_device();
  ASSERT_TRUE(tick_until(USB_Service));
  // The handle is still open at this point. The link learns of the loss only when the next query
  // fails.
  d2xx.device(0).present = false;
  EXPECT_TRUE(tx.Service_Query(0, "?PR010100A601"));
  tx.CommError();  // what the command does on a failed query
  EXPECT_EQ(status(), "Communication error with Device");
  // No reset is pending this time, so the same CommError closes the handle and shows the error.
  EXPECT_EQ(d2xx.open_handles(), 0u);
  EXPECT_FALSE(usb.device_open());
  // The service state notices the drop and goes back to opening, after 300 and not the 2000 used
  // when a scan fails.
  tick();
  EXPECT_EQ(usb.stateConnection, USB_Open);
  EXPECT_EQ(timer_com.interval(), 300);
  tick();
  // Gone, not held by somebody else.
  EXPECT_EQ(status(), "Scanning USB: 1/1 Device not present");
  // With one device in the list there is no next one, so the link returns to scanning.
  tick();
  EXPECT_EQ(usb.stateConnection, USB_Scan);
  // Plugged in again: found on the next scan.
  d2xx.device(0).present = true;
  // A device plugged in again starts at the initial rate and not at the high rate agreed on
  // before, so the fake has to be put back to it.
  d2xx.device(0).expected_rate = 57600;
  ASSERT_TRUE(tick_until(USB_Service));
  EXPECT_EQ(initialised, 2);
}

TEST_F(UsbFixture, VersionWithoutAnswerDropsTheLinkAndReopensTheSameDevice) {
  FakeBridgeDevice d;
  // An empty string means that no reply is sent, while no value leaves the request to the fake's
  // normal answer. Identification therefore works and only the version query goes unanswered.
  d.responder = [](const DecodedRequest& r) -> std::optional<std::string> {
    if (r.payload == "?VI") return std::string();  // swallowed
    return std::nullopt;
  };
  d2xx.add_device(d);
  tick(3);
  ASSERT_EQ(usb.stateConnection, USB_Version);
  tick();
  // The link goes back to opening and not on to the next device: this one has already given the
  // right name, so index 0 is tried again.
  EXPECT_EQ(usb.stateConnection, USB_Open);
  EXPECT_EQ(status(), "Communication error with Device");
  EXPECT_EQ(panel(), colors::kRed);
  EXPECT_EQ(timer_com.interval(), 2000);
  EXPECT_EQ(d2xx.open_handles(), 0u);
  d2xx.clear_calls();
  tick();
  EXPECT_EQ(d2xx.calls.front(), "Open 0");
}

TEST_F(UsbFixture, CheckBoxesSkipTheIdentification) {
  d2xx.add_device();
  form.check_box("checkBox_DisableSericeCom").set_checked(true);
  // The third tick, which would identify the device, goes straight to the service state.
  tick(3);
  EXPECT_EQ(usb.stateConnection, USB_Service);
  EXPECT_TRUE(link.gbServiceComOK && link.gbBootloaderComOK);
  EXPECT_EQ(status(), "Connected: Service functions disabled!");
  EXPECT_EQ(panel(), colors::kLime);
  EXPECT_EQ(tx.FTDI_QueryTimeout, 300u);
  // The service state is reached without starting the service, and the device has not received a
  // single request.
  EXPECT_EQ(initialised, 0);
  EXPECT_TRUE(d2xx.device(0).requests.empty());
}

TEST_F(UsbFixture, AddressAssignmentModeRunsItsFeatureEveryTick) {
  d2xx.add_device();
  form.check_box("checkBox_Enable_SetAddress").set_checked(true);
  form.check_box("checkBox_DisableSericeCom").set_checked(true);  // the first box wins
  tick(3);
  EXPECT_EQ(usb.stateConnection, USB_SetAddress);
  EXPECT_EQ(status(), "Connected to FTDI: Service functions disabled! Restart Service SW to re Enable!");
  EXPECT_EQ(panel(), colors::kLime);
  EXPECT_TRUE(link.FTDI_Connected);
  // Neither kind of communication is allowed here, which sets this mode apart from the other check
  // box, where both flags are up.
  EXPECT_FALSE(link.gbServiceComOK || link.gbBootloaderComOK);
  EXPECT_EQ(tx.FTDI_QueryTimeout, 300u);
  tick(3);
  // The tick that entered the mode does not run the feature, so the three ticks after it give
  // exactly three runs.
  EXPECT_EQ(set_address_runs, 3);
  EXPECT_EQ(usb.stateConnection, USB_SetAddress);
}

TEST_F(UsbFixture, UpdateOnlyLinkLostReopens) {
  FakeBridgeDevice d;
  d.version = 300;
  d2xx.add_device(d);
  ASSERT_TRUE(tick_until(USB_UpdateOnly));
  tick();
  EXPECT_EQ(usb.stateConnection, USB_UpdateOnly);
  // Stands for a lost link. In this state the bootloader flag is the one to watch, because the
  // service flag was never up.
  link.gbBootloaderComOK = false;
  tick();
  EXPECT_EQ(usb.stateConnection, USB_Open);
  EXPECT_EQ(timer_com.interval(), 500);
}

TEST_F(UsbFixture, NoUsbDelayShortensTheVersionTick) {
  link.RaRoTCP_NoUSBDelay = true;
  FakeBridgeDevice d;
  d.version = 50;
  d2xx.add_device(d);
  tick();
  EXPECT_EQ(timer_com.interval(), 1);
  // Open, identify and version. Version 50 is refused, so the link stays in the version state and
  // asks again at the interval of 10 that identification set.
  tick(3);
  EXPECT_EQ(usb.stateConnection, USB_Version);
  EXPECT_EQ(timer_com.interval(), 10);
}

TEST_F(UsbFixture, ReceiveTakesOneFrameAtATimeFromTheBuffer) {
  d2xx.add_device();
  // Scan and open only. Stopping before identification leaves no request under way that could mix
  // with the frames put in by hand.
  tick(2);
  ASSERT_TRUE(usb.device_open());
  // Two replies arrive in one read; the second waits in the buffer.
  d2xx.device(0).pending = encode_reply(0, 1, "AAAA") + encode_reply(0, 2, "BBBB");
  usb.FTDI_ReceiveFrame();
  ASSERT_TRUE(tx.decoder().USB_FrameReceived);
  EXPECT_EQ(tx.reply(), "AAAA");
  // The flag is taken down by hand after each frame, so that the next check sees a new frame and
  // not the old one.
  tx.decoder().USB_FrameReceived = false;
  // The first call emptied the driver, so BBBB can only come from the link's own buffer.
  EXPECT_TRUE(d2xx.device(0).pending.empty());
  usb.FTDI_ReceiveFrame();
  ASSERT_TRUE(tx.decoder().USB_FrameReceived);
  EXPECT_EQ(tx.reply(), "BBBB");
  tx.decoder().USB_FrameReceived = false;
  // With the buffer used up and nothing waiting in the driver, the call returns without a frame
  // and does not deliver the last one twice.
  usb.FTDI_ReceiveFrame();
  EXPECT_FALSE(tx.decoder().USB_FrameReceived);
}

}  // namespace
}  // namespace qrm
