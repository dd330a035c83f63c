/*
 * Binds the labels by name in the constructor and copies their texts in read(). The form must
 * outlive the reader, which keeps pointers and references to its controls.
 */
#include "telemetry/snapshot_reader.h"

namespace qrm {

namespace {

// The unformatted value where the label has one (a float label's tag keeps
// all its digits), else what it shows.
const std::string& value_text(const Control& label) { return label.tag().empty() ? label.text() : label.tag(); }

}  // namespace

SnapshotReader::SnapshotReader(FormModel& form)
    : serial_(form.label(kSerialNumberLabel)),
      device_type_(form.label(kDeviceTypeLabel)),
      device_status_(form.label("label_DriverStatus")) {
  const auto metrics = monitor_metrics();
  for (std::size_t row = 0; row < metrics.size(); ++row) {
    for (int ch = 1; ch <= 2; ++ch) {
      const std::string_view name = metrics[row].labels[static_cast<std::size_t>(ch - 1)];
      // An empty name means this row has no label for the channel; the slot stays null and read()
      // skips it, leaving that text as the caller passed it.
      if (!name.empty()) values_[monitor_slot(row, ch)] = &form.label(name);
    }
  }
  for (std::size_t i = 0; i < kDeviceInfoLabels.size(); ++i) info_[i] = &form.label(kDeviceInfoLabels[i].control);
}

void SnapshotReader::read(TelemetrySnapshot& out) const {
  for (std::size_t i = 0; i < kMonitorSlots; ++i) {
    if (values_[i] != nullptr) out.raw[i] = value_text(*values_[i]);
  }
  out.serial_raw = value_text(serial_);
  out.device_type_raw = value_text(device_type_);
  for (std::size_t i = 0; i < info_.size(); ++i) out.info_raw[i] = value_text(*info_[i]);
  // The shown text is wanted here, not the tag: finish_snapshot() does not parse the status.
  out.device_status_text = device_status_.text();
}

}  // namespace qrm
