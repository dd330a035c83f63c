#pragma once
// Faults the simulator adds to its answers on purpose, to show how a client
// copes with a poor link: lost answers, broken CRCs, wrong sequence numbers
// and addresses, error replies, delays with jitter, frames split across
// writes and garbage between frames. Every decision comes from one seeded
// generator, so a seed always gives the same sequence of faults.

#include <cstdint>
#include <string>
#include <vector>

#include "sim/prng.h"

namespace qrm::sim {

struct FaultSettings {
  double drop_rate = 0;           // answer not sent
  double crc_rate = 0;            // CRC (or echoed checksum) damaged
  double sequence_rate = 0;       // sequence number off by one
  double address_rate = 0;        // address off by one
  double error_rate = 0;          // an error reply instead of the answer
  double delay_ms = 0;            // extra delay of every answer
  double jitter_ms = 0;           // plus a uniform random part up to this
  double split_rate = 0;          // answer written in two or three pieces
  double garbage_rate = 0;        // junk bytes written before the answer
  double disconnect_every_s = 0;  // TCP: the connection is closed this often; 0 = never
  // The answer to a boot-loader data message is not sent although the data
  // was taken, so that a client's repeat of the same frame can be seen.
  double bl_drop_rate = 0;

  bool any() const {
    return drop_rate > 0 || crc_rate > 0 || sequence_rate > 0 || address_rate > 0 || error_rate > 0 ||
           delay_ms > 0 || jitter_ms > 0 || split_rate > 0 || garbage_rate > 0;
  }
};

// One write of the transport: the bytes, and how long after the previous
// piece they go out.
struct Piece {
  std::string bytes;
  double delay_ms = 0;
};

struct FaultOutcome {
  std::vector<Piece> pieces;  // empty: the answer is dropped
  std::string label;          // what was done, for the trace ("" = nothing)
};

class FaultInjector {
 public:
  FaultInjector(FaultSettings settings, std::uint64_t seed) : settings_(settings), prng_(seed) {}

  // Applies the faults to one encoded answer (reply or acknowledgement).
  FaultOutcome apply(const std::string& frame);
  // Whether the answer to this boot-loader data message is lost. Draws only
  // while the rate is set, so other faults keep their sequence for a seed.
  bool drop_boot_data_answer();
  const FaultSettings& settings() const { return settings_; }

 private:
  FaultSettings settings_;
  Prng prng_;
};

}  // namespace qrm::sim
