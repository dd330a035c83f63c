#pragma once
// PID auto-tuning of one channel: a run goes through ramping to the target,
// preparing and acquiring, with a progress in percent, and ends with the
// recommended values (status 4), cancelled (0) or failed (10).

#include <cstdint>

namespace qrm::sim {

namespace tune_status {
inline constexpr int kIdle = 0;
inline constexpr int kRamping = 1;
inline constexpr int kPreparing = 2;
inline constexpr int kAcquiring = 3;
inline constexpr int kSuccess = 4;
inline constexpr int kError = 10;
}  // namespace tune_status

struct TuneResults {
  float amplitude2a = 0, amplitude2d = 0, ku = 0, tu = 0;
  float kp = 0, ti = 0, td = 0, ramp = 0, proximity = 0;
  float slow_kp = 0, slow_ti = 0, damping = 0;
};

struct TuneInputs {
  bool controller_running = false;   // temperature controller mode with output on
  double error_to_target = 0;        // measured minus target
  double object_time_constant = 30;  // s, from the plant
  double imax = 4;
};

class AutoTuner {
 public:
  // `fail_at_progress` in [0, 100]: a failing run stops there; above 100 the
  // run never fails.
  void set_failure(double fail_at_progress) { fail_at_ = fail_at_progress; }

  // Returns the device error number when the start is refused at once.
  int start(int model_speed, const TuneInputs& in);
  void cancel();
  // Returns a device error number when the run fails in this step.
  int step(double dt, const TuneInputs& in);

  int status() const { return status_; }
  double progress() const { return progress_; }
  const TuneResults& results() const { return results_; }

 private:
  void finish(const TuneInputs& in);

  int status_ = tune_status::kIdle;
  int model_speed_ = 0;
  double progress_ = 0;
  double phase_time_ = 0;
  double fail_at_ = 1000;
  TuneResults results_;
};

}  // namespace qrm::sim
