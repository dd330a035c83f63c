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
// - Ethernet-like: everything scheduled for a send is there at once; a wait
//   with nothing to deliver lets its whole time pass.
// Waits advance the manual clock (set_clock, required for any test that waits)
// by the time they would take: up to the next scheduled bytes, or the whole
// wait when none are due.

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
  std::uint8_t address = 0;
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
  // Waits advance this clock, so a test can read how long a transaction would
  // have taken.
  void set_clock(ManualClock* clock) { clock_ = clock; }
  // The line is gone from the next receive or wait on.
  void set_lost(bool lost) { lost_ = lost; }

  // --- LinkPort ----------------------------------------------------------------
  SendResult send_frame(char typ, std::uint8_t address, std::string_view payload,
                        std::uint16_t sequenceNumber) override;
  ReceiveStatus receive_frame() override;
  WaitStatus wait_for_input(int ms) override;
  void set_receive_timeout(int ms) override { receive_timeouts_.push_back(ms); }
  void close_after_error() override { ++closes_; }

  // --- what happened -------------------------------------------------------------
  const std::vector<SentFrame>& sent() const { return sent_; }
  // Milliseconds waited, in 1 ms wait rounds.
  int wait_rounds() const { return wait_rounds_; }
  // Sends whose answer was looked for (one receive per transaction try).
  int receives() const { return receives_; }
  // Every wait asked for, in ms.
  const std::vector<int>& waits() const { return waits_; }
  int closes() const { return closes_; }
  const std::vector<int>& receive_timeouts() const { return receive_timeouts_; }

 private:
  void release_due_chunks();

  FrameDecoder& decoder_;
  Kind kind_;
  std::deque<Reaction> script_;
  Reaction fallback_;
  ManualClock* clock_ = nullptr;
  bool lost_ = false;
  bool received_since_send_ = true;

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
  std::vector<int> waits_;
  std::vector<int> receive_timeouts_;
};

}  // namespace qrm::test
