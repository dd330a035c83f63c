#include "sim/fault_injector.h"

#include "protocol/frame_codec.h"

namespace qrm::sim {

namespace {

constexpr std::uint8_t kInjectedErrorCode = 0x08;  // "busy", a transient refusal
constexpr std::size_t kAckChars = kAckLength;      // characters before CR

// Garbage never holds the frame start or end, so it cannot form a frame.
char garbage_char(Prng& prng) {
  static constexpr char kSet[] = "0123456789ABCDEF#%$&*~xyz ";
  return kSet[prng.below(sizeof kSet - 1)];
}

// Rebuilds a reply with other header fields (its own CRC stays right), or
// changes an acknowledgement's fields in place.
std::string with_header(const std::string& frame, int address_delta, int sequence_delta) {
  const std::uint8_t address = static_cast<std::uint8_t>(HexToUc(frame.data() + 1) + address_delta);
  const std::uint16_t sequence = static_cast<std::uint16_t>(HexToUi(frame.data() + 3) + sequence_delta);
  const std::size_t body = frame.size() - 1;  // without CR
  if (body == kAckChars)
    return encode_ack(address, sequence, static_cast<std::uint16_t>(HexToUi(frame.data() + 7)));
  return encode_reply(address, sequence, std::string_view(frame).substr(7, body - 11));
}

}  // namespace

FaultOutcome FaultInjector::apply(const std::string& frame) {
  FaultOutcome out;
  // The draws happen in a fixed order for every answer, whatever the rates,
  // so that one seed gives one sequence.
  const bool drop = prng_.chance(settings_.drop_rate);
  const bool error = prng_.chance(settings_.error_rate);
  const bool crc = prng_.chance(settings_.crc_rate);
  const bool sequence = prng_.chance(settings_.sequence_rate);
  const bool address = prng_.chance(settings_.address_rate);
  const bool split = prng_.chance(settings_.split_rate);
  const bool garbage = prng_.chance(settings_.garbage_rate);
  const double jitter = settings_.jitter_ms > 0 ? prng_.uniform() * settings_.jitter_ms : 0.0;
  const std::uint64_t split_at = prng_.next();
  const std::uint64_t garbage_len = 1 + prng_.below(8);

  if (frame.size() < kAckChars + 1) {
    out.pieces.push_back({frame, settings_.delay_ms + jitter});
    return out;
  }
  if (drop) {
    out.label = "drop";
    return out;
  }
  std::string f = frame;
  if (error) {
    std::string payload = "+";
    append_uc_hex(payload, kInjectedErrorCode);
    f = encode_reply(HexToUc(f.data() + 1), static_cast<std::uint16_t>(HexToUi(f.data() + 3)), payload);
    out.label += " error";
  }
  if (sequence || address) {
    f = with_header(f, address ? 1 : 0, sequence ? 1 : 0);
    if (sequence) out.label += " sequence";
    if (address) out.label += " address";
  }
  if (crc) {
    // The last CRC digit changes to another hex digit.
    char& c = f[f.size() - 2];
    c = (c == '0') ? '1' : '0';
    out.label += " crc";
  }
  std::string lead;
  if (garbage) {
    for (std::uint64_t i = 0; i < garbage_len; ++i) lead.push_back(garbage_char(prng_));
    out.label += " garbage";
  }
  const double first_delay = settings_.delay_ms + jitter;
  if (!lead.empty()) out.pieces.push_back({lead, first_delay});
  const double after_lead = lead.empty() ? first_delay : 0.0;
  if (split && f.size() > 2) {
    const std::size_t cut = 1 + split_at % (f.size() - 1);
    out.pieces.push_back({f.substr(0, cut), after_lead});
    out.pieces.push_back({f.substr(cut), 1.0});
    out.label += " split";
  } else {
    out.pieces.push_back({f, after_lead});
  }
  if (!out.label.empty() && out.label.front() == ' ') out.label.erase(0, 1);
  return out;
}

bool FaultInjector::drop_boot_data_answer() {
  return settings_.bl_drop_rate > 0 && prng_.chance(settings_.bl_drop_rate);
}

}  // namespace qrm::sim
