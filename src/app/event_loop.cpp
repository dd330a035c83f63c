#include "app/event_loop.h"

#include <algorithm>
#include <chrono>

namespace qrm {

class EventLoop::LoopTimer final : public Timer {
 public:
  LoopTimer(EventLoop& loop, std::string name, int interval_ms, Action on_tick)
      : loop_(loop),
        name_(std::move(name)),
        interval_(std::max(1, interval_ms)),
        on_tick_(std::move(on_tick)) {}

  void set_interval(int ms) override {
    const int interval = std::max(1, ms);
    if (in_tick_ && interval != interval_) period_changed_in_tick_ = true;
    interval_ = interval;
    if (enabled_) due_ = loop_.clock_.now_ms() + interval_;
  }
  int interval() const override { return interval_; }
  void follow_at_once() override {
    at_once_ = true;
    if (enabled_) due_ = loop_.clock_.now_ms();
  }
  void set_enabled(bool enabled) override {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    if (!enabled_) return;
    if (at_once_) {
      at_once_ = false;
      due_ = loop_.clock_.now_ms();
      return;
    }
    // A tick that stops its timer and starts it again at its end (so that
    // ticks never overlap) keeps the beat counted from its start, as if the
    // timer had run on: a tick that overran its period is followed at once,
    // without a pause. A new period set in the tick is a wait asked for, and
    // counts from now.
    if (in_tick_ && !period_changed_in_tick_)
      due_ = tick_start_ + interval_;
    else
      due_ = loop_.clock_.now_ms() + interval_;
  }
  bool enabled() const override { return enabled_; }

  const std::string& name() const { return name_; }
  std::int64_t due() const { return due_; }
  void fire() {
    // Like a toolkit timer, the next tick is counted from this one's start.
    tick_start_ = loop_.clock_.now_ms();
    due_ = tick_start_ + interval_;
    in_tick_ = true;
    period_changed_in_tick_ = false;
    at_once_ = false;
    on_tick_();
    in_tick_ = false;
  }

 private:
  EventLoop& loop_;
  std::string name_;
  int interval_;
  bool enabled_ = false;
  std::int64_t due_ = 0;
  std::int64_t tick_start_ = 0;
  bool in_tick_ = false;
  bool period_changed_in_tick_ = false;
  bool at_once_ = false;
  Action on_tick_;
};

EventLoop::EventLoop(Clock& clock) : clock_(clock) {}
EventLoop::~EventLoop() = default;

Timer& EventLoop::add_timer(std::string name, int interval_ms, Action on_tick) {
  timers_.push_back(std::make_unique<LoopTimer>(*this, std::move(name), interval_ms, std::move(on_tick)));
  return *timers_.back();
}

Timer* EventLoop::find_timer(std::string_view name) {
  for (auto& t : timers_)
    if (t->name() == name) return t.get();
  return nullptr;
}

void EventLoop::post(Action action) {
  {
    std::lock_guard lock(mutex_);
    actions_.push_back(std::move(action));
  }
  wake_.notify_one();
}

void EventLoop::quit() {
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
  }
  wake_.notify_all();
}

void EventLoop::step_done() {
  if (after_step_) after_step_();
}

bool EventLoop::run_one_action() {
  Action action;
  {
    std::lock_guard lock(mutex_);
    if (actions_.empty()) return false;
    action = std::move(actions_.front());
    actions_.pop_front();
  }
  action();
  step_done();
  return true;
}

bool EventLoop::run_one_due_timer() {
  const std::int64_t now = clock_.now_ms();
  LoopTimer* next = nullptr;
  for (auto& t : timers_) {
    if (!t->enabled() || t->due() > now) continue;
    if (!next || t->due() < next->due()) next = t.get();
  }
  if (!next) return false;
  next->fire();
  step_done();
  return true;
}

std::int64_t EventLoop::ms_until_next_timer() const {
  std::int64_t best = -1;
  const std::int64_t now = clock_.now_ms();
  for (const auto& t : timers_) {
    if (!t->enabled()) continue;
    std::int64_t wait = std::max<std::int64_t>(0, t->due() - now);
    if (best < 0 || wait < best) best = wait;
  }
  return best;
}

int EventLoop::run_ready() {
  int steps = 0;
  while (run_one_action()) ++steps;
  // Each timer that is due now fires once; a timer made due again by its own
  // tick waits for the next pass.
  std::vector<LoopTimer*> due;
  const std::int64_t now = clock_.now_ms();
  for (auto& t : timers_)
    if (t->enabled() && t->due() <= now) due.push_back(t.get());
  std::sort(due.begin(), due.end(), [](auto* a, auto* b) { return a->due() < b->due(); });
  for (LoopTimer* t : due) {
    if (!t->enabled() || t->due() > now) continue;  // an earlier tick stopped or re-armed it
    t->fire();
    step_done();
    ++steps;
    while (run_one_action()) ++steps;
  }
  return steps;
}

void EventLoop::run() {
  while (!quit_) {
    if (run_one_action()) continue;
    if (run_one_due_timer()) continue;
    std::unique_lock lock(mutex_);
    if (quit_ || !actions_.empty()) continue;
    const std::int64_t wait = ms_until_next_timer();
    if (wait < 0)
      wake_.wait(lock, [&] { return quit_ || !actions_.empty(); });
    else if (wait > 0)
      wake_.wait_for(lock, std::chrono::milliseconds(wait), [&] { return quit_ || !actions_.empty(); });
  }
}

}  // namespace qrm
