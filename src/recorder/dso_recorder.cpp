#include "recorder/dso_recorder.h"

#include <chrono>
#include <ctime>

#include "platform/wall_clock.h"
#include "platform/number_format.h"
#include "recorder/dso_messages.h"

namespace qrm {

namespace {

constexpr int kAnyAddress = 0;  // the transactions send to the device the link talks to
constexpr std::int32_t kFastDeviceType = 7358;

struct SpeedPeriod {
  std::string_view text;
  double period_s;
};
constexpr SpeedPeriod kSpeedPeriods[] = {{"10Hz", 0.1}, {"1Hz", 1.0}};
constexpr std::string_view kFastSpeed = "80Hz/90Hz";
constexpr double kPeriod90Hz = 1.0 / 90.0;
constexpr double kPeriod80Hz = 0.0125;

}  // namespace

std::optional<double> dso_nominal_period(std::string_view control_speed, std::string_view device_type) {
  for (const SpeedPeriod& s : kSpeedPeriods)
    if (control_speed == s.text) return s.period_s;
  if (control_speed != kFastSpeed) return 0.0;
  const std::optional<std::int32_t> type = current_number_format().parse_int32(device_type);
  if (!type) return std::nullopt;
  return *type == kFastDeviceType ? kPeriod90Hz : kPeriod80Hz;
}

DsoRecorder::DsoRecorder(FormModel& form, LinkState& link, Transactions& tx, NowClock now)
    : form_(form),
      link_(link),
      tx_(tx),
      now_(now ? std::move(now) : NowClock(utc_now_ms)),
      logger_(form, cache_, now_, [this](std::string_view text) { tx_.DebugMsg(text); }),
      label_FastChart_PointsInCache_(form.label("label_FastChart_PointsInCache")),
      label_TimeBase_DSO_(form.label("label_TimeBase_DSO")),
      label_PAR_TCTRL_CYCLE1_(form.label("label_PAR_TCTRL_CYCLE1")),
      label_Mon_PAR_DEVICE_TYPE_(form.label("label_Mon_PAR_DEVICE_TYPE")) {
  label_FastChart_PointsInCache_.set_text("Points in cache: 0");
  if (label_TimeBase_DSO_.text().empty()) label_TimeBase_DSO_.set_text("NA");
}

void DsoRecorder::DSO_Run() {
  if (!link_.gbServiceComOK) status_ = 0;
  if (!step()) {
    status_ = 0;
    // A query cut short by a stop is not a fault of the recorder.
    if (!tx_.stop_requested()) tx_.DebugMsg(kDsoException);
  }
  if (!link_.gbServiceComOK) status_ = 0;
}

void DsoRecorder::shutdown() {
  pending_log_path_.reset();
  if (logger_.logging()) logger_.DSO_CsvStopLogging();
}

double DsoRecorder::known_period() const {
  if (cache_.time_base().anchored()) return cache_.time_base().period_s();
  const std::optional<double> p =
      dso_nominal_period(label_PAR_TCTRL_CYCLE1_.text(), label_Mon_PAR_DEVICE_TYPE_.text());
  return p ? *p : 0.0;
}

bool DsoRecorder::plausible_advance(std::uint32_t positions, std::int64_t now_ms) const {
  // Positions are 16 bits: an advance of half the circle or more cannot be
  // told from a step back.
  if (positions >= 0x8000) return false;
  const double period = known_period();
  if (!(period > 0.0) || !last_fetch_ms_) return true;
  const double elapsed_s = static_cast<double>(std::max<std::int64_t>(0, now_ms - *last_fetch_ms_)) / 1000.0;
  // The device cannot have recorded much more than the time gone by allows;
  // the margin covers a slow clock and the samples waiting at the last fetch.
  const double most = elapsed_s / period * kDsoAdvanceTolerance + kDsoAdvanceSlack;
  return static_cast<double>(positions) <= most;
}

void DsoRecorder::start_new_recording(std::uint16_t position) {
  cache_.DSO_ClearCache();
  cache_.forget_positions();
  cache_.expect_position(position);
  logger_.cache_cleared();
  logger_.positions_restarted();
  for (sDSO_QueryData& q : DSO_QueryData_) q.readPos = position;
}

bool DsoRecorder::step() {
  if (status_ == 0) {
    if (!link_.gbServiceComOK) {
      // A stop takes the link down on purpose: that is no outage, and the
      // logger is about to be closed with the data it has.
      if (tx_.stop_requested()) return true;
      if (!cacheIsCleared) {
        remember_resume_position();
        cache_.DSO_ClearCache();
        logger_.cache_cleared();
        cacheIsCleared = true;
      }
      logger_.DSO_CsvWriteConnectionLost();
      return true;
    }
    const bool after_outage = cacheIsCleared;
    cacheIsCleared = false;
    std::uint16_t position = 0;
    if (!DSO_GetCurrentReadPtr(position)) return false;
    const std::int64_t now = now_();
    if (!streamed_) {
      // The first connection starts with the samples taken after it.
      for (sDSO_QueryData& q : DSO_QueryData_) q.readPos = position;
      cache_.expect_position(position);
    } else if (after_outage) {
      // Ask again from the first set not yet in hand: the device still holds
      // what it recorded during a short outage. A position further on than
      // the time allows means the device started again.
      const auto advance = static_cast<std::uint16_t>(position - resume_pos_);
      if (plausible_advance(advance, now)) {
        for (sDSO_QueryData& q : DSO_QueryData_) q.readPos = resume_pos_;
      } else {
        start_new_recording(position);
      }
    }
    // After a failed step with the link up, every channel goes on from where
    // it stood; the cache and its time base are still whole.
    if (!cache_.timeBaseSet) cache_.anchor_at(position, now);
    streamed_ = true;
    status_ = 1;
    logger_.connection_restored();
    if (pending_log_path_) {
      const std::string path = std::move(*pending_log_path_);
      pending_log_path_.reset();
      logger_.DSO_CsvStartLogging(path);
    }
    return true;
  }
  for (int inst = 1; inst <= kDsoChannels; ++inst)
    if (!DSO_GetData(inst, DSO_QueryData_[static_cast<std::size_t>(inst - 1)])) return false;
  last_fetch_ms_ = now_();
  if (!cache_.timeBaseSet && (cache_.writeIndex != 0 || cache_.wrapped)) {
    double period = 0.0;
    if (!DSO_GetTimeStep(period)) return false;
    cache_.DSO_FillFirstDateTime(now_(), period);
  }
  if (cache_.DSO_AssignDateTimeToCache(now_()) && cache_.timeStep > 0.0)
    label_TimeBase_DSO_.set_text(current_number_format().format_fixed(1.0 / cache_.timeStep, 3));
  cache_.DSO_FindNewestFullySetPos();
  label_FastChart_PointsInCache_.set_text("Points in cache: " + std::to_string(cache_.completeCount));
  logger_.DSO_CsvWriteValuesDown();
  return true;
}

void DsoRecorder::remember_resume_position() {
  // The first set not complete yet: everything before it has been handed on
  // (to the logger, the chart, the remote interface); from it on the cache
  // is about to forget, so the device is asked again from there.
  if (cache_.completeCount > 0) {
    const sDSO_CachePoint& newest = cache_.at(DsoCache::wrap(std::int64_t{cache_.endIndex} - 1));
    resume_pos_ = static_cast<std::uint16_t>(newest.id + 1);
    return;
  }
  // Nothing complete yet: from the oldest set in the cache, or from where
  // the channels were to go on when the cache holds none.
  const std::int32_t held = cache_.wrapped ? kDsoCacheSize : cache_.writeIndex;
  if (held > 0) {
    resume_pos_ = static_cast<std::uint16_t>(cache_.at(DsoCache::wrap(std::int64_t{cache_.writeIndex} - held)).id);
    return;
  }
  std::uint16_t earliest = DSO_QueryData_[0].readPos;
  for (const sDSO_QueryData& q : DSO_QueryData_)
    if (static_cast<std::uint16_t>(earliest - q.readPos) < 0x8000) earliest = q.readPos;
  resume_pos_ = earliest;
}

bool DsoRecorder::DSO_GetCurrentReadPtr(std::uint16_t& position) {
  if (tx_.Control_Query(kAnyAddress, dso_position_request())) {
    tx_.CommError();
    return false;
  }
  const std::optional<std::uint16_t> reply = parse_dso_position_reply(tx_.reply());
  if (!reply) return false;
  position = *reply;
  return true;
}

bool DsoRecorder::DSO_GetData(int Inst, sDSO_QueryData& p) {
  for (int replies = 0; replies < kDsoMaxRepliesPerChannel && link_.gbServiceComOK; ++replies) {
    if (tx_.Control_Query(kAnyAddress, dso_data_request(Inst, p.readPos))) {
      tx_.CommError();
      return false;
    }
    const std::optional<DsoDataReply> reply = parse_dso_data_reply(tx_.reply());
    if (!reply) return false;
    if (reply->count == 0 && reply->next_read_pos != p.readPos) {
      // The device no longer holds what was asked for and moves the channel
      // on to the oldest set it does hold. The gap shows in the positions
      // the logger writes; a jump further than the time allows is a device
      // that started again.
      const auto advance = static_cast<std::uint16_t>(reply->next_read_pos - p.readPos);
      if (!plausible_advance(advance, now_())) {
        start_new_recording(reply->next_read_pos);
        return true;
      }
    }
    for (std::uint16_t k = 0; k < reply->count; ++k)
      cache_.DSO_AddDataPointToCache(Inst, static_cast<std::uint16_t>(p.readPos + k), reply->samples[k]);
    p.readPos = reply->next_read_pos;
    if (!reply->more) break;
  }
  return true;
}

bool DsoRecorder::DSO_GetTimeStep(double& period) {
  const std::optional<double> p =
      dso_nominal_period(label_PAR_TCTRL_CYCLE1_.text(), label_Mon_PAR_DEVICE_TYPE_.text());
  if (!p) return false;
  period = *p;
  return true;
}

}  // namespace qrm
