#pragma once
// A scripted link for unit tests. It records every frame the transactions send
// and answers each send with the next reaction of its script: bytes that
// become available at once or after some wait rounds (a reply, an
// acknowledgement, an error reply, garbage, several of these) or nothing.
//
// The bytes reach the shared frame decoder the way a real link delivers them:
// - USB-like: receive_frame() decodes whatever has become available, without
//   waiting, and stops after one complete frame; bytes scheduled "after N
//   rounds" become available once N wait rounds have passed since the send.
// - Ethernet-like: receive_frame() delivers one complete frame from everything
//   scheduled for this send; when none completes it reports the timeout
//   through on_receive_timeout, as the real receive drops the link.

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/frame_codec.h"
#include "link/link_port.h"

namespace qrm::test {

class ManualClock;

struct SentFrame {
  char typ = 0;
  std::uint8_t adress = 0;
  std::string payload;
  std::uint16_t sequence = 0;
  std::uint16_t crc = 0;
  std::string bytes;  // the whole frame as written
};

// Bytes that become available a number of wait rounds after the send.
struct Chunk {
  int after_rounds = 0;
  std::string bytes;
};

using Reaction = std::function<std::vector<Chunk>(const SentFrame&)>;

// --- reactions -------------------------------------------------------------------
// The matching reply: the request's address and sequence number.
Reaction reply(std::string payload);
// A reply with the address and the sequence number shifted by the deltas.
Reaction reply_from(std::string payload, int address_delta, int sequence_delta);
Reaction error_reply(std::string_view code_digits);  // "+" and the code, e.g. "0C"
Reaction ack();
Reaction ack_from(int address_delta, int sequence_delta, int crc_delta);
Reaction raw(std::string bytes);
Reaction silence();
// The reaction's bytes become available only after the given wait rounds.
Reaction after_rounds(int rounds, Reaction reaction);
// All reactions' bytes, in order.
Reaction all_of(std::vector<Reaction> reactions);

class FakeLink final : public LinkPort {
 public:
  enum class Kind { Usb, Ethernet };

  FakeLink(FrameDecoder& decoder, Kind kind = Kind::Usb);

  // Reactions for the coming sends, one per send, in order. Once the script is
  // used up, the fallback answers (silence unless set).
  void script(std::vector<Reaction> reactions);
  void push(Reaction reaction);
  void set_fallback(Reaction reaction) { fallback_ = std::move(reaction); }
  // Every wait round advances this clock by its 1 ms, so a test can read how
  // long a transaction would have taken.
  void set_clock(ManualClock* clock) { clock_ = clock; }
  // Ethernet: what a receive that times out does (the real one calls CommError).
  void set_on_receive_timeout(std::function<void()> f) { on_receive_timeout_ = std::move(f); }

  // --- LinkPort ----------------------------------------------------------------
  std::uint16_t send_frame(char typ, std::uint8_t adress, std::string_view payload,
                           std::uint16_t sequenceNumber) override;
  void receive_frame() override;
  void wait_for_input(int ms) override;
  void set_receive_timeout(int ms) override { receive_timeouts_.push_back(ms); }
  void close_after_error() override { ++closes_; }

  // --- what happened -------------------------------------------------------------
  const std::vector<SentFrame>& sent() const { return sent_; }
  int wait_rounds() const { return wait_rounds_; }
  int receives() const { return receives_; }
  int closes() const { return closes_; }
  int receive_timeouts_reported() const { return timeouts_reported_; }
  const std::vector<int>& receive_timeouts() const { return receive_timeouts_; }

 private:
  void release_due_chunks();

  FrameDecoder& decoder_;
  Kind kind_;
  std::deque<Reaction> script_;
  Reaction fallback_;
  ManualClock* clock_ = nullptr;
  std::function<void()> on_receive_timeout_;

  std::vector<SentFrame> sent_;
  struct Pending {
    int release_at_round;  // on the wait_rounds_ scale
    std::string bytes;
  };
  std::vector<Pending> scheduled_;  // bytes not yet available, in order
  std::string available_;           // bytes arrived and not yet decoded
  int wait_rounds_ = 0;
  int receives_ = 0;
  int closes_ = 0;
  int timeouts_reported_ = 0;
  std::vector<int> receive_timeouts_;
};

}  // namespace qrm::test
