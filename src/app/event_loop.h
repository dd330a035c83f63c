#pragma once
// The core's event loop: named periodic timers and a queue of posted actions,
// run one at a time on one thread. A tick is never re-entered and an action
// never runs inside a tick, as on a single UI thread.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/timer.h"

namespace qrm {

class EventLoop {
 public:
  using Action = std::function<void()>;

  explicit EventLoop(Clock& clock = system_clock());
  ~EventLoop();
  EventLoop(const EventLoop&) = delete;
  EventLoop& operator=(const EventLoop&) = delete;

  // Creates a stopped timer. The reference stays valid for the loop's life.
  Timer& add_timer(std::string name, int interval_ms, Action on_tick);
  Timer* find_timer(std::string_view name);

  // Thread-safe: queue an action; it runs between ticks, in posting order.
  void post(Action action);
  // Thread-safe: make run() return after the current step.
  void quit();
  bool quitting() const { return quit_.load(); }

  // Called after every action and every tick (the form model publishes here).
  void set_after_step(Action after_step) { after_step_ = std::move(after_step); }

  // Runs until quit(). Sleeps between steps; wakes early for posted actions.
  void run();

  // One pass without waiting: every queued action, then every timer due at
  // the clock's current time, each once. Returns the number of steps run.
  // Unit tests drive the loop with this and a manual clock.
  int run_ready();

  // Milliseconds until the next enabled timer is due (0 if overdue), or -1.
  std::int64_t ms_until_next_timer() const;

 private:
  class LoopTimer;

  bool run_one_action();
  bool run_one_due_timer();
  void step_done();

  Clock& clock_;
  std::vector<std::unique_ptr<LoopTimer>> timers_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Action> actions_;
  std::atomic<bool> quit_{false};
  Action after_step_;
};

}  // namespace qrm
