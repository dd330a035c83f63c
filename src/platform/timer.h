#pragma once
// A periodic toolkit timer whose ticks run on the core's thread, one at a
// time. It behaves like a desktop toolkit's timer: starting it counts a full
// period from now, starting it while it runs changes nothing, and changing the
// period of a running timer starts the count again.

namespace qrm {

class Timer {
 public:
  virtual ~Timer() = default;
  virtual void set_interval(int ms) = 0;
  virtual int interval() const = 0;
  virtual void set_enabled(bool enabled) = 0;
  virtual bool enabled() const = 0;
  // The next tick follows as soon as the timer runs again (at once if it
  // runs), without waiting for its period: for work that has more to do
  // right away. Holds for one tick.
  virtual void follow_at_once() = 0;
  void start() { set_enabled(true); }
  void stop() { set_enabled(false); }
};

}  // namespace qrm
