/*
 * Answers request payloads by prefix, reading fields at fixed character positions as hex and
 * replying from the tables. A payload is recorded first, then offered to the drop hook, then run
 * through the chain of prefix tests; set commands change a table and are acknowledged, queries
 * send back hex text. Replies are due at once, with zero wait rounds. A payload that matches no
 * prefix gets no bytes, so to the sender it looks like a dropped one.
 */
#include "support/fake_param_device.h"

#include "protocol/frame_codec.h"

namespace qrm::test {

namespace {

// A field that runs past the end of the payload reads as 0, so a cut-off request addresses entry 0
// instead of failing.
std::uint32_t hex_at(const std::string& s, std::size_t pos, std::size_t digits) {
  if (pos + digits > s.size()) return 0;
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < digits; ++i) v = v * 16 + HEXtoNr(s[pos + i]);
  return v;
}

}  // namespace

void FakeParamDevice::set_int(std::uint32_t id, std::uint32_t inst, std::int32_t value, std::int32_t min,
                              std::int32_t max) {
  values[{id, inst}] = static_cast<std::uint32_t>(value);
  limits[{id, inst}] = {kLimitTypeInt, static_cast<std::uint32_t>(min), static_cast<std::uint32_t>(max)};
}

void FakeParamDevice::set_float(std::uint32_t id, std::uint32_t inst, float value, float min, float max) {
  values[{id, inst}] = float_bits(value);
  limits[{id, inst}] = {kLimitTypeFloat, float_bits(min), float_bits(max)};
}

// Dropped requests count too, and a short prefix groups commands: "?P" covers "?PX", "?PR" and
// "?PL".
int FakeParamDevice::count(std::string_view prefix) const {
  int n = 0;
  for (const std::string& p : payloads) n += p.starts_with(prefix) ? 1 : 0;
  return n;
}

// The reaction keeps a pointer to this device, which must therefore outlive the link using it and
// stay at its address.
Reaction FakeParamDevice::reaction() {
  return [this](const SentFrame& frame) { return answer(frame); };
}

std::vector<Chunk> FakeParamDevice::answer(const SentFrame& frame) {
  const std::string& p = frame.payload;
  payloads.push_back(p);
  if (drop && drop(p)) return {};

  auto send = [&](const std::string& reply_payload) {
    return std::vector<Chunk>{{0, encode_reply(frame.address, frame.sequence, reply_payload)}};
  };
  auto acknowledge = [&] {
    return std::vector<Chunk>{{0, encode_ack(frame.address, frame.sequence, frame.crc)}};
  };
  auto word = [&](std::uint32_t id, std::uint32_t inst) {
    auto it = values.find({id, inst});
    return it == values.end() ? 0u : it->second;
  };

  std::string out;
  if (p.starts_with("?PX")) {
    const std::uint32_t n = hex_at(p, 3, 2);
    // Records are 10 digits long, 8 for the id and 2 for the instance. The second one (i = 1) has
    // its id at 15 and its instance at 23. Unknown parameters answer 0, which keeps the words
    // aligned with the request order.
    for (std::uint32_t i = 0; i < n; ++i) {
      append_ul_hex(out, word(hex_at(p, 5 + 10 * i, 8), hex_at(p, 13 + 10 * i, 2)));
    }
    return send(out);
  }
  if (p.starts_with("?PR")) {
    append_ul_hex(out, word(hex_at(p, 3, 8), hex_at(p, 11, 2)));
    return send(out);
  }
  if (p.starts_with("?PL")) {
    auto it = limits.find({hex_at(p, 3, 8), hex_at(p, 11, 2)});
    const sParLimits l = it == limits.end() ? sParLimits{} : it->second;
    append_uc_hex(out, l.ucType);
    append_ul_hex(out, l.Min);
    append_ul_hex(out, l.Max);
    return send(out);
  }
  if (p.starts_with("PS")) {
    values[{hex_at(p, 2, 8), hex_at(p, 10, 2)}] = hex_at(p, 12, 8);
    return acknowledge();
  }
  // These writes go to their own table, so a later "?VR" still answers from value_reads.
  if (p.starts_with("VS")) {
    value_sets[{hex_at(p, 2, 4), hex_at(p, 6, 2)}] = hex_at(p, 8, 8);
    return acknowledge();
  }
  if (p.starts_with("?VB")) {
    const std::string& text = texts[{hex_at(p, 3, 4), hex_at(p, 7, 2)}];
    append_ui_hex(out, static_cast<std::uint32_t>(text.size()));
    out += "00";
    for (char c : text) append_uc_hex(out, static_cast<std::uint8_t>(c));
    return send(out);
  }
  if (p.starts_with("VB")) {
    // The data starts at 22, two digits per byte. With a count of 3 and the digits 414200, the
    // bytes are 'A', 'B' and zero; one closing zero is removed, so "AB" is stored and a later
    // "?VB" reports length 2.
    const std::uint32_t n = hex_at(p, 16, 4);
    std::string bytes;
    for (std::uint32_t i = 0; i < n; ++i) bytes.push_back(static_cast<char>(hex_at(p, 22 + 2 * i, 2)));
    if (!bytes.empty() && bytes.back() == '\0') bytes.pop_back();
    texts[{hex_at(p, 2, 4), hex_at(p, 6, 2)}] = bytes;
    return acknowledge();
  }
  if (p.starts_with("?VR")) {
    auto it = value_reads.find({hex_at(p, 3, 4), hex_at(p, 7, 2)});
    append_ul_hex(out, it == value_reads.end() ? 0u : it->second);
    return send(out);
  }
  if (p.starts_with("?ID")) {
    if (unique_id.empty()) return {};
    return send(unique_id);
  }
  if (p.starts_with("?DS")) {
    append_uc_hex(out, static_cast<std::uint8_t>(device_state));
    return send(out);
  }
  if (p.starts_with("?SD")) {
    return send(std::string(1, single_setting(p.substr(3))));
  }
  return {};
}

}  // namespace qrm::test
