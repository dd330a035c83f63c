// The first minutes of a new user: the headless demo shows a device that
// works (values that move, printed by --watch), and running it leaves the
// user's settings as they were.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "support/tool_process.h"

namespace qrm {
namespace {

using namespace std::chrono_literals;
using test::ToolProcess;

constexpr auto kDemoWait = 30s;

// The CH1 object temperature of a watch line, in the tool's default English
// number format ("watch: Run | CH1 25.123 °C ...").
std::optional<double> ch1_temperature(const std::string& line) {
  const auto at = line.find("| CH1 ");
  if (line.rfind("watch: Run", 0) != 0 || at == std::string::npos) return std::nullopt;
  const char* begin = line.c_str() + at + 6;
  char* end = nullptr;
  const double v = std::strtod(begin, &end);
  if (end == begin) return std::nullopt;
  return v;
}

std::size_t files_below(const std::string& folder) {
  std::error_code ec;
  std::size_t n = 0;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_regular_file()) ++n;
  }
  return n;
}

TEST(DemoEndToEnd, ValuesMoveFromTheStartAndNothingIsRemembered) {
  ToolProcess tool;
  ASSERT_TRUE(tool.start({"--headless", "--demo", "--watch", "--locale", "en_US"}));
  std::size_t from = 0;
  double first = 0;
  const auto warming = tool.wait_for_line(
      [&](const std::string& l) {
        const auto t = ch1_temperature(l);
        if (!t || *t <= 25.0) return false;
        first = *t;
        return true;
      },
      kDemoWait, &from);
  ASSERT_TRUE(warming) << "no watch line with channel 1 above ambient";
  // A later line shows the object still warming towards its target.
  const auto later = tool.wait_for_line(
      [&](const std::string& l) {
        const auto t = ch1_temperature(l);
        return t && *t > first;
      },
      kDemoWait, &from);
  EXPECT_TRUE(later) << "channel 1 does not move after " << *warming;
  EXPECT_EQ(tool.stop(), 0);
  EXPECT_EQ(files_below(tool.home().config_home()), 0u) << "the demo wrote a settings file";
}

TEST(DemoEndToEnd, WatchWithoutADeviceSaysSoOncePerSecond) {
  ToolProcess tool;
  // Nothing listens on this address.
  ASSERT_TRUE(tool.start({"--headless", "--watch", "/IP", test::unique_loopback()}));
  std::size_t from = 0;
  const auto line = tool.wait_for_text("watch: no link", 10s, &from);
  ASSERT_TRUE(line);
  EXPECT_EQ(*line, "watch: no link | CH1 NA \u00B0C NA A NA V | CH2 NA \u00B0C NA A NA V");
  // Lines keep coming (one a second), each the whole picture.
  EXPECT_TRUE(tool.wait_for_text("watch: no link", 5s, &from));
  tool.stop();
}

}  // namespace
}  // namespace qrm
