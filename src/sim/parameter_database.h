#pragma once
// The controller's numbered values: every parameter instance and every value
// number with its type, limits and current raw 32-bit word, plus the display
// texts. Writes from outside are checked here; the device's own updates of
// monitored values bypass the checks.

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>

#include "sim/param_table.h"

namespace qrm::sim {

// Error codes of the "+" replies.
enum class DeviceError : std::uint8_t {
  None = 0x00,
  UnknownCommand = 0x01,
  UnknownId = 0x02,
  UnknownInstance = 0x03,
  OutOfLimits = 0x04,
  WrongType = 0x05,
  ReadOnly = 0x06,
  Malformed = 0x07,
  Busy = 0x08,
};

// The measurement front end fitted, which the device type and hardware
// version decide; some choice limits and defaults depend on it.
enum class Converter : std::uint8_t { None, Ads1247_3V, Ads1247_5V, Ads1220 };

Converter converter_for(std::uint32_t device_type, std::uint32_t hardware_version);
bool sink_vps_is_3v(std::uint32_t device_type, std::uint32_t hardware_version);

struct Entry {
  ValueType type = ValueType::Int;
  Access access = Access::ReadOnly;
  std::uint32_t min = 0;  // raw words: float bits or signed integer
  std::uint32_t max = 0;
  std::uint32_t raw = 0;
};

struct HardwareIdentity {
  std::uint32_t device_type = 7357;
  std::uint32_t hardware_version = 210;
  std::uint32_t serial_number = 12345;
  std::uint16_t firmware_version = 425;
  std::uint32_t build_number = 1;
  std::uint8_t address = 0;
};

inline constexpr std::size_t kTextCapacity = 232;

class ParameterDatabase {
 public:
  explicit ParameterDatabase(const HardwareIdentity& identity);

  // nullptr and the error (UnknownId or UnknownInstance) when absent.
  const Entry* parameter(std::uint32_t id, std::uint32_t inst, DeviceError* error = nullptr) const;
  const Entry* value(std::uint16_t number, std::uint32_t inst, DeviceError* error = nullptr) const;

  // Checked writes from a client.
  DeviceError write_parameter(std::uint32_t id, std::uint32_t inst, std::uint32_t raw);
  DeviceError write_value(std::uint16_t number, std::uint32_t inst, std::uint32_t raw);

  // Unchecked access for the device's own logic.
  float get_float(std::uint32_t id, std::uint32_t inst) const;
  std::int32_t get_int(std::uint32_t id, std::uint32_t inst) const;
  void set_float(std::uint32_t id, std::uint32_t inst, float v);
  void set_int(std::uint32_t id, std::uint32_t inst, std::int32_t v);
  float get_value_float(std::uint16_t number, std::uint32_t inst) const;
  std::int32_t get_value_int(std::uint16_t number, std::uint32_t inst) const;
  void set_value_float(std::uint16_t number, std::uint32_t inst, float v);
  void set_value_int(std::uint16_t number, std::uint32_t inst, std::int32_t v);

  // Display texts (value numbers 6024 to 6026, instances 1 to 4).
  const std::string* text(std::uint16_t number, std::uint32_t inst) const;
  DeviceError write_text(std::uint16_t number, std::uint32_t inst, std::string bytes);

  // Counts every accepted client write, so that cached settings know when to
  // be read again.
  std::uint64_t generation() const { return generation_; }

  std::size_t parameter_count() const { return parameters_.size(); }

 private:
  static std::uint64_t key(std::uint32_t id, std::uint32_t inst) {
    return (std::uint64_t{id} << 8) | (inst & 0xFF);
  }
  Entry* mutable_parameter(std::uint32_t id, std::uint32_t inst);
  Entry* mutable_value(std::uint16_t number, std::uint32_t inst);
  void add_parameter(const ParamSpec& spec, std::uint32_t inst);
  void apply_identity(const HardwareIdentity& identity);
  static DeviceError check(const Entry& e, std::uint32_t raw);

  std::unordered_map<std::uint64_t, Entry> parameters_;
  std::unordered_map<std::uint64_t, Entry> values_;
  std::unordered_map<std::uint64_t, std::string> texts_;
  std::uint64_t generation_ = 0;
};

}  // namespace qrm::sim
