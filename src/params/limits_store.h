#pragma once
// The limits store: the type and limits of every parameter instance, read once
// when the link reaches normal service mode, so that the field binding knows
// each parameter's type and range without a transaction.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "form/form_model.h"

namespace qrm {

inline constexpr std::uint8_t kLimitTypeFloat = 0;
inline constexpr std::uint8_t kLimitTypeInt = 1;
inline constexpr std::uint8_t kLimitTypeNotAvailable = 255;

// The limits of one parameter. Min and Max are the raw words from the device:
// a float's bit pattern for type 0, a signed integer for type 1.
struct sParLimits {
  std::uint8_t ucType = kLimitTypeNotAvailable;
  std::uint32_t Min = 0;
  std::uint32_t Max = 0;

  std::int32_t min_int() const { return static_cast<std::int32_t>(Min); }
  std::int32_t max_int() const { return static_cast<std::int32_t>(Max); }
  float min_float() const;
  float max_float() const;
  friend bool operator==(const sParLimits&, const sParLimits&) = default;
};

struct sParLimitsStore {
  std::uint32_t ParID = 0;
  std::uint8_t Inst = 0;
  sParLimits Limits;
};

class LimitsStore {
 public:
  static constexpr std::size_t kCapacity = 1000;

  explicit LimitsStore(FormModel& form);

  // Empties the store.
  void PAR_LimitStoreInitialize();
  // Overwrites the entry of (ParID, Inst) or adds one. Once the store is full
  // a new instance is not stored, and every save shows "Read Configuration
  // Error".
  void PAR_LimitStoreSaveNewLimit(std::uint32_t ParID, std::uint32_t Inst, const sParLimits& Limit);
  // The stored limits, or a type-255 record when (ParID, Inst) was never saved.
  sParLimits PAR_LimitStoreGetLimit(std::uint32_t ParID, std::uint32_t Inst) const;

  std::int32_t LimitStoreCtr() const { return LimitStoreCtr_; }
  // The entries in use, in the order they were added.
  std::span<const sParLimitsStore> entries() const {
    return {ParLimitsStore_.data(), static_cast<std::size_t>(LimitStoreCtr_)};
  }

 private:
  FormModel& form_;
  std::array<sParLimitsStore, kCapacity> ParLimitsStore_{};
  std::int32_t LimitStoreCtr_ = 0;
};

}  // namespace qrm
