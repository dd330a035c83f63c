/*
 * Guards a bounded deque with one mutex: push() adds at the back, pop_until() takes from the
 * front, and close() empties it and wakes the waiters.
 */
#include "telemetry/snapshot_queue.h"

#include <utility>

namespace qrm {

void SnapshotQueue::push(TelemetrySnapshot snapshot) {
  {
    std::lock_guard lock(mutex_);
    // A snapshot pushed after close() is discarded without counting as dropped.
    if (closed_) return;
    if (items_.size() >= capacity_) {
      items_.pop_front();
      dropped_.fetch_add(1, std::memory_order_relaxed);
    }
    items_.push_back(std::move(snapshot));
  }
  // Notified after the lock is released, so the woken thread does not run straight into a held
  // mutex.
  ready_.notify_one();
}

std::optional<TelemetrySnapshot> SnapshotQueue::pop_until(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock lock(mutex_);
  ready_.wait_until(lock, deadline, [this] { return closed_ || !items_.empty(); });
  if (closed_ || items_.empty()) return std::nullopt;
  TelemetrySnapshot out = std::move(items_.front());
  items_.pop_front();
  return out;
}

void SnapshotQueue::close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    items_.clear();
  }
  ready_.notify_all();
}

bool SnapshotQueue::closed() const {
  std::lock_guard lock(mutex_);
  return closed_;
}

}  // namespace qrm
