/*
 * Simulates an auto-tuning run as a state machine driven by elapsed time. After start, each call
 * of step adds its dt to the time of the current phase, updates the progress and moves on when the
 * phase is over. The last phase ends in finish, which computes the results from fixed amplitudes
 * and the plant's time constant instead of measuring an oscillation.
 */
#include "sim/auto_tuner.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qrm::sim {

namespace {
constexpr int kErrorNotRunning = 173;
constexpr int kErrorDiscrepancy = 171;
constexpr double kRampWindow = 1.0;     // °C from the target to leave the ramping phase
constexpr double kRampTimeout = 120.0;  // s: then tuning goes on from where it is
constexpr double kPrepareTime = 5.0;    // s
constexpr double kAcquireFast = 60.0;   // s
constexpr double kAcquireSlow = 240.0;  // s
// Progress at the end of each phase.
constexpr double kProgressRamped = 10.0;
constexpr double kProgressPrepared = 20.0;
}  // namespace

// Results of an earlier run stay readable until a new run succeeds. A refused start also leaves
// the error status behind.
int AutoTuner::start(int model_speed, const TuneInputs& in) {
  model_speed_ = model_speed;
  progress_ = 0;
  phase_time_ = 0;
  if (!in.controller_running) {
    status_ = tune_status::kError;
    return kErrorNotRunning;
  }
  status_ = tune_status::kRamping;
  return 0;
}

void AutoTuner::cancel() {
  // A finished or failed run keeps its status and progress.
  if (status_ == tune_status::kRamping || status_ == tune_status::kPreparing ||
      status_ == tune_status::kAcquiring) {
    status_ = tune_status::kIdle;
    progress_ = 0;
  }
}

int AutoTuner::step(double dt, const TuneInputs& in) {
  if (status_ != tune_status::kRamping && status_ != tune_status::kPreparing &&
      status_ != tune_status::kAcquiring)
    return 0;
  if (!in.controller_running) {
    status_ = tune_status::kError;
    return kErrorNotRunning;
  }
  phase_time_ += dt;
  const double acquire = model_speed_ == 1 ? kAcquireSlow : kAcquireFast;
  switch (status_) {
    case tune_status::kRamping:
      // Time alone drives the progress here: 60 s of 120 s give 5 percent. Reaching the target
      // sooner jumps to 10.
      progress_ = std::min(kProgressRamped, kProgressRamped * phase_time_ / kRampTimeout);
      if (std::fabs(in.error_to_target) <= kRampWindow || phase_time_ >= kRampTimeout) {
        status_ = tune_status::kPreparing;
        progress_ = kProgressRamped;
        // Each phase counts from zero; time beyond the end of a phase is not carried over.
        phase_time_ = 0;
      }
      break;
    case tune_status::kPreparing:
      progress_ =
          kProgressRamped + (kProgressPrepared - kProgressRamped) * std::min(1.0, phase_time_ / kPrepareTime);
      if (phase_time_ >= kPrepareTime) {
        status_ = tune_status::kAcquiring;
        phase_time_ = 0;
      }
      break;
    case tune_status::kAcquiring:
      // Maps the phase onto 20 to 100 percent: 30 s of 60 s give 20 + 80 * 0.5 = 60.
      progress_ = kProgressPrepared + (100.0 - kProgressPrepared) * std::min(1.0, phase_time_ / acquire);
      if (phase_time_ >= acquire) finish(in);
      break;
    default:
      break;
  }
  // Tested after the phase has updated the progress, so a limit of 15 stops the run halfway
  // through preparing, and a limit of 0 stops it in the first step.
  if (progress_ >= fail_at_ && status_ != tune_status::kSuccess) {
    status_ = tune_status::kError;
    return kErrorDiscrepancy;
  }
  return 0;
}

void AutoTuner::finish(const TuneInputs& in) {
  // Relay experiment results of a first-order plant, then the usual rules:
  // Ku = 4d / (pi a); fast PID after Ziegler-Nichols, slow PI more cautious.
  const double a = 0.4;   // half the oscillation amplitude, °C
  const double d = 20.0;  // half the relay step, %
  // With these constants 80 / (0.4 pi) is about 63.7, so kp becomes about 38.2 and slow_kp about
  // 28.6.
  const double ku = 4.0 * d / (std::numbers::pi * a);
  // A time constant of 30 s gives 18 s, or 54 s for model speed 1; ti is then 9 s or 27 s. The
  // floor of 2 s keeps the times above zero for very fast plants.
  const double tu = std::max(2.0, 0.6 * in.object_time_constant) * (model_speed_ == 1 ? 3.0 : 1.0);
  results_.amplitude2a = static_cast<float>(2 * a);
  results_.amplitude2d = static_cast<float>(2 * d);
  results_.ku = static_cast<float>(ku);
  results_.tu = static_cast<float>(tu);
  results_.kp = static_cast<float>(0.6 * ku);
  results_.ti = static_cast<float>(0.5 * tu);
  results_.td = static_cast<float>(0.125 * tu);
  results_.slow_kp = static_cast<float>(0.45 * ku);
  results_.slow_ti = static_cast<float>(tu / 1.2);
  // The inner limit of 1 prevents a division by zero. With imax 4 and 30 s the ramp is 8 / 30,
  // about 0.27.
  results_.ramp = static_cast<float>(std::max(0.01, in.imax * 2.0 / std::max(1.0, in.object_time_constant)));
  results_.proximity = static_cast<float>(std::max(0.5, 4.0 * a));
  results_.damping = 0.6f;
  progress_ = 100.0;
  status_ = tune_status::kSuccess;
}

}  // namespace qrm::sim
