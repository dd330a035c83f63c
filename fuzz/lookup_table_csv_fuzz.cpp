// Feeds arbitrary bytes to the lookup-table reader as a CSV file's contents,
// once in an English and once in a German number format. Any input must give
// either a whole table (a count within the table memory, an EOF record that
// carries the CRC of the records before it) or an error that names a line
// of the input.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "files/settings_dump.h"
#include "procedures/lookup_table_csv.h"

namespace {

void check(std::string_view text, const qrm::NumberFormat& format) {
  static qrm::LutTable table;
  const qrm::LutLoadResult r = qrm::read_lookup_table_csv(text, format, table);
  if (!r.ok()) {
    // Line 1 is the title; no error lies beyond the last line there is.
    std::size_t lines = 1;
    for (char c : text) lines += (c == '\n' || c == '\r') ? 1 : 0;
    if (r.line < 1 || static_cast<std::size_t>(r.line) > lines + 1 || r.info.empty()) std::abort();
    return;
  }
  if (table.LUT_NrOfRecords == 0 || table.LUT_NrOfRecords > qrm::kLutMaxRecords) std::abort();
  std::uint32_t crc = qrm::kCrc32Start;
  for (std::uint32_t i = 0; i < table.LUT_NrOfRecords; ++i) {
    const qrm::sLUT_Data_Record& rec = table.LUT_Records[i];
    if (rec.code() == qrm::lut_code::kEof) {
      if (rec.word1 != crc) std::abort();
      for (std::uint32_t p = 0; p < table.page_count(); ++p)
        if (qrm::lut_page_payload(table, p).size() != 12 + 2 * qrm::kLutPageBytes) std::abort();
      return;
    }
    crc = qrm::LUT_AddCRC(crc, rec);
  }
  std::abort();  // a table without its EOF record
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  check(text, qrm::NumberFormat(".", ","));
  check(text, qrm::NumberFormat(",", "."));
  return 0;
}
