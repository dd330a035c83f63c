#pragma once
// How the transactions ended, counted since the start: what a lab's
// monitoring graphs to see a link go bad before it drops.

#include <cstdint>

namespace qrm {

struct TransactionCounts {
  std::uint64_t ok = 0;
  std::uint64_t timeout = 0;      // no valid answer (none, or only ones for another request)
  std::uint64_t crc = 0;          // failed, and an answer with a damaged check value came
  std::uint64_t error_reply = 0;  // the device answered with an error code
};

}  // namespace qrm
