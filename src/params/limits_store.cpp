/*
 * Keeps limit records in a fixed array whose first LimitStoreCtr_ slots are in use, so saving,
 * lookup by linear search and resetting all hinge on that one counter.
 */
#include "params/limits_store.h"

#include "protocol/frame_codec.h"

namespace qrm {

float sParLimits::min_float() const { return float_from_bits(Min); }
float sParLimits::max_float() const { return float_from_bits(Max); }

LimitsStore::LimitsStore(FormModel& form) : form_(form) {}

void LimitsStore::PAR_LimitStoreInitialize() {
  ParLimitsStore_.fill(sParLimitsStore{});
  LimitStoreCtr_ = 0;
}

void LimitsStore::PAR_LimitStoreSaveNewLimit(std::uint32_t ParID, std::uint32_t Inst,
                                             const sParLimits& Limit) {
  // Lookup narrows the instance to its low eight bits in the same way, so 257 and 1 share one
  // entry.
  const auto inst = static_cast<std::uint8_t>(Inst);
  bool stored = false;
  for (std::int32_t i = 0; i < LimitStoreCtr_; ++i) {
    sParLimitsStore& entry = ParLimitsStore_[static_cast<std::size_t>(i)];
    if (entry.ParID == ParID && entry.Inst == inst) {
      entry.Limits = Limit;
      stored = true;
      break;
    }
  }
  // The 1000th distinct pair still lands in index 999; the counter then equals the capacity, so
  // that same save already shows the error box.
  if (!stored && static_cast<std::size_t>(LimitStoreCtr_) < kCapacity) {
    ParLimitsStore_[static_cast<std::size_t>(LimitStoreCtr_)] = {ParID, inst, Limit};
    ++LimitStoreCtr_;
  }
  // The catalogue never comes near the capacity; reaching it means the
  // configuration read cannot be trusted.
  if (static_cast<std::size_t>(LimitStoreCtr_) >= kCapacity)
    form_.message_box("Error", "Read Configuration Error", MessageIcon::Error, MessageButtons::Ok);
}

sParLimits LimitsStore::PAR_LimitStoreGetLimit(std::uint32_t ParID, std::uint32_t Inst) const {
  const auto inst = static_cast<std::uint8_t>(Inst);
  for (const sParLimitsStore& entry : entries())
    if (entry.ParID == ParID && entry.Inst == inst) return entry.Limits;
  return sParLimits{};
}

}  // namespace qrm
