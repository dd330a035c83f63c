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

TEST(EventLoop, TickThatRestartsItsTimerCountsFromItsEnd) {
  test::ManualClock clock;
  EventLoop loop(clock);
  std::vector<std::int64_t> at;
  Timer* self = nullptr;
  Timer& t = loop.add_timer("t", 100, [&] {
    self->stop();
    at.push_back(clock.now_ms());
    clock.advance(30);  // a long tick
    self->start();
  });
  self = &t;
  t.start();
  for (int i = 0; i < 3; ++i) {
    clock.advance(100);
    loop.run_ready();
  }
  clock.advance(100);
  loop.run_ready();
  EXPECT_EQ(at, (std::vector<std::int64_t>{100, 230, 360, 490}));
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
