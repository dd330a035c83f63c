#pragma once
// Runs `f` on the core's own thread, between its ticks, and hands back what
// it returns: how a benchmark reads or drives a core that runs on a thread of
// its own without racing it.

#include <future>
#include <utility>

#include "app/service_core.h"

namespace qrm::bench {

template <class F>
auto ask_core(ServiceCore& core, F f) -> decltype(f(core)) {
  std::promise<decltype(f(core))> p;
  auto result = p.get_future();
  core.loop().post([&] { p.set_value(f(core)); });
  return result.get();
}

}  // namespace qrm::bench
