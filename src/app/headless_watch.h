#pragma once
// "--watch": once a second one line on standard error that shows the device
// working, for a terminal user who has no window:
//
//   watch: Run | CH1 40.123 °C 0.650 A 1.234 V | CH2 25.000 °C 0.000 A 0.000 V
//
// It reads what the window would show (the device status display and the
// Monitor page's value labels), so it never asks the device anything itself.
// While no device is connected the status reads "no link" and the values are
// the labels' texts as they stand ("NA" before the first refresh).

#include <array>
#include <cstdio>
#include <string>

#include "form/form_model.h"

namespace qrm {

inline constexpr int kWatchPeriodMs = 1000;

class HeadlessWatch {
 public:
  explicit HeadlessWatch(FormModel& form);

  std::string line() const;
  void print(std::FILE* out) const;

 private:
  struct Channel {
    const Control& object_temperature;
    const Control& current;
    const Control& voltage;
  };
  static Channel bind(FormModel& form, char digit);

  const Control& device_status_;
  const Control& panel_;
  std::array<Channel, 2> channels_;
};

}  // namespace qrm
