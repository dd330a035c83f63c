// The recorder's time stamps on a fake clock: whatever the pattern of
// arrivals, each set is stamped close to the time it was taken (the line
// through the anchor at the device's period), and no stamp is below the one
// before it.

#include "recorder/dso_time_base.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "recorder_rig.h"

namespace qrm {
namespace {

using test::ClockDevice;
using test::RecorderRig;

struct Stamped {
  std::int64_t time_ms;
  double taken_ms;  // when the device took it
  std::int64_t recording;
};

struct Case {
  const char* what;
  double drift_ppm;  // the device's period against the nominal one
  std::int64_t tick_ms;
  std::uint16_t first_position;
  double stall_at_s;
  double stall_s;
  double restart_at_s;
  double run_s;
  double bound_ms;
};

constexpr Case kCases[] = {
    {"steady", 0, 100, 0, 0, 0, 0, 90, 10},
    {"steady, device 150 ppm slow", 150, 100, 0, 0, 0, 0, 120, 10},
    {"steady, device 150 ppm fast", -150, 100, 0, 0, 0, 0, 120, 10},
    {"bursts of a second", 0, 1000, 0, 0, 0, 0, 90, 10},
    {"16-bit wrap", 0, 100, 65000, 0, 0, 0, 60, 10},
    {"20 s stall", 0, 100, 0, 40, 20, 0, 120, 150},
    {"30 s stall", 80, 100, 0, 40, 30, 0, 150, 150},
    {"190 s stall, longer than the device holds", 0, 100, 0, 40, 190, 0, 300, 150},
    {"device restart", 0, 100, 0, 0, 0, 45, 90, 10},
};

TEST(DsoTimeBase, StampsFollowTheDevicePositionsAndNeverDecrease) {
  for (const Case& c : kCases) {
    RecorderRig r;
    r.form.label("label_PAR_TCTRL_CYCLE1").set_text("80Hz/90Hz");
    ClockDevice d;
    d.epoch_ms = static_cast<double>(r.local_ms);
    d.start_ms = d.epoch_ms - 5000;  // recording for a while before the tool came
    d.period_ms = 1000.0 / 90.0 * (1.0 + c.drift_ppm * 1e-6);
    d.first = c.first_position;
    r.use_clock_device(d);

    std::map<std::uint64_t, Stamped> stamped;  // by the order the sets were made
    std::int64_t recording = 0;
    bool restarted = false;
    const auto run_ms = static_cast<std::int64_t>(c.run_s * 1000);
    // A timer's ticks come a few ms late, each by its own amount: without
    // that the ticks would see the device at the same phase every time.
    std::uint32_t jitter = 1;
    std::int64_t step = c.tick_ms;
    for (std::int64_t t = 0; t < run_ms; t += step) {
      jitter = jitter * 1103515245u + 12345u;
      step = c.tick_ms + static_cast<std::int64_t>((jitter >> 16) % 8);
      const double s = static_cast<double>(t) / 1000.0;
      const bool stalled = s >= c.stall_at_s && s < c.stall_at_s + c.stall_s;
      if (stalled) {
        r.local_ms += step;
        continue;
      }
      if (c.restart_at_s > 0 && !restarted && s >= c.restart_at_s) {
        // The device starts again; its link is down for a second.
        restarted = true;
        ++recording;
        d.restart();
        r.link.gbServiceComOK = false;
        for (int k = 0; k < 10; ++k) r.clock_tick(c.tick_ms);
        r.link.gbServiceComOK = true;
      }
      r.clock_tick(step);
      ASSERT_EQ(r.dso.status(), 1) << c.what << " at " << s;
      const DsoCache& cache = r.dso.cache();
      for (std::int32_t slot = 0; slot < kDsoCacheSize; ++slot) {
        const sDSO_CachePoint& p = cache.at(slot);
        if (!p.timeSet || p.id < 0) continue;
        stamped.try_emplace(p.serial, Stamped{p.time, static_cast<double>(p.value[0]) + d.epoch_ms, recording});
      }
    }
    ASSERT_GT(stamped.size(), 1000u) << c.what;

    std::int64_t previous = std::numeric_limits<std::int64_t>::min();
    std::int64_t decreasing = 0;
    double worst = 0;
    std::int64_t current = -1;
    double offset = 0;  // stamp minus time taken at the first set of a recording
    for (const auto& [serial, s] : stamped) {
      if (s.time_ms < previous) ++decreasing;
      previous = s.time_ms;
      if (s.recording != current) {
        current = s.recording;
        offset = static_cast<double>(s.time_ms) - s.taken_ms;
      }
      worst = std::max(worst, std::abs(static_cast<double>(s.time_ms) - s.taken_ms - offset));
    }
    EXPECT_EQ(decreasing, 0) << c.what;
    EXPECT_LE(worst, c.bound_ms) << c.what;
  }
}

// The period bends towards the envelope of the arrivals, never faster than
// its bound, and an arrival long after the set was taken does not move it.
TEST(DsoTimeBase, LateArrivalsDoNotMoveThePeriodAndItChangesWithinItsBound) {
  struct PeriodCase {
    const char* what;
    double device_period_ms;
    bool late;  // after the first minute most arrivals come up to 5 s late
    double expect_min_ms;
    double expect_max_ms;
  } cases[] = {
      {"on time", 10.0, false, 10.0 - 1e-9, 10.0 + 1e-9},
      {"mostly late, a loaded machine", 10.0, true, 10.0 - 1e-9, 10.0 + 1e-9},
      {"device 1 % slow: followed at 0.1 % a minute at most", 10.1, false, 10.0 * 1.001,
       10.0 * (1 + 0.001 * 5) + 1e-9},
  };
  for (const PeriodCase& c : cases) {
    DsoTimeBase tb;
    tb.anchor(0, 0, 0.010);
    // Five minutes of arrivals every 100 ms; the newest set fetched is the
    // newest the device has taken.
    int n = 0;
    for (std::int64_t t = 100; t <= 300'000; t += 100, ++n) {
      const auto index = static_cast<std::int64_t>(static_cast<double>(t) / c.device_period_ms);
      const std::int64_t late = c.late && t > 60'000 && n % 7 != 0 ? (n * 7919) % 5000 : 0;
      tb.observe(t + late, index);
    }
    EXPECT_GE(tb.period_s() * 1000.0, c.expect_min_ms) << c.what;
    EXPECT_LE(tb.period_s() * 1000.0, c.expect_max_ms) << c.what;
  }
}

}  // namespace
}  // namespace qrm
