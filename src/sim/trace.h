#pragma once
// The frame trace: one line per frame in or out and per link event, each
// with the time in seconds since the simulator started:
//   12.345 < %00002A?PR010200580117C4      a request as received
//   12.346 > !00002A41C8000012AB          an answer as sent
//   12.400 * reset                         a link event or an injected fault
// Frames are shown without their carriage return; bytes outside printable
// ASCII appear as \xNN.

#include <cstdio>
#include <string_view>

namespace qrm::sim {

class Trace {
 public:
  Trace(bool enabled, std::FILE* out) : enabled_(enabled), out_(out) {}

  bool enabled() const { return enabled_; }
  void frame(double t, char direction, std::string_view bytes);
  void event(double t, std::string_view text);

 private:
  bool enabled_;
  std::FILE* out_;
};

}  // namespace qrm::sim
