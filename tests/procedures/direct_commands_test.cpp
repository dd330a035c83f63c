/*
 * Request flags and text fields go in, and the frames on a fake link and the lines of a result
 * list come out. A test fills the fields, queues the device's answers, sets one or more flags and
 * calls ControlEvents once, which serves the pending requests in a fixed order. The link flags are
 * shared by the whole chain: an unanswered command clears them, so they have to be set again
 * before the next exchange. The number format is global to the process and decides how the value
 * field is parsed, so it is restored after use.
 */
#include "procedures/direct_commands.h"
#include "app/link_presenter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "form/request_flags.h"
#include "files/settings_dump.h"
#include "params/par_config.h"
#include "params/parameter_commands.h"
#include "platform/number_format.h"
#include "support/fake_link.h"
#include "support/manual_clock.h"
#include "support/manual_timer.h"

namespace qrm {
namespace {

using test::FakeLink;
using test::Reaction;
using test::SentFrame;

// Given to the link as its service address, so a frame that carries 7 shows that the address was
// taken from the link state.
constexpr std::uint8_t kServiceAddress = 7;

class DirectCommandsTest : public ::testing::Test {
 protected:
  // The format is set first because the fields are parsed with it, and the port and its clock are
  // in place before a test sends anything.
  DirectCommandsTest() {
    set_current_number_format(NumberFormat::from_locale_name("en_US"));
    connect();
    link.ServiceSWAddress = kServiceAddress;
    tx.CommSetTimeout(STimeout_Normal);
    tx.set_usb_port(&usb);
    usb.set_clock(&clock);
  }
  // Some tests switch to the German format; resetting it here also covers a test that stops at a
  // fatal check.
  ~DirectCommandsTest() override { set_current_number_format(NumberFormat::from_locale_name("en_US")); }

  // Also called inside tests, since a command without an answer takes the link down and the next
  // case needs it up.
  void connect() { link.FTDI_Connected = link.gbServiceComOK = link.gbBootloaderComOK = true; }
  void fields(std::string id, std::string inst, std::string value) {
    form.text_box("textBox_PramID").set_text(id);
    form.text_box("textBox_ParInst").set_text(inst);
    form.text_box("textBox_ParValue").set_text(value);
  }
  // A reference to the live list, so it shows whatever the list holds at the moment of the
  // comparison.
  const std::vector<std::string>& lines() { return form.list_box("listBox_QueryResult").lines(); }
  // The payloads of all frames since the fixture was built; nothing resets them between cases of
  // one test.
  std::vector<std::string> sent_payloads() {
    std::vector<std::string> out;
    for (const SentFrame& f : usb.sent()) out.push_back(f.payload);
    return out;
  }

  // The order of these members matters, as each is built from those above it: tx needs the view,
  // link, clock and timer, usb needs the decoder of tx, and page needs par and dump.
  FormModel form;
  LinkState link;
  test::ManualClock clock;
  test::ManualTimer timer{500};
  LinkPresenter tx_view{form};
  Transactions tx{tx_view, tx_view, link, clock, timer};
  FakeLink usb{tx.decoder()};
  ParameterCommands par{form, tx};
  ParConfig walk{form, link, par, std::span<const CatalogueRow>{}};
  SettingsDump dump{form, tx, walk};
  RequestFlags flags;
  DirectCommands page{form, flags, par, dump};
};

TEST_F(DirectCommandsTest, FieldsStartWithTheirDefaults) {
  // The tests that set flags without filling the fields rely on these values: 1000 is 03E8 in hex
  // and instance 1 is 01, which gives the payload ?VR03E801.
  EXPECT_EQ(form.text_box("textBox_PramID").text(), "1000");
  EXPECT_EQ(form.text_box("textBox_ParInst").text(), "1");
  EXPECT_EQ(form.text_box("textBox_ParValue").text(), "0");
  EXPECT_TRUE(lines().empty());
}

// One request at a time: what goes out on the control channel to the service
// address, and what the list shows afterwards.
TEST_F(DirectCommandsTest, EachRequestSendsItsCommandAndShowsItsResult) {
  struct Case {
    const char* name;
    // A pointer to member lets one loop set and check whichever flag the case names.
    bool RequestFlags::*flag;
    const char* locale;
    const char* id;
    const char* inst;
    const char* value;
    Reaction answer;
    std::string payload;
    std::vector<std::string> lines;
  };
  // The ID takes four hex digits, the instance two and a value eight: 6024, 2 and -100 become
  // 1788, 02 and FFFFFF9C. A read shows the same 32 bits both ways, so 41CC0000 is 25.5 as a float
  // and 1103888384 as an integer. A limit reply is a two-digit type followed by two words: 00
  // C1200000 42C80000 is the float range -10 to 100. The reset ignores the fields, so "x" in all
  // three does not stop it.
  const std::vector<Case> cases = {
      {"read",
       &RequestFlags::gbButton_ReadParameter,
       "en_US",
       "1000",
       "1",
       "0",
       test::reply("41CC0000"),
       "?VR03E801",
       {"Float: 2.550000E+01, Int: 1103888384"}},
      {"read negative",
       &RequestFlags::gbButton_ReadParameter,
       "en_US",
       "51000",
       "2",
       "0",
       test::reply("FFFFFF9C"),
       "?VRC73802",
       {"Float: -NAN, Int: -100"}},
      {"read zero",
       &RequestFlags::gbButton_ReadParameter,
       "en_US",
       "0",
       "0",
       "0",
       test::reply("00000000"),
       "?VR000000",
       {"Float: 0.000000E+00, Int: 0"}},
      {"read tiny float",
       &RequestFlags::gbButton_ReadParameter,
       "en_US",
       "65535",
       "255",
       "0",
       test::reply("00000001"),
       "?VRFFFFFF",
       {"Float: 1.401298E-45, Int: 1"}},
      {"set float",
       &RequestFlags::gbButton_SetAsFloatParameter,
       "en_US",
       "1000",
       "1",
       "25.5",
       test::ack(),
       "VS03E80141CC0000",
       {}},
      {"set float, German format",
       &RequestFlags::gbButton_SetAsFloatParameter,
       "de_DE",
       "1000",
       "1",
       "25,5",
       test::ack(),
       "VS03E80141CC0000",
       {}},
      {"set int",
       &RequestFlags::gbButton_SetAsintParameter,
       "en_US",
       "6024",
       "2",
       "-100",
       test::ack(),
       "VS178802FFFFFF9C",
       {}},
      {"reset", &RequestFlags::gbButton_SendReset, "en_US", "x", "x", "x", test::ack(), "RS", {}},
      {"limit int",
       &RequestFlags::gbButton_ReadLimit,
       "en_US",
       "1000",
       "1",
       "0",
       test::reply("01000000000"
                   "00000FF"),
       "?VL03E801",
       {"Int: 0, 255"}},
      {"limit float",
       &RequestFlags::gbButton_ReadLimit,
       "en_US",
       "1000",
       "1",
       "0",
       test::reply("00C120000042C80000"),
       "?VL03E801",
       {"Float: -1.000000E+01, 1.000000E+02"}},
      {"limit unknown type",
       &RequestFlags::gbButton_ReadLimit,
       "en_US",
       "1000",
       "1",
       "0",
       test::reply("FF0000000000000000"),
       "?VL03E801",
       {"Unknown Type"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Has to precede ControlEvents, because "25,5" is 25.5 only under the German format; both set
    // float cases must send the same bits.
    set_current_number_format(NumberFormat::from_locale_name(c.locale));
    // Results are appended, so without this the lines of earlier cases would be compared as well.
    form.list_box("listBox_QueryResult").clear_lines();
    fields(c.id, c.inst, c.value);
    // The sent frames pile up over the cases, so the check is on the growth by one.
    const std::size_t before = usb.sent().size();
    usb.push(c.answer);
    flags.*c.flag = true;

    page.ControlEvents();

    EXPECT_FALSE(flags.*c.flag);
    ASSERT_EQ(usb.sent().size(), before + 1);
    const SentFrame& f = usb.sent().back();
    EXPECT_EQ(f.typ, kControlChannel);
    EXPECT_EQ(f.address, kServiceAddress);
    EXPECT_EQ(f.payload, c.payload);
    EXPECT_EQ(lines(), c.lines);
    EXPECT_TRUE(link.gbServiceComOK);
  }
}

// Fields that do not hold what the command needs: nothing is sent, the list
// stays as it is, the link stays up, and the request after it still runs.
TEST_F(DirectCommandsTest, FieldsWithoutANumberSendNothingAndTheNextRequestRuns) {
  struct Case {
    bool RequestFlags::*flag;
    const char* id;
    const char* inst;
    const char* value;
  };
  // The limits are tried just outside: 66536 is 65536 + 1000 and cut to 16 bits would name 1000,
  // and instance 256 cut to 8 bits would name 0. 1e39 is beyond the largest float of about 3.4e38,
  // and 2147483648 is one more than a signed 32-bit integer holds. 1.5 is refused for the integer
  // command although the float command takes such values.
  const Case cases[] = {
      {&RequestFlags::gbButton_ReadParameter, "12a", "1", "0"},
      {&RequestFlags::gbButton_ReadParameter, "", "1", "0"},
      {&RequestFlags::gbButton_ReadParameter, "1000", "x", "0"},
      // A number that does not fit the 16 or 8 bits it travels in would name
      // another value.
      {&RequestFlags::gbButton_ReadParameter, "66536", "1", "0"},
      {&RequestFlags::gbButton_ReadParameter, "-1", "1", "0"},
      {&RequestFlags::gbButton_ReadParameter, "1000", "256", "0"},
      {&RequestFlags::gbButton_SetAsFloatParameter, "1000", "1", "abc"},
      {&RequestFlags::gbButton_SetAsFloatParameter, "1000", "1", "NaN"},
      {&RequestFlags::gbButton_SetAsFloatParameter, "1000", "1", "1e39"},
      {&RequestFlags::gbButton_SetAsFloatParameter, "70000", "1", "1.5"},
      {&RequestFlags::gbButton_SetAsintParameter, "1000", "1", "1.5"},
      {&RequestFlags::gbButton_SetAsintParameter, "1000", "1", "2147483648"},
      {&RequestFlags::gbButton_SetAsintParameter, "1000", "-2", "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.id) + " / " + c.inst + " / " + c.value);
    form.list_box("listBox_QueryResult").clear_lines();
    fields(c.id, c.inst, c.value);
    form.text_box("textBox_Send_vupar_FileString").set_text("REC");
    const std::size_t before = usb.sent().size();
    // One answer for the one command expected, the file string. The rejected request must not use
    // it up.
    usb.push(test::reply("0"));
    flags.*c.flag = true;
    flags.bgButton_vupar_File_String = true;

    page.ControlEvents();

    EXPECT_FALSE(flags.*c.flag);
    EXPECT_FALSE(flags.bgButton_vupar_File_String);
    // The single new frame is the file string, which shows both that the rejected request sent
    // nothing and that it did not end the pass.
    ASSERT_EQ(usb.sent().size(), before + 1);
    EXPECT_EQ(usb.sent().back().payload, "?SDREC");
    EXPECT_TRUE(lines().empty());
    EXPECT_TRUE(link.gbServiceComOK);
  }
}

TEST_F(DirectCommandsTest, RequestsOfOneTickRunInTheirFixedOrder) {
  form.text_box("textBox_Send_vupar_FileString").set_text("0002000201000000011234ABCD");
  // The answers are handed out in sending order, so each stands at the place of its command. In
  // another order the read and the limit would get replies of the wrong shape and the lines below
  // would differ.
  usb.script({test::reply("41CC0000"), test::ack(), test::ack(), test::ack(),
              test::reply("01000000000"
                          "00000FF"),
              test::reply("0")});
  // Set in the reverse of the order they are handled in.
  flags.bgButton_vupar_File_String = true;
  flags.gbButton_ReadLimit = true;
  flags.gbButton_SendReset = true;
  flags.gbButton_SetAsintParameter = true;
  flags.gbButton_SetAsFloatParameter = true;
  flags.gbButton_ReadParameter = true;

  page.ControlEvents();

  // The fields still hold their defaults, and 0 is all zero bits both as a float and as an
  // integer, so the two set commands look the same.
  EXPECT_EQ(sent_payloads(), (std::vector<std::string>{"?VR03E801", "VS03E80100000000", "VS03E80100000000",
                                                       "RS", "?VL03E801", "?SD0002000201000000011234ABCD"}));
  // The acknowledged commands add no line; the read and the limit add one each, in the order they
  // were served.
  EXPECT_EQ(lines(), (std::vector<std::string>{"Float: 2.550000E+01, Int: 1103888384", "Int: 0, 255"}));
  // The answer "0" to the file string is reported in a message box and not in the list.
  ASSERT_EQ(form.message_log().size(), 1u);
  EXPECT_EQ(form.message_log()[0].text, kStringAccepted);
  // Goes through the whole button table, so a request that is added there but not served would be
  // noticed here if its flag were set.
  for (const RequestButton& b : kRequestButtons) EXPECT_FALSE(flags.*b.flag) << b.button;
}

TEST_F(DirectCommandsTest, ListOnlyGrows) {
  // One answer per pass: the second line must follow the first and not replace it.
  usb.script({test::reply("00000001"), test::reply("00000002")});
  flags.gbButton_ReadParameter = true;
  page.ControlEvents();
  flags.gbButton_ReadParameter = true;
  page.ControlEvents();
  EXPECT_EQ(lines(),
            (std::vector<std::string>{"Float: 1.401298E-45, Int: 1", "Float: 2.802597E-45, Int: 2"}));
}

// A failed command drops the link and ends the pass: its own flag is used up,
// the later ones stay set and run on a pass after the link is back.
TEST_F(DirectCommandsTest, ErrorAndShortRepliesAreAnswersThatKeepTheLink) {
  // The default ID 1000 is no value of the device: it answers "+02". That is
  // the device's word, shown in the list; the link stays and the pass goes on.
  struct Case {
    const char* name;
    bool RequestFlags::*flag;
    Reaction answer;
    const char* line;
  };
  // Error codes are read as hex, so 0C is shown as 12. A short reply is treated as if zeros
  // followed: 41CC gives the same line as 41CC0000, and 01000000 gives type 01 with both limits 0.
  const std::vector<Case> cases = {
      {"read, error reply", &RequestFlags::gbButton_ReadParameter, test::error_reply("02"), "Error Code: 2"},
      {"read, reply too short", &RequestFlags::gbButton_ReadParameter, test::reply("41CC"),
       "Float: 2.550000E+01, Int: 1103888384"},
      {"set float, error reply", &RequestFlags::gbButton_SetAsFloatParameter, test::error_reply("05"),
       "Error Code: 5"},
      {"set int, error reply", &RequestFlags::gbButton_SetAsintParameter, test::error_reply("04"),
       "Error Code: 4"},
      {"reset, error reply", &RequestFlags::gbButton_SendReset, test::error_reply("01"), "Error Code: 1"},
      {"limit, error reply", &RequestFlags::gbButton_ReadLimit, test::error_reply("0C"), "Error Code: 12"},
      {"limit, reply too short", &RequestFlags::gbButton_ReadLimit, test::reply("01000000"), "Int: 0, 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    connect();
    form.list_box("listBox_QueryResult").clear_lines();
    usb.script({c.answer});
    // Anything sent beyond the one scripted answer would meet silence and take the link down, so
    // the link checks below also guard against extra commands.
    usb.set_fallback(test::silence());
    // A fresh set of flags, so that nothing left by the previous case runs in this one.
    flags = RequestFlags{};
    flags.*c.flag = true;

    page.ControlEvents();

    EXPECT_TRUE(link.gbServiceComOK);
    EXPECT_TRUE(link.FTDI_Connected);
    EXPECT_FALSE(flags.*c.flag);
    EXPECT_EQ(lines(), std::vector<std::string>{c.line});
    EXPECT_NE(form.label("label_status").text(), "Communication error with Device");
  }
}

TEST_F(DirectCommandsTest, AFailedCommandEndsThePassAndLeavesLaterRequestsPending) {
  struct Case {
    const char* name;
    bool RequestFlags::*flag;
    Reaction answer;
  };
  const std::vector<Case> cases = {
      {"read, no answer", &RequestFlags::gbButton_ReadParameter, test::silence()},
      {"set float, no acknowledgement", &RequestFlags::gbButton_SetAsFloatParameter, test::silence()},
      {"set int, no acknowledgement", &RequestFlags::gbButton_SetAsintParameter, test::silence()},
      {"reset, no acknowledgement", &RequestFlags::gbButton_SendReset, test::silence()},
      {"limit, no answer", &RequestFlags::gbButton_ReadLimit, test::silence()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    connect();
    form.list_box("listBox_QueryResult").clear_lines();
    // The queue is emptied so that the fallback answers from the first command on.
    usb.script({});
    usb.set_fallback(c.answer);
    flags = RequestFlags{};
    flags.*c.flag = true;
    // Pending together with the case's own request, to show that the pass stops before it. In the
    // last case both are the same flag.
    flags.gbButton_ReadLimit = true;  // the last direct command
    flags.bgButton_vupar_File_String = true;

    page.ControlEvents();

    EXPECT_FALSE(link.gbServiceComOK);
    EXPECT_FALSE(flags.*c.flag);
    EXPECT_TRUE(flags.bgButton_vupar_File_String);
    // In the limit case this flag is the failed command itself and has been used up, so there is
    // nothing left pending to check.
    if (c.flag != &RequestFlags::gbButton_ReadLimit) {
      EXPECT_TRUE(flags.gbButton_ReadLimit);
    }
    EXPECT_TRUE(lines().empty());
  }

  // Back in service, the pending requests run.
  connect();
  usb.set_fallback(test::silence());
  // Two answers for the two pending requests, in the order they are served: first the limit, then
  // the file string.
  usb.script({test::reply("01000000000"
                          "00000FF"),
              test::reply("1")});
  flags = RequestFlags{};
  flags.gbButton_ReadLimit = true;
  flags.bgButton_vupar_File_String = true;
  page.ControlEvents();
  EXPECT_EQ(lines(), (std::vector<std::string>{"Int: 0, 255"}));
  EXPECT_FALSE(flags.bgButton_vupar_File_String);
}

TEST(DirectCommandLines, FollowTheCFormatsWhateverTheNumberFormat) {
  // The German format would write a decimal comma. The lines must keep the point, because they
  // follow the C formats and not the user's setting.
  set_current_number_format(NumberFormat::from_locale_name("de_DE"));
  EXPECT_EQ(read_parameter_line(0x41CC0000), "Float: 2.550000E+01, Int: 1103888384");
  EXPECT_EQ(read_parameter_line(0xFF800000), "Float: -INF, Int: -8388608");
  // 3F800000 is 1.0 and 501502F9 is 1e10; the limits below are the lowest and highest signed
  // 32-bit integers, which shows that the words are read as signed.
  EXPECT_EQ(read_limit_line({kLimitTypeFloat, 0x3F800000, 0x501502F9}), "Float: 1.000000E+00, 1.000000E+10");
  EXPECT_EQ(read_limit_line({kLimitTypeInt, 0x80000000, 0x7FFFFFFF}), "Int: -2147483648, 2147483647");
  EXPECT_EQ(read_limit_line({2, 0, 0}), "Unknown Type");
  // This test has no fixture whose destructor would restore the format.
  set_current_number_format(NumberFormat::from_locale_name("en_US"));
}

}  // namespace
}  // namespace qrm
