#include "recorder/dso_cache.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qrm {
namespace {

// Adds one complete-in-values set (all six channels) at position id.
void add_set(DsoCache& c, std::uint16_t id, float base = 0.0f) {
  for (int ch = 1; ch <= kDsoChannels; ++ch) c.DSO_AddDataPointToCache(ch, id, base + static_cast<float>(ch));
}

TEST(DsoCache, SamplesOfOnePositionFormOneSetAndTheWrapStartsANewOne) {
  DsoCache c;
  add_set(c, 65535);
  add_set(c, 0);
  EXPECT_EQ(c.writeIndex, 2);
  EXPECT_EQ(c.at(0).id, 65535);
  EXPECT_EQ(c.at(1).id, 0);
  for (bool v : c.at(1).valid) EXPECT_TRUE(v);
  EXPECT_EQ(c.slot_of(65535), 0);
  EXPECT_EQ(c.slot_of(0), 1);
}

TEST(DsoCache, ChannelsOutsideOneToSixAreRefused) {
  DsoCache c;
  for (int ch : {0, 7, -1, 255}) EXPECT_FALSE(c.DSO_AddDataPointToCache(ch, 5, 1.0f)) << ch;
  EXPECT_EQ(c.writeIndex, 0);
  EXPECT_EQ(c.slot_of(5), -1);
}

TEST(DsoCache, The11001stSetOverwritesSlotZeroAndStartsEmpty) {
  DsoCache c;
  for (int i = 0; i < kDsoCacheSize; ++i) add_set(c, static_cast<std::uint16_t>(i), 1000.0f);
  EXPECT_EQ(c.writeIndex, 0);
  EXPECT_TRUE(c.wrapped);
  // Only channel 1 of the new set has arrived: the other five must not show
  // the values of the set that held the slot before.
  c.DSO_AddDataPointToCache(1, 11000, 7.0f);
  const sDSO_CachePoint& p = c.at(0);
  EXPECT_EQ(p.id, 11000);
  EXPECT_FLOAT_EQ(p.value[0], 7.0f);
  for (std::size_t ch = 1; ch < kDsoChannels; ++ch) {
    EXPECT_TRUE(std::isnan(p.value[ch])) << ch;
    EXPECT_FALSE(p.valid[ch]) << ch;
  }
  // The overwritten set's position no longer names a slot: a late sample of
  // it starts a set of its own instead of landing in the new one.
  EXPECT_EQ(c.slot_of(0), -1);
  c.DSO_AddDataPointToCache(2, 0, 9.0f);
  EXPECT_EQ(c.slot_of(0), 1);
  EXPECT_FALSE(c.at(0).valid[1]);
}

TEST(DsoCache, CompleteCountAfterTheWrapLeavesOutTheNewestIncompleteSets) {
  DsoCache c;
  for (int i = 0; i < kDsoCacheSize; ++i) add_set(c, static_cast<std::uint16_t>(i));
  c.DSO_FillFirstDateTime(1'000'000, 0.1);
  c.DSO_FindNewestFullySetPos();
  EXPECT_EQ(c.completeCount, kDsoCacheSize);
  // Three new sets with channel 1 only: not complete, and they displace three.
  for (int i = 0; i < 3; ++i)
    c.DSO_AddDataPointToCache(1, static_cast<std::uint16_t>(kDsoCacheSize + i), 0.0f);
  c.DSO_FindNewestFullySetPos();
  EXPECT_EQ(c.completeCount, kDsoCacheSize - 3);
  EXPECT_EQ(c.endIndex, 0);
}

TEST(DsoCache, FirstFillSpacesTheSetsOneNominalPeriodApartEndingNow) {
  DsoCache c;
  for (int i = 0; i < 25; ++i) add_set(c, static_cast<std::uint16_t>(i));
  const std::int64_t now = 5'000'000;
  c.DSO_FillFirstDateTime(now, 0.1);
  ASSERT_TRUE(c.timeBaseSet);
  for (int i = 0; i < 25; ++i) {
    EXPECT_TRUE(c.at(i).timeSet);
    EXPECT_EQ(c.at(i).time, now - (24 - i) * 100) << i;
  }
  EXPECT_EQ(c.stampIndex, 25);
}

TEST(DsoCache, APeriodOfZeroSetsNoTimeBaseAndTheSetsWait) {
  DsoCache c;
  add_set(c, 1);
  c.DSO_FillFirstDateTime(1000, 0.0);
  EXPECT_FALSE(c.timeBaseSet);
  EXPECT_FALSE(c.at(0).timeSet);
  c.DSO_FindNewestFullySetPos();
  EXPECT_EQ(c.completeCount, 0);
  c.DSO_FillFirstDateTime(1000, 1.0);
  EXPECT_TRUE(c.timeBaseSet);
}

TEST(DsoCache, NewSetsAreStampedInBatchesOfTenFromTheirPositions) {
  DsoCache c;
  add_set(c, 0);
  c.DSO_FillFirstDateTime(10'000, 0.1);
  for (int i = 1; i <= 9; ++i) add_set(c, static_cast<std::uint16_t>(i));
  EXPECT_FALSE(c.DSO_AssignDateTimeToCache(11'000));
  c.DSO_FindNewestFullySetPos();
  EXPECT_EQ(c.completeCount, 1) << "nine unstamped sets are not complete";
  add_set(c, 10);
  // They arrive 200 ms later than their positions say; the stamps keep to
  // the positions, and so does a batch after a gap of positions.
  ASSERT_TRUE(c.DSO_AssignDateTimeToCache(11'200));
  for (int i = 20; i < 30; ++i) add_set(c, static_cast<std::uint16_t>(i));
  ASSERT_TRUE(c.DSO_AssignDateTimeToCache(13'400));
  EXPECT_DOUBLE_EQ(c.timeStep, 0.1);
  for (std::int32_t slot = 1; slot <= 20; ++slot) {
    EXPECT_TRUE(c.at(slot).timeSet);
    EXPECT_EQ(c.at(slot).time, 10'000 + c.at(slot).id * 100) << slot;
  }
  EXPECT_EQ(c.stampIndex, 21);
  c.DSO_FindNewestFullySetPos();
  EXPECT_EQ(c.completeCount, 21);
}

TEST(DsoCache, NewestDataIsClippedToWhatIsComplete) {
  DsoCache c;
  for (int i = 0; i < 500; ++i) add_set(c, static_cast<std::uint16_t>(i));
  c.DSO_FillFirstDateTime(1'000'000, 0.1);
  c.DSO_FindNewestFullySetPos();
  std::vector<const sDSO_CachePoint*> points;
  struct Case {
    std::int32_t requested;
    std::int32_t expected;
  } cases[] = {{10000, 500}, {11000, 500}, {50000, 500}, {100, 100}, {0, 0}, {-5, 0}};
  for (const Case& k : cases) {
    EXPECT_EQ(c.DSO_GetNewestData(points, k.requested), k.expected) << k.requested;
    ASSERT_EQ(points.size(), static_cast<std::size_t>(k.expected));
    if (k.expected > 0) {
      EXPECT_EQ(points.front()->id, 500 - k.expected);
      EXPECT_EQ(points.back()->id, 499);
    }
  }
  std::vector<DsoSet> sets;
  EXPECT_EQ(c.newest_sets(1000, sets), 500u);
  EXPECT_EQ(sets.back().id, 499);
  EXPECT_DOUBLE_EQ(sets.back().value[5], 6.0);
}

TEST(DsoCache, ClearEmptiesEverySlotAndThePositionTable) {
  DsoCache c;
  for (int i = 0; i < 20; ++i) add_set(c, static_cast<std::uint16_t>(i));
  c.DSO_FillFirstDateTime(1000, 0.1);
  c.DSO_ClearCache();
  EXPECT_FALSE(c.timeBaseSet);
  EXPECT_EQ(c.writeIndex, 0);
  EXPECT_EQ(c.slot_of(3), -1);
  EXPECT_EQ(c.at(3).id, -1);
  EXPECT_TRUE(std::isnan(c.at(3).value[0]));
  c.DSO_FindNewestFullySetPos();
  EXPECT_EQ(c.completeCount, 0);
}

}  // namespace
}  // namespace qrm
