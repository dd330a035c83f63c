// A wrong address: the headless tool says which endpoint it tried and that
// it was refused, once, while it keeps retrying.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "support/test_env.h"
#include "support/tool_process.h"

namespace qrm {
namespace {

using namespace std::chrono_literals;

constexpr int kNobodyListens = 50000;
// Watch lines (one a second) to let several connect attempts pass.
constexpr int kWatchLinesToWait = 12;

TEST(ConnectionFeedbackE2E, ARefusedAddressIsSaidOnceWithItsReason) {
  const std::string host = test::unique_loopback(kNobodyListens);
  const std::string endpoint = host + ":" + std::to_string(kNobodyListens);
  test::ToolProcess tool;
  ASSERT_TRUE(tool.start({"--headless", "--watch", "/IP", endpoint}));
  const std::string said = "debug: Ethernet " + endpoint + ": refused [";
  std::size_t from = 0;
  ASSERT_TRUE(tool.wait_for_text(said, 20s, &from));
  for (int i = 0; i < kWatchLinesToWait; ++i)
    ASSERT_TRUE(
        tool.wait_for_line([](const std::string& l) { return l.rfind("watch: ", 0) == 0; }, 5s, &from));
  EXPECT_EQ(tool.count_text(said), 1u);
  // The status line keeps its own text.
  EXPECT_GT(tool.count_text("status: Connecting Ehernet"), 0u);
  tool.stop();
}

}  // namespace
}  // namespace qrm
