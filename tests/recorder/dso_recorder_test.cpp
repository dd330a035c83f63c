/*
 * Drives the recorder tick by tick against the rig's scripted device and checks what lands in the
 * cache. The first tick on a working link only asks for the device's position; later ticks fetch
 * the new sets channel by channel, up to 50 per reply, as long as the more-data flag is set. A
 * malformed reply and a silent link both fail the step, but only the silent one also marks the
 * link as down. Sets count as complete only once a time base is known.
 */
#include "recorder/dso_recorder.h"

#include <gtest/gtest.h>

#include <cmath>

#include "recorder/dso_messages.h"
#include "recorder_rig.h"

namespace qrm {
namespace {

using test::counter_value;
using test::RecorderRig;

// A data request is 19 characters long and a position request 11, so the length alone tells them
// apart.
std::vector<std::string> data_requests(const test::FakeLink& usb) {
  std::vector<std::string> out;
  for (const test::SentFrame& f : usb.sent())
    if (f.payload.size() == 19) out.push_back(f.payload);
  return out;
}

TEST(DsoRecorder, ConnectionStartsEveryChannelAtTheDevicePosition) {
  RecorderRig r;
  r.dev.position = 1000;
  r.tick();
  EXPECT_EQ(r.dso.status(), 1);
  EXPECT_EQ(r.usb.sent().back().typ, kControlChannel);
  EXPECT_EQ(r.usb.sent().back().payload, "?RSCC560100");
  r.tick(5);
  const auto requests = data_requests(r.usb);
  ASSERT_EQ(requests.size(), 6u);
  for (int ch = 1; ch <= 6; ++ch)
    EXPECT_EQ(requests[static_cast<std::size_t>(ch - 1)], dso_data_request(ch, 1000)) << ch;
  EXPECT_EQ(r.dso.cache().writeIndex, 5);
  // The five sets take positions 1000 to 1004, so slot 4 holds position 1004 and channel 6 reads 6
  // * 100000 + 1004 = 601004.
  EXPECT_FLOAT_EQ(r.dso.cache().at(4).value[5], counter_value(6, 1004));
}

TEST(DsoRecorder, MoreDataIsFetchedAtOnceFromTheNextReadPosition) {
  RecorderRig r;
  r.dev.position = 100;
  r.tick();
  r.tick(120);  // 50 + 50 + 20 per channel
  const auto requests = data_requests(r.usb);
  // Three replies for each of six channels make 18. One channel is read to its end before the next
  // begins, and each channel keeps its own read position, which ends at 100 + 120 = 220.
  ASSERT_EQ(requests.size(), 18u);
  EXPECT_EQ(requests[0], dso_data_request(1, 100));
  EXPECT_EQ(requests[1], dso_data_request(1, 150));
  EXPECT_EQ(requests[2], dso_data_request(1, 200));
  EXPECT_EQ(requests[3], dso_data_request(2, 100));
  EXPECT_EQ(r.dso.query_data()[5].readPos, 220);
  EXPECT_EQ(r.dso.cache().writeIndex, 120);
}

TEST(DsoRecorder, PositionsWrapFrom65535ToZeroWithoutALostSet) {
  RecorderRig r;
  r.dev.position = 65500;
  r.tick();
  // 45 sets a tick fit into one reply of at most 50. Four ticks carry the position from 65500 over
  // the wrap: 65535 lands in slot 35 and 0 in slot 36.
  for (int t = 0; t < 4; ++t) r.tick(45, 500);
  const DsoCache& c = r.dso.cache();
  ASSERT_EQ(c.writeIndex, 180);
  for (std::int32_t slot = 0; slot < 180; ++slot) {
    const auto id = static_cast<std::uint16_t>(65500 + slot);
    ASSERT_EQ(c.at(slot).id, id) << slot;
    for (int ch = 1; ch <= 6; ++ch)
      ASSERT_FLOAT_EQ(c.at(slot).value[static_cast<std::size_t>(ch - 1)], counter_value(ch, id));
  }
  EXPECT_EQ(c.at(35).id, 65535);
  EXPECT_EQ(c.at(36).id, 0);
  EXPECT_EQ(r.form.label("label_FastChart_PointsInCache").text(), "Points in cache: 180");
}

TEST(DsoRecorder, EndlessMoreDataIsBoundedPerChannelAndGoesOnNextTick) {
  RecorderRig r;
  r.dev.position = 0;
  r.tick();
  // A device that always says more is waiting, with one sample per reply.
  r.dev.override_data = [](int channel, std::uint16_t from) -> std::optional<std::string> {
    std::string p;
    append_ui_hex(p, static_cast<std::uint16_t>(from + 1));
    append_uc_hex(p, 1);
    append_ui_hex(p, 1);
    append_float_hex(p, counter_value(channel, from));
    return p;
  };
  // The device records nothing on this tick, but the override answers whatever its position is.
  // Each reply moves the read position on by one, so only the reply limit ends the loop for a
  // channel.
  r.tick();
  EXPECT_EQ(r.dev.data_requests, 6 * kDsoMaxRepliesPerChannel);
  // Reaching the limit is no failure: the read position is kept and the next tick goes on from
  // there.
  EXPECT_EQ(r.dso.status(), 1);
  for (const sDSO_QueryData& q : r.dso.query_data()) EXPECT_EQ(q.readPos, kDsoMaxRepliesPerChannel);
  r.tick();
  EXPECT_EQ(r.dev.data_requests, 12 * kDsoMaxRepliesPerChannel);
  EXPECT_EQ(r.dso.query_data()[0].readPos, 2 * kDsoMaxRepliesPerChannel);
}

TEST(DsoRecorder, AMalformedReplyFailsTheStepAndStoresNothingOfIt) {
  struct Case {
    const char* what;
    std::string reply;
  } cases[] = {
      {"count above 50", "0000000033" + std::string(8 * 51, '0')},
      {"length not 10 + 8 N", "0000000002" + std::string(8, '0')},
      {"not hex", "00000000010000000G"},
      {"count without its sample", "0000000001"},
  };
  for (const Case& k : cases) {
    // Each case needs a new rig, because a failed step leaves status 0 and a line in the debug box
    // behind.
    RecorderRig r;
    r.dev.position = 10;
    r.tick();
    r.tick(10);
    const std::int32_t before = r.dso.cache().writeIndex;
    r.dev.override_data = [&](int channel, std::uint16_t) -> std::optional<std::string> {
      // Only channel 1 gets the bad reply; nullopt lets the rig answer the other channels as
      // usual.
      if (channel == 1) return k.reply;
      return std::nullopt;
    };
    r.tick(10);
    EXPECT_EQ(r.dso.cache().writeIndex, before) << k.what;
    EXPECT_EQ(r.dso.status(), 0) << k.what;
    EXPECT_EQ(r.debug_count("Exception in DSO"), 1u) << k.what;
    EXPECT_TRUE(r.link.gbServiceComOK) << k.what << ": the link itself answered";
  }
}

TEST(DsoRecorder, AFailedQueryDropsTheLinkAndTheNextTickClearsTheCacheOnce) {
  RecorderRig r;
  r.dev.position = 10;
  r.tick();
  r.tick(20, 500);
  ASSERT_EQ(r.dso.cache().writeIndex, 20);
  // The silences are used up before the rig's own answers, so the query gets no reply. Unlike a
  // malformed reply, that also clears gbServiceComOK.
  r.usb.push(test::silence());
  r.usb.push(test::silence());
  r.usb.push(test::silence());
  r.tick(5);
  EXPECT_EQ(r.dso.status(), 0);
  EXPECT_FALSE(r.link.gbServiceComOK);
  EXPECT_EQ(r.debug_count("Exception in DSO"), 1u);
  r.tick();
  EXPECT_EQ(r.dso.cache().writeIndex, 0);
  EXPECT_EQ(r.dso.cache().at(0).id, -1);
}

// "80Hz/90Hz" needs the device type to choose: 7358 gives 1/90 s, 7357 gives 1/80 = 0.0125 s, and
// a type that is no whole number gives no value. "10Hz" gives 0.1 even with the type "x". An
// unknown speed gives 0, which is not the same as no value.
TEST(DsoRecorder, NominalPeriodFromControlSpeedAndDeviceType) {
  struct Case {
    const char* speed;
    const char* type;
    std::optional<double> period;
  } cases[] = {
      {"10Hz", "x", 0.1},
      {"1Hz", "", 1.0},
      {"80Hz/90Hz", "7358", 1.0 / 90.0},
      {"80Hz/90Hz", "7357", 0.0125},
      {"?", "7358", 0.0},
      {"80Hz/90Hz", "73.5", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(dso_nominal_period(c.speed, c.type), c.period) << c.speed << " " << c.type;
}

TEST(DsoRecorder, UnknownControlSpeedLeavesTheSetsWaitingForATimeBase) {
  RecorderRig r;
  r.form.label("label_PAR_TCTRL_CYCLE1").set_text("?");
  r.dev.position = 0;
  r.tick();
  r.tick(20, 500);
  EXPECT_EQ(r.dso.status(), 1);
  EXPECT_FALSE(r.dso.cache().timeBaseSet);
  EXPECT_EQ(r.dso.cache().completeCount, 0);
  r.form.label("label_PAR_TCTRL_CYCLE1").set_text("10Hz");
  // No set arrives on this tick; the 20 sets already in the cache become complete once the new
  // speed gives a time base.
  r.tick(0, 500);
  EXPECT_TRUE(r.dso.cache().timeBaseSet);
  EXPECT_EQ(r.dso.cache().completeCount, 20);
}

TEST(DsoRecorder, TheMeasuredRateIsShownWithThreeDecimals) {
  RecorderRig r;
  r.form.label("label_PAR_TCTRL_CYCLE1").set_text("80Hz/90Hz");
  r.dev.position = 0;
  r.tick();
  r.tick(10, 1000);
  r.tick(10, 1200);
  // The rig's device type 7358 makes this speed 90 Hz, and that is the rate shown although the
  // ticks deliver only 10 sets in 1000 and 1200 ms.
  EXPECT_EQ(r.form.label("label_TimeBase_DSO").text(), "90.000");
}

}  // namespace
}  // namespace qrm
