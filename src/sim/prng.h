#pragma once
// A small seeded generator (splitmix64). The simulator's fault injection and
// jitter draw from it so that one seed always gives one sequence of faults,
// whatever the platform's rand() does.

#include <cstdint>

namespace qrm::sim {

class Prng {
 public:
  explicit Prng(std::uint64_t seed = 0) : state_(seed) {}

  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }

  // Uniform in [0, 1).
  double uniform() { return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0); }

  // True with the given probability (0 never draws true, 1 always).
  bool chance(double probability) { return probability > 0.0 && uniform() < probability; }

  // Uniform integer in [0, bound); 0 when bound is 0.
  std::uint64_t below(std::uint64_t bound) { return bound == 0 ? 0 : next() % bound; }

 private:
  std::uint64_t state_;
};

}  // namespace qrm::sim
