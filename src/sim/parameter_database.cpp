/*
 * Builds and serves the simulated device's stored values: one map of parameters, one of numeric
 * value numbers and one of texts, each keyed by number and instance. The write_ methods check that
 * the entry exists and that the new content is acceptable, then store it and advance generation_.
 * The set_ methods skip the access and limit checks and leave generation_ alone. Numeric entries
 * are raw 32-bit words, so each typed accessor converts according to the entry's type.
 */
#include "sim/parameter_database.h"

#include <cmath>

#include "protocol/frame_codec.h"
#include "params/catalogue.h"

namespace qrm::sim {

namespace {

std::uint32_t to_raw(ValueType type, double v) {
  if (type == ValueType::Float) return float_bits(static_cast<float>(v));
  // Rounds halves away from zero, so 2.5 becomes 3. Going through int32 keeps the sign: -1 is
  // stored as 0xFFFFFFFF.
  return static_cast<std::uint32_t>(static_cast<std::int32_t>(std::llround(v)));
}

// The default becomes the current value without being checked against the limits.
Entry make_entry(ValueType type, double min, double max, double def, Access access) {
  Entry e;
  e.type = type;
  e.access = access;
  e.min = to_raw(type, min);
  e.max = to_raw(type, max);
  e.raw = to_raw(type, def);
  return e;
}

// Parameters the device has besides the catalogue's rows; they are read by
// the status strip and the flash-status check.
constexpr std::uint32_t kExtraIds[] = {pid::kFlashStatus, pid::kStabilityState};

}  // namespace

// The hardware version matters only for type 7360: version 299 gives Ads1247_5V and version 300
// gives Ads1220. An unlisted type gives None, which leaves the current source settings at 0.
Converter converter_for(std::uint32_t device_type, std::uint32_t hardware_version) {
  switch (device_type) {
    case 7356:
    case 7357:
    case 7359:
    case 7361:
      return Converter::Ads1247_3V;
    case 7360:
      return hardware_version >= 300 ? Converter::Ads1220 : Converter::Ads1247_5V;
    case 7358:
    case 7362:
      return Converter::Ads1220;
    default:
      return Converter::None;
  }
}

// Cannot be derived from converter_for(): type 7358 also has the Ads1220 but is not in this list.
bool sink_vps_is_3v(std::uint32_t device_type, std::uint32_t hardware_version) {
  return device_type == 7362 || (device_type == 7360 && hardware_version >= 300);
}

// The order of the steps matters: table rows come first so that the catalogue only fills gaps, and
// the identity comes last because it changes entries that must already exist.
ParameterDatabase::ParameterDatabase(const HardwareIdentity& identity) {
  // Every id of the table with all the instances its id announces; then the
  // catalogue's rows, so that a row the table lacks still exists (as a
  // read-only float) and the two can never disagree about what is there.
  for (const ParamSpec& spec : parameter_specs())
    for (std::uint32_t inst = 1; inst <= instance_count(spec.id); ++inst) add_parameter(spec, inst);
  for (const CatalogueRow& row : catalogue()) {
    if (row.kind == RowKind::Text) continue;
    // Without this test the placeholder below would replace the real type, limits and access of a
    // table row.
    if (parameters_.count(key(row.id, row.instance)) != 0) continue;
    // Adds just the instance named by the row, not all that the id announces. The wide limits are
    // never tested by a write, because check() refuses a read-only entry first.
    add_parameter(ParamSpec{row.id, ValueType::Float, -1e9, 1e9, 0, Access::ReadOnly}, row.instance);
  }
  for (std::uint32_t id : kExtraIds)
    if (const ParamSpec* spec = find_parameter_spec(id))
      for (std::uint32_t inst = 1; inst <= instance_count(id); ++inst) add_parameter(*spec, inst);

  for (const ValueSpec& spec : value_specs()) {
    // The counter is wider than the 8-bit count on purpose of termination: with 255 instances an
    // 8-bit counter would wrap to 0 and the loop would not end.
    for (std::uint32_t inst = 1; inst <= spec.instances; ++inst) {
      if (spec.type == ValueType::Text) {
        // The count-and-character constructor gives a text of one zero byte; building it from the
        // literal "\0" would give an empty string.
        texts_[key(spec.number, inst)] = std::string(1, '\0');
        continue;
      }
      values_[key(spec.number, inst)] = make_entry(spec.type, spec.min, spec.max, spec.def, spec.access);
    }
  }
  // Must follow the loops above, since the setters ignore entries that do not exist yet.
  apply_identity(identity);
}

// Assigns rather than inserts, so a repeated id and instance is reset to the limits and default of
// the given row.
void ParameterDatabase::add_parameter(const ParamSpec& spec, std::uint32_t inst) {
  parameters_[key(spec.id, inst)] = make_entry(spec.type, spec.min, spec.max, spec.def, spec.access);
}

// Uses the unchecked setters, so the identity is stored whatever the access and limits of these
// entries, and generation_ does not move.
void ParameterDatabase::apply_identity(const HardwareIdentity& id) {
  set_int(pid::kDeviceType, 1, static_cast<std::int32_t>(id.device_type));
  set_int(pid::kHardwareVersion, 1, static_cast<std::int32_t>(id.hardware_version));
  set_int(pid::kSerialNumber, 1, static_cast<std::int32_t>(id.serial_number));
  set_int(pid::kFirmwareVersion, 1, id.firmware_version);
  set_int(pid::kBuildNumber, 1, static_cast<std::int32_t>(id.build_number));
  set_int(pid::kDeviceAddress, 1, id.address);
  set_value_int(vnum::kDeviceType, 1, static_cast<std::int32_t>(id.device_type));
  set_value_int(vnum::kHardwareVersion, 1, static_cast<std::int32_t>(id.hardware_version));

  // The front end decides which current sources and outputs exist and what a
  // sensible NTC set-up is; the sink reference follows the board.
  const Converter conv = converter_for(id.device_type, id.hardware_version);
  // The zeros are the result for Converter::None: an upper limit of 0 makes check() refuse any
  // source above 0.
  std::int32_t source_max = 0, source2_max = 0, gain = 0, source = 0;
  switch (conv) {
    case Converter::Ads1247_3V:
      source_max = 7;
      source2_max = 4;
      gain = 8;
      source = 1;
      break;
    case Converter::Ads1247_5V:
      source_max = 7;
      source2_max = 4;
      gain = 9;
      source = 1;
      break;
    case Converter::Ads1220:
      source_max = 7;
      source2_max = 6;
      gain = 9;
      source = 2;
      break;
    case Converter::None:
      break;
  }
  for (std::uint32_t inst = 1; inst <= 2; ++inst) {
    if (Entry* e = mutable_parameter(pid::kCurrentSource, inst)) {
      // The integer goes straight into the raw word, so this row has to be of type Int; in a Float
      // entry the same bits would read as a tiny fraction. The lower limit stays as the table gave
      // it.
      e->max = static_cast<std::uint32_t>(source_max);
      e->raw = static_cast<std::uint32_t>(source);
    }
    if (Entry* e = mutable_parameter(pid::kCurrentSource2Out, inst)) {
      e->max = static_cast<std::uint32_t>(source2_max);
      // Zero fits under each of the possible upper limits 0, 4 and 6.
      e->raw = 0;
    }
    set_int(pid::kPgaGain, inst, gain);
    set_float(pid::kSinkVps, inst, sink_vps_is_3v(id.device_type, id.hardware_version) ? 3.0f : 3.3f);
  }
}

// The error is written only on failure and may be null. Instance 1 serves as the test for whether
// the id exists: with instances 1 and 2 stored, asking for 3 gives UnknownInstance, while an id
// without instance 1 gives UnknownId.
const Entry* ParameterDatabase::parameter(std::uint32_t id, std::uint32_t inst, DeviceError* error) const {
  auto it = parameters_.find(key(id, inst));
  if (it != parameters_.end()) return &it->second;
  if (error)
    *error = parameters_.count(key(id, 1)) != 0 ? DeviceError::UnknownInstance : DeviceError::UnknownId;
  return nullptr;
}

const Entry* ParameterDatabase::value(std::uint16_t number, std::uint32_t inst, DeviceError* error) const {
  auto it = values_.find(key(number, inst));
  if (it != values_.end()) return &it->second;
  if (error) {
    // A text under this exact number and instance is tested first, so that it is reported as the
    // wrong type and not as missing.
    if (texts_.count(key(number, inst)) != 0)
      *error = DeviceError::WrongType;
    else if (values_.count(key(number, 1)) != 0 || texts_.count(key(number, 1)) != 0)
      *error = DeviceError::UnknownInstance;
    else
      *error = DeviceError::UnknownId;
  }
  return nullptr;
}

// Gives access to the limits as well as the value, with no checks and no change of generation_;
// callers must handle null.
Entry* ParameterDatabase::mutable_parameter(std::uint32_t id, std::uint32_t inst) {
  auto it = parameters_.find(key(id, inst));
  return it == parameters_.end() ? nullptr : &it->second;
}

Entry* ParameterDatabase::mutable_value(std::uint16_t number, std::uint32_t inst) {
  auto it = values_.find(key(number, inst));
  return it == values_.end() ? nullptr : &it->second;
}

// Access is tested before the value, so an out-of-range write to a read-only entry reports
// ReadOnly. Both limits are inclusive.
DeviceError ParameterDatabase::check(const Entry& e, std::uint32_t raw) {
  if (e.access == Access::ReadOnly) return DeviceError::ReadOnly;
  if (e.type == ValueType::Float) {
    const float v = float_from_bits(raw);
    // Needed because NaN compares false with both limits and would otherwise pass the next line.
    if (!std::isfinite(v)) return DeviceError::OutOfLimits;
    if (v < float_from_bits(e.min) || v > float_from_bits(e.max)) return DeviceError::OutOfLimits;
    return DeviceError::None;
  }
  // The comparison must be signed: 0xFFFFFFFF means -1, which as an unsigned number would lie
  // above any ordinary limit.
  const auto v = static_cast<std::int32_t>(raw);
  if (v < static_cast<std::int32_t>(e.min) || v > static_cast<std::int32_t>(e.max))
    return DeviceError::OutOfLimits;
  return DeviceError::None;
}

// On any error the entry and generation_ stay as they were. The caller supplies raw bits already
// encoded for the entry's type; nothing is converted here.
DeviceError ParameterDatabase::write_parameter(std::uint32_t id, std::uint32_t inst, std::uint32_t raw) {
  DeviceError error = DeviceError::None;
  if (!parameter(id, inst, &error)) return error;
  // The lookup above has just found this key, so the pointer is not null.
  Entry& e = *mutable_parameter(id, inst);
  if (DeviceError c = check(e, raw); c != DeviceError::None) return c;
  e.raw = raw;
  ++generation_;
  return DeviceError::None;
}

DeviceError ParameterDatabase::write_value(std::uint16_t number, std::uint32_t inst, std::uint32_t raw) {
  DeviceError error = DeviceError::None;
  if (!value(number, inst, &error)) return error;
  Entry& e = *mutable_value(number, inst);
  if (DeviceError c = check(e, raw); c != DeviceError::None) return c;
  e.raw = raw;
  // Advances on every accepted write, even when the value is the same as before.
  ++generation_;
  return DeviceError::None;
}

// A missing entry reads as 0, just like a stored 0; use parameter() to tell them apart. An Int
// beyond 2^24 may be rounded, for example 16777217 to 16777216.
float ParameterDatabase::get_float(std::uint32_t id, std::uint32_t inst) const {
  const Entry* e = parameter(id, inst);
  if (!e) return 0.0f;
  return e->type == ValueType::Float ? float_from_bits(e->raw)
                                     : static_cast<float>(static_cast<std::int32_t>(e->raw));
}

// Drops the fraction of a Float entry, so 2.9 reads as 2 and -2.9 as -2, whereas set_float() on an
// Int entry rounds 2.9 to 3.
std::int32_t ParameterDatabase::get_int(std::uint32_t id, std::uint32_t inst) const {
  const Entry* e = parameter(id, inst);
  if (!e) return 0;
  return e->type == ValueType::Float ? static_cast<std::int32_t>(float_from_bits(e->raw))
                                     : static_cast<std::int32_t>(e->raw);
}

void ParameterDatabase::set_float(std::uint32_t id, std::uint32_t inst, float v) {
  if (Entry* e = mutable_parameter(id, inst))
    e->raw = e->type == ValueType::Float
                 ? float_bits(v)
                 : static_cast<std::uint32_t>(static_cast<std::int32_t>(std::lround(v)));
}

void ParameterDatabase::set_int(std::uint32_t id, std::uint32_t inst, std::int32_t v) {
  if (Entry* e = mutable_parameter(id, inst))
    e->raw = e->type == ValueType::Float ? float_bits(static_cast<float>(v)) : static_cast<std::uint32_t>(v);
}

// Looks only among numeric values, so a text number reads as 0 here.
float ParameterDatabase::get_value_float(std::uint16_t number, std::uint32_t inst) const {
  const Entry* e = value(number, inst);
  if (!e) return 0.0f;
  return e->type == ValueType::Float ? float_from_bits(e->raw)
                                     : static_cast<float>(static_cast<std::int32_t>(e->raw));
}

std::int32_t ParameterDatabase::get_value_int(std::uint16_t number, std::uint32_t inst) const {
  const Entry* e = value(number, inst);
  if (!e) return 0;
  return e->type == ValueType::Float ? static_cast<std::int32_t>(float_from_bits(e->raw))
                                     : static_cast<std::int32_t>(e->raw);
}

void ParameterDatabase::set_value_float(std::uint16_t number, std::uint32_t inst, float v) {
  if (Entry* e = mutable_value(number, inst))
    e->raw = e->type == ValueType::Float
                 ? float_bits(v)
                 : static_cast<std::uint32_t>(static_cast<std::int32_t>(std::lround(v)));
}

void ParameterDatabase::set_value_int(std::uint16_t number, std::uint32_t inst, std::int32_t v) {
  if (Entry* e = mutable_value(number, inst))
    e->raw = e->type == ValueType::Float ? float_bits(static_cast<float>(v)) : static_cast<std::uint32_t>(v);
}

// Returns null for a numeric value number as well as for an unknown one; value() is the lookup
// that gives a reason.
const std::string* ParameterDatabase::text(std::uint16_t number, std::uint32_t inst) const {
  auto it = texts_.find(key(number, inst));
  return it == texts_.end() ? nullptr : &it->second;
}

DeviceError ParameterDatabase::write_text(std::uint16_t number, std::uint32_t inst, std::string bytes) {
  auto it = texts_.find(key(number, inst));
  if (it == texts_.end()) {
    if (values_.count(key(number, inst)) != 0) return DeviceError::WrongType;
    return (texts_.count(key(number, 1)) != 0) ? DeviceError::UnknownInstance : DeviceError::UnknownId;
  }
  // Tested before the move, so a text that is too long leaves the old one in place. A length of
  // exactly kTextCapacity is accepted, and zero bytes count towards it.
  if (bytes.size() > kTextCapacity) return DeviceError::OutOfLimits;
  it->second = std::move(bytes);
  ++generation_;
  return DeviceError::None;
}

}  // namespace qrm::sim
