#include "monitor/monitor_table.h"

#include <algorithm>
#include <charconv>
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

constexpr std::uint64_t pack_time(const CivilTime& t) {
  auto field = [](int v, int max) { return static_cast<std::uint64_t>(std::clamp(v, 0, max)); };
  return field(t.year, 0xFFFF) << 40 | field(t.month, 0xFF) << 32 | field(t.day, 0xFF) << 24 |
         field(t.hour, 0xFF) << 16 | field(t.minute, 0xFF) << 8 | field(t.second, 0xFF);
}

void append_digits(std::string& out, std::uint64_t value, int min_width) {
  char buffer[24];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  (void)ec;
  for (int pad = min_width - static_cast<int>(end - buffer); pad > 0; --pad) out.push_back('0');
  out.append(buffer, end);
}

void append_packed_time(std::string& out, std::uint64_t packed) {
  append_digits(out, packed >> 40 & 0xFFFF, 4);
  out.push_back('-');
  append_digits(out, packed >> 32 & 0xFF, 2);
  out.push_back('-');
  append_digits(out, packed >> 24 & 0xFF, 2);
  out.push_back(' ');
  append_digits(out, packed >> 16 & 0xFF, 2);
  out.push_back(':');
  append_digits(out, packed >> 8 & 0xFF, 2);
  out.push_back(':');
  append_digits(out, packed & 0xFF, 2);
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

// Reads one token; appends its text when `emit`. Returns the next token.
const std::uint8_t* read_token(const std::uint8_t* p, std::string_view separator, std::string& out,
                               bool emit) {
  const std::uint8_t token = *p++;
  if (token == kTokenEmpty) return p;
  if (token == kTokenText) {
    std::size_t length = 0;
    for (int shift = 0;; shift += 7) {
      const std::uint8_t b = *p++;
      length |= static_cast<std::size_t>(b & 0x7F) << shift;
      if ((b & 0x80) == 0) break;
    }
    if (emit) out.append(reinterpret_cast<const char*>(p), length);
    return p + length;
  }
  if (token <= kTokenSmallLast) {
    if (emit) append_digits(out, token - kTokenSmallFirst, 1);
    return p;
  }
  const int bytes = ((token & kDecimalBytesMask) >> kDecimalBytesShift) + 1;
  if (!emit) return p + bytes;
  std::uint64_t magnitude = 0;
  for (int b = 0; b < bytes; ++b) magnitude |= static_cast<std::uint64_t>(p[b]) << (8 * b);
  const int decimals = token & kDecimalCountMask;
  if (token & kDecimalNegative) out.push_back('-');
  char buffer[24];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, magnitude);
  (void)ec;
  const int length = static_cast<int>(end - buffer);
  if (decimals == 0) {
    out.append(buffer, end);
  } else if (length <= decimals) {
    out.push_back('0');
    out.append(separator);
    out.append(static_cast<std::size_t>(decimals - length), '0');
    out.append(buffer, end);
  } else {
    out.append(buffer, static_cast<std::size_t>(length - decimals));
    out.append(separator);
    out.append(end - decimals, end);
  }
  return p + bytes;
}

}  // namespace

std::string format_row_time(const CivilTime& time) {
  std::string out;
  append_packed_time(out, pack_time(time));
  return out;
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
  Row row{pack_time(pending_time_), 0, 0, 0, separator_index(format.decimal_separator())};
  // A separator beyond the table's room still reads back: its cells are kept
  // as texts.
  const bool plain_decimals = row.separator < separators_.size();
  const std::string_view separator = plain_decimals ? std::string_view(separators_[row.separator]) : "";
  row_bytes_.clear();
  // Trailing cells never set are left out; they read back empty.
  std::size_t cells = pending_set_.size();
  while (cells > 1 && !pending_set_[cells - 1]) --cells;
  cells = std::min<std::size_t>(cells, std::numeric_limits<std::uint16_t>::max());
  for (std::size_t c = 1; c < cells; ++c) {
    encode_cell(pending_set_[c] ? std::string_view(pending_[c]) : std::string_view(), format, separator,
                plain_decimals);
  }
  row.cells = static_cast<std::uint16_t>(cells > 0 ? cells - 1 : 0);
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

std::vector<bool> MonitorTable::export_mask(bool export_all) const {
  std::vector<bool> mask(columns_.size());
  for (std::size_t c = 0; c < columns_.size(); ++c) mask[c] = export_all || !is_debug_column(columns_[c]);
  return mask;
}

void MonitorTable::append_header(std::string& out, const std::vector<bool>& exported) const {
  bool first = true;
  for (std::size_t c = 0; c < columns_.size(); ++c) {
    if (!exported[c]) continue;
    if (!first) out.push_back(';');
    out.append(columns_[c]);
    first = false;
  }
  out.append("\r\n");
}

void MonitorTable::append_row(std::string& out, std::size_t index, const std::vector<bool>& exported) const {
  const Row& row = rows_[index];
  const std::string_view separator =
      row.separator < separators_.size() ? std::string_view(separators_[row.separator]) : "";
  const std::uint8_t* p = row_tokens(row);
  bool first = true;
  for (std::size_t c = 0; c < columns_.size(); ++c) {
    const bool emit = exported[c];
    if (emit && !first) out.push_back(';');
    if (c == 0) {
      if (emit) append_packed_time(out, row.time);
    } else if (c <= row.cells) {
      p = read_token(p, separator, out, emit);
    }
    first = first && !emit;
  }
  out.append("\r\n");
}

std::string MonitorTable::cell_text(std::size_t index, std::size_t column) const {
  std::vector<bool> only(columns_.size(), false);
  if (column >= only.size()) return {};
  only[column] = true;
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
