/*
 * Runs the parameter and value commands against a scripted fake link and checks three things: the
 * exact text sent, the values decoded from the reply, and the state of the link afterwards. A
 * command builds a payload and passes it to the transaction layer, the fake link records the frame
 * and plays the next queued reaction, and the reply comes back through the decoder that the two
 * share. Most commands report failure by returning true, so success is asserted with EXPECT_FALSE.
 * The commands test keeps the form, link flags and clock in one fixture, so loops over cases
 * restore the connection flags that a failed command clears. The last two tests exercise the
 * limits store alone, with no link.
 */
#include "params/parameter_commands.h"
#include "app/link_presenter.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "support/fake_link.h"
#include "support/manual_clock.h"
#include "support/manual_timer.h"

namespace qrm {
namespace {

using test::FakeLink;
using test::Reaction;
using test::SentFrame;

// A device that answers every query with the given payload and acknowledges
// every set.
Reaction device_answering(std::string query_reply) {
  // The reply is captured by value because the reaction outlives this call. Queries are told from
  // sets by their leading '?', so the payload must not be empty.
  return [query_reply](const SentFrame& s) {
    return s.payload.front() == '?' ? test::reply(query_reply)(s) : test::ack()(s);
  };
}

// Takes a string_view so that a caller can pass an explicit length and keep a trailing zero byte,
// as in ("Hi\0", 3). A bare literal would stop at the first zero.
std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

// The members depend on each other in declaration order: the transactions need the view, link,
// clock and timer, the fake link needs the decoder owned by the transactions, and the commands
// need the form and the transactions. Reordering them would hand out references to objects not yet
// constructed.
class ParameterCommandsTest : public ::testing::Test {
 protected:
  ParameterCommandsTest() {
    connect();
    // A nonzero address, so the payload test can tell that frames carry this setting and not a
    // default of zero.
    link.ServiceSWAddress = 7;
    tx.CommSetTimeout(STimeout_Normal);
    tx.set_usb_port(&usb);
    // The fake link shares the manual clock with the transactions, so both sides see the same
    // simulated time.
    usb.set_clock(&clock);
  }

  // Also called inside the case loops, because a failed command clears FTDI_Connected and the next
  // case must start from a connected link.
  void connect() { link.FTDI_Connected = link.gbServiceComOK = link.gbBootloaderComOK = true; }
  // Valid only after at least one frame was sent, since back() on an empty list is undefined.
  const SentFrame& last_sent() { return usb.sent().back(); }
  const std::vector<std::string>& debug() { return form.text_box("textBox_debug").lines(); }

  FormModel form;
  LinkState link;
  test::ManualClock clock;
  test::ManualTimer timer;
  LinkPresenter tx_view{form};
  Transactions tx{tx_view, tx_view, link, clock, timer};
  FakeLink usb{tx.decoder()};
  ParameterCommands par{form, tx};
};

// Numbers travel as upper-case hex of fixed width: ids and data words take 8 digits, value numbers
// 4 and the index 2. For example, value 51000 is C738, so reading index 1 sends "?VRC73801".
TEST_F(ParameterCommandsTest, RequestsCarryTheExactPayload) {
  struct Case {
    const char* name;
    std::function<void(ParameterCommands&)> run;
    char channel;
    std::string payload;
  };
  // In the request an entry becomes 8 id digits and 2 index digits, after a two-digit count. These
  // two give "02", then "0102005801", then "0008007F08".
  const std::array<BulkReadEntry, 2> two{{{0x01020058, 1}, {0x0008007F, 8}}};
  const std::vector<Case> cases = {
      {"PAR_Get",
       [](auto& p) {
         std::int32_t v;
         p.PAR_Get(0x010100A6, 1, v);
       },
       '%', "?PR010100A601"},
      {"PAR_Get float",
       [](auto& p) {
         float v;
         p.PAR_Get(0x01020058, 2, v);
       },
       '%', "?PR0102005802"},
      {"PAR_Set int", [](auto& p) { p.PAR_Set(0x0001000A, 2, std::int32_t{-100}); }, '%',
       "PS0001000A02FFFFFF9C"},
      {"PAR_Set float", [](auto& p) { p.PAR_Set(0x00020010, 1, 25.0f); }, '%', "PS000200100141C80000"},
      {"PAR_GetLimit", [](auto& p) { p.PAR_GetLimit(0x02010001, 1); }, '%', "?PL0201000101"},
      {"bulk read",
       [&two](auto& p) {
         std::array<std::uint32_t, 2> v{};
         p.PAR_GetMultiple(two, v);
       },
       '%',
       "?PX02010200580100080"
       "07F08"},
      {"value read, control channel",
       [](auto& p) {
         std::uint32_t v;
         p.VAL_Get('#', 51000, 1, v);
       },
       '#', "?VRC73801"},
      {"value set", [](auto& p) { p.VAL_Set('%', 6051, 1, 1); }, '%', "VS17A30100000001"},
      {"value limit", [](auto& p) { p.VAL_GetLimit('%', 52000, 2); }, '%', "?VLCB2002"},
      {"text read",
       [](auto& p) {
         // The read request ends in 00E8, which is 232, the capacity of this buffer.
         std::array<std::uint8_t, kBigParMaxBytes> b{};
         p.BIG_PAR_Get(6024, 1, b);
       },
       '#',
       "?VB178801"
       "00000000"
       "00E8"},
      {"text write", [](auto& p) { p.Big_PAR_Set(6024, 1, bytes_of(std::string_view("Hi\0", 3))); }, '#',
       "VB178801"
       "00000000"
       "0003"
       "01"
       "486900"},
      {"device status",
       [](auto& p) {
         std::int32_t s;
         p.GetDeviceStatus(s);
       },
       '%', "?DS"},
      {"boot-loader jump", [](auto& p) { p.JumpToInternalSTM32BootLoader(); }, '%', "JB"},
  };
  // One reply serves all the queries in the table. Its 18 digits are just enough for the longest,
  // a limit reply of 2 type digits and two 8-digit words, and its leading "0000" reads as an empty
  // text.
  usb.set_fallback(device_answering("000000010000000200"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t before = usb.sent().size();
    c.run(par);
    // Exactly one new frame shows that the command succeeded at the first attempt. It must be an
    // ASSERT, because the checks below look at the last frame and would otherwise judge the one
    // from an earlier case.
    ASSERT_EQ(usb.sent().size(), before + 1);
    EXPECT_EQ(last_sent().typ, c.channel);
    EXPECT_EQ(last_sent().payload, c.payload);
    EXPECT_EQ(last_sent().address, 7);
  }
  // A failed command other than the text read would have dropped the link, so this also shows that
  // none of the cases failed.
  EXPECT_TRUE(link.FTDI_Connected);
}

// The sizes follow from the field widths. A parameter read is "?PR" plus 8 id and 2 index digits,
// 13 in all; a set is 2 letters plus 8, 2 and 8 digits, which makes 20.
TEST_F(ParameterCommandsTest, PayloadLengthsAreFixed) {
  EXPECT_EQ(par_get_payload(1, 1).size(), 13u);
  EXPECT_EQ(par_set_payload(1, 1, 0).size(), 20u);
  EXPECT_EQ(par_get_limit_payload(1, 1).size(), 13u);
  EXPECT_EQ(value_read_payload(1, 1).size(), 9u);
  EXPECT_EQ(value_set_payload(1, 1, 0).size(), 16u);
  EXPECT_EQ(value_limit_payload(1, 1).size(), 9u);
  EXPECT_EQ(big_par_get_payload(1, 1).size(), 21u);
  const std::vector<std::uint8_t> longest(kBigParMaxBytes, 'x');
  // The text bytes take two hex digits each, after 22 characters of header.
  EXPECT_EQ(big_par_set_payload(1, 1, longest).size(), 22u + 2 * kBigParMaxBytes);
  // An empty string is how the payload builders report a request they cannot express, here one
  // byte over the maximum.
  EXPECT_TRUE(big_par_set_payload(1, 1, std::vector<std::uint8_t>(kBigParMaxBytes + 1, 'x')).empty());
  const std::vector<BulkReadEntry> fifty(kBulkReadMaxEntries, BulkReadEntry{0x01020058, 1});
  // Five characters of prefix and count plus 50 entries of 10 digits make 505. The count is hex
  // too, so 50 appears as 32.
  EXPECT_EQ(bulk_read_payload(fifty).size(), 505u);
  EXPECT_EQ(bulk_read_payload(fifty).substr(0, 5), "?PX32");
  EXPECT_TRUE(bulk_read_payload({}).empty());
  EXPECT_TRUE(bulk_read_payload(std::vector<BulkReadEntry>(kBulkReadMaxEntries + 1)).empty());
  // Only the value number's low 16 bits travel.
  EXPECT_EQ(big_par_get_payload(0x12341788, 2).substr(0, 9), "?VB178802");
}

// Replies are queued just before the command that consumes them, so the order of push and call
// matters.
TEST_F(ParameterCommandsTest, RepliesAreDecoded) {
  std::int32_t i = 0;
  // Read as a signed 32-bit word in two's complement, FFFFFF9C is -100.
  usb.push(test::reply("FFFFFF9C"));
  EXPECT_FALSE(par.PAR_Get(0x0001000A, 1, i));
  EXPECT_EQ(i, -100);

  float f = 0;
  // Lower-case digits must decode as well. 41c80000 is the bit pattern of 25.0f, not the integer
  // converted to float.
  usb.push(test::reply("41c80000"));
  EXPECT_FALSE(par.PAR_Get(0x01020058, 1, f));
  EXPECT_EQ(f, 25.0f);

  // A limit reply is a two-digit type followed by minimum and maximum as 8-digit words. The type
  // decides whether the words are to be read as integers or floats.
  usb.push(test::reply("01FFFFFF9C00000064"));
  const sParLimits lim = par.PAR_GetLimit(0x0001000A, 1);
  EXPECT_EQ(lim.ucType, kLimitTypeInt);
  EXPECT_EQ(lim.min_int(), -100);
  EXPECT_EQ(lim.max_int(), 100);

  usb.push(test::reply("00C2C800004348000000"));  // float limits -100 .. 200, extra digits ignored
  const sParLimits flim = par.VAL_GetLimit('%', 100, 1);
  EXPECT_EQ(flim.ucType, kLimitTypeFloat);
  EXPECT_EQ(flim.min_float(), -100.0f);
  EXPECT_EQ(flim.max_float(), 200.0f);

  // The values come back in request order without ids, so position alone ties a word to its entry.
  std::array<BulkReadEntry, 3> entries{{{1, 1}, {2, 1}, {3, 2}}};
  std::array<std::uint32_t, 3> values{};
  usb.push(
      test::reply("00000001"
                  "FFFFFFFF"
                  "41C80000"));
  EXPECT_FALSE(par.PAR_GetMultiple(entries, values));
  EXPECT_EQ(values, (std::array<std::uint32_t, 3>{1, 0xFFFFFFFF, 0x41C80000}));

  std::uint32_t raw = 0;
  usb.push(test::reply("0000ABCD"));
  EXPECT_FALSE(par.VAL_Get('%', 100, 1, raw));
  EXPECT_EQ(raw, 0xABCDu);

  std::int32_t status = -1;
  usb.push(test::reply("03"));
  // Unlike the bool commands, this one returns 0 for success and 1 for failure, and delivers the
  // state through its argument.
  EXPECT_EQ(par.GetDeviceStatus(status), 0);
  EXPECT_EQ(status, 3);
  usb.push(test::reply("FF"));
  EXPECT_EQ(par.GetDeviceStatus(status), 0);
  // The two digits are taken as unsigned: FF gives 255, not -1.
  EXPECT_EQ(status, 255);
  EXPECT_TRUE(link.FTDI_Connected);
}

// Every command that fails drops the link (except the text read) and leaves
// its output as it was.
TEST_F(ParameterCommandsTest, FailuresDropTheLinkAndKeepTheOutput) {
  struct Case {
    const char* name;
    Reaction reaction;
    // Runs the command; returns true when it reported failure with the output untouched.
    std::function<bool(ParameterCommands&)> failed_untouched;
  };
  auto get_int = [](ParameterCommands& p) {
    std::int32_t v = 1234;
    // The call comes first, so the comparison sees the variable as the command left it. The start
    // value is one that a zeroing or decoding command would not leave behind.
    return p.PAR_Get(0x1, 1, v) && v == 1234;
  };
  auto get_float = [](ParameterCommands& p) {
    float v = 1.5f;
    return p.PAR_Get(0x1, 1, v) && v == 1.5f;
  };
  auto set = [](ParameterCommands& p) { return p.PAR_Set(0x1, 1, std::int32_t{5}); };
  auto set_float = [](ParameterCommands& p) { return p.PAR_Set(0x1, 1, 5.0f); };
  // Limit reads have no failure flag; a failed read shows only in the type of the returned limits.
  auto limit = [](ParameterCommands& p) { return p.PAR_GetLimit(0x1, 1).ucType == kLimitTypeNotAvailable; };
  auto bulk = [](ParameterCommands& p) {
    std::array<BulkReadEntry, 2> e{{{1, 1}, {2, 1}}};
    std::array<std::uint32_t, 2> v{7, 7};
    return p.PAR_GetMultiple(e, v) && v[0] == 7 && v[1] == 7;
  };
  auto val_get = [](ParameterCommands& p) {
    std::uint32_t v = 9;
    return p.VAL_Get('%', 1, 1, v) && v == 9;
  };
  auto val_set = [](ParameterCommands& p) { return p.VAL_Set('#', 1, 1, 0); };
  auto val_limit = [](ParameterCommands& p) {
    return p.VAL_GetLimit('%', 1, 1).ucType == kLimitTypeNotAvailable;
  };
  auto status = [](ParameterCommands& p) {
    std::int32_t s = 42;
    return p.GetDeviceStatus(s) == 1 && s == 42;
  };
  auto jump = [](ParameterCommands& p) { return p.JumpToInternalSTM32BootLoader(); };
  const std::vector<Case> cases = {
      {"PAR_Get silence", test::silence(), get_int},
      {"PAR_Get error reply", test::error_reply("0C"), get_int},
      {"PAR_Get float silence", test::silence(), get_float},
      {"PAR_Set silence", test::silence(), set},
      {"PAR_Set error reply", test::error_reply("03"), set},
      {"PAR_Set float error reply", test::error_reply("03"), set_float},
      {"PAR_GetLimit silence", test::silence(), limit},
      {"bulk silence", test::silence(), bulk},
      {"value read error reply", test::error_reply("01"), val_get},
      {"value set error reply", test::error_reply("01"), val_set},
      {"value limit silence", test::silence(), val_limit},
      {"device status silence", test::silence(), status},
      {"boot-loader jump error reply", test::error_reply("01"), jump},
  };
  // A single attempt, so the one queued reaction decides the outcome and no retry follows it.
  tx.FTDI_NrOfTries = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    connect();
    // A new port for each case starts with no closes counted, so the check for exactly one close
    // is not disturbed by earlier cases. It feeds the same decoder, which is where the
    // transactions look for the reply.
    FakeLink port(tx.decoder());
    port.set_clock(&clock);
    tx.set_usb_port(&port);
    port.push(c.reaction);
    EXPECT_TRUE(c.failed_untouched(par));
    EXPECT_FALSE(link.FTDI_Connected);
    EXPECT_EQ(form.label("label_status").text(), "Communication error with Device");
    EXPECT_EQ(port.closes(), 1);
    // Cleared so that the next case cannot pass on the message left by this one.
    form.label("label_status").set_text("");
  }
}

// Missing digits count as zeros on the right, not on the left: "1234" reads as 0x12340000, and the
// one-digit state "3" reads as 0x30, which is 48. The command still reports success.
TEST_F(ParameterCommandsTest, ShortRepliesReadTheirMissingDigitsAsZeroAndKeepTheLink) {
  // What an earlier, longer frame left in the buffer must not show through.
  struct Case {
    const char* name;
    std::string reply;
    std::function<std::string(ParameterCommands&)> read;
    std::string expected;
  };
  auto word = [](ParameterCommands& p) {
    std::int32_t v = 9;
    return p.PAR_Get(0x01010020, 1, v) ? std::string("failed") : std::to_string(v);
  };
  auto limits = [](ParameterCommands& p) {
    const sParLimits l = p.PAR_GetLimit(0x01010020, 1);
    // The raw words are printed unsigned, so a minimum of FFFFFF9C shows as 4294967196 and the
    // absent maximum as 0.
    return std::to_string(l.ucType) + " " + std::to_string(l.Min) + " " + std::to_string(l.Max);
  };
  auto bulk2 = [](ParameterCommands& p) {
    const BulkReadEntry entries[2] = {{0x01010020, 1}, {0x01010021, 1}};
    std::uint32_t values[2] = {7, 7};
    if (p.PAR_GetMultiple(entries, values)) return std::string("failed");
    return std::to_string(values[0]) + " " + std::to_string(values[1]);
  };
  auto status = [](ParameterCommands& p) {
    std::int32_t s = 42;
    return p.GetDeviceStatus(s) != 0 ? std::string("failed") : std::to_string(s);
  };
  const std::vector<Case> cases = {
      {"word of 4 digits", "1234", word, std::to_string(0x12340000)},
      {"limits without the last digits", "01FFFFFF9C", limits, "1 4294967196 0"},
      {"bulk with one value of two", "00000001", bulk2, "1 0"},
      {"device state of one digit", "3", status, "48"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    connect();
    // A long reply first fills the decoder's buffer with other digits.
    usb.script({test::reply(std::string(40, 'F')), test::reply(c.reply)});
    std::uint32_t ignored = 0;
    // Consumes the long reply of F digits. If the next command read stale digits, its missing ones
    // would come out as F instead of 0.
    par.VAL_Get('%', 1, 1, ignored);
    EXPECT_EQ(c.read(par), c.expected);
    EXPECT_TRUE(link.FTDI_Connected);
  }
}

// Covers one entry too many and a result span shorter than the entry list. Both are caught before
// anything is sent, so they report failure without touching the link.
TEST_F(ParameterCommandsTest, MalformedBulkRequestIsRefusedWithoutSending) {
  std::vector<BulkReadEntry> entries(kBulkReadMaxEntries + 1);
  std::vector<std::uint32_t> values(entries.size());
  EXPECT_TRUE(par.PAR_GetMultiple(entries, values));
  std::array<BulkReadEntry, 2> two{};
  std::array<std::uint32_t, 1> one{};
  EXPECT_TRUE(par.PAR_GetMultiple(two, one));
  EXPECT_TRUE(usb.sent().empty());
  EXPECT_TRUE(link.FTDI_Connected);
}

// The number of bytes stored is the smallest of three: the count announced in the first four
// digits, the bytes that actually arrived, and the buffer size. The last case announces 300, sends
// 290 and stores 232.
TEST_F(ParameterCommandsTest, TextRead) {
  struct Case {
    const char* name;
    std::string reply;
    std::size_t stored;
    std::string expected_start;
  };
  std::string many_digits;
  for (int i = 0; i < 290; ++i) many_digits += "41";  // 290 bytes of 'A', count 0x012C announced
  const std::vector<Case> cases = {
      {"empty text",
       "0000"
       "00",
       0, ""},
      {"three bytes",
       "0003"
       "01"
       "414243",
       3, "ABC"},
      {"more announced than sent",
       "0005"
       "01"
       "4142",
       2, "AB"},
      {"more than the buffer holds",
       "012C"
       "01" +
           many_digits,
       kBigParMaxBytes, std::string(kBigParMaxBytes, 'A')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A canary behind the 232 bytes shows any write past the text buffer.
    std::array<std::uint8_t, kBigParMaxBytes + 8> buffer{};
    buffer.fill(0xEE);
    // The text area starts as zeros while the canary keeps 0xEE, so the byte just behind a short
    // text must still be zero after the read.
    std::fill_n(buffer.begin(), kBigParMaxBytes, 0);
    usb.push(test::reply(c.reply));
    // The span ends before the canary, so the command is told about 232 bytes only.
    EXPECT_FALSE(par.BIG_PAR_Get(6024, 1, std::span(buffer).first(kBigParMaxBytes)));
    EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(c.stored)),
              c.expected_start);
    // A text that fills the buffer has no zero behind it; the next byte would already be the
    // canary.
    if (c.stored < kBigParMaxBytes) {
      EXPECT_EQ(buffer[c.stored], 0);
    }
    for (std::size_t i = kBigParMaxBytes; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], 0xEE) << i;
  }
  EXPECT_TRUE(link.FTDI_Connected);
}

// The text read is the exception among the commands: on a timeout it returns true and leaves both
// buffer and link alone. No reaction is queued, so the fake link stays silent.
TEST_F(ParameterCommandsTest, TextReadFailureOnlyWritesTheDebugLine) {
  std::array<std::uint8_t, kBigParMaxBytes> buffer{};
  buffer[0] = 'Z';
  tx.FTDI_NrOfTries = 1;
  EXPECT_TRUE(par.BIG_PAR_Get(6024, 1, buffer));
  EXPECT_EQ(buffer[0], 'Z');
  EXPECT_TRUE(link.FTDI_Connected);
  // The order shows the path of the failure: the query reports its timeout first, then the command
  // adds its own line.
  EXPECT_EQ(debug(), (std::vector<std::string>{"Query Timeout!", "BIG_PAR_Get Error"}));
}

// An error reply makes the text write send again, up to 500 attempts. With three error replies and
// then an acknowledgement it succeeds on the fourth frame; only when the attempts run out does it
// fail and drop the link.
TEST_F(ParameterCommandsTest, TextWriteRetriesErrorReplies) {
  const std::vector<std::uint8_t> text = bytes_of(std::string_view("Hello\0", 6));
  struct Case {
    const char* name;
    int error_replies;
    bool acknowledged_after;
    bool failed;
    std::size_t sends;
  };
  const Case cases[] = {
      {"acknowledged at once", 0, true, false, 1},
      {"three error replies, then acknowledged", 3, true, false, 4},
      {"error replies on all 500 attempts", 500, false, true, 500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    connect();
    FakeLink port(tx.decoder());
    port.set_clock(&clock);
    tx.set_usb_port(&port);
    test::ManualClock& ck = clock;
    // The clock is shared by the cases and keeps its sleep list, so only the growth since this
    // point belongs to the current one.
    const std::size_t sleeps_before = ck.sleeps().size();
    for (int i = 0; i < c.error_replies; ++i) port.push(test::error_reply("05"));
    if (c.acknowledged_after) port.push(test::ack());
    EXPECT_EQ(par.Big_PAR_Set(6024, 1, text), c.failed);
    EXPECT_EQ(port.sent().size(), c.sends);
    EXPECT_EQ(link.FTDI_Connected, !c.failed);
    EXPECT_EQ(ck.sleeps().size() - sleeps_before, c.sends);  // 1 ms after every attempt
  }
}

// Silence is treated differently from an error reply: with one try configured, a single frame goes
// out and the link is dropped, without the 500 attempts.
TEST_F(ParameterCommandsTest, TextWriteWithoutAnyAnswerDropsTheLink) {
  tx.FTDI_NrOfTries = 1;
  EXPECT_TRUE(par.Big_PAR_Set(6024, 1, bytes_of(std::string_view("A\0", 2))));
  EXPECT_EQ(usb.sent().size(), 1u);
  EXPECT_FALSE(link.FTDI_Connected);
}

// One byte over the maximum is refused locally, so unlike a write that fails on the wire it costs
// no frame and leaves the link up.
TEST_F(ParameterCommandsTest, TextWriteTooLongIsRefusedWithoutSending) {
  EXPECT_TRUE(par.Big_PAR_Set(6024, 1, std::vector<std::uint8_t>(kBigParMaxBytes + 1, 'x')));
  EXPECT_TRUE(usb.sent().empty());
  EXPECT_TRUE(link.FTDI_Connected);
}

// The box is read anew on each call: ticked sends the query on '#', cleared sends it on '%'. A
// fallback reply is used because two queries need an answer.
TEST_F(ParameterCommandsTest, DeviceStatusFollowsTheServiceCommunicationSwitch) {
  usb.set_fallback(test::reply("02"));
  std::int32_t status = 0;
  form.check_box("checkBox_DisableSericeCom").set_checked(true);
  EXPECT_EQ(par.GetDeviceStatus(status), 0);
  EXPECT_EQ(last_sent().typ, '#');
  form.check_box("checkBox_DisableSericeCom").set_checked(false);
  EXPECT_EQ(par.GetDeviceStatus(status), 0);
  EXPECT_EQ(last_sent().typ, '%');
}

TEST_F(ParameterCommandsTest, ReadLimitAndStoreKeepsFailedReadsAsUnknown) {
  usb.push(test::reply("01FFFFFF9C00000064"));
  par.PAR_ReadLimitAndStore(0x0001000A, 1);
  EXPECT_EQ(par.PAR_LimitStoreGetLimit(0x0001000A, 1).max_int(), 100);
  tx.FTDI_NrOfTries = 1;
  par.PAR_ReadLimitAndStore(0x0001000B, 2);  // silence
  // The failed read takes an entry as well. The lookup below would return the same type for an
  // entry that was never saved, so only the counter proves it was stored.
  EXPECT_EQ(par.limits().LimitStoreCtr(), 2);
  EXPECT_EQ(par.PAR_LimitStoreGetLimit(0x0001000B, 2).ucType, kLimitTypeNotAvailable);
}

// --- limits store -------------------------------------------------------------------

TEST(LimitsStore, SaveOverwriteAndLookUp) {
  FormModel form;
  LimitsStore store(form);
  store.PAR_LimitStoreInitialize();
  const sParLimits a{kLimitTypeInt, static_cast<std::uint32_t>(-100), 100};
  const sParLimits b{kLimitTypeFloat, 0x41C80000, 0x42C80000};
  store.PAR_LimitStoreSaveNewLimit(0x0001000A, 1, a);
  store.PAR_LimitStoreSaveNewLimit(0x0001000A, 2, b);
  EXPECT_EQ(store.LimitStoreCtr(), 2);
  // Id and index together form the key. Saving an existing pair replaces its limits in place, so
  // the counter stays at 2.
  store.PAR_LimitStoreSaveNewLimit(0x0001000A, 1, b);
  EXPECT_EQ(store.LimitStoreCtr(), 2);
  EXPECT_EQ(store.PAR_LimitStoreGetLimit(0x0001000A, 1), b);
  EXPECT_EQ(store.PAR_LimitStoreGetLimit(0x0001000A, 2), b);
  EXPECT_EQ(store.PAR_LimitStoreGetLimit(0x0001000A, 3).ucType, kLimitTypeNotAvailable);
  EXPECT_EQ(store.PAR_LimitStoreGetLimit(0x0001000B, 1).ucType, kLimitTypeNotAvailable);
  // Nothing saved under id 0 is found there either.
  EXPECT_EQ(store.PAR_LimitStoreGetLimit(0, 0).ucType, kLimitTypeNotAvailable);
  EXPECT_TRUE(form.message_log().empty());

  // Initializing again empties a used store: the counter returns to 0 and earlier entries can no
  // longer be found.
  store.PAR_LimitStoreInitialize();
  EXPECT_EQ(store.LimitStoreCtr(), 0);
  EXPECT_EQ(store.PAR_LimitStoreGetLimit(0x0001000A, 1).ucType, kLimitTypeNotAvailable);
}

TEST(LimitsStore, FullStoreWarnsOnEverySaveAndStoresNoMore) {
  FormModel form;
  LimitsStore store(form);
  const sParLimits lim{kLimitTypeInt, 0, 10};
  // Stops at 999 entries, one short of full, to show that no message appears before the last slot
  // is taken.
  for (std::uint32_t id = 1; id < LimitsStore::kCapacity; ++id) store.PAR_LimitStoreSaveNewLimit(id, 1, lim);
  EXPECT_TRUE(form.message_log().empty());
  // This entry is still stored; the warning reports that the store is now full, not that the save
  // was lost.
  store.PAR_LimitStoreSaveNewLimit(1000, 1, lim);  // the 1000th entry fills the store
  EXPECT_EQ(store.LimitStoreCtr(), 1000);
  ASSERT_EQ(form.message_log().size(), 1u);
  EXPECT_EQ(form.message_log()[0].title, "Error");
  EXPECT_EQ(form.message_log()[0].text, "Read Configuration Error");
  EXPECT_EQ(form.message_log()[0].icon, MessageIcon::Error);

  store.PAR_LimitStoreSaveNewLimit(1001, 1, lim);
  EXPECT_EQ(store.LimitStoreCtr(), 1000);
  EXPECT_EQ(store.PAR_LimitStoreGetLimit(1001, 1).ucType, kLimitTypeNotAvailable);
  const sParLimits changed{kLimitTypeInt, 5, 6};
  // Replacing an existing entry still works in a full store, although it warns too.
  store.PAR_LimitStoreSaveNewLimit(500, 1, changed);
  EXPECT_EQ(store.PAR_LimitStoreGetLimit(500, 1), changed);
  EXPECT_EQ(store.PAR_LimitStoreGetLimit(1000, 1), lim);
  // One message each for the save that filled the store, the new entry that was turned away and
  // the overwrite.
  EXPECT_EQ(form.message_log().size(), 3u);
}

}  // namespace
}  // namespace qrm
