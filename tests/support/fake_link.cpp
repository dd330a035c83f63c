#include "support/fake_link.h"

#include <algorithm>

#include "support/manual_clock.h"

namespace qrm::test {

namespace {

std::uint8_t shifted_address(const SentFrame& s, int delta) {
  return static_cast<std::uint8_t>(s.adress + delta);
}

std::uint16_t shifted_sequence(const SentFrame& s, int delta) {
  return static_cast<std::uint16_t>(s.sequence + delta);
}

}  // namespace

Reaction reply(std::string payload) { return reply_from(std::move(payload), 0, 0); }

Reaction reply_from(std::string payload, int address_delta, int sequence_delta) {
  return [=](const SentFrame& s) {
    return std::vector<Chunk>{
        {0, encode_reply(shifted_address(s, address_delta), shifted_sequence(s, sequence_delta), payload)}};
  };
}

Reaction error_reply(std::string_view code_digits) { return reply("+" + std::string(code_digits)); }

Reaction ack() { return ack_from(0, 0, 0); }

Reaction ack_from(int address_delta, int sequence_delta, int crc_delta) {
  return [=](const SentFrame& s) {
    return std::vector<Chunk>{
        {0, encode_ack(shifted_address(s, address_delta), shifted_sequence(s, sequence_delta),
                       static_cast<std::uint16_t>(s.crc + crc_delta))}};
  };
}

Reaction raw(std::string bytes) {
  return [bytes = std::move(bytes)](const SentFrame&) { return std::vector<Chunk>{{0, bytes}}; };
}

Reaction silence() {
  return [](const SentFrame&) { return std::vector<Chunk>{}; };
}

Reaction after_rounds(int rounds, Reaction reaction) {
  return [=](const SentFrame& s) {
    std::vector<Chunk> chunks = reaction(s);
    for (Chunk& c : chunks) c.after_rounds += rounds;
    return chunks;
  };
}

Reaction all_of(std::vector<Reaction> reactions) {
  return [reactions = std::move(reactions)](const SentFrame& s) {
    std::vector<Chunk> out;
    for (const Reaction& r : reactions) {
      std::vector<Chunk> chunks = r(s);
      out.insert(out.end(), chunks.begin(), chunks.end());
    }
    return out;
  };
}

FakeLink::FakeLink(FrameDecoder& decoder, Kind kind) : decoder_(decoder), kind_(kind), fallback_(silence()) {}

void FakeLink::script(std::vector<Reaction> reactions) {
  for (Reaction& r : reactions) script_.push_back(std::move(r));
}

void FakeLink::push(Reaction reaction) { script_.push_back(std::move(reaction)); }

std::uint16_t FakeLink::send_frame(char typ, std::uint8_t adress, std::string_view payload,
                                   std::uint16_t sequenceNumber) {
  EncodedFrame frame = encode_frame(typ, adress, payload, sequenceNumber);
  // A frame the encoder refuses is not written, as on the real links.
  if (!frame.ok) return 0;
  SentFrame s{typ, adress, std::string(payload), sequenceNumber, frame.crc, frame.bytes};
  sent_.push_back(s);

  Reaction reaction = fallback_;
  if (!script_.empty()) {
    reaction = std::move(script_.front());
    script_.pop_front();
  }
  std::vector<Chunk> chunks = reaction(s);
  // Keep delivery order: later rounds never overtake earlier ones.
  std::stable_sort(chunks.begin(), chunks.end(),
                   [](const Chunk& a, const Chunk& b) { return a.after_rounds < b.after_rounds; });
  for (Chunk& c : chunks) scheduled_.push_back({wait_rounds_ + c.after_rounds, std::move(c.bytes)});
  return frame.crc;
}

void FakeLink::release_due_chunks() {
  auto due = [&](const Pending& p) { return kind_ == Kind::Ethernet || p.release_at_round <= wait_rounds_; };
  auto it = scheduled_.begin();
  while (it != scheduled_.end()) {
    if (due(*it)) {
      available_ += it->bytes;
      it = scheduled_.erase(it);
    } else {
      ++it;
    }
  }
}

void FakeLink::receive_frame() {
  ++receives_;
  release_due_chunks();
  const std::size_t used = decoder_.feed(available_);
  const bool complete = decoder_.frame_done();
  available_.erase(0, used);
  if (kind_ == Kind::Ethernet && !complete) {
    ++timeouts_reported_;
    if (on_receive_timeout_) on_receive_timeout_();
  }
}

void FakeLink::wait_for_input(int ms) {
  ++wait_rounds_;
  if (clock_ != nullptr) clock_->advance(ms);
}

}  // namespace qrm::test
