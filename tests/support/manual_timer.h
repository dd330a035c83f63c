#pragma once
// A timer that never ticks by itself: tests read its period and running state
// to see what the code under test asked of it.

#include "platform/timer.h"

namespace qrm::test {

class ManualTimer final : public Timer {
 public:
  explicit ManualTimer(int interval_ms = 100) : interval_(interval_ms) {}

  void set_interval(int ms) override {
    interval_ = ms;
    ++interval_changes_;
  }
  int interval() const override { return interval_; }
  void set_enabled(bool enabled) override {
    if (enabled && !enabled_) ++starts_;
    enabled_ = enabled;
  }
  bool enabled() const override { return enabled_; }
  void follow_at_once() override { ++at_once_requests_; }

  int starts() const { return starts_; }
  int interval_changes() const { return interval_changes_; }
  int at_once_requests() const { return at_once_requests_; }

 private:
  int interval_;
  bool enabled_ = false;
  int starts_ = 0;
  int interval_changes_ = 0;
  int at_once_requests_ = 0;
};

}  // namespace qrm::test
