/*
 * Plays the device's side of a link for tests, without any real input or output. A sent frame is
 * recorded and handed to the next scripted reaction, or to the fallback when the script is empty,
 * which returns chunks of answer bytes with a delay in rounds. Waiting moves the round count and
 * the test's clock together. Chunks that have come due move into a buffer, from which receiving
 * feeds the decoder the test passed in.
 */
#include "support/fake_link.h"

#include <algorithm>
#include <stdexcept>

#include "support/manual_clock.h"

namespace qrm::test {

namespace {

// The cast wraps, so address 0 with a delta of -1 becomes 255.
std::uint8_t shifted_address(const SentFrame& s, int delta) {
  return static_cast<std::uint8_t>(s.address + delta);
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

// The deltas make an acknowledgement that is well formed but belongs to another address, sequence
// number or checksum; all zero gives the matching one.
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
    // The delay is added to what the chunks already have, so nested calls add up.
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

SendResult FakeLink::send_frame(char typ, std::uint8_t address, std::string_view payload,
                                std::uint16_t sequenceNumber) {
  EncodedFrame frame = encode_frame(typ, address, payload, sequenceNumber);
  // A frame the encoder refuses is not written, as on the real links.
  if (!frame.ok) return {0, true};
  SentFrame s{typ, address, std::string(payload), sequenceNumber, frame.crc, frame.bytes};
  sent_.push_back(s);
  // Opens a new receive phase: receives_ goes up once at the first receive after a send, however
  // often the caller polls.
  received_since_send_ = false;

  Reaction reaction = fallback_;
  if (!script_.empty()) {
    reaction = std::move(script_.front());
    script_.pop_front();
  }
  std::vector<Chunk> chunks = reaction(s);
  // Keep delivery order: later rounds never overtake earlier ones.
  std::stable_sort(chunks.begin(), chunks.end(),
                   [](const Chunk& a, const Chunk& b) { return a.after_rounds < b.after_rounds; });
  // The due round is absolute: with 5 rounds passed and a delay of 3 the chunk is due at round 8.
  for (Chunk& c : chunks) scheduled_.push_back({wait_rounds_ + c.after_rounds, std::move(c.bytes)});
  return {frame.crc, true};
}

void FakeLink::release_due_chunks() {
  // On Ethernet the delays are ignored and everything scheduled is available at once.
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

ReceiveStatus FakeLink::receive_frame() {
  if (!received_since_send_) {
    received_since_send_ = true;
    ++receives_;
  }
  if (lost_) return ReceiveStatus::Lost;
  release_due_chunks();
  const std::size_t used = decoder_.feed(available_);
  const bool complete = decoder_.frame_done();
  // Only the bytes the decoder used are removed, so the start of a following frame stays for the
  // next call.
  available_.erase(0, used);
  return complete ? ReceiveStatus::Frame : ReceiveStatus::NoFrame;
}

WaitStatus FakeLink::wait_for_input(int ms) {
  waits_.push_back(ms);
  if (lost_) return WaitStatus::Lost;
  if (clock_ == nullptr) throw std::logic_error("FakeLink: a test that waits must set a clock");
  release_due_chunks();
  if (!available_.empty()) return WaitStatus::Input;
  // Time runs up to the next bytes due, or through the whole wait.
  int step = ms;
  // Stops at the nearest chunk still to come: in a wait of 100 with bytes due in 30 rounds, time
  // moves by 30 and the result is Input. With bytes due in 150 it moves by 100 and the result is
  // Timeout.
  for (const Pending& p : scheduled_)
    if (kind_ == Kind::Usb && p.release_at_round > wait_rounds_)
      step = std::min(step, p.release_at_round - wait_rounds_);
  if (step > 0) {
    wait_rounds_ += step;
    clock_->advance(step);
  }
  release_due_chunks();
  return available_.empty() ? WaitStatus::Timeout : WaitStatus::Input;
}

}  // namespace qrm::test
