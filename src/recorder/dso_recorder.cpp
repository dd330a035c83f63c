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

DsoRecorder::DsoRecorder(FormModel& form, LinkState& link, Transactions& tx, LocalClock local_now)
    : form_(form),
      link_(link),
      tx_(tx),
      local_now_(local_now ? std::move(local_now) : LocalClock(local_now_ms)),
      logger_(form, cache_, local_now_),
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
    tx_.DebugMsg(kDsoException);
  }
  if (!link_.gbServiceComOK) status_ = 0;
}

void DsoRecorder::shutdown() {
  pending_log_path_.reset();
  if (logger_.logging()) logger_.DSO_CsvStopLogging();
}

bool DsoRecorder::step() {
  if (status_ == 0) {
    if (!link_.gbServiceComOK) {
      if (!cacheIsCleared) {
        cache_.DSO_ClearCache();
        logger_.cache_cleared();
        cacheIsCleared = true;
      }
      logger_.DSO_CsvWriteConnectionLost();
      return true;
    }
    cacheIsCleared = false;
    std::uint16_t position = 0;
    if (!DSO_GetCurrentReadPtr(position)) return false;
    for (sDSO_QueryData& q : DSO_QueryData_) q.readPos = position;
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
  if (!cache_.timeBaseSet && (cache_.writeIndex != 0 || cache_.wrapped)) {
    double period = 0.0;
    if (!DSO_GetTimeStep(period)) return false;
    cache_.DSO_FillFirstDateTime(local_now_(), period);
  }
  if (cache_.DSO_AssignDateTimeToCache(local_now_()) && cache_.timeStep > 0.0)
    label_TimeBase_DSO_.set_text(current_number_format().format_fixed(1.0 / cache_.timeStep, 3));
  cache_.DSO_FindNewestFullySetPos();
  label_FastChart_PointsInCache_.set_text("Points in cache: " + std::to_string(cache_.completeCount));
  logger_.DSO_CsvWriteValuesDown();
  return true;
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
