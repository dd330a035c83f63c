#pragma once
// The device's frame format: every number is a fixed count of hexadecimal
// digits, every frame is printable ASCII ended by a carriage return, and every
// request and reply carries a CRC-16/XMODEM.
//
//   request      "%" or "#"  AA  SSSS  payload  CCCC  CR
//   reply        "!"         AA  SSSS  payload  CCCC  CR
//   acknowledge  "!"         AA  SSSS  EEEE          CR   (EEEE echoes the request's CRC)

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qrm {

inline constexpr char kServiceChannel = '%';
inline constexpr char kControlChannel = '#';
inline constexpr char kReplyStart = '!';
inline constexpr char kFrameEnd = '\r';
inline constexpr std::uint8_t kBroadcastAddress = 255;

inline constexpr std::size_t kFrameBufferSize = 600;
// The encoder's 600-byte buffer holds the 12 frame characters and a NUL.
inline constexpr std::size_t kMaxPayload = kFrameBufferSize - 13;
inline constexpr std::size_t kAckLength = 11;
inline constexpr std::size_t kMinReplyLength = 12;

// --- CRC-16/XMODEM --------------------------------------------------------
// One table step: table[(n >> 8) ^ m] ^ ((n & 0xFF) << 8), cut to 16 bits.
std::uint16_t CalcCRC(std::uint16_t n, std::uint8_t m);
std::uint16_t crc16_xmodem(std::string_view bytes, std::uint16_t start = 0);

// --- hexadecimal field encoders (uppercase, no terminator) ------------------
void AddDigitHex(char* array, std::uint8_t value);
void AddUcHex(char* ucArray, std::uint8_t ucValue);
void AddUiHex(char* ucArray, std::uint32_t uiValue);  // low 16 bits only
void AddUlHex(char* array, std::uint32_t value);
void AddSlHex(char* array, std::int32_t value);
void AddFloatHex(char* array, float fvalue);
void AddScArrayHex(char* array, const std::uint8_t* InputArray, std::uint32_t Length);

// Appending forms for building payloads in a std::string.
void append_uc_hex(std::string& out, std::uint8_t value);
void append_ui_hex(std::string& out, std::uint32_t value);
void append_ul_hex(std::string& out, std::uint32_t value);
void append_sl_hex(std::string& out, std::int32_t value);
void append_float_hex(std::string& out, float value);

// The same fields as strings of their own: 8, 4 and 2 digits, and a float's
// bits in 8 digits.
std::string hex8(std::uint32_t value);
std::string hex4(std::uint32_t value);
std::string hex2(std::uint32_t value);
std::string float_hex(float value);

// --- hexadecimal field decoders (either case; a non-digit reads as 0) -------
std::uint8_t HEXtoNr(char uc);
std::uint8_t HEXtoChar(char uchigh, char uclow);
std::uint8_t HexToDigit(const char* uc);
std::uint8_t HexToUc(const char* uc);
std::uint32_t HexToUi(const char* uc);
std::uint32_t HexToUl(const char* in);
std::int32_t HexToSl(const char* in);
float HexToFloat(const char* in);
void HexToUcArray(std::uint8_t* array, const char* InputArray, std::uint32_t Length);

bool IsArrayEqual(std::uint32_t uiLength, const std::uint8_t* uc1, const std::uint8_t* uc2);

float float_from_bits(std::uint32_t bits);
std::uint32_t float_bits(float value);

// --- frame encoder ----------------------------------------------------------
struct EncodedFrame {
  bool ok = false;        // false: payload longer than kMaxPayload; nothing built
  std::uint16_t crc = 0;  // CRC of start character through payload
  std::string bytes;      // the 12 + N characters to send
};

EncodedFrame encode_frame(char start, std::uint8_t address, std::string_view payload, std::uint16_t sequence);

// The device side builds replies and acknowledgements the same way.
std::string encode_reply(std::uint8_t address, std::uint16_t sequence, std::string_view payload);
std::string encode_ack(std::uint8_t address, std::uint16_t sequence, std::uint16_t request_crc);

// --- frame decoder ----------------------------------------------------------
// Assembles frames byte by byte. Its results are shared by both links; the
// transactions clear the two booleans when they take a frame.
class FrameDecoder {
 public:
  // Returns true when this byte completed a reply or an acknowledgement.
  bool decode_data_frame(std::uint8_t in);
  // The same as calling decode_data_frame for each byte in order and stopping
  // after the byte that completes a frame, but copies runs of frame content at
  // once. Returns the number of bytes taken; frame_done() tells whether the
  // last of them completed a frame.
  std::size_t feed(std::string_view bytes);
  bool frame_done() const { return frame_done_; }
  void reset() { count_ = 0; }

  // Reply frame.
  bool USB_FrameReceived = false;
  std::uint8_t USB_FrameSource = 0;
  std::uint8_t USB_FrameAdress = 0;
  std::uint32_t USB_FrameSequenceNr = 0;
  char USB_FrameData[kFrameBufferSize] = {};
  std::size_t USB_FrameLength = 0;  // payload characters before the NUL

  // Acknowledgement frame.
  bool USB_AckReceived = false;
  std::uint8_t USB_AckSource = 0;
  std::uint8_t USB_AckAdress = 0;
  std::uint32_t USB_AckSequenceNr = 0;
  std::uint32_t USB_AckChecksum = 0;

  std::string_view payload() const { return {USB_FrameData, USB_FrameLength}; }

  // Replies dropped because their CRC did not match, since the decoder was
  // made; the transactions tell a damaged answer from a missing one by it.
  std::uint64_t crc_failures = 0;

 private:
  char buffer_[kFrameBufferSize] = {};
  std::size_t count_ = 0;
  bool frame_done_ = false;
};

// The device's view: request frames ("%" or "#") assembled and checked the same
// way; used by the simulator and by tests that play the device.
struct DecodedRequest {
  char start = 0;
  std::uint8_t address = 0;
  std::uint16_t sequence = 0;
  std::uint16_t crc = 0;
  std::string payload;
};

class RequestDecoder {
 public:
  // Returns true when this byte completed a request with a valid CRC.
  bool feed(std::uint8_t in, DecodedRequest& out);

 private:
  char buffer_[kFrameBufferSize] = {};
  std::size_t count_ = 0;
};

}  // namespace qrm
