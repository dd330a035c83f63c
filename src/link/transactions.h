#pragma once
// Transactions: one request frame and the matching reply (query) or
// acknowledgement (set), with the address rule, sequence numbers, tries,
// timeout profiles and the reaction to a lost link.
//
// Results follow the device library's convention: a query returns true on
// failure; a set returns 0 for success, 1 for no valid answer and 2 for an
// error reply. The commands that call the transactions drop the link
// (CommError) when one fails; on Ethernet a broken or silent connection is
// dropped here, at once, as it can carry nothing more. The ports only report
// what they saw.
//
// Every timeout is a time budget on the monotonic clock that starts when the
// request has been written; bytes that trickle in are taken as they come but
// neither shorten nor lengthen it.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "link/link_config.h"
#include "link/link_events.h"
#include "link/link_port.h"
#include "link/link_state.h"
#include "link/transaction_counts.h"
#include "platform/clock.h"
#include "platform/timer.h"
#include "protocol/frame_codec.h"

namespace qrm {

enum STimeout : int { STimeout_Normal = 0, STimeout_Long = 1, STimeout_Short = 2 };

inline constexpr std::uint8_t kSetOk = 0;
inline constexpr std::uint8_t kSetNoAnswer = 1;
inline constexpr std::uint8_t kSetErrorReply = 2;

// The longest a wait goes without looking at a stop request.
inline constexpr int kStopCheckPeriodMs = 50;
// A transaction under way when a stop is asked for may still finish within
// this time (most answers take milliseconds, a retried one a few hundred);
// past it the wait ends. Either way the process is gone well within a second.
inline constexpr std::int64_t kStopGraceMs = 600;

class Transactions {
 public:
  Transactions(LinkEvents& events, const LinkConfig& config, LinkState& link, Clock& clock, Timer& timer_com);

  void set_usb_port(LinkPort* port) { usb_ = port; }
  void set_eth_port(LinkPort* port) { eth_ = port; }
  // Asked before every transaction and while one waits. Once it says true
  // (the process is stopping) no new transaction starts and a wait ends after
  // kStopGraceMs; the link is then taken down quietly, so that the rest of
  // the tick skips its device work and nothing reports a lost link.
  void set_stop_request(std::function<bool()> stop_requested) { stop_requested_ = std::move(stop_requested); }
  bool stop_requested() const { return stop_requested_ && stop_requested_(); }

  FrameDecoder& decoder() { return decoder_; }
  // The payload of the last reply taken (NUL-terminated in the decoder).
  std::string_view reply() const { return decoder_.payload(); }
  const char* USB_FrameData() const { return decoder_.USB_FrameData; }
  // The device's error code when the last transaction failed on an error
  // reply: the device answered, so the link itself is fine.
  std::optional<std::uint8_t> last_error_reply() const { return last_error_reply_; }
  // Every transaction sent, by how it ended.
  const TransactionCounts& counts() const { return counts_; }

  // --- channel wrappers ------------------------------------------------------
  bool Service_Query(int address, std::string_view payload);
  std::uint8_t Service_Set(int address, std::string_view payload);
  bool Control_Query(int address, std::string_view payload);
  std::uint8_t Control_Set(int address, std::string_view payload);
  bool VU_Query(int address, std::string_view payload);
  bool BL_Query(int address, std::string_view payload);
  // A boot-loader data message. The boot loader takes a frame it sees again
  // with the same sequence number only once, so an answer lost on Ethernet is
  // asked for again with the same frame, as often as USB tries, before the
  // link is given up. Control commands keep BL_Query and its single try.
  bool BL_DataQuery(int address, std::string_view payload);
  // Both apply the address rule and pick the link.
  bool channel_query(char type, int address, std::string_view payload);
  std::uint8_t channel_set(char type, int address, std::string_view payload);

  // --- link-specific transactions (address already chosen) ------------------
  bool FTDI_Query(char type, std::uint8_t address, std::string_view payload);
  std::uint8_t FTDI_Set(char type, std::uint8_t address, std::string_view payload);
  bool ETH_Query(char type, std::uint8_t address, std::string_view payload);
  std::uint8_t ETH_Set(char type, std::uint8_t address, std::string_view payload);
  // Sends one frame up to FTDI_NrOfTries times with one sequence number.
  bool ETH_RepeatableQuery(char type, std::uint8_t address, std::string_view payload);

  // --- profiles, failures, debug output ---------------------------------------
  void CommSetTimeout(int Timeout);
  void CommError();
  void DebugMsg(std::string_view s);
  // The USB error wait, also the period CommError gives timer_com.
  int FTDI_GetTimeToWaitForUSB() const { return link_.RaRoTCP_NoUSBDelay ? 1 : 2000; }

  LinkState& link() { return link_; }
  LinkEvents& events() { return events_; }
  const LinkConfig& config() const { return config_; }
  Timer& timer_com() { return timer_com_; }
  Clock& clock() { return clock_; }

  std::uint16_t communicationSequenceNumber;
  std::uint32_t FTDI_NrOfTries = 3;
  std::uint32_t FTDI_QueryTimeout = 0;
  std::uint32_t ETH_QueryTimeout = 0;

 private:
  // Writes "Error Code: %d" when the reply taken is an error reply.
  bool is_error_reply();
  // What the frames taken in one receive say about the transaction in
  // progress; mismatches are written to the debug output and do not answer.
  enum class Answer { None, Ok, ErrorReply };
  Answer take_query_reply(std::uint8_t address);
  Answer take_set_answer(std::uint8_t address, std::uint16_t crc);
  // Answers refused for their check value so far (damaged replies and
  // acknowledgements that echo another CRC).
  std::uint64_t crc_rejects() const { return decoder_.crc_failures + wrong_crc_acks_; }
  // Why a transaction that started with `crc_rejects_before` failed.
  void count_failure(std::uint64_t crc_rejects_before);

  // How a wait for an answer ended.
  enum class Wait { Answered, Timeout, Lost, Stopped };
  struct Awaited {
    Wait how = Wait::Timeout;
    Answer answer = Answer::None;
  };
  // USB: takes frames until one answers or the budget from `sent_at` runs out.
  template <typename Take>
  Awaited await_answer(LinkPort& port, std::int64_t deadline, Take take);
  // How long the next wait may take of the `left` ms.
  int wait_slice(std::int64_t left) const;
  // True when a stop should end the transaction now: always before it
  // starts, and once the grace has passed while it waits.
  bool stopping(bool waiting);
  // Ethernet: waits for one complete frame within the budget.
  Wait await_one_frame(LinkPort& port, std::int64_t deadline);

  LinkEvents& events_;
  const LinkConfig& config_;
  LinkState& link_;
  Clock& clock_;
  Timer& timer_com_;
  LinkPort* usb_ = nullptr;
  LinkPort* eth_ = nullptr;
  std::function<bool()> stop_requested_;
  std::optional<std::uint8_t> last_error_reply_;
  std::optional<std::int64_t> stop_seen_ms_;
  TransactionCounts counts_;
  std::uint64_t wrong_crc_acks_ = 0;
  FrameDecoder decoder_;
};

}  // namespace qrm
