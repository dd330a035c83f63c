// The device's procedures: lookup tables, single-setting download, boot
// loader, auto-tuning, recorder, reset and the boot-loader jump.
#include <gtest/gtest.h>

#include "sim/crc32_words.h"
#include "sim/settings_download.h"
#include "sim/sim_device.h"
#include "sim_test_support.h"

namespace qrm::sim {
namespace {

using test::DeviceDriver;

// Builds the "?LT1" page write: eight hex digits of page number, then the page data. Data shorter
// than a page is filled up with '0' digits, because a write that carries less than a full page is
// answered with "+07". Data longer than a page would be cut off by the same resize.
std::string page_payload(std::uint32_t page, const std::string& hex_bytes) {
  std::string data = hex_bytes;
  data.resize(2 * kLutPageBytes, '0');
  return "?LT1" + hex8(page) + data;
}

// The example table: TABLE_INFO START 1; LIN_RAMP_TIME 60000 25.5;
// WAIT TIME 1000; TABLE_INFO END 1; EOF with its CRC.
const std::string kExamplePage0 =
    "00000000010000000360EA000000CC4105010000E80300000001000001000000FE00000096C53BE8";

TEST(SimLookupTable, ExampleTableIsAcceptedAndItsCrcIsTheDocumentedOne) {
  // These are the first eight words of kExamplePage0, read as little-endian 32-bit values: the
  // bytes 03 60 EA 00 become 0x00EA6003, which is type 03 in the low byte and 60000 (0xEA60) above
  // it. The EOF word FE000000 is not part of the sum. The CRC follows it in the page as 96C53BE8,
  // the byte-swapped form of 0xE83BC596.
  const std::uint32_t words[] = {0x00000000, 0x00000001, 0x00EA6003, 0x41CC0000,
                                 0x00000105, 0x000003E8, 0x00000100, 0x00000001};
  EXPECT_EQ(crc32_words(words), 0xE83BC596u);
  const std::uint32_t single[] = {0x00000008, 0x00000000};
  EXPECT_EQ(crc32_words(single), 0x28EDBC5Fu);

  DeviceDriver d;
  // Writing a page and checking the table are separate steps: "2" says the page was taken, and
  // only "?LT2" looks at the contents, with "0" for a valid table.
  EXPECT_EQ(d.control(page_payload(0, kExamplePage0)).payload, "2");
  EXPECT_EQ(d.control("?LT2").payload, "0");
  EXPECT_EQ(d.service("?VR" + hex4(52002) + "01").payload, hex8(3)) << "Ready (Data Table OK)";
  EXPECT_EQ(d.service("?VR" + hex4(52011) + "02").payload, hex8(1)) << "one sub table";
}

TEST(SimLookupTable, WrongCrcOrNoEofIsRefused) {
  DeviceDriver d;
  std::string bad = kExamplePage0;
  // The last digit goes from 8 to 9, so the stored CRC byte E8 becomes E9. The page write below
  // still succeeds, since the CRC is compared only at "?LT2".
  bad[bad.size() - 1] = '9';  // CRC's last byte
  EXPECT_EQ(d.control(page_payload(0, bad)).payload, "2");
  EXPECT_EQ(d.control("?LT2").payload, "3");
  EXPECT_EQ(d.service("?VR" + hex4(52002) + "01").payload, hex8(1)) << "Table Data not valid";
  // An empty body gives a page of zeros, which overwrites page 0 and takes the EOF record away
  // with it.
  EXPECT_EQ(d.control(page_payload(0, "")).payload, "2");
  EXPECT_EQ(d.control("?LT2").payload, "3") << "no EOF record at all";
  EXPECT_EQ(d.control(page_payload(256, "")).payload, "3") << "beyond the table memory";
  // One data byte in place of a full page is a malformed request, so the answer is an error reply
  // and not one of the "?LT1" status digits.
  EXPECT_EQ(d.control("?LT1" + hex8(0) + "00").payload, "+07");
}

TEST(SimLookupTable, ExecutionRampsTheTargetAndTracksTheRecord) {
  DeviceDriver d;
  d.control(page_payload(0, kExamplePage0));
  d.control("?LT2");
  // The sub table is chosen through 52010 before 52000 starts the run. An ID that is not in the
  // table shows up only at the start, as the last lines of this test do with ID 9.
  d.service("VS" + hex4(52010) + "01" + hex8(1));
  d.service("VS" + hex4(52012) + "01" + hex8(1));
  d.service("VS" + hex4(52000) + "01" + hex8(1));
  d.run_for(0.05);
  EXPECT_EQ(d.service("?VR" + hex4(52002) + "01").payload, hex8(4)) << "Executing";
  EXPECT_EQ(d.service("?VR" + hex4(52003) + "01").payload, hex8(1)) << "on the ramp record";
  // The run is now at about 30.05 s of the 60 s ramp, so the target is near 25 + 0.5 * 30.05 / 60
  // = 25.2504.
  d.run_for(30.0);
  const float halfway = HexToFloat(d.service("?PR010200A201").payload.c_str());
  EXPECT_NEAR(halfway, 25.25f, 0.1f) << "linear ramp from 25 to 25.5 over 60 s";
  // At about 60.55 s the ramp is over, and the 1000 ms wait lasts until about 61 s, so this
  // reading falls inside the wait record.
  d.run_for(30.5);
  EXPECT_EQ(d.service("?VR" + hex4(52003) + "01").payload, hex8(2)) << "waiting";
  d.run_for(1.5);
  EXPECT_EQ(d.service("?VR" + hex4(52002) + "01").payload, hex8(3)) << "done";
  EXPECT_EQ(d.service("?VR" + hex4(52002) + "02").payload, hex8(3)) << "the other channel never ran";

  // Channel 2 is used because it is still idle, which leaves the finished run on channel 1 out of
  // the picture.
  d.service("VS" + hex4(52010) + "02" + hex8(9));
  d.service("VS" + hex4(52000) + "02" + hex8(1));
  EXPECT_EQ(d.service("?VR" + hex4(52002) + "02").payload, hex8(6)) << "Sub Table ID not found!";
}

// With a busy rate of 0.5 the same page write is answered by "1" (busy) or "2" (taken). The 40
// answers joined together form a fingerprint of the random sequence: equal seeds must repeat it,
// and different seeds must not.
TEST(SimLookupTable, BusyRepliesComeFromTheSeed) {
  auto run = [](std::uint64_t seed) {
    SimConfig config;
    config.lut_busy_rate = 0.5;
    config.seed = seed;
    DeviceDriver d(config);
    std::string replies;
    for (int i = 0; i < 40; ++i) replies += d.control(page_payload(0, kExamplePage0)).payload;
    return replies;
  };
  EXPECT_EQ(run(3), run(3));
  EXPECT_NE(run(3), run(4));
  EXPECT_NE(run(3).find('1'), std::string::npos);
  EXPECT_NE(run(3).find('2'), std::string::npos);
}

TEST(SimSettingsDownload, RecordWithTheDevicesCheckValueIsTakenAnotherBuildIsRefused) {
  // Check value worked out separately for id 0x00020002, instance 1, value 1,
  // "6270-QRM SW G01     ", version 425, build 1.
  const std::string record =
      "0002000201"
      "00000001"
      "42B79993";
  // A record is 26 hex digits: eight for the id, two for the instance, eight for the value and
  // eight for the check value. The identification, version and build go into the check value but
  // are not sent, so the device has to work it out with its own.
  EXPECT_EQ(make_setting_record(0x00020002, 1, 1, kDefaultIdentification, 425, 1), record);

  DeviceDriver d;
  EXPECT_EQ(d.control("?SD" + record).payload, "0");
  EXPECT_EQ(d.service("?PR0002000201").payload, hex8(1)) << "applied: Static ON";

  SimConfig other;
  // Only the build number differs from the first device. That alone makes the check value wrong,
  // and the setting must keep its old value 0.
  other.hardware.build_number = 2;
  DeviceDriver e(other);
  EXPECT_EQ(e.control("?SD" + record).payload, "1");
  EXPECT_EQ(e.service("?PR0002000201").payload, hex8(0)) << "not applied";
  EXPECT_EQ(e.control("?SD0002000201").payload, "1") << "not a record";
  // A correct check value for a value outside the limits: taken apart, not applied.
  EXPECT_EQ(e.control("?SD" + make_setting_record(0x00020002, 1, 9, kDefaultIdentification, 425, 2)).payload,
            "2");
}

// Intel HEX helpers.
std::string hex_record(std::uint8_t type, std::uint16_t offset, const std::vector<std::uint8_t>& data) {
  std::string r = ":" + hex2(static_cast<std::uint32_t>(data.size())) + hex4(offset) + hex2(type);
  // The checksum covers the length, both offset bytes, the type and the data, kept to eight bits.
  std::uint8_t sum = static_cast<std::uint8_t>(data.size() + (offset >> 8) + (offset & 0xFF) + type);
  for (std::uint8_t b : data) {
    r += hex2(b);
    sum = static_cast<std::uint8_t>(sum + b);
  }
  // The last byte is the two's complement of the sum, so that all bytes of a record add up to zero
  // modulo 256. The end record has the sum 1 and becomes ":00000001FF". For a sum of 0 the cast
  // turns 0x100 into 00.
  return r + hex2(static_cast<std::uint8_t>(0x100 - sum));
}

// Wraps HEX text in a data message. The length field counts characters of text, not decoded bytes:
// the 11 characters of an end record give 0000000B.
std::string bs(const std::string& data) {
  return "?BS" + hex8(static_cast<std::uint32_t>(data.size())) + data;
}

// Reads the hex status word of a boot loader answer. The tests here look at two bits: 8 says that
// the request failed, 4 that a complete image is in place.
std::uint32_t status_word(const test::Answer& a) { return HexToUl(a.payload.c_str()); }

// Walks through the whole update in the order the boot loader demands: activate (1), erase (2),
// data messages, status query (0), start (4). Data sent before the first two steps is refused, as
// the next test shows.
TEST(SimBootLoader, CompleteImageChecksAndStartsWithItsVersion) {
  SimConfig config;
  config.erase_time_s = 3.0;
  config.reboot_time_s = 1.0;
  DeviceDriver d(config);
  EXPECT_EQ(status_word(d.service("?BC00000001")) & 8u, 0u);
  EXPECT_EQ(d.service("?DS").payload, "04") << "Bootloader";
  // raw() is used here because the delay is part of DeviceOutput and is lost once the answer has
  // been decoded.
  const DeviceOutput erase = d.raw('%', "?BC00000002");
  EXPECT_DOUBLE_EQ(erase.delay_s, 3.0);
  // The version word 430 (0x01AE) sits in the image at its fixed place.
  const std::string lines = hex_record(4, 0, {0x08, 0x00}) +
                            hex_record(0, 0x01F8, {0xAE, 0x01, 0, 0, 7, 0, 0, 0}) +
                            hex_record(0, 0x0200, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
  // The type 4 record sets the upper address half to 0x0800, so the following offsets count from
  // 0x08000000. Without it the data records would have no flash address to go with their 16-bit
  // offsets.
  EXPECT_EQ(status_word(d.service(bs(lines))) & 8u, 0u);
  EXPECT_EQ(status_word(d.service("?BC00000000")) & 4u, 0u) << "no end record yet";
  EXPECT_EQ(status_word(d.service(bs(hex_record(1, 0, {})))) & 8u, 0u);
  EXPECT_NE(status_word(d.service("?BC00000000")) & 4u, 0u);
  const DeviceOutput start = d.raw('%', "?BC00000004");
  EXPECT_EQ(start.action, LinkAction::Reboot);
  EXPECT_TRUE(d.raw('%', "?IF").bytes.empty()) << "restarting";
  // The restart takes 1.0 s, so after 1.2 s the device answers again but is still in Init, which
  // the "?DS" query below relies on.
  d.run_for(1.2);
  // The reply is four digits of version and eight of build. Both come from the record at offset
  // 0x01F8: AE 01 is 0x01AE in little-endian order, and the 07 four bytes later is the build.
  EXPECT_EQ(d.service("?VI").payload, "01AE00000007");
  EXPECT_EQ(d.service("?DS").payload, "00") << "Init after the restart";
}

TEST(SimBootLoader, BadRecordsSetTheFailureBitAndSpoilTheImage) {
  const std::string good = hex_record(4, 0, {0x08, 0x00});
  std::string bad_sum = hex_record(0, 0, {1, 2, 3});
  // Changes the last checksum digit to one that is certain to differ. Here the bytes sum to 9, the
  // checksum is F7, and it becomes F0.
  bad_sum.back() = bad_sum.back() == '0' ? '1' : '0';
  const std::string cases[] = {
      bad_sum,
      hex_record(0x07, 0, {}),                                 // unknown record type
      hex_record(4, 0, {0x20, 0x00}) + hex_record(0, 0, {1}),  // outside the flash
      ":0300000001020",                                        // cut short
      "0300000001020304F5",                                    // no colon
      ":03000000010G03F5",                                     // not hex
  };
  // Each bad record meets a fresh device that has already taken a good one, so the failure bit can
  // only come from the record under test.
  for (const std::string& c : cases) {
    DeviceDriver d;
    d.service("?BC00000001");
    d.service("?BC00000002");
    d.service(bs(good));
    EXPECT_NE(status_word(d.service(bs(c))) & 8u, 0u) << c;
    // The end record is well formed, but it must not make a spoiled image count as complete: bit 4
    // stays clear and the start request fails.
    d.service(bs(hex_record(1, 0, {})));
    EXPECT_EQ(status_word(d.service("?BC00000000")) & 4u, 0u) << c;
    EXPECT_NE(status_word(d.service("?BC00000004")) & 8u, 0u) << c << ": no start";
  }
  DeviceDriver d;
  EXPECT_NE(status_word(d.service(bs(good))) & 8u, 0u) << "data before activate and erase";
  d.service("?BC00000001");
  d.service("?BC00000002");
  // The field announces 5 characters while the record that follows has 15.
  EXPECT_NE(status_word(d.service("?BS00000005" + good)) & 8u, 0u) << "length field does not match";
}

TEST(SimBootLoader, FirmwareAfterOptionWins) {
  SimConfig config;
  // The image below has only two bytes at offset 0 and nothing at the version's place 0x01F8. The
  // version after the restart is therefore the configured 300, which is 012C in hex.
  config.firmware_after_update = 300;
  DeviceDriver d(config);
  d.service("?BC00000001");
  d.service("?BC00000002");
  d.service(bs(hex_record(4, 0, {0x08, 0x00}) + hex_record(0, 0, {1, 2}) + hex_record(1, 0, {})));
  d.service("?BC00000000");
  d.service("?BC00000004");
  d.run_for(2.0);
  EXPECT_EQ(d.service("?VI").payload.substr(0, 4), "012C");
}

TEST(SimBootLoader, ARetriedDataMessageIsAnsweredAgainButTakenOnce) {
  DeviceDriver d;
  d.service("?BC00000001");
  d.service("?BC00000002");
  const std::string first = bs(hex_record(4, 0, {0x08, 0x00}) + hex_record(0, 0, {1, 2}));
  const std::uint32_t word = status_word(d.service(first));
  EXPECT_EQ(word & 8u, 0u);
  // The host lost the answer and sends the same frame again.
  const DecodedRequest again = d.last_request;
  // The stored request goes straight to the device, because service() would give it a new sequence
  // number. The same number marks it as a repeat, so the device returns the earlier status word
  // without writing the data a second time.
  EXPECT_EQ(status_word(test::decode_answer(d.device.handle(again, d.now).bytes)), word);
  // The same data under a new sequence number is a second write of the
  // same bytes, which flash refuses.
  d.service(bs(hex_record(1, 0, {})));
  EXPECT_NE(status_word(d.service("?BC00000000")) & 4u, 0u) << "the image is whole";
  // Erasing makes the flash writable again, so the first send below is taken. The second has a new
  // sequence number, counts as a new write to used flash and sets the failure bit.
  d.service("?BC00000002");
  d.service(first);
  EXPECT_NE(status_word(d.service(first)) & 8u, 0u) << "a new frame with the same records";
}

TEST(SimBootLoader, FaultOptionsRefuseTheirStep) {
  const std::string image = bs(hex_record(4, 0, {0x08, 0x00}) + hex_record(0, 0, {1, 2}));
  const std::string end = bs(hex_record(1, 0, {}));
  // Each case switches on one fault and names the request that must fail. "data:2" counts data
  // messages, not requests: the image at index 2 is the first and the end record at index 3 the
  // second.
  struct Case {
    const char* name;
    BootFaults faults;
    int failing_request;  // index into the sequence below
  } cases[] = {
      {"activate", {.activate = true}, 0}, {"erase", {.erase = true}, 1}, {"data:2", {.data_message = 2}, 3},
      {"check", {.check = true}, 4},       {"start", {.start = true}, 5},
  };
  for (const Case& c : cases) {
    SimConfig config;
    config.boot_faults = c.faults;
    DeviceDriver d(config);
    const std::string sequence[] = {"?BC00000001", "?BC00000002", image, end, "?BC00000000", "?BC00000004"};
    // The sequence stops at the failing request, so the requests before it must all pass and the
    // last one must not.
    for (int i = 0; i <= c.failing_request; ++i) {
      const DeviceOutput out = d.raw('%', sequence[i]);
      const std::uint32_t word = status_word(test::decode_answer(out.bytes));
      EXPECT_EQ((word & 8u) != 0, i == c.failing_request) << c.name << " request " << i;
      // A refused start must not restart the device either. The start request is reached only in
      // the case where it is meant to fail, so no request in this loop may ask for a reboot.
      EXPECT_EQ(out.action, LinkAction::None) << c.name << " request " << i;
    }
  }
}

// Selects the temperature controller for a channel and switches its output on. Auto-tuning depends
// on this: a device without it refuses the run with error 173, as the CancelAndFailure test shows.
void enable_controller(DeviceDriver& d, int inst) {
  d.service("PS00020000" + hex2(inst) + hex8(2));  // temperature controller
  d.service("PS00020002" + hex2(inst) + hex8(1));  // static on
}

TEST(SimAutoTune, RunGoesThroughItsStatesAndEndsWithResults) {
  DeviceDriver d;
  d.service("PS0002001401" + float_hex(20.0f));  // the run starts by ramping there
  enable_controller(d, 1);
  d.service("VS" + hex4(51000) + "01" + hex8(1));
  std::vector<int> seen;
  // Starting at -1 lets a first reading of 0 count as no step back.
  float last_progress = -1;
  bool progress_rises = true;
  // The limit of 400 simulated seconds makes a run that never finishes fail on the list of states
  // and not hang the test.
  for (int i = 0; i < 400; ++i) {
    d.run_for(1.0);
    const int status = static_cast<int>(HexToUl(d.service("?VR" + hex4(51020) + "01").payload.c_str()));
    const float progress = HexToFloat(d.service("?VR" + hex4(51021) + "01").payload.c_str());
    if (progress < last_progress) progress_rises = false;
    last_progress = progress;
    // A state is noted only when it changes. The expected list 1, 2, 3, 4 thus also proves that
    // the run skips no state at one reading per second and never goes back.
    if (seen.empty() || seen.back() != status) seen.push_back(status);
    if (status == 4) break;
  }
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4}));
  EXPECT_TRUE(progress_rises);
  EXPECT_FLOAT_EQ(last_progress, 100.0f);
  const float kp = HexToFloat(d.service("?VR" + hex4(51014) + "01").payload.c_str());
  const float ti = HexToFloat(d.service("?VR" + hex4(51015) + "01").payload.c_str());
  EXPECT_GT(kp, 1.0f);
  EXPECT_GT(ti, 1.0f);
  EXPECT_EQ(d.service("?VR" + hex4(51020) + "02").payload, hex8(0)) << "channel 2 idle";
}

TEST(SimAutoTune, CancelAndFailure) {
  DeviceDriver d;
  enable_controller(d, 2);
  d.service("VS" + hex4(51000) + "02" + hex8(1));
  d.run_for(1.0);
  // 51001 cancels the run, and the status must drop back to 0, the value of a channel that never
  // ran, not to the failure value 10.
  d.service("VS" + hex4(51001) + "02" + hex8(1));
  EXPECT_EQ(d.service("?VR" + hex4(51020) + "02").payload, hex8(0));

  SimConfig config;
  config.tune_fail_at = 50;
  DeviceDriver f(config);
  enable_controller(f, 1);
  f.service("VS" + hex4(51000) + "01" + hex8(1));
  for (int i = 0; i < 400; ++i) f.run_for(1.0);
  EXPECT_EQ(f.service("?VR" + hex4(51020) + "01").payload, hex8(10));
  EXPECT_EQ(f.service("?PR0101002001").payload, hex8(171)) << "error number";
  EXPECT_EQ(f.service("?DS").payload, "03");

  // No time passes between the start and the query, so the refusal has to come from the start
  // command itself.
  DeviceDriver off;  // output off: refused at once
  off.service("VS" + hex4(51000) + "01" + hex8(1));
  EXPECT_EQ(off.service("?VR" + hex4(51020) + "01").payload, hex8(10));
  EXPECT_EQ(off.service("?PR0101002001").payload, hex8(173));
}

TEST(SimPhysics, ControllerReachesTargetAndStabilityIsReported) {
  DeviceDriver d;
  EXPECT_EQ(d.service("?DS").payload, "01") << "Ready with outputs off";
  // The target lies below the 25 degrees of rest, so the controller has to cool. That is what
  // gives the current and the sink temperature below their expected signs.
  d.service("PS0002001401" + float_hex(15.0f));
  d.service("PS0002001C01" + float_hex(40.0f));  // Kp
  d.service("PS0002001E01" + float_hex(30.0f));  // Ti
  d.service("PS0002001A01" + float_hex(1.0f));   // ramp
  enable_controller(d, 1);
  EXPECT_EQ(d.service("?DS").payload, "02") << "Run";
  d.run_for(400.0);
  const float t = HexToFloat(d.service("?PR0102005801").payload.c_str());
  EXPECT_NEAR(t, 15.0f, 0.3f);
  EXPECT_EQ(d.service("?PR0102008401").payload, hex8(2)) << "stable";
  EXPECT_EQ(d.service("?PR0102008402").payload, hex8(0)) << "channel 2 not controlling";
  const float current = HexToFloat(d.service("?PR0102001701").payload.c_str());
  EXPECT_GT(current, 0.0f) << "positive current cools";
  const float sink = HexToFloat(d.service("?PR0102005A01").payload.c_str());
  EXPECT_GT(sink, 25.0f) << "the sink takes the heat";
}

TEST(SimPhysics, CrossingTheObjectLimitLatchesError138) {
  DeviceDriver d;
  d.service("PS0002003801" + float_hex(20.0f));  // upper threshold below the ambient temperature
  d.run_for(0.1);
  EXPECT_EQ(d.service("?DS").payload, "03");
  EXPECT_EQ(d.service("?PR0101002001").payload, hex8(138));
  EXPECT_EQ(d.service("?PR0101002501").payload, hex8(1)) << "instance";
  // This takes the cause of the error away, so the error state that remains can only be the latch.
  d.service("PS0002003801" + float_hex(100.0f));
  EXPECT_EQ(d.service("?DS").payload, "03") << "errors stay until reset";
  // Reset: acknowledged, silent while restarting, back through Init to Ready.
  const DeviceOutput rs = d.raw('%', "RS");
  EXPECT_TRUE(test::decode_answer(rs.bytes).is_ack);
  EXPECT_EQ(rs.action, LinkAction::Reboot);
  // The state is read from the object because the link is silent during the restart and "?DS" gets
  // no answer.
  EXPECT_EQ(d.device.state(), device_state::kResetting);
  EXPECT_TRUE(d.raw('%', "?DS").bytes.empty());
  d.run_for(1.1);
  EXPECT_EQ(d.service("?DS").payload, "00");
  d.run_for(1.0);
  EXPECT_EQ(d.service("?DS").payload, "01");
  EXPECT_EQ(d.service("?PR0101002001").payload, hex8(0));
}

TEST(SimPhysics, ResetOnTheControlChannelAndBaudRateAfterReset) {
  DeviceDriver d;
  // 000F4240 is 1000000 in hex. The speed change goes out under the broadcast address, and the
  // restart below brings the initial speed back.
  d.raw('%', "CS000F4240", kBroadcastAddress);
  EXPECT_EQ(d.device.expected_baud(), 1000000u);
  EXPECT_TRUE(d.control("RS").is_ack);
  d.run_for(1.5);
  EXPECT_EQ(d.device.expected_baud(), kInitialBaudRate);
  EXPECT_TRUE(d.control("JB").is_reply) << "the jump is a service-channel command";
  EXPECT_TRUE(d.service("JB").is_ack);
  EXPECT_FALSE(d.device.answering());
  EXPECT_TRUE(d.raw('%', "?IF").bytes.empty());
}

TEST(SimRecorder, PositionsDataBlocksAndTheMoreFlag) {
  DeviceDriver d;
  const std::uint32_t start = HexToUi(d.control("?RSCC560100").payload.c_str());
  d.run_for(1.0);  // 80 sets at 80 Hz
  // A read names the first position wanted and a maximum count, here 0x0032 = 50. The answer has a
  // header of ten digits (next position, more flag, count), then eight digits for each float, so
  // 50 samples make 410 digits.
  const test::Answer first = d.control("?RSCC560101" + hex4(start) + "0032");
  ASSERT_EQ(first.payload.size(), 10u + 8 * 50);
  EXPECT_EQ(first.payload.substr(0, 4), hex4(start + 50));
  EXPECT_EQ(first.payload.substr(4, 2), "01") << "more waiting";
  EXPECT_EQ(first.payload.substr(6, 4), "0032");
  EXPECT_EQ(first.payload.substr(10, 8), float_hex(25.0f)) << "object temperature at rest";
  const test::Answer second = d.control("?RSCC560101" + hex4(start + 50) + "0032");
  const std::uint32_t n = HexToUi(second.payload.c_str() + 6);
  EXPECT_EQ(second.payload.substr(4, 2), "00");
  // The next position is the requested start plus the samples delivered, so a client can go on
  // from there without gaps. The clock stands still between the reads, so it also equals the
  // recorder's current position.
  EXPECT_EQ(HexToUi(second.payload.c_str()), start + 50 + n);
  EXPECT_EQ(start + 50 + n, HexToUi(d.control("?RSCC560100").payload.c_str()));
  // Reading takes nothing out of the recorder: the first sets can be fetched again from the old
  // start.
  EXPECT_EQ(d.control("?RSCC560101" + hex4(start) + "0005").payload.substr(6, 4), "0005");
}

TEST(SimRecorder, RateFollowsControlSpeedAndDeviceType) {
  struct Case {
    std::uint32_t type;
    int speed;
    int per_10s;
  } cases[] = {{7357, 0, 100}, {7357, 1, 800}, {7358, 1, 900}, {7357, 2, 10}};
  for (const Case& c : cases) {
    SimConfig config;
    config.hardware.device_type = c.type;
    DeviceDriver d(config);
    d.service("PS000200BC01" + hex8(static_cast<std::uint32_t>(c.speed)));
    const std::uint32_t a = HexToUi(d.control("?RSCC560100").payload.c_str());
    d.run_for(10.0);
    const std::uint32_t b = HexToUi(d.control("?RSCC560100").payload.c_str());
    // The 16-bit cast keeps the difference right across a wrap: from 65500 to 300 it gives 336.
    // One set of tolerance covers where the sampling instants fall within the ten seconds.
    EXPECT_NEAR(static_cast<int>(static_cast<std::uint16_t>(b - a)), c.per_10s, 1)
        << c.type << " " << c.speed;
  }
}

TEST(SimRecorder, CounterPatternFromAChosenStartAcrossTheWrap) {
  SimConfig config;
  config.hardware.device_type = 7358;
  // Numbering begins six positions before the wrap, so 65535 is soon followed by 0.
  config.recorder_start = 65530;
  config.recorder_counter_pattern = true;
  DeviceDriver d(config);
  d.service("PS000200BC01" + hex8(1));  // "80Hz/90Hz"
  const std::uint32_t start = HexToUi(d.control("?RSCC560100").payload.c_str());
  ASSERT_LE(start, 65535u);
  d.run_for(0.5);
  for (std::uint32_t channel = 1; channel <= 6; ++channel) {
    const test::Answer a = d.control("?RSCC56" + hex2(channel) + "01" + hex4(start) + "0032");
    const std::uint32_t n = HexToUi(a.payload.c_str() + 6);
    ASSERT_GE(n, 20u);
    ASSERT_EQ(a.payload.size(), 10u + 8 * n);
    for (std::uint32_t k = 0; k < n; ++k) {
      const auto position = static_cast<std::uint16_t>(start + k);
      // The pattern is channel * 100000 + position: channel 2 gives 265535 at position 65535 and
      // 200000 at the next one. The largest value is 665535, which a float holds exactly, so the
      // hex text can be compared.
      EXPECT_EQ(a.payload.substr(10 + 8 * k, 8), float_hex(static_cast<float>(channel * 100000 + position)))
          << "channel " << channel << " position " << position;
    }
  }
}

TEST(SimRecorder, RecordModeValueCanBeWritten) {
  DeviceDriver d;
  EXPECT_TRUE(d.control("VSCC5501" + hex8(1)).is_ack);
  EXPECT_EQ(d.control("?VRCC5501").payload, hex8(1));
}

TEST(SimRecorder, PositionWrapsAt65536) {
  Recorder r(1024);
  // 65546 sets are recorded into a ring of 1024. The position is 65546 modulo 65536 = 10, while
  // the stored values go on counting and show which set was read.
  for (int i = 0; i < 65536 + 10; ++i) r.record({static_cast<float>(i), 0, 0, 0, 0, 0});
  EXPECT_EQ(r.position(), 10);
  // Positions 65534, 65535 and 0 to 9 are available, so twelve samples come back although 50 were
  // asked for.
  const RecorderBlock b = r.read(1, 65534, 50);
  ASSERT_EQ(b.samples.size(), 12u);
  EXPECT_FLOAT_EQ(b.samples[0], 65534.0f);
  EXPECT_FLOAT_EQ(b.samples[2], 65536.0f);
  EXPECT_EQ(b.next_position, 10);
  // Older than the ring holds: the client is moved on to the oldest set.
  const RecorderBlock old = r.read(1, 100, 50);
  EXPECT_TRUE(old.samples.empty());
  EXPECT_TRUE(old.more);
  // The oldest set held is number 65546 - 1024 = 64522. The empty block with the more flag set
  // tells the client to ask again from there.
  EXPECT_EQ(old.next_position, static_cast<std::uint16_t>(65546 - 1024));
}

}  // namespace
}  // namespace qrm::sim

namespace qrm::sim {
namespace {

// The output stage without the controller: the set current within the
// current and voltage limits, and what the load does with it.
TEST(SimPhysics, StaticOutputFollowsTheLimits) {
  struct Case {
    const char* name;
    // The set current passes through both limits and the tighter one decides: 5 A under a 1.5 A
    // limit gives 1.5 A. The sign sets the direction for the Peltier element, where positive
    // cools, while the resistor heats with a positive current.
    float set_current, limit_current, limit_voltage;
    int modelization;
    float expect_current;  // after 1 s
    int object_trend;      // -1 cools, +1 heats
  } cases[] = {
      {"peltier cools", 1.0f, 2.0f, 8.0f, 0, 1.0f, -1},
      {"peltier heats", -1.0f, 2.0f, 8.0f, 0, -1.0f, +1},
      {"current limit", 5.0f, 1.5f, 8.0f, 0, 1.5f, -1},
      {"voltage limit", 3.0f, 3.0f, 2.0f, 0, 1.0f, -1},  // 2 V over 2 ohm
      {"resistor heats", 0.5f, 2.0f, 30.0f, 2, 0.5f, +1},
  };
  for (const Case& c : cases) {
    DeviceDriver d;
    d.service("PS0002000001" + hex8(0));  // static current/voltage
    d.service("PS0002002201" + hex8(static_cast<std::uint32_t>(c.modelization)));
    d.service("PS0002000401" + float_hex(c.set_current));
    d.service("PS0002000801" + float_hex(c.limit_current));
    d.service("PS0002000A01" + float_hex(c.limit_voltage));
    d.service("PS0002000201" + hex8(1));
    d.run_for(1.0);
    const float current = HexToFloat(d.service("?PR0102001701").payload.c_str());
    EXPECT_NEAR(current, c.expect_current, 0.1f) << c.name;
    // The current settles within the first second, but the temperature needs longer to move
    // clearly away from 25 degrees.
    d.run_for(20.0);
    const float t = HexToFloat(d.service("?PR0102005801").payload.c_str());
    EXPECT_EQ(t > 25.0f ? 1 : -1, c.object_trend) << c.name << " " << t;
    // Running into a limit is normal operation and must leave the device in Run, unlike the error
    // threshold in the next test.
    EXPECT_EQ(d.service("?DS").payload, "02") << c.name;
  }
}

TEST(SimPhysics, OvercurrentThresholdLatchesError100) {
  DeviceDriver d;
  d.service("PS0002000001" + hex8(0));
  d.service("PS0002000401" + float_hex(2.0f));
  d.service("PS0002000C01" + float_hex(1.0f));  // error threshold below the set current
  d.service("PS0002000201" + hex8(1));
  d.run_for(0.1);
  EXPECT_EQ(d.service("?PR0101002001").payload, hex8(100));
  EXPECT_EQ(d.service("?PR0101002601").payload, hex8(0x0002000C)) << "the parameter involved";
  // The error is latched first. The second step lets the output stage act on it, and the current
  // must then be exactly zero.
  d.run_for(0.1);
  EXPECT_EQ(d.service("?PR0102001701").payload, float_hex(0.0f)) << "output off in the error state";
}

}  // namespace
}  // namespace qrm::sim
