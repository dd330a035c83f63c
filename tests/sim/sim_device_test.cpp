/*
 * Talks to the simulated device at the level of single frames: a request is built, handled at a
 * given device time, and the answer bytes are decoded again. '%' requests go to the service
 * channel and '#' requests to the control channel, and the same command can be valid on one and
 * unknown on the other. The first tests pin the frame format, the later ones the parameters, texts
 * and identity behind it. Time is passed in as a number, so nothing here waits.
 */
#include "sim/sim_device.h"

#include <gtest/gtest.h>

#include "params/catalogue.h"
#include "sim/prng.h"
#include "sim_test_support.h"

namespace qrm::sim {
namespace {

using test::DeviceDriver;

// The default time of 1.0 s is past the start-up phase; a test that wants the device still
// starting must pass an earlier time.
std::string bytes_for(SimDevice& device, char start, std::uint8_t address, std::uint16_t seq,
                      std::string_view payload, double now = 1.0) {
  return device.handle(test::make_request(start, address, seq, payload), now).bytes;
}

// Frames checked character by character against frames worked out by hand
// (CRC-16/XMODEM over the start character through the payload).
TEST(SimDeviceFrames, RepliesAreByteExact) {
  SimDevice starting{SimConfig{}};
  // Read the frame as '!', address 00, sequence 0009, payload 00 and CRC 34F7.
  EXPECT_EQ(bytes_for(starting, '#', 0, 9, "?DS", 0.1), "!0000090034F7\r") << "Init at first";
  SimDevice device{SimConfig{}};
  // Sequence 42 comes back in hex as 002A.
  EXPECT_EQ(bytes_for(device, '%', 0, 42, "?IF"), "!00002A6270-QRM SW G01     1B9C\r");
  // The payload is the firmware version 425 as 01A9, then the build number 1 in eight digits.
  EXPECT_EQ(bytes_for(device, '%', 0, 8, "?VI"), "!00000801A900000001E55F\r");
  // The acknowledgement repeats the request's CRC (0845 here).
  EXPECT_EQ(bytes_for(device, '%', 0, 0x1234, "PS000200020100000001"), "!0012340845\r");
  // The parameter number 12345678 does not exist, so the payload is '+' and a two-digit error code
  // in place of a value.
  EXPECT_EQ(bytes_for(device, '%', 0, 7, "?PR1234567801"), "!000007+02860E\r");
}

// A client that does not check the acknowledgement's fields is caught by
// a wrong one: every field of every answer must belong to its request.
TEST(SimDeviceFrames, EveryAnswerCarriesTheRequestsAddressSequenceAndCrc) {
  SimConfig config;
  // An address other than the default 0 shows that the answer takes it from the request or the
  // device and not from a constant.
  config.hardware.address = 17;
  SimDevice device{config};
  Prng prng(7);
  for (int i = 0; i < 500; ++i) {
    const auto seq = static_cast<std::uint16_t>(prng.next());
    // Even rounds write a target between 20 and 28 to instance 01 and expect an acknowledgement;
    // odd rounds read the object temperature of instance 02 and expect a value.
    const bool set = (i % 2) == 0;
    const std::string payload =
        set ? "PS00020014" + hex2(1 + i % 2) + float_hex(20.0f + static_cast<float>(i % 10))
            : "?PR01020058" + hex2(1 + i % 2);
    const DecodedRequest req = test::make_request('%', 17, seq, payload);
    const test::Answer a = test::decode_answer(device.handle(req, 1.0 + i * 0.01).bytes);
    ASSERT_EQ(a.address, 17);
    ASSERT_EQ(a.sequence, seq);
    if (set) {
      ASSERT_TRUE(a.is_ack);
      // The acknowledgement has no payload; this CRC is what ties it to the exact request bytes.
      ASSERT_EQ(a.ack_checksum, req.crc);
    } else {
      ASSERT_TRUE(a.is_reply);
      // Eight hex digits are one 32-bit value.
      ASSERT_EQ(a.payload.size(), 8u);
    }
  }
}

TEST(SimDeviceFrames, AnswersOnlyItsOwnAddressAndNeverABroadcast) {
  SimConfig config;
  config.hardware.address = 3;
  DeviceDriver d(config);
  EXPECT_TRUE(d.raw('%', "?IF", 0).bytes.empty());
  EXPECT_TRUE(d.raw('%', "?IF", 4).bytes.empty());
  EXPECT_FALSE(d.raw('%', "?IF", 3).bytes.empty());
  // A broadcast is carried out: the baud-rate change takes effect unanswered.
  EXPECT_TRUE(d.raw('%', "CS000F4240", kBroadcastAddress).bytes.empty());
  // The silence alone would also fit a request that was ignored, so the effect is checked on the
  // device: 000F4240 hex is 1000000.
  EXPECT_EQ(d.device.expected_baud(), 1000000u);
}

// One refused request: the start character that picks the channel, the payload, and the error
// expected for it.
struct ErrorCase {
  char channel;
  const char* payload;
  DeviceError expected;
};

class SimDeviceErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(SimDeviceErrors, ErrorReplyCarriesTheCode) {
  // A new device per case, so no earlier write can change which error comes out.
  DeviceDriver d;
  const ErrorCase& c = GetParam();
  const test::Answer a = test::decode_answer(d.raw(c.channel, c.payload).bytes);
  ASSERT_TRUE(a.is_reply) << c.payload;
  // The code is sent as '+' and two hex digits, never as an acknowledgement, even for a refused
  // write.
  EXPECT_EQ(a.payload, "+" + hex2(static_cast<std::uint8_t>(c.expected))) << c.payload;
}

// The rows separate errors that lie close together. ?PR for 01020058 is malformed with the
// instance missing or with one digit too many, and gives an unknown instance with 03. In the ?PX
// row the count says 02, but the second entry lacks its instance, so the whole request is refused.
INSTANTIATE_TEST_SUITE_P(
    Table, SimDeviceErrors,
    ::testing::Values(ErrorCase{'%', "?XY", DeviceError::UnknownCommand},
                      ErrorCase{'%', "ZZ", DeviceError::UnknownCommand},
                      ErrorCase{'%', "", DeviceError::UnknownCommand},
                      ErrorCase{'#', "?PR0102005801", DeviceError::UnknownCommand},  // service channel only
                      ErrorCase{'%', "?VB1788010000000000E8", DeviceError::UnknownCommand},  // control only
                      ErrorCase{'%', "?PR0102FFFF01", DeviceError::UnknownId},
                      ErrorCase{'%', "?PR0102005803", DeviceError::UnknownInstance},
                      ErrorCase{'%', "?VR123401", DeviceError::UnknownId},
                      ErrorCase{'%', "?VR006403", DeviceError::UnknownInstance},
                      ErrorCase{'%', "PS0002001401C3480000", DeviceError::OutOfLimits},  // -200 °C
                      ErrorCase{'%', "PS000200020100000004", DeviceError::OutOfLimits},  // enable 4
                      ErrorCase{'%', "PS00020014017FC00000", DeviceError::OutOfLimits},  // NaN
                      ErrorCase{'%', "PS010200580141C80000", DeviceError::ReadOnly},     // live value
                      ErrorCase{'%', "?VR178801", DeviceError::WrongType},               // text as number
                      ErrorCase{'#', "?VB0064010000000000E8", DeviceError::WrongType},   // number as text
                      ErrorCase{'%', "?PR01020058", DeviceError::Malformed},
                      ErrorCase{'%', "?PR01020058010", DeviceError::Malformed},
                      ErrorCase{'%', "?PR0102005G01", DeviceError::Malformed},
                      ErrorCase{'%', "?PX02010200580101020058", DeviceError::Malformed},
                      ErrorCase{'%', "?IFX", DeviceError::Malformed},
                      ErrorCase{'#', "?RSCC5701000000000032", DeviceError::UnknownId},
                      ErrorCase{'#', "?RSCC5607000000000032", DeviceError::UnknownInstance}));

// Walks the catalogue that clients use and asks the device for each row, so a row the simulator
// does not know shows up by its label.
TEST(SimDeviceParameters, EveryCatalogueRowCanBeReadWithItsTypeAndLimits) {
  DeviceDriver d;
  int rows = 0;
  for (const CatalogueRow& row : catalogue()) {
    const std::string inst = hex2(row.instance);
    if (row.kind == RowKind::Text) {
      // Text rows are read with ?VB on the control channel: number, instance, offset 0, and room
      // for 00E8 hex, which is 232 bytes.
      const test::Answer a = d.control("?VB" + hex4(row.id) + inst + "00000000" + "00E8");
      ASSERT_TRUE(a.is_reply) << row.label;
      // 0001 is the length, so an unset text still counts its terminating NUL.
      EXPECT_EQ(a.payload.substr(0, 6), "000101") << row.label << ": one NUL byte";
      continue;
    }
    const test::Answer limits = d.service("?PL" + hex8(row.id) + inst);
    // Two digits of type and eight for each limit make 18. The length must hold before the offsets
    // 2 and 10 are used below.
    ASSERT_TRUE(limits.is_reply && limits.payload.size() == 18u) << row.label << " " << limits.payload;
    const std::string type = limits.payload.substr(0, 2);
    EXPECT_TRUE(type == "00" || type == "01") << row.label;
    if (row.kind == RowKind::Choice) {
      EXPECT_EQ(type, "01") << row.label << ": choices are integers";
    }
    const test::Answer value = d.service("?PR" + hex8(row.id) + inst);
    ASSERT_TRUE(value.is_reply && value.payload.size() == 8u) << row.label;
    // The default lies within the limits.
    const std::uint32_t raw = HexToUl(value.payload.c_str());
    // Integers are compared as signed, since FFFFFFFF stands for -1 and would look like a huge
    // value unsigned. Rows of type 00 get only the checks on form above.
    if (type == "01") {
      EXPECT_LE(static_cast<std::int32_t>(HexToUl(limits.payload.c_str() + 2)),
                static_cast<std::int32_t>(raw))
          << row.label;
      EXPECT_GE(static_cast<std::int32_t>(HexToUl(limits.payload.c_str() + 10)),
                static_cast<std::int32_t>(raw))
          << row.label;
    }
    ++rows;
  }
  // Keeps the loop from passing on an empty or much shortened catalogue; text rows are not
  // counted.
  EXPECT_GT(rows, 300);
}

// Type 01 is an integer and 00 a float. A value shown in tenths or hundredths is held as a whole
// number, so it must report 01 although the user sees a fraction.
TEST(SimDeviceParameters, TypesFollowTheDisplayScale) {
  DeviceDriver d;
  struct Case {
    std::uint32_t id;
    const char* type;
  } cases[] = {
      {0x01010023, "01"},  // firmware version, shown in hundredths
      {0x02010000, "01"},  // hardware version, hundredths
      {0x000100AE, "01"},  // watchdog, tenths of a second
      {0x01010020, "01"},  // error number
      {0x00020014, "00"},  // target temperature
      {0x01020058, "00"},  // object temperature
      {0x010200CE, "00"},  // control cycle time (shown as its reciprocal)
  };
  for (const Case& c : cases)
    EXPECT_EQ(d.service("?PL" + hex8(c.id) + "01").payload.substr(0, 2), c.type) << std::hex << c.id;
}

TEST(SimDeviceParameters, WritesAreCheckedAndKept) {
  DeviceDriver d;
  // Parameter 00020014, instance 01, then the eight digits of the float.
  EXPECT_TRUE(d.service("PS0002001401" + float_hex(42.5f)).is_ack);
  EXPECT_EQ(d.service("?PR0002001401").payload, float_hex(42.5f));
  EXPECT_EQ(d.service("?PR0002001402").payload, float_hex(25.0f)) << "the other channel keeps its own value";
  // A limits reply: integer with limits 0 and 3 for the output enable.
  EXPECT_EQ(d.service("?PL0002000201").payload, "01" + hex8(0) + hex8(3));
}

TEST(SimDeviceParameters, BulkReadAnswersInRequestOrder) {
  DeviceDriver d;
  d.service("PS0002001401" + float_hex(11.0f));
  d.service("PS0002001402" + float_hex(22.0f));
  std::string payload = "?PX32";  // 50 entries
  std::string expected;
  for (int i = 0; i < 50; ++i) {
    // An entry is eight digits of number and two of instance, alternating 01, 02, 01 and so on, so
    // a swapped or repeated value would show.
    payload += "00020014" + hex2(1 + i % 2);
    expected += float_hex(i % 2 ? 22.0f : 11.0f);
  }
  // The reply holds bare values with no numbers beside them; their order is the only link to the
  // entries.
  EXPECT_EQ(d.service(payload).payload, expected);
}

// The device type, and for 7360 also the hardware version, decides the upper limits of two choices
// and a supply value. The rows 299 and 300 sit on both sides of the change: the second limit goes
// from 4 to 6 and the voltage from 3.3 to 3.0.
TEST(SimDeviceParameters, DeviceTypeDecidesTheConverterChoices) {
  struct Case {
    std::uint32_t type, hw;
    const char* source_max;
    const char* output2_max;
    float vps;
  } cases[] = {
      {7357, 210, "00000007", "00000004", 3.3f}, {7360, 299, "00000007", "00000004", 3.3f},
      {7360, 300, "00000007", "00000006", 3.0f}, {7358, 100, "00000007", "00000006", 3.3f},
      {7362, 100, "00000007", "00000006", 3.0f},
  };
  for (const Case& c : cases) {
    SimConfig config;
    config.hardware.device_type = c.type;
    config.hardware.hardware_version = c.hw;
    DeviceDriver d(config);
    // Offset 10 skips the type and the lower limit, leaving the upper limit.
    EXPECT_EQ(d.service("?PL0002006401").payload.substr(10), c.source_max) << c.type;
    EXPECT_EQ(d.service("?PL000200D902").payload.substr(10), c.output2_max) << c.type;
    EXPECT_EQ(d.service("?PR0202001701").payload, float_hex(c.vps)) << c.type;
    // Type and version are also readable as plain integers, so 7357 comes back as 00001CBD.
    EXPECT_EQ(d.service("?VR006401").payload, hex8(c.type));
    EXPECT_EQ(d.service("?VR006501").payload, hex8(c.hw));
  }
}

TEST(SimDeviceTexts, TextWriteAndReadRoundTrip) {
  DeviceDriver d;
  // The NUL is part of what is sent: six characters and the NUL give a length of 0007.
  const std::string text = std::string("T=%.2f") + '\0';
  std::string hex;
  for (char c : text) hex += hex2(static_cast<std::uint8_t>(c));
  // The write carries number 1788, instance 02, offset 0, the length, 01 and then two hex digits
  // per byte.
  EXPECT_TRUE(d.control("VB178802"
                        "00000000" +
                        hex4(static_cast<std::uint32_t>(text.size())) + "01" + hex)
                  .is_ack);
  // 232 bytes are asked for, but the reply gives only the 7 stored ones and says so in its length.
  EXPECT_EQ(d.control("?VB178802"
                      "00000000"
                      "00E8")
                .payload,
            hex4(static_cast<std::uint32_t>(text.size())) + "01" + hex);
  // 233 bytes do not fit.
  std::string big;
  for (int i = 0; i < 233; ++i) big += "41";
  // 00E9 is 233, one more than the 00E8 that the read asks for.
  EXPECT_EQ(d.control("VB1788020000000000E901" + big).payload, "+04");
}

// Sets each identity value in the configuration and reads it back over the line.
TEST(SimDeviceIdentity, UniqueIdAndOptions) {
  SimConfig config;
  config.unique_id = {0x0012, 0x3A4F, 0x0000, 0x1C2D, 0x0001, 0x00FF};
  config.identification = "OTHER DEVICE";
  config.hardware.firmware_version = 300;
  config.hardware.build_number = 77;
  DeviceDriver d(config);
  // The six 16-bit words follow in order, four digits each with leading zeros kept.
  EXPECT_EQ(d.service("?ID").payload, "00123A4F00001C2D000100FF");
  // The text is filled with spaces to 20 characters.
  EXPECT_EQ(d.service("?IF").payload, "OTHER DEVICE        ");
  EXPECT_EQ(d.service("?VI").payload, "012C0000004D");
  // The version and build that ?VI packs together must agree with the two separate parameters.
  EXPECT_EQ(d.service("?PR0101002301").payload, hex8(300));
  EXPECT_EQ(d.service("?PR0101002401").payload, hex8(77));
}

TEST(SimDeviceAddress, SetAddressNeedsTypeAndSerial) {
  SimConfig config;
  config.hardware.device_type = 12;
  config.hardware.serial_number = 345;
  DeviceDriver d(config);
  // The payload is type, serial number and new address. It goes to address 255, and success is
  // silent too, so the result is read from the device. The serial 159 hex is 345 and matches; the
  // type 0 does not.
  EXPECT_TRUE(d.raw('#', "SA00000000000001590007", 255).bytes.empty());
  EXPECT_EQ(d.device.address(), 0) << "type does not match";
  // 0C hex is 12, so now both match and the new address 7 is taken.
  EXPECT_TRUE(d.raw('#', "SA0000000C000001590007", 255).bytes.empty());
  EXPECT_EQ(d.device.address(), 7);
  // The change holds at once: the old address 0 gets no answer any more.
  EXPECT_TRUE(d.service("?IF", 0).bytes.empty());
  EXPECT_TRUE(d.service("?IF", 7).is_reply);
}

}  // namespace
}  // namespace qrm::sim
