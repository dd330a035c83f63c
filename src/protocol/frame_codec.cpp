/*
 * Writes numbers as fixed-width hexadecimal text, reads them back, and wraps payloads in
 * checksummed frames or unwraps them. The array writers produce the digits, the append forms build
 * on them, and encode_frame builds on those, running crc16_xmodem over the text before adding the
 * checksum. Both decoders keep a buffer and a character count between calls, so a frame may arrive
 * in pieces; a count of zero means that no start character has been seen.
 */
#include "protocol/frame_codec.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace qrm {

namespace {

// Each entry is the CRC of a single byte: the byte starts in the top 8 bits and eight shifts push
// it out, with 0x1021 XORed in whenever a 1 leaves the top. For i = 1 that happens on the eighth
// shift only, so the entry is 0x1021.
constexpr std::array<std::uint16_t, 256> make_crc_table() {
  std::array<std::uint16_t, 256> table{};
  for (unsigned i = 0; i < 256; ++i) {
    std::uint16_t crc = static_cast<std::uint16_t>(i << 8);
    for (int bit = 0; bit < 8; ++bit)
      crc = static_cast<std::uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
    table[i] = crc;
  }
  return table;
}

constexpr auto kCrcTable = make_crc_table();
static_assert(kCrcTable[0] == 0x0000 && kCrcTable[1] == 0x1021 && kCrcTable[2] == 0x2042);

// The CRC is linear, so four bytes can be folded in with four independent
// look-ups instead of a chain of four: table k holds the effect of a byte
// followed by k zero bytes. This keeps frame decoding fast; the result is
// the byte-by-byte CalcCRC's.
using CrcTables = std::array<std::array<std::uint16_t, 256>, 4>;
// Each table advances the previous one by a zero byte, so table k - 1 must be filled before table
// k. For example, t[0][1] is 0x1021, so t[1][1] is kCrcTable[0x10] ^ 0x2100 = 0x1231 ^ 0x2100 =
// 0x3331.
constexpr CrcTables make_sliced_tables() {
  CrcTables t{};
  t[0] = kCrcTable;
  for (std::size_t k = 1; k < 4; ++k)
    for (unsigned i = 0; i < 256; ++i) {
      const std::uint16_t prev = t[k - 1][i];
      t[k][i] = static_cast<std::uint16_t>(kCrcTable[prev >> 8] ^ ((prev & 0xFF) << 8));
    }
  return t;
}

constexpr CrcTables kSlicedCrc = make_sliced_tables();

constexpr char kHexDigits[] = "0123456789ABCDEF";

}  // namespace

std::uint16_t CalcCRC(std::uint16_t n, std::uint8_t m) {
  return static_cast<std::uint16_t>(kCrcTable[((n >> 8) ^ m) & 0xFF] ^ ((n & 0xFF) << 8));
}

std::uint16_t crc16_xmodem(std::string_view bytes, std::uint16_t start) {
  std::uint16_t crc = start;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t n = bytes.size();
  for (; n >= 4; n -= 4, p += 4) {
    // The running CRC overlaps only the first two bytes of the group, so its halves are XORed into
    // p[0] and p[1] alone. Three bytes follow p[0], hence table 3. The unsigned pointer keeps each
    // index within 0 to 255.
    crc = static_cast<std::uint16_t>(kSlicedCrc[3][(crc >> 8) ^ p[0]] ^ kSlicedCrc[2][(crc & 0xFF) ^ p[1]] ^
                                     kSlicedCrc[1][p[2]] ^ kSlicedCrc[0][p[3]]);
  }
  for (; n > 0; --n, ++p) crc = CalcCRC(crc, *p);
  return crc;
}

void AddDigitHex(char* array, std::uint8_t value) { array[0] = kHexDigits[value & 0x0F]; }

void AddUcHex(char* ucArray, std::uint8_t ucValue) {
  ucArray[0] = kHexDigits[ucValue >> 4];
  ucArray[1] = kHexDigits[ucValue & 0x0F];
}

// Shifts of 12, 8, 4 and 0 put the highest digit first: 0x12345 gives "2345".
void AddUiHex(char* ucArray, std::uint32_t uiValue) {
  for (int i = 0; i < 4; ++i) ucArray[i] = kHexDigits[(uiValue >> (12 - 4 * i)) & 0x0F];
}

void AddUlHex(char* array, std::uint32_t value) {
  for (int i = 0; i < 8; ++i) array[i] = kHexDigits[(value >> (28 - 4 * i)) & 0x0F];
}

void AddSlHex(char* array, std::int32_t value) { AddUlHex(array, static_cast<std::uint32_t>(value)); }

// Copies the bit pattern with memcpy, since reading a float through an integer pointer is
// undefined in C++. 1.0f gives 0x3F800000.
std::uint32_t float_bits(float value) {
  std::uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

float float_from_bits(std::uint32_t bits) {
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

void AddFloatHex(char* array, float fvalue) { AddUlHex(array, float_bits(fvalue)); }

void AddScArrayHex(char* array, const std::uint8_t* InputArray, std::uint32_t Length) {
  for (std::uint32_t i = 0; i < Length; ++i) AddUcHex(array + 2 * i, InputArray[i]);
}

void append_uc_hex(std::string& out, std::uint8_t value) {
  char digits[2];
  AddUcHex(digits, value);
  out.append(digits, 2);
}

void append_ui_hex(std::string& out, std::uint32_t value) {
  char digits[4];
  AddUiHex(digits, value);
  out.append(digits, 4);
}

void append_ul_hex(std::string& out, std::uint32_t value) {
  char digits[8];
  AddUlHex(digits, value);
  out.append(digits, 8);
}

void append_sl_hex(std::string& out, std::int32_t value) {
  append_ul_hex(out, static_cast<std::uint32_t>(value));
}

void append_float_hex(std::string& out, float value) { append_ul_hex(out, float_bits(value)); }

std::string hex8(std::uint32_t value) {
  std::string s;
  append_ul_hex(s, value);
  return s;
}

std::string hex4(std::uint32_t value) {
  std::string s;
  append_ui_hex(s, value);
  return s;
}

std::string hex2(std::uint32_t value) {
  std::string s;
  append_uc_hex(s, static_cast<std::uint8_t>(value));
  return s;
}

std::string float_hex(float value) {
  std::string s;
  append_float_hex(s, value);
  return s;
}

// The 0 for a non-digit looks the same as a real '0', so validity has to be checked separately, as
// the decoders do with the CRC of replies and requests.
std::uint8_t HEXtoNr(char uc) {
  if (uc >= '0' && uc <= '9') return static_cast<std::uint8_t>(uc - '0');
  if (uc >= 'A' && uc <= 'F') return static_cast<std::uint8_t>(uc - 'A' + 10);
  if (uc >= 'a' && uc <= 'f') return static_cast<std::uint8_t>(uc - 'a' + 10);
  return 0;
}

std::uint8_t HEXtoChar(char uchigh, char uclow) {
  return static_cast<std::uint8_t>(16 * HEXtoNr(uchigh) + HEXtoNr(uclow));
}

std::uint8_t HexToDigit(const char* uc) { return HEXtoNr(uc[0]); }

std::uint8_t HexToUc(const char* uc) { return HEXtoChar(uc[0], uc[1]); }

std::uint32_t HexToUi(const char* uc) {
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v = (v << 4) | HEXtoNr(uc[i]);
  return v;
}

std::uint32_t HexToUl(const char* in) {
  std::uint32_t v = 0;
  for (int i = 0; i < 8; ++i) v = (v << 4) | HEXtoNr(in[i]);
  return v;
}

std::int32_t HexToSl(const char* in) { return static_cast<std::int32_t>(HexToUl(in)); }

float HexToFloat(const char* in) { return float_from_bits(HexToUl(in)); }

void HexToUcArray(std::uint8_t* array, const char* InputArray, std::uint32_t Length) {
  for (std::uint32_t i = 0; i < Length; ++i) array[i] = HexToUc(InputArray + 2 * i);
}

bool IsArrayEqual(std::uint32_t uiLength, const std::uint8_t* uc1, const std::uint8_t* uc2) {
  return uiLength == 0 || std::memcmp(uc1, uc2, uiLength) == 0;
}

// The payload goes in unescaped, so it must contain no carriage return or start character, which
// the decoders would take as framing.
EncodedFrame encode_frame(char start, std::uint8_t address, std::string_view payload,
                          std::uint16_t sequence) {
  EncodedFrame frame;
  if (payload.size() > kMaxPayload) return frame;
  std::string& out = frame.bytes;
  out.reserve(12 + payload.size());
  out.push_back(start);
  append_uc_hex(out, address);
  append_ui_hex(out, sequence);
  out.append(payload);
  // The order matters: out holds exactly the covered text here, before its own four digits and the
  // end character are added.
  frame.crc = crc16_xmodem(out);
  append_ui_hex(out, frame.crc);
  out.push_back(kFrameEnd);
  frame.ok = true;
  return frame;
}

// An empty string means the payload was too long, since a built frame has at least 12 characters.
std::string encode_reply(std::uint8_t address, std::uint16_t sequence, std::string_view payload) {
  EncodedFrame frame = encode_frame(kReplyStart, address, payload, sequence);
  return frame.ok ? frame.bytes : std::string();
}

std::string encode_ack(std::uint8_t address, std::uint16_t sequence, std::uint16_t request_crc) {
  std::string out;
  out.reserve(kAckLength + 1);
  out.push_back(kReplyStart);
  append_uc_hex(out, address);
  append_ui_hex(out, sequence);
  append_ui_hex(out, request_crc);
  out.push_back(kFrameEnd);
  return out;
}

bool FrameDecoder::decode_data_frame(std::uint8_t in) {
  // A start character restarts assembly at any point, so a reply cut off midway is dropped and the
  // next one can still be decoded.
  if (in == static_cast<std::uint8_t>(kReplyStart)) {
    buffer_[0] = kReplyStart;
    count_ = 1;
    return false;
  }
  if (in == static_cast<std::uint8_t>(kFrameEnd) && count_ != 0) {
    const std::size_t count = count_;
    count_ = 0;
    // Length alone tells an acknowledgement from a reply, as both begin the same way. While
    // USB_AckReceived is still set, another 11-character frame fails this test and the next one
    // and is dropped, so the first one's fields stay intact until the flag is cleared.
    if (!USB_AckReceived && count == kAckLength) {
      USB_AckSource = static_cast<std::uint8_t>(buffer_[0]);
      USB_AckAdress = HexToUc(buffer_ + 1);
      USB_AckSequenceNr = HexToUi(buffer_ + 3);
      USB_AckChecksum = HexToUi(buffer_ + 7);
      USB_AckReceived = true;
      return true;
    }
    if (count >= kMinReplyLength) {
      // The last four characters are the CRC digits. With 13 characters the CRC covers the first
      // 9, and 13 - 11 = 2 payload characters start at offset 7.
      const std::uint16_t crc = crc16_xmodem(std::string_view(buffer_, count - 4));
      if (crc == HexToUi(buffer_ + count - 4)) {
        USB_FrameSource = static_cast<std::uint8_t>(buffer_[0]);
        USB_FrameAdress = HexToUc(buffer_ + 1);
        USB_FrameSequenceNr = HexToUi(buffer_ + 3);
        USB_FrameLength = count - 11;
        std::memcpy(USB_FrameData, buffer_ + 7, USB_FrameLength);
        USB_FrameData[USB_FrameLength] = '\0';
        USB_FrameReceived = true;
        return true;
      }
      ++crc_failures;
    }
    return false;
  }
  // Once 600 characters are stored, further ones are dropped, and the frame faces the CRC test
  // with its tail missing.
  if (count_ >= 1 && count_ < kFrameBufferSize) buffer_[count_++] = static_cast<char>(in);
  return false;
}

// Stopping after a completed frame lets the caller take the result before a later frame overwrites
// it; the caller then passes in the remaining bytes. Empty input returns 0.
std::size_t FrameDecoder::feed(std::string_view bytes) {
  frame_done_ = false;
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  while (i < n) {
    const char c = bytes[i];
    if (c == kReplyStart || c == kFrameEnd) {
      ++i;
      if (decode_data_frame(static_cast<std::uint8_t>(c))) {
        frame_done_ = true;
        return i;
      }
      continue;
    }
    // Everything up to the next start or end character is frame content:
    // stored while the frame has room, dropped before the first start.
    std::size_t j = i + 1;
    while (j < n && bytes[j] != kReplyStart && bytes[j] != kFrameEnd) ++j;
    if (count_ >= 1 && count_ < kFrameBufferSize) {
      // With 598 characters stored and a run of 5, only 2 are copied; i = j then skips the other
      // 3, as byte-by-byte decoding would.
      const std::size_t take = std::min(j - i, kFrameBufferSize - count_);
      std::memcpy(buffer_ + count_, bytes.data() + i, take);
      count_ += take;
    }
    i = j;
  }
  return n;
}

// The output is written only after the CRC matches, so a rejected request leaves its previous
// contents in place. A request without payload has 11 characters and fails the length test.
bool RequestDecoder::feed(std::uint8_t in, DecodedRequest& out) {
  if (in == static_cast<std::uint8_t>(kServiceChannel) || in == static_cast<std::uint8_t>(kControlChannel)) {
    buffer_[0] = static_cast<char>(in);
    count_ = 1;
    return false;
  }
  if (in == static_cast<std::uint8_t>(kFrameEnd) && count_ != 0) {
    const std::size_t count = count_;
    count_ = 0;
    if (count < kMinReplyLength) return false;
    const std::uint16_t crc = crc16_xmodem(std::string_view(buffer_, count - 4));
    if (crc != HexToUi(buffer_ + count - 4)) return false;
    out.start = buffer_[0];
    out.address = HexToUc(buffer_ + 1);
    out.sequence = static_cast<std::uint16_t>(HexToUi(buffer_ + 3));
    out.crc = crc;
    out.payload.assign(buffer_ + 7, count - 11);
    return true;
  }
  if (count_ >= 1 && count_ < kFrameBufferSize) buffer_[count_++] = static_cast<char>(in);
  return false;
}

}  // namespace qrm
