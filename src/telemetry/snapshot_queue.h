#pragma once
// The hand-off from the service thread to the telemetry thread. It holds a
// few snapshots; when the telemetry thread falls behind, the oldest is
// dropped and counted, so the service cycle never waits for the network.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>

#include "telemetry/telemetry_snapshot.h"

namespace qrm {

class SnapshotQueue {
 public:
  explicit SnapshotQueue(std::size_t capacity) : capacity_(capacity == 0 ? 1 : capacity) {}

  void push(TelemetrySnapshot snapshot);
  // The oldest snapshot; waits until one comes, `deadline` passes or the
  // queue is closed (then nothing).
  std::optional<TelemetrySnapshot> pop_until(std::chrono::steady_clock::time_point deadline);
  void close();
  bool closed() const;
  std::uint64_t dropped() const { return dropped_.load(std::memory_order_relaxed); }

 private:
  const std::size_t capacity_;
  mutable std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<TelemetrySnapshot> items_;
  bool closed_ = false;
  std::atomic<std::uint64_t> dropped_{0};
};

}  // namespace qrm
