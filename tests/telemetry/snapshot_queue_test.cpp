/*
 * Fills a two-place queue past its limit and reads back what is left, then closes another queue
 * from a second thread while the test waits on it.
 */
#include "telemetry/snapshot_queue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace qrm {
namespace {

TelemetrySnapshot numbered(std::int32_t n) {
  TelemetrySnapshot s;
  s.device_status = n;
  return s;
}

const auto kNow = [] { return std::chrono::steady_clock::now(); };

TEST(SnapshotQueue, AFullQueueDropsTheOldestAndCountsIt) {
  SnapshotQueue queue(2);
  // Five pushes into two places drop 1, 2 and 3, so 4 and 5 come out in that order.
  for (std::int32_t n = 1; n <= 5; ++n) queue.push(numbered(n));
  EXPECT_EQ(queue.dropped(), 3u);
  EXPECT_EQ(queue.pop_until(kNow())->device_status, 4);
  EXPECT_EQ(queue.pop_until(kNow())->device_status, 5);
  EXPECT_FALSE(queue.pop_until(kNow()));
}

TEST(SnapshotQueue, CloseWakesAWaitingReader) {
  SnapshotQueue queue(2);
  std::thread closer([&] { queue.close(); });
  // Only the close can end this wait early.
  EXPECT_FALSE(queue.pop_until(kNow() + std::chrono::hours(1)));
  closer.join();
  EXPECT_TRUE(queue.closed());
  queue.push(numbered(1));
  EXPECT_EQ(queue.dropped(), 0u);
}

}  // namespace
}  // namespace qrm
