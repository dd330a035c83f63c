/*
 * Drives the address-assignment procedures with a fake USB link and a form without a window. One
 * part sets a request flag, calls SetAddressFeature and checks the broadcast frame or the error
 * box that results. The other fills in the rack values and checks which new values the guard
 * leaves in the form before a configuration write. The last test goes through ServiceCore to show
 * that the button and the link's hook reach these same procedures.
 */
#include "procedures/address_assignment.h"
#include "app/link_presenter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "form/request_flags.h"
#include "app/service_core.h"
#include "protocol/frame_codec.h"
#include "platform/number_format.h"
#include "support/fake_link.h"
#include "support/manual_clock.h"
#include "support/manual_timer.h"

namespace qrm {
namespace {

using test::FakeLink;
using test::SentFrame;

// In the order of the arguments of fields(), which fills these boxes by index.
constexpr const char* kAddressFields[] = {"textBox_SetAddress_DevType", "textBox_SetAddress_SN",
                                          "textBox_SetAddress_Option", "textBox_SetAddress_NewAddress"};

class AddressAssignmentTest : public ::testing::Test {
 protected:
  AddressAssignmentTest() {
    set_current_number_format(NumberFormat::from_locale_name("en_US"));
    link.FTDI_Connected = true;  // the address-assignment state: open, nothing else
    link.ServiceSWAddress = 3;
    tx.CommSetTimeout(STimeout_Normal);
    tx.set_usb_port(&usb);
    usb.set_clock(&clock);
    // The handler reads the answer member when a box is shown, so a test can change the reply at
    // any time before the call.
    form.set_message_handler([this](const MessageBoxRequest&) { return answer; });
  }

  void fields(const char* type, const char* sn, const char* option, const char* address) {
    const char* values[] = {type, sn, option, address};
    for (int i = 0; i < 4; ++i) form.text_box(kAddressFields[i]).set_text(values[i]);
  }
  // The labels hold the values shown for the device and the text boxes the new ones the user
  // typed. The guard compares the two.
  void rack(const char* terminal, const char* address, const char* new_address, const char* baud,
            const char* new_baud) {
    form.label("label_PAR_RACK_OUTPUT_CH1").set_text(terminal);
    form.label("label_PAR_RS485_1_ADDRESS").set_text(address);
    form.text_box("textBox_PAR_RS485_1_ADDRESS").set_text(new_address);
    form.label("label_PAR_UART_BAUDRATE3").set_text(baud);
    form.text_box("textBox_PAR_UART_BAUDRATE3").set_text(new_baud);
  }

  // The order of these members matters: they are built from top to bottom, and each takes
  // references to earlier ones. tx needs the view, link, clock and timer, usb calls tx.decoder(),
  // and addressing needs form, flags, tx and usb. They are destroyed in reverse, so nothing
  // outlives what it refers to.
  FormModel form;
  LinkState link;
  test::ManualClock clock;
  test::ManualTimer timer{500};
  LinkPresenter tx_view{form};
  Transactions tx{tx_view, tx_view, link, clock, timer};
  FakeLink usb{tx.decoder()};
  RequestFlags flags;
  AddressAssignment addressing{form, flags, tx, usb};
  MessageAnswer answer = MessageAnswer::Ok;
};

TEST(SetAddressPayload, FieldsInTheirHexWidths) {
  // After "SA" come eight hex digits each for device type and serial number, then two each for
  // option and new address. 12 gives 0000000C, 345 gives 00000159, and 0 and 7 give 00 and 07, 22
  // characters in all.
  EXPECT_EQ(set_address_payload(12, 345, 0, 7), "SA0000000C000001590007");
  EXPECT_EQ(set_address_payload(0x7FFFFFFF, 0, 255, 255), "SA7FFFFFFF00000000FFFF");
  EXPECT_EQ(set_address_payload(0, 0, 0, 0).size(), kSetAddressPayloadLength);
}

TEST_F(AddressAssignmentTest, FieldsAreUsableOnlyInTheAddressAssignmentState) {
  // Collects the four fields and the button through their common base, so that one loop can check
  // them before and after the call.
  const auto controls = [&] {
    std::vector<Control*> c;
    for (const char* name : kAddressFields) c.push_back(&form.text_box(name));
    c.push_back(&form.button("button_SetAddress_Set"));
    return c;
  };
  EXPECT_EQ(form.text_box("textBox_SetAddress_Option").text(), "0");
  for (Control* c : controls()) EXPECT_FALSE(c->enabled()) << c->name();

  // No request flag is set here, so the call just enables the controls and must neither send nor
  // show a message.
  addressing.SetAddressFeature();

  for (Control* c : controls()) EXPECT_TRUE(c->enabled()) << c->name();
  EXPECT_TRUE(usb.sent().empty());
  EXPECT_TRUE(form.message_log().empty());
}

// The packet goes out once, as a control-channel broadcast with the next
// sequence number, and nothing is waited for: the line stays silent.
TEST_F(AddressAssignmentTest, RequestSendsOneBroadcastAndAwaitsNoAnswer) {
  fields("12", "345", "0", "7");
  // The highest 16-bit value: the next number wraps to 0. The frame carries 0 too, so the counter
  // is advanced before the frame is built.
  tx.communicationSequenceNumber = 65535;
  flags.gbButton_SetAddressAction = true;

  addressing.SetAddressFeature();

  // The procedure clears the flag itself, which is why the second call below sends nothing more.
  EXPECT_FALSE(flags.gbButton_SetAddressAction);
  ASSERT_EQ(usb.sent().size(), 1u);
  const SentFrame& f = usb.sent().front();
  EXPECT_EQ(f.typ, kControlChannel);
  EXPECT_EQ(f.address, kBroadcastAddress);
  EXPECT_EQ(f.payload, "SA0000000C000001590007");
  EXPECT_EQ(f.sequence, 0);
  EXPECT_EQ(tx.communicationSequenceNumber, 0);
  EXPECT_EQ(usb.receives(), 0);
  EXPECT_EQ(usb.wait_rounds(), 0);
  ASSERT_EQ(form.message_log().size(), 1u);
  EXPECT_EQ(form.message_log()[0].title, kSetAddressTitle);
  EXPECT_EQ(form.message_log()[0].text, kPackageSent);
  EXPECT_EQ(form.message_log()[0].icon, MessageIcon::Information);

  // Once per request.
  addressing.SetAddressFeature();
  EXPECT_EQ(usb.sent().size(), 1u);
}

TEST_F(AddressAssignmentTest, BadFieldsGiveOneMessageAndSendNothing) {
  struct Case {
    const char* type;
    const char* sn;
    const char* option;
    const char* address;
    std::string_view message;
  };
  // The expected message shows the order of checks: first all four fields must parse, then the
  // ranges are tested, with device type before serial number before option. The type is read as a
  // signed 32-bit number, so -1 parses and is below zero while 2147483648 does not parse. The
  // option is unsigned, so -1 and 4294967296 do not parse, but 4294967295 does and is then above
  // 255.
  const Case cases[] = {
      {"12", "345", "256", "7", kOptionAbove255},
      {"-1", "345", "256", "7", kDeviceTypeBelowZero},
      {"-1", "-1", "256", "256", kDeviceTypeBelowZero},
      {"12", "-5", "256", "7", kSerialNumberBelowZero},
      {"12", "345", "0", "256", kNewAddressAbove255},
      {"12", "12a", "0", "7", kNotADecimalNumber},
      // A field that does not parse wins over one that is out of range.
      {"-1", "345", "0", "x", kNotADecimalNumber},
      {"", "345", "0", "7", kNotADecimalNumber},
      {"2147483648", "345", "0", "7", kNotADecimalNumber},
      {"12", "345", "-1", "7", kNotADecimalNumber},
      {"12", "345", "0", "1.5", kNotADecimalNumber},
      {"12", "345", "4294967296", "7", kNotADecimalNumber},
      {"12", "345", "4294967295", "7", kOptionAbove255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + c.sn + " " + c.option + " " + c.address);
    // The log keeps growing over the cases, so each one is measured against the count before it.
    const std::size_t boxes = form.message_log().size();
    fields(c.type, c.sn, c.option, c.address);
    flags.gbButton_SetAddressAction = true;

    addressing.SetAddressFeature();

    EXPECT_FALSE(flags.gbButton_SetAddressAction);
    EXPECT_TRUE(usb.sent().empty());
    ASSERT_EQ(form.message_log().size(), boxes + 1);
    const MessageBoxRequest& box = form.message_log().back();
    EXPECT_EQ(box.title, kSetAddressErrorTitle);
    EXPECT_EQ(box.text, c.message);
    EXPECT_EQ(box.icon, MessageIcon::Error);
    EXPECT_EQ(box.buttons, MessageButtons::Ok);
  }
}

TEST_F(AddressAssignmentTest, RackGuardAsksOnlyWhenARackedDeviceWouldChange) {
  struct Case {
    const char* name;
    const char* terminal;
    const char* address;
    const char* new_address;
    const char* baud;
    const char* new_baud;
    MessageAnswer answer;
    // The boxes expected for the case, in the order shown; an empty list means that the guard
    // stays silent.
    std::vector<std::string_view> titles;
    const char* address_after;
    const char* baud_after;
  };
  // The guard acts only when the terminal is a known number other than 0, and an empty, unreadable
  // or equal new address raises no question. Equality is judged after rounding: 1.4 becomes 1 and
  // matches the address shown, yet the typed text stays. Declining clears the address box. A new
  // baud rate is cleared even with the answer Yes, because its box only informs.
  const std::vector<Case> cases = {
      {"not in a rack", "0", "1", "5", "9600", "19200", MessageAnswer::No, {}, "5", "19200"},
      {"rack not read yet", "?", "1", "5", "9600", "19200", MessageAnswer::No, {}, "5", "19200"},
      {"address unchanged", "2", "1", "1", "9600", "", MessageAnswer::No, {}, "1", ""},
      {"address empty", "2", "1", "", "9600", "9600", MessageAnswer::No, {}, "", "9600"},
      {"address rounds to the same", "2", "1", "1.4", "9600", "", MessageAnswer::No, {}, "1.4", ""},
      {"address not read yet", "2", "?", "5", "9600", "", MessageAnswer::No, {}, "5", ""},
      {"address not a number", "2", "1", "abc", "9600", "", MessageAnswer::No, {}, "abc", ""},
      {"address change confirmed",
       "2",
       "1",
       "5",
       "9600",
       "",
       MessageAnswer::Yes,
       {kDeviceAddressWarningTitle},
       "5",
       ""},
      {"address change declined",
       "2",
       "1",
       "5",
       "9600",
       "",
       MessageAnswer::No,
       {kDeviceAddressWarningTitle},
       "",
       ""},
      {"baud rate change refused",
       "1",
       "1",
       "",
       "9600",
       "19200",
       MessageAnswer::Yes,
       {kBaseBaudRateErrorTitle},
       "",
       ""},
      {"both, in order",
       "2",
       "1",
       "5",
       "9600",
       "19200",
       MessageAnswer::Yes,
       {kDeviceAddressWarningTitle, kBaseBaudRateErrorTitle},
       "5",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t boxes = form.message_log().size();
    rack(c.terminal, c.address, c.new_address, c.baud, c.new_baud);
    answer = c.answer;

    // The result is true even when a change is declined or refused. The guard blocks a change by
    // emptying its text box and does not stop the write as a whole.
    EXPECT_TRUE(addressing.AskIfDeviceAddressShouldBeChangedInHXBSituation());

    std::vector<std::string_view> titles;
    // Start at the old size of the log, so that boxes from earlier cases are not counted.
    for (std::size_t i = boxes; i < form.message_log().size(); ++i)
      titles.push_back(form.message_log()[i].title);
    EXPECT_EQ(titles, c.titles);
    EXPECT_EQ(form.text_box("textBox_PAR_RS485_1_ADDRESS").text(), c.address_after);
    EXPECT_EQ(form.text_box("textBox_PAR_UART_BAUDRATE3").text(), c.baud_after);
  }
}

TEST_F(AddressAssignmentTest, RackGuardBoxes) {
  rack("2", "1", "5", "9600", "19200");
  answer = MessageAnswer::Yes;
  addressing.AskIfDeviceAddressShouldBeChangedInHXBSituation();
  ASSERT_EQ(form.message_log().size(), 2u);
  // The address question comes before the baud rate refusal, so the indexes are fixed. Both
  // references are taken after the guard has returned, when the log no longer grows.
  const MessageBoxRequest& question = form.message_log()[0];
  EXPECT_EQ(question.buttons, MessageButtons::YesNo);
  EXPECT_EQ(question.icon, MessageIcon::Warning);
  EXPECT_NE(question.text.find("required.\nPlease make sure that the new \u2018Device Address\u2019 is only "
                               "used once in this HXB-6120.\nDo you"),
            std::string::npos);
  const MessageBoxRequest& refusal = form.message_log()[1];
  EXPECT_EQ(refusal.buttons, MessageButtons::Ok);
  EXPECT_EQ(refusal.icon, MessageIcon::Error);
  EXPECT_EQ(refusal.text, kBaseBaudRateError);
}

TEST_F(AddressAssignmentTest, RackGuardReadsNumbersInTheUsersFormat) {
  // Replaces the en_US format set by the constructor. The comma is now the decimal sign, so "1,4"
  // is 1.4 and rounds to 1, while "5,0" is 5 and differs from the address 1.
  set_current_number_format(NumberFormat::from_locale_name("de_DE"));
  // "1,4" rounds to the address shown; "5,0" is a change.
  rack("2", "1", "1,4", "9600", "");
  addressing.AskIfDeviceAddressShouldBeChangedInHXBSituation();
  EXPECT_TRUE(form.message_log().empty());
  rack("2", "1", "5,0", "9600", "");
  answer = MessageAnswer::No;
  addressing.AskIfDeviceAddressShouldBeChangedInHXBSituation();
  EXPECT_EQ(form.message_log().size(), 1u);
  EXPECT_EQ(form.text_box("textBox_PAR_RS485_1_ADDRESS").text(), "");
  // The current format is not part of the fixture, so it is put back for tests that do not set
  // their own.
  set_current_number_format(NumberFormat::from_locale_name("en_US"));
}

// The composition root: "Write Config" runs the guard and the write request
// still follows; the cycle and the USB link reach the procedures.
TEST(AddressingWiring, ServiceCoreCallsTheProcedures) {
  ServiceCore core;
  // Answering No makes the guard visible from outside: the address box is emptied.
  core.form().set_message_handler([](const MessageBoxRequest&) { return MessageAnswer::No; });
  core.form().label("label_PAR_RACK_OUTPUT_CH1").set_text("2");
  core.form().label("label_PAR_RS485_1_ADDRESS").set_text("1");
  core.form().text_box("textBox_PAR_RS485_1_ADDRESS").set_text("5");

  core.form().button("button_WriteConfig").set_enabled(true);  // as in normal service mode
  core.input().click("button_WriteConfig");

  // The request flag is set although the address change was declined, so the rest of the
  // configuration can still be written.
  EXPECT_TRUE(core.cycle().flags.gbButton_WriteConfig_Clicked);
  EXPECT_EQ(core.form().text_box("textBox_PAR_RS485_1_ADDRESS").text(), "");
  EXPECT_TRUE(core.cycle().hooks().ControlEvents);
  // Stop here if the hook is not bound, since the next line calls it.
  ASSERT_TRUE(core.usb_link().SetAddressFeature);
  core.usb_link().SetAddressFeature();
  // The button becomes enabled as a result of SetAddressFeature, which shows that the hook works
  // on this core's own form.
  EXPECT_TRUE(core.form().button("button_SetAddress_Set").enabled());
}

}  // namespace
}  // namespace qrm
