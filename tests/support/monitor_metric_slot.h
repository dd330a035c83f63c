#pragma once
// The slot of a Monitor value in a telemetry sample, by its metric's topic
// leaf, for the tests that fill samples by name.

#include <gtest/gtest.h>

#include <cstddef>
#include <string_view>

#include "telemetry/monitor_metrics.h"

namespace qrm::test {

inline std::size_t slot(std::string_view topic, int channel = 1) {
  const auto row = find_monitor_metric(topic);
  EXPECT_TRUE(row) << topic;
  return monitor_slot(row.value_or(0), channel);
}

}  // namespace qrm::test
