#include "monitor/monitor_table.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstring>
#include <limits>

namespace qrm {

namespace {

// Token bytes. A decimal token is followed by its magnitude in 1 to 4
// little-endian bytes; a text token by its length (LEB128) and its bytes.
constexpr std::uint8_t kTokenEmpty = 0x00;
constexpr std::uint8_t kTokenText = 0x01;
constexpr std::uint8_t kTokenSmallFirst = 0x02;  // a whole number 0 to 125 in the token itself
constexpr std::uint8_t kTokenSmallLast = 0x7F;
constexpr std::uint8_t kTokenDecimal = 0x80;  // | negative << 6 | (bytes - 1) << 4 | decimals
constexpr std::uint8_t kDecimalNegative = 0x40;
constexpr int kDecimalBytesShift = 4;
constexpr std::uint8_t kDecimalBytesMask = 0x30;
constexpr std::uint8_t kDecimalCountMask = 0x0F;
constexpr int kMaxDecimals = 15;
constexpr int kMaxDigits = 19;  // fits a 64-bit magnitude before the 32-bit check
constexpr std::uint64_t kSmallMax = kTokenSmallLast - kTokenSmallFirst;
// No row spans two chunks; a chunk is freed when its last row is dropped.
constexpr std::size_t kChunkBytes = 1 << 20;
// Rows keep their separator as one byte.
constexpr std::size_t kMaxSeparators = 255;

// A row's time in one word: its calendar fields, its milliseconds and the
// zone's offset in minutes, so a row can be written with the offset that held
// when it was taken at no cost in memory.
struct TimeField {
  int shift;
  int bits;
};
constexpr TimeField kSecondField{0, 6};
constexpr TimeField kMinuteField{6, 6};
constexpr TimeField kHourField{12, 5};
constexpr TimeField kDayField{17, 5};
constexpr TimeField kMonthField{22, 4};
constexpr TimeField kYearField{26, 16};
constexpr TimeField kMillisecondField{42, 10};
constexpr TimeField kOffsetField{52, 12};  // minutes, biased to be positive
constexpr int kOffsetBias = 1 << (kOffsetField.bits - 1);
constexpr int kSecondsPerMinute = 60;

constexpr std::uint64_t field_max(TimeField f) { return (std::uint64_t{1} << f.bits) - 1; }

constexpr std::uint64_t put(TimeField f, int v) {
  return static_cast<std::uint64_t>(std::clamp<std::int64_t>(v, 0, static_cast<std::int64_t>(field_max(f))))
         << f.shift;
}

constexpr std::uint64_t get(std::uint64_t packed, TimeField f) { return packed >> f.shift & field_max(f); }

constexpr std::uint64_t pack_time(const CivilTime& t) {
  return put(kYearField, t.year) | put(kMonthField, t.month) | put(kDayField, t.day) |
         put(kHourField, t.hour) | put(kMinuteField, t.minute) | put(kSecondField, t.second) |
         put(kMillisecondField, t.millisecond) |
         put(kOffsetField, t.utc_offset_s / kSecondsPerMinute + kOffsetBias);
}

CivilTime unpack_time(std::uint64_t packed) {
  const auto field = [packed](TimeField f) { return static_cast<int>(get(packed, f)); };
  return CivilTime{field(kYearField),
                   field(kMonthField),
                   field(kDayField),
                   field(kHourField),
                   field(kMinuteField),
                   field(kSecondField),
                   field(kMillisecondField),
                   (field(kOffsetField) - kOffsetBias) * kSecondsPerMinute};
}

// Writers into a buffer the caller has made large enough (row_text_bound).
char* write_digits(char* out, std::uint64_t value, int min_width) {
  char buffer[24];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  (void)ec;
  for (int pad = min_width - static_cast<int>(end - buffer); pad > 0; --pad) *out++ = '0';
  const auto length = static_cast<std::size_t>(end - buffer);
  std::memcpy(out, buffer, length);
  return out + length;
}

char* write_two(char* out, std::uint64_t v) {
  out[0] = static_cast<char>('0' + v / 10 % 10);
  out[1] = static_cast<char>('0' + v % 10);
  return out + 2;
}

char* write_text(char* out, std::string_view text) {
  std::memcpy(out, text.data(), text.size());
  return out + text.size();
}

constexpr std::size_t kTimeTextMax = std::max<std::size_t>(24, kIsoTimeMax);
// The longest text of a decimal token besides its separator: a sign, ten
// digits of the whole part and fifteen decimals, with room to spare.
constexpr std::size_t kDecimalTextMax = 28;

char* write_packed_time(char* out, std::uint64_t packed) {
  out = write_digits(out, get(packed, kYearField), 4);
  *out++ = '-';
  out = write_two(out, get(packed, kMonthField));
  *out++ = '-';
  out = write_two(out, get(packed, kDayField));
  *out++ = ' ';
  out = write_two(out, get(packed, kHourField));
  *out++ = ':';
  out = write_two(out, get(packed, kMinuteField));
  *out++ = ':';
  return write_two(out, get(packed, kSecondField));
}

char* write_packed_time(char* out, std::uint64_t packed, TimeFormat format) {
  if (format == TimeFormat::kIso) return write_iso_time(out, unpack_time(packed));
  return write_packed_time(out, packed);
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A decimal text that reads back exactly from sign, digits and decimal count:
// "-"?, "0" or digits without a leading zero, then optionally the separator
// and at least one digit.
struct PlainDecimal {
  bool negative;
  std::uint64_t magnitude;
  int decimals;
};

std::optional<PlainDecimal> plain_decimal(std::string_view text, std::string_view separator) {
  std::size_t i = 0;
  PlainDecimal d{false, 0, 0};
  if (i < text.size() && text[i] == '-') {
    d.negative = true;
    ++i;
  }
  const std::size_t int_start = i;
  int digits = 0;
  while (i < text.size() && is_digit(text[i])) {
    d.magnitude = d.magnitude * 10 + static_cast<std::uint64_t>(text[i] - '0');
    if (++digits > kMaxDigits) return std::nullopt;
    ++i;
  }
  const std::size_t int_digits = i - int_start;
  if (int_digits == 0) return std::nullopt;
  if (int_digits > 1 && text[int_start] == '0') return std::nullopt;
  if (i == text.size()) return d;
  if (separator.empty() || text.substr(i, separator.size()) != separator) return std::nullopt;
  i += separator.size();
  const std::size_t frac_start = i;
  while (i < text.size() && is_digit(text[i])) {
    d.magnitude = d.magnitude * 10 + static_cast<std::uint64_t>(text[i] - '0');
    if (++digits > kMaxDigits) return std::nullopt;
    ++i;
  }
  d.decimals = static_cast<int>(i - frac_start);
  if (d.decimals == 0 || d.decimals > kMaxDecimals || i != text.size()) return std::nullopt;
  return d;
}

// 10^0 to 10^19, every power a 64-bit number holds.
constexpr auto kPowersOfTen = [] {
  std::array<std::uint64_t, 20> p{};
  p[0] = 1;
  for (std::size_t i = 1; i < p.size(); ++i) p[i] = p[i - 1] * 10;
  return p;
}();

constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Writes the last `width` digits of v at out and returns what is left of v.
// Four digits per step, so the chain of divisions stays short: digits are
// most of what an export does.
inline std::uint32_t write_low_digits(char* out, std::uint32_t v, int width) {
  char* p = out + width;
  while (p - out >= 4) {
    const std::uint32_t low = v % 10000;
    v /= 10000;
    p -= 4;
    std::memcpy(p, kDigitPairs + 2 * (low / 100), 2);
    std::memcpy(p + 2, kDigitPairs + 2 * (low % 100), 2);
  }
  if (p - out >= 2) {
    p -= 2;
    std::memcpy(p, kDigitPairs + 2 * (v % 100), 2);
    v /= 100;
  }
  if (p != out) {
    *--p = static_cast<char>('0' + v % 10);
    v /= 10;
  }
  return v;
}

inline int digit_count(std::uint32_t v) {
  // log10 from log2; 0 counts as one digit, like 1.
  const std::uint32_t w = v | 1u;
  const int guess = std::bit_width(w) * 1233 >> 12;
  return guess + 1 - (w < kPowersOfTen[static_cast<std::size_t>(guess)] ? 1 : 0);
}

inline char* write_number(char* out, std::uint32_t v) {
  const int width = digit_count(v);
  write_low_digits(out, v, width);
  return out + width;
}

inline char* write_separator(char* out, std::string_view separator) {
  if (separator.size() == 1) {
    *out = separator.front();
    return out + 1;
  }
  return write_text(out, separator);
}

// The token after this one.
inline const std::uint8_t* skip_token(const std::uint8_t* p) {
  const std::uint8_t token = *p++;
  if (token <= kTokenSmallLast) {
    if (token != kTokenText) return p;
    std::size_t length = 0;
    for (int shift = 0;; shift += 7) {
      const std::uint8_t b = *p++;
      length |= static_cast<std::size_t>(b & 0x7F) << shift;
      if ((b & 0x80) == 0) break;
    }
    return p + length;
  }
  return p + ((token & kDecimalBytesMask) >> kDecimalBytesShift) + 1;
}

// Writes the token's text; returns the token after it.
inline const std::uint8_t* write_token(const std::uint8_t* p, std::string_view separator, char*& out) {
  const std::uint8_t token = *p++;
  if (token == kTokenEmpty) return p;
  if (token == kTokenText) {
    std::size_t length = 0;
    for (int shift = 0;; shift += 7) {
      const std::uint8_t b = *p++;
      length |= static_cast<std::size_t>(b & 0x7F) << shift;
      if ((b & 0x80) == 0) break;
    }
    out = write_text(out, {reinterpret_cast<const char*>(p), length});
    return p + length;
  }
  if (token <= kTokenSmallLast) {
    out = write_number(out, static_cast<std::uint32_t>(token - kTokenSmallFirst));
    return p;
  }
  const int bytes = ((token & kDecimalBytesMask) >> kDecimalBytesShift) + 1;
  std::uint32_t magnitude = 0;
  for (int b = 0; b < bytes; ++b) magnitude |= static_cast<std::uint32_t>(p[b]) << (8 * b);
  const int decimals = token & kDecimalCountMask;
  if (token & kDecimalNegative) *out++ = '-';
  if (decimals == 0) {
    out = write_number(out, magnitude);
  } else {
    // The whole part ("0" when the text began "0"), then exactly the decimals
    // that were typed, leading zeros included.
    const int whole_width = std::max(digit_count(magnitude) - decimals, 1);
    char* fraction = write_separator(out + whole_width, separator);
    write_low_digits(out, write_low_digits(fraction, magnitude, decimals), whole_width);
    out = fraction + decimals;
  }
  return p + bytes;
}

}  // namespace

std::string format_row_time(const CivilTime& time) {
  char buffer[kTimeTextMax];
  return std::string(buffer, write_packed_time(buffer, pack_time(time)));
}

MonitorTable::MonitorTable(std::size_t max_rows) : max_rows_(std::max<std::size_t>(max_rows, 1)) {}

std::optional<std::size_t> MonitorTable::find_column(std::string_view name) const {
  const auto it = column_index_.find(std::string(name));
  if (it == column_index_.end()) return std::nullopt;
  return it->second;
}

std::size_t MonitorTable::add_column(std::string_view name) {
  if (auto found = find_column(name)) return *found;
  columns_.emplace_back(name);
  debug_.push_back(columns_.size() > 1 && is_debug_column(name));
  if (normal_upto_.empty()) normal_upto_.push_back(0);
  normal_upto_.push_back(normal_upto_.back() + (columns_.size() > 1 && !debug_.back() ? 1 : 0));
  column_index_.emplace(columns_.back(), columns_.size() - 1);
  pending_.resize(columns_.size());
  pending_set_.resize(columns_.size(), false);
  return columns_.size() - 1;
}

void MonitorTable::begin_row(const CivilTime& time) {
  pending_time_ = time;
  std::fill(pending_set_.begin(), pending_set_.end(), false);
}

void MonitorTable::set_cell(std::size_t column, std::string_view text) {
  if (column == 0 || column >= pending_.size()) return;
  pending_[column].assign(text);
  pending_set_[column] = true;
}

std::uint8_t MonitorTable::separator_index(const std::string& separator) {
  for (std::size_t i = 0; i < separators_.size(); ++i)
    if (separators_[i] == separator) return static_cast<std::uint8_t>(i);
  if (separators_.size() >= kMaxSeparators) return static_cast<std::uint8_t>(kMaxSeparators);
  separators_.push_back(separator);
  return static_cast<std::uint8_t>(separators_.size() - 1);
}

void MonitorTable::encode_cell(std::string_view text, const NumberFormat& format, std::string_view separator,
                               bool plain_decimals) {
  if (text.empty()) {
    row_bytes_.push_back(kTokenEmpty);
    return;
  }
  if (plain_decimals) {
    if (auto d = plain_decimal(text, separator);
        d && d->magnitude <= std::numeric_limits<std::uint32_t>::max()) {
      if (!d->negative && d->decimals == 0 && d->magnitude <= kSmallMax) {
        row_bytes_.push_back(static_cast<std::uint8_t>(kTokenSmallFirst + d->magnitude));
        return;
      }
      int bytes = 1;
      while (bytes < 4 && (d->magnitude >> (8 * bytes)) != 0) ++bytes;
      row_bytes_.push_back(static_cast<std::uint8_t>(kTokenDecimal | (d->negative ? kDecimalNegative : 0) |
                                                     (bytes - 1) << kDecimalBytesShift | d->decimals));
      for (int b = 0; b < bytes; ++b)
        row_bytes_.push_back(static_cast<std::uint8_t>(d->magnitude >> (8 * b)));
      return;
    }
  }
  // Not a plain decimal: a number in another spelling ("1.5E-05", "NaN",
  // " 7") is kept as it stands; anything else is no number and stays empty.
  if (!format.parse_double(text)) {
    row_bytes_.push_back(kTokenEmpty);
    return;
  }
  row_bytes_.push_back(kTokenText);
  for (std::size_t length = text.size();; length >>= 7) {
    const auto low = static_cast<std::uint8_t>(length & 0x7F);
    if (length < 0x80) {
      row_bytes_.push_back(low);
      break;
    }
    row_bytes_.push_back(low | 0x80);
  }
  row_bytes_.insert(row_bytes_.end(), text.begin(), text.end());
}

bool MonitorTable::end_row(const NumberFormat& format) {
  Row row{pack_time(pending_time_), 0, 0, 0, 0, separator_index(format.decimal_separator())};
  // A separator beyond the table's room still reads back: its cells are kept
  // as texts.
  const bool plain_decimals = row.separator < separators_.size();
  const std::string_view separator = plain_decimals ? std::string_view(separators_[row.separator]) : "";
  row_bytes_.clear();
  // A row with no value at all (the link was down) stores no tokens; it
  // reads back as empty cells.
  const bool any_set = std::find(pending_set_.begin(), pending_set_.end(), true) != pending_set_.end();
  const std::size_t cells =
      any_set ? std::min<std::size_t>(pending_set_.size(), std::numeric_limits<std::uint16_t>::max()) : 1;
  for (bool debug_pass : {false, true}) {
    if (debug_pass) row.debug_offset = static_cast<std::uint32_t>(row_bytes_.size());
    for (std::size_t c = 1; c < cells; ++c) {
      if ((debug_[c] != 0) != debug_pass) continue;
      encode_cell(pending_set_[c] ? std::string_view(pending_[c]) : std::string_view(), format, separator,
                  plain_decimals);
    }
  }
  row.cells = static_cast<std::uint16_t>(cells - 1);
  store_row_bytes(row);
  rows_.push_back(row);
  bool dropped = false;
  while (rows_.size() > max_rows_) {
    drop_oldest();
    dropped = true;
  }
  return dropped;
}

void MonitorTable::store_row_bytes(Row& row) {
  if (chunks_.empty() || chunks_.back().bytes.capacity() - chunks_.back().bytes.size() < row_bytes_.size()) {
    Chunk chunk{next_chunk_id_++, {}};
    chunk.bytes.reserve(std::max(kChunkBytes, row_bytes_.size()));
    chunks_.push_back(std::move(chunk));
  }
  Chunk& chunk = chunks_.back();
  row.chunk = chunk.id;
  row.offset = static_cast<std::uint32_t>(chunk.bytes.size());
  chunk.bytes.insert(chunk.bytes.end(), row_bytes_.begin(), row_bytes_.end());
}

void MonitorTable::drop_oldest() {
  rows_.pop_front();
  const std::uint32_t first_needed = rows_.empty() ? next_chunk_id_ : rows_.front().chunk;
  // The chunk being filled stays, even when no row uses it any more.
  while (chunks_.size() > 1 && chunks_.front().id < first_needed) chunks_.pop_front();
}

void MonitorTable::set_max_rows(std::size_t max_rows) {
  max_rows_ = std::max<std::size_t>(max_rows, 1);
  while (rows_.size() > max_rows_) drop_oldest();
}

void MonitorTable::clear_rows() {
  std::deque<Row>().swap(rows_);
  std::deque<Chunk>().swap(chunks_);
}

const std::uint8_t* MonitorTable::row_tokens(const Row& row) const {
  return chunks_[row.chunk - chunks_.front().id].bytes.data() + row.offset;
}

ExportColumns MonitorTable::export_mask(bool export_all, TimeFormat time_format) const {
  ExportColumns mask;
  mask.time_format = time_format;
  mask.all_normal = true;
  mask.flags.resize(columns_.size());
  for (std::size_t c = 0; c < columns_.size(); ++c) {
    mask.flags[c] = export_all || !debug_[c];
    if (mask.flags[c]) mask.end = c + 1;
    if (mask.flags[c] && debug_[c]) mask.any_debug = true;
    if (!mask.flags[c] && c > 0 && !debug_[c]) mask.all_normal = false;
  }
  return mask;
}

void MonitorTable::append_header(std::string& out, const ExportColumns& exported) const {
  bool first = true;
  for (std::size_t c = 0; c < std::min(columns_.size(), exported.size()); ++c) {
    if (!exported[c]) continue;
    if (!first) out.push_back(';');
    out.append(columns_[c]);
    first = false;
  }
  out.append("\r\n");
}

std::size_t MonitorTable::row_bytes(std::size_t index) const {
  const Row& row = rows_[index];
  if (index + 1 < rows_.size() && rows_[index + 1].chunk == row.chunk)
    return rows_[index + 1].offset - row.offset;
  return chunks_[row.chunk - chunks_.front().id].bytes.size() - row.offset;
}

std::size_t MonitorTable::row_text_bound(std::size_t index) const {
  const Row& row = rows_[index];
  const std::size_t separator = row.separator < separators_.size() ? separators_[row.separator].size() : 0;
  // Every field with its ";", a decimal token at its longest, a text token
  // no longer than its bytes, and the line end.
  return kTimeTextMax + columns_.size() * (1 + kDecimalTextMax + separator) + row_bytes(index) + 2;
}

char* MonitorTable::write_row(char* out, std::size_t index, const ExportColumns& exported) const {
  const Row& row = rows_[index];
  const std::string_view separator =
      row.separator < separators_.size() ? std::string_view(separators_[row.separator]) : "";
  const std::uint8_t* p = row_tokens(row);
  const std::uint8_t* emit = exported.flags.data();
  // Tokens are read up to the last exported column; a row stored before
  // later columns existed has empty fields there.
  const std::size_t stored_end = std::min<std::size_t>(exported.end, std::size_t{row.cells} + 1);
  bool separate = false;
  if (exported.end > 0 && emit[0]) {
    out = write_packed_time(out, row.time, exported.time_format);
    separate = true;
  }
  if (!exported.any_debug && exported.all_normal && (exported.end == 0 || emit[0])) {
    // The normal export: the normal columns' tokens lie side by side at the
    // front of the row, in column order, and every one is written.
    const std::size_t stored = normal_upto_[stored_end];
    const std::size_t wanted = normal_upto_[exported.end];
    for (std::size_t k = 0; k < stored; ++k) {
      *out++ = ';';
      p = write_token(p, separator, out);
    }
    for (std::size_t k = stored; k < wanted; ++k) *out++ = ';';
    *out++ = '\r';
    *out++ = '\n';
    return out;
  }
  const std::uint8_t* debug = p + row.debug_offset;
  for (std::size_t c = 1; c < stored_end; ++c) {
    const std::uint8_t*& tokens = debug_[c] ? debug : p;
    // Without debug columns in the export, their tokens are never read.
    if (debug_[c] && !exported.any_debug) continue;
    if (emit[c]) {
      if (separate) *out++ = ';';
      separate = true;
      tokens = write_token(tokens, separator, out);
    } else {
      tokens = skip_token(tokens);
    }
  }
  for (std::size_t c = std::max<std::size_t>(stored_end, 1); c < exported.end; ++c) {
    if (!emit[c]) continue;
    if (separate) *out++ = ';';
    separate = true;
  }
  *out++ = '\r';
  *out++ = '\n';
  return out;
}

void MonitorTable::append_row(std::string& out, std::size_t index, const ExportColumns& exported) const {
  const std::size_t at = out.size();
  out.resize(at + row_text_bound(index));
  char* end = write_row(out.data() + at, index, exported);
  out.resize(static_cast<std::size_t>(end - out.data()));
}

std::string MonitorTable::cell_text(std::size_t index, std::size_t column) const {
  if (column >= columns_.size()) return {};
  ExportColumns only;
  only.flags.assign(columns_.size(), 0);
  only.flags[column] = 1;
  only.end = column + 1;
  only.any_debug = debug_[column] != 0;
  std::string line;
  append_row(line, index, only);
  line.resize(line.size() - 2);
  return line;
}

std::size_t MonitorTable::memory_bytes() const {
  std::size_t bytes = rows_.size() * sizeof(Row);
  for (const Chunk& chunk : chunks_) bytes += chunk.bytes.capacity();
  for (const std::string& cell : pending_) bytes += cell.capacity();
  return bytes;
}

}  // namespace qrm
