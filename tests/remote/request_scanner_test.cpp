/*
 * Drives the two halves of the remote text protocol as plain byte strings, with no socket. A
 * RequestScanner gets the input chunk by chunk and keeps its state between feeds, so the order of
 * chunks in a case matters. A ReplyBuilder collects parts first and turns them into one line only
 * when finish is called with the link state. Both are run from tables of named cases, with a few
 * single tests for what a table row cannot express.
 */
#include "remote/request_scanner.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "remote/reply_builder.h"

namespace qrm {
namespace {

// Bytes arrive in the chunks given; each chunk's result is what the scanner
// returned for it (nullopt: no request yet).
struct ScanCase {
  const char* name;
  std::vector<std::string> chunks;
  std::vector<std::optional<std::string>> results;
  // Makes a failing case print as its name; gtest finds this friend by argument lookup.
  friend void PrintTo(const ScanCase& c, std::ostream* os) { *os << c.name; }
};

class RequestScannerTable : public ::testing::TestWithParam<ScanCase> {};

TEST_P(RequestScannerTable, FindsTheRequests) {
  const ScanCase& c = GetParam();
  RequestScanner scanner(16);
  // The loop below indexes results by chunk number, so a row with unequal lists must stop here.
  ASSERT_EQ(c.chunks.size(), c.results.size());
  for (std::size_t i = 0; i < c.chunks.size(); ++i) EXPECT_EQ(scanner.feed(c.chunks[i]), c.results[i]) << i;
}

// An empty optional differs from one holding "", which keeps "no request yet" apart from the empty
// request that ">\r" gives.
const std::optional<std::string> kNone;

// Worked numbers for the cap of 16: 11 bytes and then 10 more make 21, so the text is dropped, the
// CR in the third chunk only ends the dropping, and B is the first request returned. In the last
// row 15 bytes are held when the CR arrives, and the request comes through whole.
INSTANTIATE_TEST_SUITE_P(
    Bytes, RequestScannerTable,
    ::testing::Values(ScanCase{"one_request", {">Is Connected\r"}, {"Is Connected"}},
                      ScanCase{
                          "split_over_reads", {">Is Con", "nected", "\r"}, {kNone, kNone, "Is Connected"}},
                      ScanCase{"noise_before_the_last_start", {"noise>x>Read Config\r"}, {"Read Config"}},
                      ScanCase{"start_in_an_earlier_read", {"ab>Rea", "d\r"}, {kNone, "Read"}},
                      ScanCase{"empty_request", {">\r"}, {""}},
                      // The LF after the CR goes with the rest of the buffer.
                      ScanCase{"lf_and_rest_dropped", {">A\r\n>B\r", ">C\r"}, {"A", "C"}},
                      // A CR with nothing started before it does not wedge the scanner.
                      ScanCase{"cr_without_start", {"junk\r>A\r"}, {"A"}},
                      ScanCase{"cr_without_start_then_later", {"junk\r", ">B\r"}, {kNone, "B"}},
                      ScanCase{"cr_without_start_held", {"junk", "\r>C", "\r"}, {kNone, kNone, "C"}},
                      ScanCase{"fields_kept_as_sent", {">Set Parameter|a|$3E\r"}, {"Set Parameter|a|$3E"}},
                      ScanCase{"non_ascii_as_question_mark", {">G\xC3\xA4t\r"}, {"G??t"}},
                      // Cap of 16 in this table: text past it is dropped up to the next CR.
                      ScanCase{"over_the_cap_dropped_to_cr",
                               {">0123456789", "0123456789", ">A\r", ">B\r"},
                               {kNone, kNone, kNone, "B"}},
                      ScanCase{"over_the_cap_in_one_read", {"01234567890123456789\r>A\r"}, {"A"}},
                      ScanCase{"just_under_the_cap", {">0123456789abcd", "\r"}, {kNone, "0123456789abcd"}}));

TEST(RequestScanner, MebibyteWithoutCrIsDroppedAndServingGoesOn) {
  RequestScanner scanner;
  const std::string block(4096, 'x');
  // 256 blocks of 4096 bytes make the mebibyte; not one of them may yield a request.
  for (int i = 0; i < 256; ++i) ASSERT_FALSE(scanner.feed(block));
  EXPECT_LE(scanner.held(), kRemoteRequestCap);
  EXPECT_TRUE(scanner.discarding());
  // The first CR only ends the discarding; the request behind it in the same chunk must still be
  // found.
  EXPECT_EQ(scanner.feed("tail\r>Is Connected\r"), std::optional<std::string>("Is Connected"));
}

struct ReplyCase {
  const char* name;
  std::vector<std::string> parts;
  // Picks the text for the placeholder: OK when true, ERROR COM when false. Other parts are not
  // touched by it.
  bool service_ok;
  std::string bytes;
  friend void PrintTo(const ReplyCase& c, std::ostream* os) { *os << c.name; }
};

class ReplyBuilderTable : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(ReplyBuilderTable, JoinsAndSettles) {
  const ReplyCase& c = GetParam();
  ReplyBuilder reply;
  for (const std::string& p : c.parts) reply.RaRoTCP_AddTxMessage(p);
  EXPECT_EQ(reply.finish(c.service_ok), c.bytes);
}

// Parts are joined with '<' after one leading '>', and a builder without parts gives the bare line
// end with no '>'. The placeholder is replaced inside a longer part too, at each place it occurs.
// The degree sign is two bytes in UTF-8, hence two question marks.
INSTANTIATE_TEST_SUITE_P(
    Bytes, ReplyBuilderTable,
    ::testing::Values(
        ReplyCase{"one", {"OK"}, true, ">OK\r\n"},
        ReplyCase{"joined_in_order", {"OK", "Command not supported"}, true, ">OK<Command not supported\r\n"},
        ReplyCase{"placeholder_link_up", {"!OK_IF_NO_COM_ERROR!"}, true, ">OK\r\n"},
        ReplyCase{"placeholder_link_down", {"!OK_IF_NO_COM_ERROR!", "x"}, false, ">ERROR COM<x\r\n"},
        ReplyCase{"every_placeholder",
                  {"!OK_IF_NO_COM_ERROR!|1|!OK_IF_NO_COM_ERROR!"},
                  false,
                  ">ERROR COM|1|ERROR COM\r\n"},
        ReplyCase{"no_reply_at_all", {}, true, "\r\n"},
        ReplyCase{"non_ascii_sent_as_question_mark", {"25\xC2\xB0"}, true, ">25??\r\n"}));

TEST(ReplyBuilder, DeferredReplyIsDecidedWhenSent) {
  ReplyBuilder reply;
  std::string outcome = "ERROR COM";
  // The lambda reads outcome by reference, so the later assignment shows whether it ran at once or
  // at finish.
  reply.add_deferred([&] { return outcome; });
  reply.RaRoTCP_AddTxMessage("OK");
  outcome = "!OK_IF_NO_COM_ERROR!";
  // The deferred part keeps its place in front, and its placeholder is settled after the lambda
  // has returned it.
  EXPECT_EQ(reply.finish(true), ">OK<OK\r\n");
}

// '<' would start a new part and CR or LF would end the line, so '<' becomes '?' and the two
// others become one space apiece.
TEST(ReplyBuilder, SafeTextCannotSplitAReply) { EXPECT_EQ(reply_safe("a<b\r\nc"), "a?b  c"); }

}  // namespace
}  // namespace qrm
