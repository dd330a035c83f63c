#pragma once
// A device that answers the parameter and value commands from tables, for
// tests of the walk and the subsystems built on it. Plug its reaction into a
// FakeLink as the fallback; every request is then answered as a device with
// these parameters would, and a test can make chosen requests go unanswered.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "params/limits_store.h"
#include "support/fake_link.h"

namespace qrm::test {

class FakeParamDevice {
 public:
  using Key = std::pair<std::uint32_t, std::uint32_t>;  // id (or value number), instance

  // --- the device's tables -------------------------------------------------------
  void set_int(std::uint32_t id, std::uint32_t inst, std::int32_t value, std::int32_t min, std::int32_t max);
  void set_float(std::uint32_t id, std::uint32_t inst, float value, float min, float max);
  void set_raw(std::uint32_t id, std::uint32_t inst, std::uint32_t raw) { values[{id, inst}] = raw; }
  void set_text(std::uint32_t number, std::uint32_t inst, std::string bytes) {
    texts[{number, inst}] = std::move(bytes);
  }

  std::map<Key, std::uint32_t> values;
  std::map<Key, sParLimits> limits;          // missing: type 255
  std::map<Key, std::string> texts;          // value number -> bytes (no closing zero)
  std::map<Key, std::uint32_t> value_sets;   // "VS" writes
  std::map<Key, std::uint32_t> value_reads;  // "?VR" answers; missing: 0
  std::string unique_id;                     // the "?ID" answer; empty: unanswered
  std::int32_t device_state = 2;
  // The first hex digit of the "?SD" answer.
  std::function<char(const std::string& record)> single_setting = [](const std::string&) { return '0'; };

  // A request for which this returns true goes unanswered (the link fails).
  std::function<bool(const std::string& payload)> drop;

  // --- what was asked -------------------------------------------------------------
  std::vector<std::string> payloads;
  int count(std::string_view prefix) const;

  Reaction reaction();

 private:
  std::vector<Chunk> answer(const SentFrame& frame);
};

}  // namespace qrm::test
