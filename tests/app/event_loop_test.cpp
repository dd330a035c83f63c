#include "app/event_loop.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "support/manual_clock.h"

namespace qrm {
namespace {

TEST(EventLoop, TimerBehavesLikeAToolkitTimer) {
  test::ManualClock clock;
  EventLoop loop(clock);
  int ticks = 0;
  Timer& t = loop.add_timer("t", 100, [&] { ++ticks; });
  EXPECT_FALSE(t.enabled());
  t.start();
  clock.advance(99);
  loop.run_ready();
  EXPECT_EQ(ticks, 0);
  clock.advance(1);
  loop.run_ready();
  EXPECT_EQ(ticks, 1);

  // Starting a running timer changes nothing; a new period restarts the count.
  clock.advance(50);
  t.start();
  clock.advance(50);
  loop.run_ready();
  EXPECT_EQ(ticks, 2);
  clock.advance(50);
  t.set_interval(100);
  clock.advance(50);
  loop.run_ready();
  EXPECT_EQ(ticks, 2);
  clock.advance(50);
  loop.run_ready();
  EXPECT_EQ(ticks, 3);

  t.stop();
  clock.advance(1000);
  loop.run_ready();
  EXPECT_EQ(ticks, 3);
}

// The service cycle stops its timer for the length of a tick and starts it
// again at the end.
TEST(EventLoop, TickThatRestartsItsTimerKeepsItsBeatUnlessItSetANewPeriod) {
  struct Case {
    const char* what;
    int tick_ms;
    int new_period_ms;  // 0: the period stays
    std::vector<std::int64_t> starts;
  };
  const Case cases[] = {
      {"a short tick keeps the beat", 30, 0, {100, 200, 300, 400}},
      {"an overrun is followed at once", 130, 0, {100, 230, 360, 490}},
      // The first tick with the new period counts from its end; the ones
      // after it keep the new beat.
      {"a new period counts from the tick's end", 30, 50, {100, 180, 230, 280}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::ManualClock clock;
    EventLoop loop(clock);
    std::vector<std::int64_t> at;
    Timer* self = nullptr;
    Timer& t = loop.add_timer("t", 100, [&] {
      self->stop();
      at.push_back(clock.now_ms());
      if (c.new_period_ms) self->set_interval(c.new_period_ms);
      clock.advance(c.tick_ms);
      self->start();
    });
    self = &t;
    t.start();
    clock.advance(100);
    while (at.size() < c.starts.size()) {
      loop.run_ready();
      if (loop.ms_until_next_timer() > 0) clock.advance(loop.ms_until_next_timer());
    }
    EXPECT_EQ(at, c.starts);
  }
}

TEST(EventLoop, PostedActionsRunBetweenTicksInOrderAndStepsArePublished) {
  test::ManualClock clock;
  EventLoop loop(clock);
  std::vector<std::string> log;
  int steps = 0;
  loop.set_after_step([&] { ++steps; });
  Timer& t = loop.add_timer("t", 10, [&] { log.push_back("tick"); });
  t.start();
  loop.post([&] { log.push_back("a"); });
  loop.post([&] { log.push_back("b"); });
  clock.advance(10);
  loop.run_ready();
  EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "tick"}));
  EXPECT_EQ(steps, 3);
}

TEST(EventLoop, RunReturnsOnQuitFromAnotherThread) {
  EventLoop loop;
  bool ran = false;
  std::thread other([&] {
    loop.post([&] { ran = true; });
    loop.quit();
  });
  loop.run();
  other.join();
  EXPECT_TRUE(loop.quitting());
}

}  // namespace
}  // namespace qrm
