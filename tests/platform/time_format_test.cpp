// ISO times: the offset's sign and minutes, and the names the command line
// takes. The zones themselves are stepped through in the recorder's tests,
// which write these times.

#include "platform/time_format.h"

#include <gtest/gtest.h>

namespace qrm {
namespace {

TEST(TimeFormat, OffsetsAreWrittenInWholeMinutesWithTheirSign) {
  struct Case {
    int offset_s;
    const char* iso;
  } cases[] = {
      {0, "2026-12-20T14:30:00.000+00:00"},
      {20700, "2026-12-20T14:30:00.000+05:45"},
      {-9000, "2026-12-20T14:30:00.000-02:30"},
      {50400, "2026-12-20T14:30:00.000+14:00"},
      // An old local mean time's seconds do not fit the format; a zone a few
      // seconds west is still "+00:00", never "-00:00" (which means unknown).
      {-20, "2026-12-20T14:30:00.000+00:00"},
      {3208, "2026-12-20T14:30:00.000+00:53"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset_s);
    EXPECT_EQ(format_iso_time({2026, 12, 20, 14, 30, 0, 0, c.offset_s}), c.iso);
  }
}

TEST(TimeFormat, TheCommandLineNamesLocalOrIso) {
  EXPECT_EQ(parse_time_format("local"), TimeFormat::kLocal);
  EXPECT_EQ(parse_time_format("iso"), TimeFormat::kIso);
  for (const char* wrong : {"", "ISO", "utc", "iso8601", " local"})
    EXPECT_FALSE(parse_time_format(wrong)) << wrong;
}

}  // namespace
}  // namespace qrm
