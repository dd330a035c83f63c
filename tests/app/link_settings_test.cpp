// Taking over the link settings: address rule, connection kind, argument
// string and window title.

#include "app/link_settings.h"
#include "app/link_presenter.h"

#include <gtest/gtest.h>

#include "support/manual_clock.h"
#include "support/manual_timer.h"
#include "support/recording_d2xx.h"

namespace qrm {
namespace {

// Wires real link classes to a fake clock, timer and USB driver. The members are built in the
// order they are declared and the later ones take earlier ones as arguments, so reordering them
// would hand out objects that do not exist yet.
struct SettingsFixture : ::testing::Test {
  test::ManualClock clock;
  FormModel form;
  LinkState link;
  test::ManualTimer timer_com{100};
  LinkPresenter tx_view{form};
  Transactions tx{tx_view, tx_view, link, clock, timer_com};
  test::RecordingD2xx d2xx{clock};
  UsbLink usb{tx, d2xx};
  EthernetLink eth{tx};
  std::string caption = "QRM Service Software ";
  LinkSettings settings{form, link, timer_com, usb, eth, "/opt/qrm/bin/qrm-service", caption};

  // The positions matter: take_over picks the connection by index, 0 for USB and 1 for Ethernet.
  SettingsFixture() {
    form.combo_box("comboBox_ServiceSoftware_Connection").set_items({"USB", "Ethernet"});
    form.combo_box("comboBox_ServiceSoftware_Connection").set_selected(0);
  }
  // Fills in the three inputs as a user would and then applies them together. Each call sets all
  // three, so nothing typed for an earlier case remains.
  void take_over(const char* address, bool ethernet, const char* ip = "") {
    form.text_box("textBox_DeviceAddressForServiceCom").set_text(address);
    form.combo_box("comboBox_ServiceSoftware_Connection").set_selected(ethernet ? 1 : 0);
    form.text_box("textBox_Ethernet_IP").set_text(ip);
    settings.ChangeServiceCommunication();
  }
};

// Numbers are limited to 0 to 255, so "300" gives 255 and "-4" gives 0. Text that is not a whole
// number gives 0, so "3.5" is not cut to 3. A number too big for 32 bits also gives 0 and not the
// upper limit.
TEST_F(SettingsFixture, AddressRule) {
  struct Case {
    const char* text;
    std::int32_t address;
  };
  const Case cases[] = {{"0", 0}, {"5", 5},     {"255", 255}, {"300", 255}, {"-4", 0},         {"abc", 0},
                        {"", 0},  {" 12 ", 12}, {"+7", 7},    {"3.5", 0},   {"99999999999", 0}};
  for (const Case& c : cases) {
    take_over(c.text, false);
    SCOPED_TRACE(c.text);
    EXPECT_EQ(link.ServiceSWAddress, c.address);
    EXPECT_EQ(form.label("label_DeviceAddressForServiceCom").text(), std::to_string(c.address));
  }
}

// Address 0 is left out of both the title and the arguments. The cases share one fixture, so the
// last one also shows that the "#3" of the case before it disappears.
TEST_F(SettingsFixture, TitleAndArgumentsFollowTheLink) {
  struct Case {
    const char* address;
    bool ethernet;
    const char* ip;
    const char* title;
    const char* arguments;
    const char* status;
  };
  const Case cases[] = {
      {"0", false, "", "QRM Service Software           V 4.20", "qrm-service", "Scanning USB: ..."},
      {"5", false, "", "QRM Service Software           V 4.20          USB:   #5", "qrm-service /DevAddr 5",
       "Scanning USB: ..."},
      {"3", true, "127.0.0.41", "QRM Service Software           V 4.20          Ethernet:   127.0.0.41   #3",
       "qrm-service /IP 127.0.0.41 /DevAddr 3", "Connecting Ehernet: ..."},
      {"0", true, "10.0.0.7:5000", "QRM Service Software           V 4.20          Ethernet:   10.0.0.7:5000",
       "qrm-service /IP 10.0.0.7:5000", "Connecting Ehernet: ..."},
  };
  for (const Case& c : cases) {
    take_over(c.address, c.ethernet, c.ip);
    SCOPED_TRACE(c.title);
    EXPECT_EQ(form.window().text(), c.title);
    EXPECT_EQ(form.text_box("textBox_ApplicationArguments").text(), c.arguments);
    EXPECT_EQ(form.label("label_status").text(), c.status);
    EXPECT_EQ(link.ConETH, c.ethernet);
    EXPECT_EQ(form.label("label_ServiceSoftware_Connection").text(), c.ethernet ? "Ethernet" : "USB");
    EXPECT_EQ(form.label("label_Ethernet_IP").text(), c.ip);
  }
}

// Brings a USB link up to service mode, then applies the settings again and checks that the device
// is closed and the timer runs afresh.
TEST_F(SettingsFixture, ReconnectDropsTheLinkAndRestartsTheTimer) {
  d2xx.add_device();
  tx.set_usb_port(&usb);
  form.text_box("textBox_InitialComSpeed").set_text("57600");
  form.text_box("textBox_HiComSpeed").set_text("1000000");
  // The connection advances in steps, and four calls take it from the start to USB_Service with
  // the fake device.
  for (int i = 0; i < 4; ++i) usb.FTDI_ComManagement();
  ASSERT_EQ(usb.stateConnection, USB_Service);
  ASSERT_TRUE(usb.device_open());
  // The count is taken just before the change, so the check below sees only the restart it causes.
  const int starts = timer_com.starts();
  take_over("0", false);
  EXPECT_FALSE(link.FTDI_Connected || link.gbServiceComOK || link.gbBootloaderComOK);
  EXPECT_EQ(form.panel("panel_connect").back(), colors::kRed);
  EXPECT_FALSE(usb.device_open());
  // Checks the last two driver calls, because the port has to be reset while the device is still
  // open.
  EXPECT_EQ(d2xx.calls[d2xx.calls.size() - 2], "ResetPort");
  EXPECT_EQ(d2xx.calls.back(), "Close");
  EXPECT_EQ(timer_com.interval(), 500);
  EXPECT_TRUE(timer_com.enabled());
  EXPECT_EQ(timer_com.starts(), starts + 1);
  // The state is kept: the next tick reopens the same device.
  usb.FTDI_ComManagement();
  EXPECT_EQ(usb.stateConnection, USB_Open);
}

// Both slash and backslash count as separators on every platform, and a name without either comes
// back whole.
TEST(ProgramFileName, TakesThePartAfterTheLastSeparator) {
  EXPECT_EQ(program_file_name("/usr/bin/qrm-service"), "qrm-service");
  EXPECT_EQ(program_file_name("C:\\Tools\\QRM.exe"), "QRM.exe");
  EXPECT_EQ(program_file_name("qrm-service"), "qrm-service");
}

}  // namespace
}  // namespace qrm
