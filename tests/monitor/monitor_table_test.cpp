// The compact history table must read back exactly what a table of texts
// would hold: every number text byte for byte, every other text as an empty
// cell.

#include "monitor/monitor_table.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace qrm {
namespace {

// A default format reads a point as the decimal separator and accepts a comma between groups, so
// "1,500" is a number here, while "25.0125" is none under kGerman.
const NumberFormat kEnglish;
const NumberFormat kGerman = NumberFormat::from_locale_name("de_DE");

// What a plain table of texts would hold for the cell.
std::string text_table_cell(std::string_view text, const NumberFormat& format) {
  // Only whether the parse succeeded counts, not the parsed value: "0" stays a cell, and the
  // original spelling is kept, so "10.50" does not shrink to "10.5".
  return format.parse_double(text) ? std::string(text) : std::string();
}

// Each text is checked twice: against a literal, and against text_table_cell, which the bulk test
// below relies on as its reference.
TEST(MonitorTable, CellsReadBackAsTheTextTableWouldHoldThem) {
  struct Case {
    const char* text;
    const NumberFormat* format;
    const char* cell;
  } cases[] = {
      {"25.0125", &kEnglish, "25.0125"},
      {"0", &kEnglish, "0"},
      {"125", &kEnglish, "125"},
      {"126", &kEnglish, "126"},
      {"-0", &kEnglish, "-0"},
      {"0.0", &kEnglish, "0.0"},
      {"0.05", &kEnglish, "0.05"},
      {"-0.000001", &kEnglish, "-0.000001"},
      {"10.50", &kEnglish, "10.50"},
      {"4294967295", &kEnglish, "4294967295"},
      {"4294967296", &kEnglish, "4294967296"},
      {"-2147483648", &kEnglish, "-2147483648"},
      {"1.5E-05", &kEnglish, "1.5E-05"},
      {"-1.234568E+07", &kEnglish, "-1.234568E+07"},
      {"NaN", &kEnglish, "NaN"},
      {"1,500", &kEnglish, "1,500"},
      {"007", &kEnglish, "007"},
      {".5", &kEnglish, ".5"},
      {" 7", &kEnglish, " 7"},
      {"+3", &kEnglish, "+3"},
      {"0.1234567890123456", &kEnglish, "0.1234567890123456"},
      {"12345678901234567890123", &kEnglish, "12345678901234567890123"},
      {"Typ Err", &kEnglish, ""},
      {"NA", &kEnglish, ""},
      {"", &kEnglish, ""},
      {"?", &kEnglish, ""},
      {"1.", &kEnglish, "1."},
      {"-", &kEnglish, ""},
      {"25,0125", &kGerman, "25,0125"},
      {"25.0125", &kGerman, ""},  // a group separator belongs between groups of three
      {"-0,5", &kGerman, "-0,5"},
      {"1,5E-05", &kGerman, "1,5E-05"},
      {"abc", &kGerman, ""},
  };
  // A fresh table per case keeps the row under test at index 0.
  for (const Case& c : cases) {
    MonitorTable table;
    table.add_column(kTimeColumn);
    const std::size_t column = table.add_column("value");
    table.begin_row({});
    table.set_cell(column, c.text);
    // The number format arrives only here, after set_cell, so a cell cannot be judged as number or
    // noise before the row is ended.
    table.end_row(*c.format);
    EXPECT_EQ(table.cell_text(0, column), c.cell) << '"' << c.text << '"';
    EXPECT_EQ(table.cell_text(0, column), text_table_cell(c.text, *c.format)) << '"' << c.text << '"';
  }
}

// Tags as the walk writes them, plus noise, in both formats: every export
// line equals the one built from a plain table of texts.
TEST(MonitorTable, ExportEqualsATextTableForManyTags) {
  // The fixed seed makes a failure repeatable. The generator lives outside the format loop, so the
  // German pass goes on with new numbers instead of repeating the English ones.
  std::mt19937 random(7);
  for (const NumberFormat* format : {&kEnglish, &kGerman}) {
    MonitorTable table;
    table.add_column(kTimeColumn);
    constexpr int kColumns = 40;
    // Starting at 1 after the time column makes c equal to the column index. Every third column
    // (3, 6, ... 39) gets a leading underscore, which the mask for all == false leaves out.
    for (int c = 1; c < kColumns; ++c) table.add_column((c % 3 ? "V" : "_D") + std::to_string(c));
    std::vector<std::vector<std::string>> texts;
    for (int r = 0; r < 300; ++r) {
      table.begin_row({2024, 1, 2, 3, 4, r % 60, 0});
      std::vector<std::string> row(kColumns);
      for (int c = 1; c < kColumns; ++c) {
        std::string text;
        // The remainders 0 to 4 pick a kind of number; 5 falls to the default branch, which makes
        // noise.
        switch (random() % 6) {
          case 0:
            text = format->format_general(std::uniform_real_distribution<float>(-1e4f, 1e4f)(random));
            break;
          case 1:
            text = format->format_general(std::uniform_real_distribution<double>(-1e-6, 1e-6)(random));
            break;
          case 2:
            text =
                format->format_fixed(std::uniform_real_distribution<double>(-300, 300)(random), random() % 5);
            break;
          case 3:
            // The cast spreads the generator's 32 bits over the whole signed range, so negative
            // numbers and both ends of the range can occur.
            text = std::to_string(static_cast<std::int32_t>(random()));
            break;
          case 4:
            // The exponent runs from -100 to 99, which gives powers of two far too small or too
            // large for a short plain decimal.
            text = format->format_general(std::ldexp(1.0, static_cast<int>(random() % 200) - 100));
            break;
          default:
            // Lengths 0 to 7 cut the seven-character text anywhere from empty to complete.
            text = std::string("Typ Err").substr(0, random() % 8);
            break;
        }
        table.set_cell(static_cast<std::size_t>(c), text);
        row[c] = text_table_cell(text, *format);
      }
      table.end_row(*format);
      // Position r in texts must stay the table's row r, so the 300 rows have to fit within the
      // default row limit.
      texts.push_back(std::move(row));
    }
    for (bool all : {false, true}) {
      const ExportColumns mask = table.export_mask(all);
      for (std::size_t r = 0; r < texts.size(); ++r) {
        // The seconds are padded by hand: row 65 gives 5 and is written as "05".
        std::string expected =
            "2024-01-02 03:04:" + std::string(r % 60 < 10 ? "0" : "") + std::to_string(r % 60);
        // The separator goes in front of each cell, so the time needs none and an empty last cell
        // still leaves its semicolon.
        for (int c = 1; c < kColumns; ++c)
          if (mask[c]) expected += ";" + texts[r][c];
        expected += "\r\n";
        std::string line;
        table.append_row(line, r, mask);
        ASSERT_EQ(line, expected) << "row " << r << " all " << all;
      }
    }
  }
}

TEST(MonitorTable, CellsOfLaterColumnsAreEmptyInOlderRowsAndUnsetCellsAreEmpty) {
  MonitorTable table;
  table.add_column(kTimeColumn);
  const std::size_t a = table.add_column("A");
  table.begin_row({2024, 3, 7, 14, 5, 9, 0});
  table.set_cell(a, "1");
  table.end_row(kEnglish);
  // B and C are added after row 0 is complete, so that row has no cells for them, whereas row 1
  // has the columns but leaves A and B unset.
  const std::size_t b = table.add_column("B");
  const std::size_t c = table.add_column("C");
  table.begin_row({2024, 3, 7, 14, 5, 10, 0});
  table.set_cell(c, "3");
  table.end_row(kEnglish);
  std::string out;
  // The mask is taken after the last add_column, so it covers B and C for the older row too.
  const auto mask = table.export_mask(false);
  table.append_header(out, mask);
  table.append_row(out, 0, mask);
  table.append_row(out, 1, mask);
  // Both kinds of gap look the same: row 0 ends in two empty cells, and row 1 has two empty cells
  // before its 3.
  EXPECT_EQ(out, "Time;A;B;C\r\n2024-03-07 14:05:09;1;;\r\n2024-03-07 14:05:10;;;3\r\n");
  EXPECT_EQ(table.find_column("B"), b);
}

TEST(MonitorTable, RowsBeyondTheLimitDropTheOldestAndFreeTheirMemory) {
  MonitorTable table(1000);
  table.add_column(kTimeColumn);
  const std::size_t a = table.add_column("A");
  // Adds row i and passes on end_row's result, which is false while the rows fit and true once the
  // oldest had to go.
  auto add = [&](int i) {
    table.begin_row({2024, 1, 1, 0, 0, i % 60, 0});
    // Gives i, a point and 200 zeros: a valid number whose leading digits identify the row and
    // whose length makes unreleased memory show up.
    table.set_cell(a, std::to_string(i) + std::string(200, '0').insert(0, "."));
    return table.end_row(kEnglish);
  };
  for (int i = 0; i < 1000; ++i) ASSERT_FALSE(add(i));
  EXPECT_TRUE(add(1000));
  EXPECT_EQ(table.row_count(), 1000u);
  // Row 0 was dropped, so index 0 now names the row added as 1: indexes count from the oldest row
  // still held.
  EXPECT_EQ(table.cell_text(0, a).substr(0, 2), "1.");
  // Thousands of rows later the arena still holds about one limit's worth.
  const std::size_t held = table.memory_bytes();
  for (int i = 1001; i < 20000; ++i) add(i);
  EXPECT_EQ(table.row_count(), 1000u);
  // The 18,999 further rows carry more than 3.8 million characters, so a table that kept their
  // texts would exceed this allowance of 2 MiB.
  EXPECT_LT(table.memory_bytes(), held + (2u << 20));
  EXPECT_EQ(table.cell_text(999, a).substr(0, 6), "19999.");
  // Lowering the limit takes effect at once, without another row: of 19990 to 19999 the oldest
  // becomes row 0.
  table.set_max_rows(10);
  EXPECT_EQ(table.row_count(), 10u);
  EXPECT_EQ(table.cell_text(0, a).substr(0, 6), "19990.");
}

TEST(MonitorTable, TimeIsWrittenAsYearMonthDayHoursMinutesSeconds) {
  // The 999 milliseconds are cut off, not rounded up to second 10.
  EXPECT_EQ(format_row_time({2024, 3, 7, 14, 5, 9, 999}), "2024-03-07 14:05:09");
  EXPECT_EQ(format_row_time({987, 12, 31, 23, 59, 59, 0}), "0987-12-31 23:59:59");
}

// A row keeps its milliseconds and offset beside the calendar fields: the
// local format writes what it always has, the ISO format the instant.
TEST(MonitorTable, RowTimesReadBackInBothFormats) {
  struct Case {
    // The last two initialisers are milliseconds and the offset from UTC in seconds: 19800 is 5.5
    // hours, written +05:30, and -34200 is -09:30. The first two cases share their local time and
    // differ in the ISO text by offset and milliseconds.
    CivilTime time;
    const char* local;
    const char* iso;
  } cases[] = {
      {{2026, 10, 25, 2, 30, 0, 0, 7200}, "2026-10-25 02:30:00", "2026-10-25T02:30:00.000+02:00"},
      {{2026, 10, 25, 2, 30, 0, 999, 3600}, "2026-10-25 02:30:00", "2026-10-25T02:30:00.999+01:00"},
      {{2026, 12, 20, 14, 30, 0, 123, 19800}, "2026-12-20 14:30:00", "2026-12-20T14:30:00.123+05:30"},
      {{2026, 12, 20, 14, 30, 0, 0, -18000}, "2026-12-20 14:30:00", "2026-12-20T14:30:00.000-05:00"},
      {{2026, 12, 20, 14, 30, 0, 0, -34200}, "2026-12-20 14:30:00", "2026-12-20T14:30:00.000-09:30"},
      {{2026, 12, 31, 23, 59, 60, 500, 50400}, "2026-12-31 23:59:60", "2026-12-31T23:59:60.500+14:00"},
      {{987, 1, 1, 0, 0, 0, 0, 0}, "0987-01-01 00:00:00", "0987-01-01T00:00:00.000+00:00"},
  };
  MonitorTable table;
  table.add_column(kTimeColumn);
  const std::size_t a = table.add_column("A");
  // Never set, this column shows up only as the trailing empty cell when all columns are exported.
  table.add_column("_D");
  for (const Case& c : cases) {
    table.begin_row(c.time);
    table.set_cell(a, "1.5");
    table.end_row(kEnglish);
  }
  for (bool all : {false, true}) {
    const ExportColumns local = table.export_mask(all);
    // The time format travels inside the mask, so append_row takes the same arguments for both
    // formats.
    const ExportColumns iso = table.export_mask(all, TimeFormat::kIso);
    for (std::size_t r = 0; r < std::size(cases); ++r) {
      std::string line;
      table.append_row(line, r, local);
      EXPECT_EQ(line, std::string(cases[r].local) + (all ? ";1.5;\r\n" : ";1.5\r\n"));
      // append_row adds to the string it is given, so the local line must go first.
      line.clear();
      table.append_row(line, r, iso);
      EXPECT_EQ(line, std::string(cases[r].iso) + (all ? ";1.5;\r\n" : ";1.5\r\n"));
    }
  }
  std::string header;
  table.append_header(header, table.export_mask(false, TimeFormat::kIso));
  EXPECT_EQ(header, "Time;A\r\n");
}

}  // namespace
}  // namespace qrm
