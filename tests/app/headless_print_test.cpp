#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "app/headless.h"

namespace qrm {
namespace {

std::string print(const std::vector<ControlChange>& changes, HeadlessDebugPrinted& printed) {
  char* buffer = nullptr;
  std::size_t size = 0;
  std::FILE* out = open_memstream(&buffer, &size);
  print_headless_changes(changes, out, printed);
  std::fclose(out);
  std::string text(buffer, size);
  std::free(buffer);
  return text;
}

ControlChange debug_lines(std::vector<std::string> lines, bool reset) {
  ControlChange c;
  c.state.kind = ControlKind::TextBox;
  c.state.name = "textBox_debug";
  c.state.lines = std::move(lines);
  c.lines_reset = reset;
  return c;
}

std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The bounded debug box drops its oldest lines and republishes the rest;
// headless mode must print only what is new, not the kept lines again.
TEST(HeadlessPrint, ADebugBoxThatDroppedItsOldestLinesPrintsOnlyTheNewOnes) {
  HeadlessDebugPrinted printed;
  const std::string first = print({debug_lines({"a", "b", "c"}, false)}, printed);
  EXPECT_EQ(count(first, "debug: "), 3u);
  const std::string after_trim = print({debug_lines({"b", "c", "d", "e"}, true)}, printed);
  EXPECT_EQ(count(after_trim, "debug: "), 2u) << after_trim;
  EXPECT_NE(after_trim.find("debug: d ["), std::string::npos);
  EXPECT_NE(after_trim.find("debug: e ["), std::string::npos);
  // Lines that only grew are printed as they come.
  EXPECT_EQ(count(print({debug_lines({"f"}, false)}, printed), "debug: "), 1u);
}

}  // namespace
}  // namespace qrm
