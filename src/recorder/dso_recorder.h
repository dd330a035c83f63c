#pragma once
// The fast data recorder's device side: once per service-cycle tick it
// streams the samples the controller recorded since the last tick into the
// ring cache, time-stamps them and hands the complete sets to the logger.
//
// The step is a small state machine: status 0 resynchronises, status 1
// streams. The first connection starts every channel at the device's current
// position. After an outage the channels ask again from the first set that
// was not complete, so nothing the device still holds is lost; what it no
// longer holds it skips, and the logger counts the gap. A position further on
// than the time since the last fetch allows is a device that started again:
// the cache starts afresh at its position. A failed query, a reply that is not what was asked for, or any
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
// How far the device's position may have moved on since the last fetch and
// still be the same recording: the time gone by at the known period, with
// this share and this many positions to spare.
inline constexpr double kDsoAdvanceTolerance = 1.1;
inline constexpr double kDsoAdvanceSlack = 200.0;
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
  using NowClock = DsoLogger::NowClock;

  // now defaults to the system clock (UTC ms since the epoch).
  DsoRecorder(FormModel& form, LinkState& link, Transactions& tx, NowClock now = {});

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
  void remember_resume_position();
  // The period the time base runs at, else the nominal one, else 0.
  double known_period() const;
  // True when the device can have recorded `positions` sets since the last
  // fetch.
  bool plausible_advance(std::uint32_t positions, std::int64_t now_ms) const;
  // The device's positions started again at `position`.
  void start_new_recording(std::uint16_t position);

  FormModel& form_;
  LinkState& link_;
  Transactions& tx_;
  NowClock now_;
  DsoCache cache_;
  DsoLogger logger_;
  std::array<sDSO_QueryData, kDsoChannels> DSO_QueryData_{};
  int status_ = 0;
  bool cacheIsCleared = false;
  // A connection has streamed before: the channels' positions mean something.
  bool streamed_ = false;
  std::uint16_t resume_pos_ = 0;
  std::optional<std::int64_t> last_fetch_ms_;
  std::optional<std::string> pending_log_path_;

  Control& label_FastChart_PointsInCache_;
  Control& label_TimeBase_DSO_;
  Control& label_PAR_TCTRL_CYCLE1_;
  Control& label_Mon_PAR_DEVICE_TYPE_;
};

}  // namespace qrm
