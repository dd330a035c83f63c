/*
 * Drives Transactions against scripted USB and Ethernet peers and checks the frames sent, the
 * result the caller gets, the lines in the debug box and the simulated time spent. A test queues
 * reactions on a fake port and then starts a query or a set; the fake answers through the decoder
 * that tx itself reads, so a port has to be built on the decoder of the object it serves. Time
 * comes from a manual clock shared by ports and transactions, which lets waits of many seconds be
 * compared to the millisecond. Queries return true on failure, whereas sets return kSetOk,
 * kSetErrorReply or kSetNoAnswer, so the two kinds of expectation read the opposite way round.
 */
#include "link/transactions.h"
#include "app/link_presenter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/fake_link.h"
#include "support/manual_clock.h"
#include "support/manual_timer.h"

namespace qrm {
namespace {

using test::FakeLink;
using test::ManualClock;
using test::ManualTimer;

const std::string kPayload = "?PR0102005801";
const std::string kValue = "41C80000";

// Member order matters here. tx is constructed from the form's presenter, the link state, the
// clock and the timer, and both fake ports take tx.decoder(), so each member must come after the
// ones it uses. Destruction then runs in reverse, and the ports go before the decoder they refer
// to.
class TransactionsTest : public ::testing::Test {
 protected:
  TransactionsTest() {
    // With FTDI_Connected false a transaction fails without sending. The flag also has to be true
    // when the Ethernet port is in use, despite its name.
    link.FTDI_Connected = true;
    link.gbServiceComOK = true;
    link.gbBootloaderComOK = true;
    // This address goes into outgoing frames whatever address the caller passes, except for a set
    // to 255. Tests that expect address 3 rely on this value.
    link.ServiceSWAddress = 3;
    // Both timeouts are zero after construction, so a profile must be chosen before a wait has any
    // length. Normal gives 300 rounds per try on USB and 3000 ms on Ethernet.
    tx.CommSetTimeout(STimeout_Normal);
    tx.set_usb_port(&usb);
    tx.set_eth_port(&eth);
    // The fakes move this clock forward while tx waits, so clock.now_ms() afterwards is the time
    // the transaction took.
    usb.set_clock(&clock);
    eth.set_clock(&clock);
  }

  const std::vector<std::string>& debug() { return form.text_box("textBox_debug").lines(); }
  // Compares whole lines, so a message with extra text before or after it is not counted.
  long debug_count(const std::string& text) { return std::count(debug().begin(), debug().end(), text); }
  // ConETH alone selects the port, and it may change between two transactions of one test because
  // both ports are already installed.
  void use_ethernet() { link.ConETH = true; }

  FormModel form;
  LinkState link;
  ManualClock clock;
  // The interval of 500 differs from the periods CommError sets, 2000 and 1, so a test can tell an
  // untouched timer from a restarted one.
  ManualTimer timer{500};
  LinkPresenter tx_view{form};
  Transactions tx{tx_view, tx_view, link, clock, timer};
  FakeLink usb{tx.decoder(), FakeLink::Kind::Usb};
  FakeLink eth{tx.decoder(), FakeLink::Kind::Ethernet};
};

TEST(TransactionsStart, SequenceNumberIsTheUnseededGeneratorsFirstValue) {
  // srand(1) puts the generator back into its unseeded state.
  std::srand(1);
  // The cast keeps the low 16 bits, as the sequence number is 16 bits wide and rand() may return
  // more. A value of 65541, for example, would become 5.
  const auto expected = static_cast<std::uint16_t>(std::rand());
  // The call above used up the first value, so the generator is put back again before the
  // constructor draws its own.
  std::srand(1);
  FormModel form;
  LinkState link;
  ManualClock clock;
  ManualTimer timer;
  LinkPresenter tx_view{form};
  Transactions tx(tx_view, tx_view, link, clock, timer);
  EXPECT_EQ(tx.communicationSequenceNumber, expected);
  EXPECT_EQ(tx.FTDI_NrOfTries, 3u);
  EXPECT_EQ(tx.FTDI_QueryTimeout, 0u);
  EXPECT_EQ(tx.ETH_QueryTimeout, 0u);
}

TEST(TransactionsStart, DebugOutputIsOnUnlessTheWindowSaidOtherwise) {
  FormModel form;
  LinkState link;
  ManualClock clock;
  ManualTimer timer;
  {
    // The inner scope ends the first presenter and transactions before a second pair is built on
    // the same form, so what carries over can only come from the form.
    LinkPresenter tx_view{form};
    Transactions tx(tx_view, tx_view, link, clock, timer);
    EXPECT_TRUE(form.check_box("checkBox_EnableDebugOutput").checked());
    tx.DebugMsg("one");
    form.check_box("checkBox_EnableDebugOutput").set_checked(false);
    // The box is consulted for each message, so clearing it takes effect at once and this line is
    // dropped, while "one" stays in the text box.
    tx.DebugMsg("two");
  }
  EXPECT_EQ(form.text_box("textBox_debug").lines(), std::vector<std::string>{"one"});
  // A check box that already exists keeps its state.
  LinkPresenter again_view{form};
  Transactions again(again_view, again_view, link, clock, timer);
  EXPECT_FALSE(form.check_box("checkBox_EnableDebugOutput").checked());
}

TEST_F(TransactionsTest, UsbQueryAnsweredTakesThePayload) {
  // Read before the query because the number is advanced before the frame is built: the frame
  // carries before + 1, not before. The cast in the later check is needed since before + 1 is
  // computed as int; 65535 + 1 gives 65536 there, but 0 on the wire.
  const std::uint16_t before = tx.communicationSequenceNumber;
  usb.push(test::reply(kValue));
  EXPECT_FALSE(tx.Service_Query(0, kPayload));
  EXPECT_EQ(tx.reply(), kValue);
  EXPECT_STREQ(tx.USB_FrameData(), kValue.c_str());
  EXPECT_FALSE(tx.decoder().USB_FrameReceived);  // consumed
  ASSERT_EQ(usb.sent().size(), 1u);
  EXPECT_EQ(usb.sent()[0].typ, '%');
  EXPECT_EQ(usb.sent()[0].payload, kPayload);
  EXPECT_EQ(usb.sent()[0].sequence, static_cast<std::uint16_t>(before + 1));
  EXPECT_TRUE(debug().empty());
}

TEST_F(TransactionsTest, UsbAnswerIsTakenInTheRoundItArrives) {
  // The wait polls round by round and ends as soon as the frame is complete. An answer in round 7
  // therefore costs 7 rounds, not the full 300 of the try.
  usb.push(test::after_rounds(7, test::reply(kValue)));
  EXPECT_FALSE(tx.Service_Query(0, kPayload));
  EXPECT_EQ(usb.wait_rounds(), 7);
  EXPECT_EQ(usb.sent().size(), 1u);
}

// With the normal profile, 3 tries of 300 rounds make 900 rounds, and at one millisecond a round
// the clock also shows 900. The repeated frames are byte for byte equal, so a late answer to an
// earlier try still matches the sequence number.
TEST_F(TransactionsTest, UsbQuerySilenceUsesThreeTriesOfOneSequenceNumber) {
  EXPECT_TRUE(tx.Service_Query(0, kPayload));
  ASSERT_EQ(usb.sent().size(), 3u);
  EXPECT_EQ(usb.sent()[0].bytes, usb.sent()[1].bytes);
  EXPECT_EQ(usb.sent()[1].bytes, usb.sent()[2].bytes);
  EXPECT_EQ(debug_count("Query Timeout!"), 3);
  EXPECT_EQ(debug().size(), 3u);
  EXPECT_EQ(usb.wait_rounds(), 900);
  EXPECT_EQ(clock.now_ms(), 900);
}

TEST_F(TransactionsTest, UsbQueryAnsweredOnTheLastTry) {
  // The entries of a script answer successive sends, one entry for each. Here two tries run out
  // and log a timeout, and the third send meets the reply.
  usb.script({test::silence(), test::silence(), test::reply(kValue)});
  EXPECT_FALSE(tx.Service_Query(0, kPayload));
  EXPECT_EQ(usb.sent().size(), 3u);
  EXPECT_EQ(debug_count("Query Timeout!"), 2);
}

// A frame that doesn't match is logged and dropped, but the try goes on and no new frame is sent.
// When both numbers are wrong just the sequence number is reported, which fixes the order of the
// two checks in a query.
TEST_F(TransactionsTest, UsbQueryMismatchesKeepWaitingInTheSameTry) {
  struct Case {
    const char* name;
    int address_delta;
    int sequence_delta;
    const char* message;
  };
  const Case cases[] = {
      {"old sequence number", 0, -1, "Wrong Sequence Nr"},
      {"other address", 1, 0, "Wrong Address Nr"},
      {"both wrong", 1, 1, "Wrong Sequence Nr"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    form.text_box("textBox_debug").clear_lines();
    FakeLink link_port(tx.decoder());
    link_port.set_clock(&clock);
    tx.set_usb_port(&link_port);
    // Both frames answer the same send: the mismatching one arrives first and the good one in
    // round 2. The deltas are added to what the sent frame carried, so -1 stands for the reply to
    // the transaction before.
    link_port.push(test::all_of({test::reply_from("BAD", c.address_delta, c.sequence_delta),
                                 test::after_rounds(2, test::reply(kValue))}));
    EXPECT_FALSE(tx.Service_Query(0, kPayload));
    EXPECT_EQ(tx.reply(), kValue);
    EXPECT_EQ(link_port.sent().size(), 1u);
    EXPECT_EQ(debug(), std::vector<std::string>{c.message});
    // link_port dies at the end of this iteration, so tx must be pointed back at a port that lives
    // on.
    tx.set_usb_port(&usb);
  }
}

// The error code travels as hexadecimal text and is logged in decimal, so "0C" becomes 12. A query
// can only report failure, while a set tells a refusal by the device from no answer at all.
TEST_F(TransactionsTest, ErrorReplyFailsQueryAndGivesTwoForSet) {
  usb.script({test::error_reply("0C"), test::error_reply("0C")});
  EXPECT_TRUE(tx.Service_Query(0, kPayload));
  EXPECT_EQ(tx.Service_Set(0, "PS010100A60100000001"), kSetErrorReply);
  // An answered transaction is not tried again.
  EXPECT_EQ(usb.sent().size(), 2u);
  EXPECT_EQ(debug(), (std::vector<std::string>{"Error Code: 12", "Error Code: 12"}));
}

TEST_F(TransactionsTest, UsbSetOutcomes) {
  using test::Reaction;
  struct Case {
    const char* name;
    std::vector<Reaction> script;
    std::uint8_t result;
    std::size_t sends;
    std::vector<std::string> messages;
  };
  // A try lasts 300 rounds, so the ack in round 299 still belongs to the first one. A rejected ack
  // doesn't end its try: in the wrong CRC case the first try logs the mismatch and later its
  // timeout, then two silent tries follow, which makes four messages for three sends. Error
  // replies go through the same address and sequence checks as acks, so a foreign or old one can't
  // fail the set.
  const std::vector<Case> cases = {
      {"acknowledged", {test::ack()}, kSetOk, 1, {}},
      {"acknowledged late", {test::after_rounds(299, test::ack())}, kSetOk, 1, {}},
      {"acknowledged on the second try", {test::silence(), test::ack()}, kSetOk, 2, {"Set Timeout!"}},
      {"wrong CRC, then silence",
       {test::ack_from(0, 0, 1)},
       kSetNoAnswer,
       3,
       {"Wrong CRC", "Set Timeout!", "Set Timeout!", "Set Timeout!"}},
      {"wrong address, then the right ack",
       {test::all_of({test::ack_from(1, 0, 0), test::after_rounds(1, test::ack())})},
       kSetOk,
       1,
       {"Wrong Address"}},
      {"wrong sequence, then the right ack",
       {test::all_of({test::ack_from(0, -1, 0), test::after_rounds(1, test::ack())})},
       kSetOk,
       1,
       {"Wrong Sequence Nr"}},
      // A plain reply is no acknowledgement of a set.
      {"matching reply without error",
       {test::reply("00")},
       kSetNoAnswer,
       3,
       {"Set Timeout!", "Set Timeout!", "Set Timeout!"}},
      {"error reply from another address, then the ack",
       {test::all_of({test::reply_from("+01", 1, 0), test::after_rounds(1, test::ack())})},
       kSetOk,
       1,
       {"Wrong Address"}},
      {"old error reply, then the ack",
       {test::all_of({test::reply_from("+01", 0, -1), test::after_rounds(1, test::ack())})},
       kSetOk,
       1,
       {"Wrong Sequence Nr"}},
      {"error reply", {test::error_reply("0C")}, kSetErrorReply, 1, {"Error Code: 12"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    form.text_box("textBox_debug").clear_lines();
    FakeLink port(tx.decoder());
    port.set_clock(&clock);
    tx.set_usb_port(&port);
    // Once the script is used up, later sends meet silence. That is why a case with a single
    // rejected reaction still ends after three sends.
    port.script(c.script);
    EXPECT_EQ(tx.Service_Set(0, "PS010100A60100000001"), c.result);
    EXPECT_EQ(port.sent().size(), c.sends);
    EXPECT_EQ(debug(), c.messages);
    // Every try of one transaction repeats the same frame.
    for (const auto& s : port.sent()) EXPECT_EQ(s.bytes, port.sent()[0].bytes);
    tx.set_usb_port(&usb);
  }
}

// The query takes the reply and leaves the ack flag set. That ack carries the query's number N,
// while the set that follows uses N + 1, so the leftover is reported as a wrong sequence number
// and the set goes on waiting for its own ack one round later.
TEST_F(TransactionsTest, AckDuringAQueryStaysPending) {
  usb.push(test::all_of({test::ack(), test::reply(kValue)}));
  EXPECT_FALSE(tx.Service_Query(0, kPayload));
  EXPECT_TRUE(tx.decoder().USB_AckReceived);
  // The next set takes the stale ack first and rejects it by its number.
  usb.push(test::after_rounds(1, test::ack()));
  EXPECT_EQ(tx.Service_Set(0, "JB"), kSetOk);
  EXPECT_EQ(debug(), std::vector<std::string>{"Wrong Sequence Nr"});
}

// On USB a set to 255 expects no acknowledgement: it sends once, sleeps 30 ms and returns kSetOk
// without reading. The result therefore says that the frame went out, not that a device carried it
// out.
TEST_F(TransactionsTest, BroadcastSetWaitsAndReadsNothing) {
  EXPECT_EQ(tx.Service_Set(255, "CS000F4240"), kSetOk);
  ASSERT_EQ(usb.sent().size(), 1u);
  EXPECT_EQ(usb.sent()[0].address, 255);
  EXPECT_EQ(usb.receives(), 0);
  EXPECT_EQ(clock.sleeps(), std::vector<int>{30});
}

// The address argument counts in one case only, a set to 255. Otherwise the link's
// ServiceSWAddress of 3 replaces it, also for a query passed 255, since a query needs one device
// to answer.
TEST_F(TransactionsTest, AddressRule) {
  struct Case {
    const char* name;
    bool is_set;
    int passed;
    std::uint8_t sent;
  };
  const Case cases[] = {
      {"query to another address", false, 5, 3},
      {"query passed 255", false, 255, 3},
      {"set to another address", true, 5, 3},
      {"set to 255 stays a broadcast", true, 255, 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeLink port(tx.decoder());
    port.set_clock(&clock);
    port.set_fallback(c.is_set ? test::ack() : test::reply(kValue));
    tx.set_usb_port(&port);
    if (c.is_set) {
      EXPECT_EQ(tx.Service_Set(c.passed, "RS"), kSetOk);
    } else {
      EXPECT_FALSE(tx.Service_Query(c.passed, kPayload));
    }
    ASSERT_EQ(port.sent().size(), 1u);
    EXPECT_EQ(port.sent()[0].address, c.sent);
    tx.set_usb_port(&usb);
  }
}

TEST_F(TransactionsTest, ChannelsUseTheirStartCharacter) {
  // Queries get a reply, sets an acknowledgement.
  usb.set_fallback([](const test::SentFrame& s) {
    return s.payload.front() == '?' ? test::reply(kValue)(s) : test::ack()(s);
  });
  EXPECT_FALSE(tx.Service_Query(0, "?DS"));
  EXPECT_FALSE(tx.Control_Query(0, "?DS"));
  EXPECT_EQ(tx.Service_Set(0, "RS"), kSetOk);
  EXPECT_EQ(tx.Control_Set(0, "RS"), kSetOk);
  EXPECT_FALSE(tx.VU_Query(0, "?BC"));
  EXPECT_FALSE(tx.BL_Query(0, "?BC"));
  // VU_Query and BL_Query use the service character '%' until this box is checked, then the
  // control character '#'. The first four calls give "%#%#", the next two "%%" and the last two
  // "##".
  form.check_box("checkBox_DisableSericeCom").set_checked(true);
  EXPECT_FALSE(tx.VU_Query(9, "?BC"));
  EXPECT_FALSE(tx.BL_Query(9, "?BC"));
  std::string starts;
  for (const auto& s : usb.sent()) starts += s.typ;
  EXPECT_EQ(starts, "%#%#%%##");
  for (const auto& s : usb.sent()) EXPECT_EQ(s.address, 3);
}

// The connection check comes before anything else, so even a broadcast, which needs no answer,
// returns kSetNoAnswer. No timeout is logged because no wait took place.
TEST_F(TransactionsTest, NothingIsSentWithoutALink) {
  link.FTDI_Connected = false;
  EXPECT_TRUE(tx.Service_Query(0, kPayload));
  EXPECT_TRUE(tx.Control_Query(0, kPayload));
  EXPECT_TRUE(tx.VU_Query(0, kPayload));
  EXPECT_TRUE(tx.BL_Query(0, kPayload));
  EXPECT_TRUE(tx.channel_query('%', 0, kPayload));
  EXPECT_EQ(tx.Service_Set(0, "RS"), kSetNoAnswer);
  EXPECT_EQ(tx.Control_Set(0, "RS"), kSetNoAnswer);
  EXPECT_EQ(tx.Service_Set(255, "RS"), kSetNoAnswer);
  EXPECT_EQ(tx.channel_set('#', 0, "RS"), kSetNoAnswer);
  EXPECT_TRUE(usb.sent().empty());
  EXPECT_TRUE(debug().empty());
}

// The length is checked before the sequence number is advanced and before a port is used, so a
// refused payload leaves no trace but its message. Two calls on each transport give the four
// messages.
TEST_F(TransactionsTest, TooLongPayloadIsRefusedWithoutSending) {
  const std::uint16_t before = tx.communicationSequenceNumber;
  const std::string too_long(kMaxPayload + 1, 'A');
  EXPECT_TRUE(tx.Service_Query(0, too_long));
  EXPECT_EQ(tx.Service_Set(0, too_long), kSetNoAnswer);
  use_ethernet();
  EXPECT_TRUE(tx.Control_Query(0, too_long));
  EXPECT_EQ(tx.Control_Set(0, too_long), kSetNoAnswer);
  EXPECT_TRUE(usb.sent().empty());
  EXPECT_TRUE(eth.sent().empty());
  EXPECT_EQ(debug_count("Frame too long"), 4);
  EXPECT_EQ(tx.communicationSequenceNumber, before);
  // Refusing a frame is no lost link.
  EXPECT_TRUE(link.FTDI_Connected);

  // Back on USB, a payload of exactly kMaxPayload characters goes through, so the limit itself is
  // still allowed.
  link.ConETH = false;
  usb.push(test::ack());
  EXPECT_EQ(tx.Service_Set(0, std::string(kMaxPayload, 'A')), kSetOk);
}

// The number is raised before use, so 0xFFFF wraps to 0x0000 in the first frame and the second
// carries 0x0001. In the frame text the four sequence digits start at offset 3, after the start
// character and two address digits.
TEST_F(TransactionsTest, SequenceNumberWrapsAndAdvancesOncePerTransaction) {
  tx.communicationSequenceNumber = 0xFFFF;
  usb.set_fallback(test::reply(kValue));
  EXPECT_FALSE(tx.Service_Query(0, kPayload));
  EXPECT_FALSE(tx.Service_Query(0, kPayload));
  ASSERT_EQ(usb.sent().size(), 2u);
  EXPECT_EQ(usb.sent()[0].sequence, 0x0000);
  EXPECT_EQ(usb.sent()[0].bytes.substr(3, 4), "0000");
  EXPECT_EQ(usb.sent()[1].sequence, 0x0001);
}

// One profile sets two limits in different units, wait rounds for USB and milliseconds for
// Ethernet. The short profile shortens only the USB side: Ethernet keeps the 3000 ms of the normal
// one.
TEST_F(TransactionsTest, TimeoutProfiles) {
  struct Case {
    int profile;
    std::uint32_t usb_rounds;
    std::uint32_t eth_ms;
  };
  const Case cases[] = {
      {STimeout_Long, 10000, 32000}, {STimeout_Short, 100, 3000}, {STimeout_Normal, 300, 3000}};
  for (const Case& c : cases) {
    tx.CommSetTimeout(c.profile);
    EXPECT_EQ(tx.FTDI_QueryTimeout, c.usb_rounds) << c.profile;
    EXPECT_EQ(tx.ETH_QueryTimeout, c.eth_ms) << c.profile;
  }
  EXPECT_TRUE(form.message_log().empty());

  // Starting from the short profile makes the next checks meaningful. If an unknown value fell
  // back to normal, the USB limit would read 300 instead of 100. An unknown profile keeps the
  // current limits and shows one message box per call.
  tx.CommSetTimeout(STimeout_Short);
  for (int unknown : {3, -1}) {
    tx.CommSetTimeout(unknown);
    EXPECT_EQ(tx.FTDI_QueryTimeout, 100u);
    EXPECT_EQ(tx.ETH_QueryTimeout, 3000u);
  }
  ASSERT_EQ(form.message_log().size(), 2u);
  const MessageBoxRequest& box = form.message_log()[0];
  EXPECT_EQ(box.title, "QRM Service Software");
  EXPECT_EQ(box.text, "CommSetTimeout: unexpected case!");
  EXPECT_EQ(box.icon, MessageIcon::Error);
  EXPECT_EQ(box.buttons, MessageButtons::Ok);
}

// Three tries of 100 rounds add up to 300, so the profile shortens each try and leaves their
// number alone.
TEST_F(TransactionsTest, ShortProfileTimesOutSooner) {
  tx.CommSetTimeout(STimeout_Short);
  EXPECT_TRUE(tx.Service_Query(0, kPayload));
  EXPECT_EQ(usb.wait_rounds(), 300);
}

// A pending reset doesn't stop the first try, which still sends and waits to its end. It cancels
// the tries after it, so the query and the set send one frame each and log the exit right after
// their timeout.
TEST_F(TransactionsTest, PendingResetGivesUpAfterOneTry) {
  link.RaRoTCP_ResetIsPending = true;
  EXPECT_TRUE(tx.Service_Query(0, kPayload));
  EXPECT_EQ(tx.Service_Set(0, "RS"), kSetNoAnswer);
  EXPECT_EQ(usb.sent().size(), 2u);
  EXPECT_EQ(debug(), (std::vector<std::string>{"Query Timeout!", "Reset Requested exit!", "Set Timeout!",
                                               "Reset Requested exit!"}));
}

TEST_F(TransactionsTest, FewerTriesWhenTheLinkAsksForThem) {
  tx.FTDI_NrOfTries = 1;
  EXPECT_TRUE(tx.Service_Query(0, kPayload));
  EXPECT_EQ(usb.sent().size(), 1u);
  // The number of sent frames adds up over both queries: 1 from the first and 6 from this one make
  // 7.
  tx.FTDI_NrOfTries = 6;
  EXPECT_TRUE(tx.Service_Query(0, kPayload));
  EXPECT_EQ(usb.sent().size(), 7u);
}

// --- Ethernet ----------------------------------------------------------------------

TEST_F(TransactionsTest, EthernetQuery) {
  using test::Reaction;
  struct Case {
    const char* name;
    Reaction reaction;
    bool failed;
    std::vector<std::string> messages;
    bool link_dropped;
  };
  // Over Ethernet a query has one send and one receive with the whole timeout. A frame that
  // doesn't match still fails the query, yet it shows that the peer is alive, so the link stays
  // up; complete silence takes it down.
  const std::vector<Case> cases = {
      {"answered", test::reply(kValue), false, {}, false},
      {"error reply", test::error_reply("0C"), true, {"Error Code: 12"}, false},
      {"old sequence number",
       test::reply_from(kValue, 0, -1),
       true,
       {"Wrong Sequence Nr", "Query Timeout!"},
       false},
      {"other address", test::reply_from(kValue, 1, 0), true, {"Wrong Address Nr", "Query Timeout!"}, false},
      {"silence", test::silence(), true, {"Query Timeout!"}, true},
  };
  use_ethernet();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    form.text_box("textBox_debug").clear_lines();
    // A case that ends in silence clears this flag, and the next query would then fail before
    // sending, so it is raised again for each case.
    link.FTDI_Connected = true;
    FakeLink port(tx.decoder(), FakeLink::Kind::Ethernet);
    port.set_clock(&clock);
    tx.set_eth_port(&port);
    port.push(c.reaction);
    EXPECT_EQ(tx.Service_Query(0, kPayload), c.failed);
    EXPECT_EQ(port.sent().size(), 1u);
    EXPECT_EQ(port.receives(), 1);
    EXPECT_EQ(port.receive_timeouts(), std::vector<int>{3000});
    EXPECT_EQ(debug(), c.messages);
    EXPECT_EQ(link.FTDI_Connected, !c.link_dropped);
    EXPECT_TRUE(usb.sent().empty());
  }
}

TEST_F(TransactionsTest, BootLoaderDataMessageIsAskedForAgainWithItsSequenceNumber) {
  using test::Reaction;
  struct Case {
    const char* name;
    bool ethernet;
    std::vector<Reaction> reactions;
    bool failed;
    std::size_t frames;
    bool link_dropped;
  };
  // Over Ethernet this query gets up to three sends, and silence drops the link only after the
  // last of them, so one lost answer does no harm. An old frame ahead of the answer costs no extra
  // send. An error reply counts as an answer and ends the transaction after one frame.
  const std::vector<Case> cases = {
      {"answered", true, {test::reply(kValue)}, false, 1, false},
      {"first answer lost", true, {test::silence(), test::reply(kValue)}, false, 2, false},
      {"an old frame, then the answer", true, {test::all_of({test::reply_from(kValue, 0, -1), test::reply(kValue)})},
       false, 1, false},
      {"every answer lost", true, {test::silence(), test::silence(), test::silence()}, true, 3, true},
      {"error reply is an answer", true, {test::error_reply("0C")}, true, 1, false},
      {"usb keeps its own tries", false, {test::silence(), test::reply(kValue)}, false, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    link.FTDI_Connected = true;
    link.ConETH = c.ethernet;
    FakeLink port(tx.decoder(), c.ethernet ? FakeLink::Kind::Ethernet : FakeLink::Kind::Usb);
    port.set_clock(&clock);
    if (c.ethernet)
      tx.set_eth_port(&port);
    else
      tx.set_usb_port(&port);
    port.script(c.reactions);
    EXPECT_EQ(tx.BL_DataQuery(0, "?BS00000004ABCD"), c.failed);
    ASSERT_EQ(port.sent().size(), c.frames);
    for (const test::SentFrame& f : port.sent()) {
      // An unchanged sequence number marks a repeated frame as the same request, so repeating must
      // not draw a new number.
      EXPECT_EQ(f.sequence, port.sent().front().sequence);
      EXPECT_EQ(f.payload, "?BS00000004ABCD");
    }
    EXPECT_EQ(link.FTDI_Connected, !c.link_dropped);
  }
  // A control command keeps its one try over Ethernet.
  link.FTDI_Connected = true;
  use_ethernet();
  FakeLink port(tx.decoder(), FakeLink::Kind::Ethernet);
  port.set_clock(&clock);
  tx.set_eth_port(&port);
  port.script({test::silence(), test::reply(kValue)});
  EXPECT_TRUE(tx.BL_Query(0, "?BC00000001"));
  EXPECT_EQ(port.sent().size(), 1u);
  EXPECT_FALSE(link.FTDI_Connected);
}

// Like an Ethernet query, a set sends once and has no further try, so a rejected ack is followed
// by a single timeout message. The long profile shows that the receive gets the profile's 32000 ms
// and not a fixed limit.
TEST_F(TransactionsTest, EthernetSet) {
  using test::Reaction;
  struct Case {
    const char* name;
    Reaction reaction;
    std::uint8_t result;
    std::vector<std::string> messages;
  };
  const std::vector<Case> cases = {
      {"acknowledged", test::ack(), kSetOk, {}},
      {"wrong CRC", test::ack_from(0, 0, 1), kSetNoAnswer, {"Wrong CRC", "Set Timeout!"}},
      {"wrong address", test::ack_from(1, 0, 0), kSetNoAnswer, {"Wrong Address", "Set Timeout!"}},
      {"wrong sequence", test::ack_from(0, 1, 0), kSetNoAnswer, {"Wrong Sequence Nr", "Set Timeout!"}},
      {"error reply", test::error_reply("0C"), kSetErrorReply, {"Error Code: 12"}},
      {"silence", test::silence(), kSetNoAnswer, {"Set Timeout!"}},
  };
  use_ethernet();
  tx.CommSetTimeout(STimeout_Long);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    form.text_box("textBox_debug").clear_lines();
    link.FTDI_Connected = true;
    FakeLink port(tx.decoder(), FakeLink::Kind::Ethernet);
    port.set_clock(&clock);
    tx.set_eth_port(&port);
    port.push(c.reaction);
    EXPECT_EQ(tx.Service_Set(0, "PS010100A60100000001"), c.result);
    EXPECT_EQ(port.sent().size(), 1u);
    EXPECT_EQ(port.receive_timeouts(), std::vector<int>{32000});
    EXPECT_EQ(debug(), c.messages);
  }
}

// Unlike on USB, a set to 255 waits here for its acknowledgement and there is no fixed sleep. The
// address itself still goes out as 255.
TEST_F(TransactionsTest, EthernetBroadcastIsAnOrdinarySet) {
  use_ethernet();
  eth.push(test::ack());
  EXPECT_EQ(tx.Service_Set(255, "SA"), kSetOk);
  EXPECT_EQ(eth.sent()[0].address, 255);
  EXPECT_TRUE(clock.sleeps().empty());
}

// --- lost link ----------------------------------------------------------------------

TEST_F(TransactionsTest, CommErrorDropsAndClosesTheLink) {
  struct Case {
    const char* name;
    bool ethernet;
    bool no_usb_delay;
    int period;
  };
  const Case cases[] = {
      {"USB", false, false, 2000},
      {"USB without delay", false, true, 1},
      {"Ethernet", true, false, 2000},
  };
  // Each case builds its own form, link, timer and ports, because the close counts and the timer
  // state must start fresh for the checks to mean anything.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FormModel f;
    LinkState l;
    ManualClock ck;
    ManualTimer t{500};
    LinkPresenter x_view{f};
    Transactions x(x_view, x_view, l, ck, t);
    FakeLink u(x.decoder()), e(x.decoder(), FakeLink::Kind::Ethernet);
    u.set_clock(&ck);
    e.set_clock(&ck);
    u.set_clock(&clock);
    x.set_usb_port(&u);
    x.set_eth_port(&e);
    l.FTDI_Connected = l.gbServiceComOK = l.gbBootloaderComOK = true;
    l.ConETH = c.ethernet;
    l.RaRoTCP_NoUSBDelay = c.no_usb_delay;
    // The labels start in other colours than kControl, so the later checks prove that CommError
    // reset them.
    f.label("label_Bar_ObjectTemp1").set_back(colors::kOrange);
    f.label("label_Bar_ObjectTemp2").set_back(colors::kLime);
    f.panel("panel_connect").set_back(colors::kLime);

    x.CommError();
    EXPECT_FALSE(l.FTDI_Connected);
    EXPECT_FALSE(l.gbServiceComOK);
    EXPECT_FALSE(l.gbBootloaderComOK);
    EXPECT_EQ(f.label("label_Bar_ObjectTemp1").back(), colors::kControl);
    EXPECT_EQ(f.label("label_Bar_ObjectTemp2").back(), colors::kControl);
    EXPECT_EQ(f.label("label_status").text(), "Communication error with Device");
    EXPECT_EQ(f.panel("panel_connect").back(), colors::kRed);
    // Only the port of the selected transport is closed; the other one is left alone.
    EXPECT_EQ(u.closes(), c.ethernet ? 0 : 1);
    EXPECT_EQ(e.closes(), c.ethernet ? 1 : 0);
    EXPECT_TRUE(t.enabled());
    // The timer is started with a period of 2000, or 1 when RaRoTCP_NoUSBDelay is set.
    EXPECT_EQ(t.interval(), c.period);

    // Once the link is down a second error changes nothing.
    f.label("label_status").set_text("Searching");
    x.CommError();
    EXPECT_EQ(f.label("label_status").text(), "Searching");
    // The sum is still 1 after two calls, so the second call closed neither port. CommError can
    // therefore be called repeatedly for the same lost link.
    EXPECT_EQ(u.closes() + e.closes(), 1);
  }
}

// With a reset pending the link flags and the temperature labels are cleared as usual, but the
// port stays open, the timer stays off and the status text and panel colour remain. The user sees
// no error for an interruption that was asked for.
TEST_F(TransactionsTest, CommErrorWithResetPendingOnlyClearsTheFlags) {
  link.RaRoTCP_ResetIsPending = true;
  form.label("label_status").set_text("Connected");
  form.panel("panel_connect").set_back(colors::kLime);
  form.label("label_Bar_ObjectTemp1").set_back(colors::kOrange);
  tx.CommError();
  EXPECT_FALSE(link.FTDI_Connected);
  EXPECT_FALSE(link.gbServiceComOK);
  EXPECT_FALSE(link.gbBootloaderComOK);
  EXPECT_EQ(form.label("label_Bar_ObjectTemp1").back(), colors::kControl);
  EXPECT_EQ(form.label("label_status").text(), "Connected");
  EXPECT_EQ(form.panel("panel_connect").back(), colors::kLime);
  EXPECT_EQ(usb.closes(), 0);
  EXPECT_FALSE(timer.enabled());
  EXPECT_EQ(timer.interval(), 500);
}

TEST_F(TransactionsTest, LinkDroppedMidCycleFailsTheNextTransactionsAtOnce) {
  use_ethernet();
  EXPECT_TRUE(tx.Service_Query(0, kPayload));  // silence: the receive drops the link
  EXPECT_FALSE(link.FTDI_Connected);
  EXPECT_EQ(eth.closes(), 1);
  EXPECT_TRUE(tx.Service_Query(0, kPayload));
  EXPECT_EQ(eth.sent().size(), 1u);
}

}  // namespace
}  // namespace qrm

namespace qrm {
namespace {

// A peer that sends one byte every 5 ms and never completes a frame: each
// byte ends a wait early, but the timeout is a budget from the send, so it
// keeps its length.
test::Reaction trickle(int every_ms, int count) {
  return [=](const test::SentFrame&) {
    std::vector<test::Chunk> chunks;
    chunks.push_back({0, "!"});  // a frame begins and never ends
    // Byte i arrives i * every_ms after the send. With 5 and 20000 the bytes run up to 100000 ms,
    // well past the longest USB try of 10 s, so the trickle doesn't dry up within a wait.
    for (int i = 1; i <= count; ++i) chunks.push_back({i * every_ms, "0"});
    return chunks;
  };
}

// If each early wake-up restarted the wait, a byte every 5 ms would keep a try alive for as long
// as the bytes came. The expected times are therefore exactly tries times timeout on USB and one
// timeout on Ethernet.
TEST_F(TransactionsTest, TrickleKeepsEveryTimeoutItsLength) {
  struct Case {
    const char* name;
    bool ethernet;
    STimeout profile;
    bool set;
    std::int64_t expected_ms;
  };
  const Case cases[] = {
      {"USB query, normal: 3 tries of 300 ms", false, STimeout_Normal, false, 900},
      {"USB set, short: 3 tries of 100 ms", false, STimeout_Short, true, 300},
      {"USB query, long: 3 tries of 10 s", false, STimeout_Long, false, 30000},
      {"Ethernet query, normal: 3000 ms", true, STimeout_Normal, false, 3000},
      {"Ethernet set, long: 32000 ms", true, STimeout_Long, true, 32000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ManualClock ck;
    ManualTimer t{500};
    LinkState l;
    FormModel f;
    LinkPresenter view{f};
    Transactions x(view, view, l, ck, t);
    FakeLink u(x.decoder()), e(x.decoder(), FakeLink::Kind::Ethernet);
    u.set_clock(&ck);
    e.set_clock(&ck);
    x.set_usb_port(&u);
    x.set_eth_port(&e);
    l.FTDI_Connected = true;
    l.ConETH = c.ethernet;
    x.CommSetTimeout(c.profile);
    // On Ethernet the fake delivers everything at once; a trickle there is
    // the same as silence after a partial frame, which must not end early
    // either.
    u.set_fallback(trickle(5, 20000));
    e.set_fallback(trickle(5, 20000));
    const bool failed =
        c.set ? x.Service_Set(0, "PS010100A60100000001") != kSetOk : x.Service_Query(0, kPayload);
    EXPECT_TRUE(failed);
    // An exact comparison catches errors both ways: a try that ends early at a byte and one that
    // is stretched by it.
    EXPECT_EQ(ck.now_ms(), c.expected_ms);
  }
}

TEST_F(TransactionsTest, AnswerAfterATrickleIsTakenWithinTheSameBudget) {
  // Garbage every 5 ms, then the reply at 295 ms: still within the first try.
  usb.push(test::all_of({trickle(5, 58), test::after_rounds(295, test::reply(kValue))}));
  // The last stray byte comes at 58 * 5 = 290 ms and the reply at 295 ms, just inside the 300 ms
  // of the first try. The decoder still holds an unfinished frame at that point and must recognise
  // the reply all the same.
  EXPECT_FALSE(tx.Service_Query(0, kPayload));
  EXPECT_EQ(usb.sent().size(), 1u);
  EXPECT_EQ(clock.now_ms(), 295);
}

TEST_F(TransactionsTest, StopRequestEndsAWaitAfterItsGraceAndTakesTheLinkDownQuietly) {
  tx.CommSetTimeout(STimeout_Long);  // 3 tries of 10 s
  int asked = 0;
  // The first question comes before the send and has to be answered with no, or the transaction
  // would not start. From the second one on the answer is yes.
  tx.set_stop_request([&] { return ++asked > 1; });  // asked for while the first try waits
  EXPECT_TRUE(tx.Service_Query(0, kPayload));
  EXPECT_EQ(usb.sent().size(), 1u);
  // The wait may overrun the grace by up to one check period, because the stop is noticed only
  // between two partial waits. This is also why no single wait may be longer than
  // kStopCheckPeriodMs.
  EXPECT_GE(clock.now_ms(), kStopGraceMs);
  EXPECT_LE(clock.now_ms(), kStopGraceMs + kStopCheckPeriodMs);
  for (int ms : usb.waits()) EXPECT_LE(ms, kStopCheckPeriodMs);
  EXPECT_FALSE(link.FTDI_Connected);
  EXPECT_FALSE(link.gbServiceComOK);
  // The callers' CommError finds no link: no message, no red panel, no close.
  tx.CommError();
  EXPECT_EQ(form.label("label_status").text(), "");
  EXPECT_EQ(usb.closes(), 0);

  // An answer that comes within the grace is still taken.
  LinkState l;
  l.FTDI_Connected = true;
  // A second object with its own link state is needed, because the stop above took the fixture's
  // link down and a query there would fail at once.
  Transactions x(tx_view, tx_view, l, clock, timer);
  x.CommSetTimeout(STimeout_Normal);
  FakeLink quick(x.decoder());
  quick.set_clock(&clock);
  x.set_usb_port(&quick);
  // This counter isn't reset between the two queries that follow, so the second one meets the stop
  // at its very first question and sends nothing.
  int asked_again = 0;
  x.set_stop_request([&] { return ++asked_again > 1; });
  quick.push(test::after_rounds(100, test::reply(kValue)));
  EXPECT_FALSE(x.Service_Query(0, kPayload));
  // No new transaction starts once the stop is there.
  EXPECT_TRUE(x.Service_Query(0, kPayload));
  EXPECT_EQ(quick.sent().size(), 1u);
}

// Starting a transaction clears the stored code, whether it then succeeds or times out. A caller
// must therefore read it before the next query or set.
TEST_F(TransactionsTest, ErrorReplyIsRememberedUntilTheNextTransaction) {
  usb.script({test::error_reply("02"), test::reply(kValue)});
  EXPECT_TRUE(tx.Service_Query(0, kPayload));
  EXPECT_EQ(tx.last_error_reply(), std::optional<std::uint8_t>(2));
  EXPECT_FALSE(tx.Service_Query(0, kPayload));
  EXPECT_EQ(tx.last_error_reply(), std::nullopt);
  EXPECT_TRUE(tx.Service_Query(0, kPayload));  // silence
  EXPECT_EQ(tx.last_error_reply(), std::nullopt);
}

// Each transaction is counted once, by how it ended, whatever its tries.
TEST_F(TransactionsTest, CountsEveryTransactionByHowItEnded) {
  using test::Reaction;
  struct Case {
    const char* name;
    bool set;
    std::vector<Reaction> script;
    TransactionCounts expected;
  };
  // A reply with a damaged check value: the right frame with its CRC digits
  // changed, so only the CRC tells it from a good one.
  const Reaction damaged = test::raw("!0300000000000000\r");
  // The four numbers are ok, timeout, crc and error_reply. A damaged frame followed by two silent
  // tries counts as crc and not as timeout, so a bad line can be told from a dead one, and an
  // answer on the last try counts once as ok despite two timeouts before it.
  const std::vector<Case> cases = {
      {"query answered", false, {test::reply(kValue)}, {1, 0, 0, 0}},
      {"query answered on the last try", false, {test::silence(), test::silence(), test::reply(kValue)},
       {1, 0, 0, 0}},
      {"query never answered", false, {}, {0, 1, 0, 0}},
      {"query answered with a damaged frame only", false, {damaged}, {0, 0, 1, 0}},
      {"query error reply", false, {test::error_reply("0C")}, {0, 0, 0, 1}},
      {"set acknowledged", true, {test::ack()}, {1, 0, 0, 0}},
      {"set acknowledged with another CRC only", true, {test::ack_from(0, 0, 1)}, {0, 0, 1, 0}},
      {"set error reply", true, {test::error_reply("0C")}, {0, 0, 0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeLink port(tx.decoder());
    port.set_clock(&clock);
    tx.set_usb_port(&port);
    port.script(c.script);
    // The counters run on through all cases, so each case checks the difference. This has to be a
    // copy: a reference could follow the counters and make the differences zero.
    const TransactionCounts before = tx.counts();
    if (c.set)
      (void)tx.Service_Set(0, "PS010100A60100000001");
    else
      (void)tx.Service_Query(0, kPayload);
    const TransactionCounts& after = tx.counts();
    EXPECT_EQ(after.ok - before.ok, c.expected.ok);
    EXPECT_EQ(after.timeout - before.timeout, c.expected.timeout);
    EXPECT_EQ(after.crc - before.crc, c.expected.crc);
    EXPECT_EQ(after.error_reply - before.error_reply, c.expected.error_reply);
    tx.set_usb_port(&usb);
  }
  // Nothing is counted that was never sent.
  link.FTDI_Connected = false;
  const TransactionCounts before = tx.counts();
  EXPECT_TRUE(tx.Service_Query(0, kPayload));
  EXPECT_EQ(tx.counts().timeout, before.timeout);
}

}  // namespace
}  // namespace qrm
