#pragma once
// The fast data recorder's device side: once per service-cycle tick it
// streams the samples the controller recorded since the last tick into the
// ring cache, time-stamps them and hands the complete sets to the logger.
//
// The step is a small state machine: status 0 resynchronises (asks the device
// for its current position and starts every channel there), status 1
// streams. A failed query, a reply that is not what was asked for, or any
// other failure ends the step, writes "Exception in DSO" to the debug output
// and sends the recorder back to status 0; nothing of a bad reply is stored.
//
// A device that keeps answering "more data" cannot hold up the tick: each
// channel takes at most kDsoMaxRepliesPerChannel replies per tick and goes on
// from where it stopped in the next tick.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "form/form_model.h"
#include "link/link_state.h"
#include "link/transactions.h"
#include "recorder/dso_cache.h"
#include "recorder/dso_logger.h"

namespace qrm {

inline constexpr int kDsoMaxRepliesPerChannel = 8;
inline constexpr std::string_view kDsoException = "Exception in DSO";

// The nominal sample period in seconds from the CH1 control-speed text and
// the device-type text; 0 when the speed is unknown, nothing when the device
// type is needed and is not an integer.
std::optional<double> dso_nominal_period(std::string_view control_speed, std::string_view device_type);

struct sDSO_QueryData {
  std::uint16_t readPos = 0;
};

class DsoRecorder {
 public:
  using LocalClock = DsoLogger::LocalClock;

  // local_now defaults to the system's local time.
  DsoRecorder(FormModel& form, LinkState& link, Transactions& tx, LocalClock local_now = {});

  // One recorder step; the service cycle calls it on every tick.
  void DSO_Run();

  // Starts the logger on `path` at the first tick with the service link up
  // (the --log-recorder option).
  void log_when_linked(std::string path) { pending_log_path_ = std::move(path); }
  // Closes the logger file, if one is open, so that it is complete on exit.
  void shutdown();

  DsoCache& cache() { return cache_; }
  const DsoCache& cache() const { return cache_; }
  DsoLogger& logger() { return logger_; }
  int status() const { return status_; }
  const std::array<sDSO_QueryData, kDsoChannels>& query_data() const { return DSO_QueryData_; }

 private:
  // Each returns false when the step must end.
  bool step();
  bool DSO_GetCurrentReadPtr(std::uint16_t& position);
  bool DSO_GetData(int Inst, sDSO_QueryData& p);
  bool DSO_GetTimeStep(double& period);

  FormModel& form_;
  LinkState& link_;
  Transactions& tx_;
  LocalClock local_now_;
  DsoCache cache_;
  DsoLogger logger_;
  std::array<sDSO_QueryData, kDsoChannels> DSO_QueryData_{};
  int status_ = 0;
  bool cacheIsCleared = false;
  std::optional<std::string> pending_log_path_;

  Control& label_FastChart_PointsInCache_;
  Control& label_TimeBase_DSO_;
  Control& label_PAR_TCTRL_CYCLE1_;
  Control& label_Mon_PAR_DEVICE_TYPE_;
};

}  // namespace qrm
