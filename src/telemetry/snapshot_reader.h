#pragma once
// Reads the Monitor page's labels into a snapshot once per service tick. The
// labels are looked up by name once, when the reader is made; a tick only
// copies their texts.

#include <array>

#include "form/form_model.h"
#include "telemetry/telemetry_snapshot.h"

namespace qrm {

class SnapshotReader {
 public:
  explicit SnapshotReader(FormModel& form);

  // Fills the texts of `out` (the rest is the caller's).
  void read(TelemetrySnapshot& out) const;

 private:
  std::array<const Control*, kMonitorSlots> values_{};
  const Control& serial_;
  const Control& device_type_;
  const Control& device_status_;
  std::array<const Control*, kDeviceInfoLabels.size()> info_{};
};

}  // namespace qrm
