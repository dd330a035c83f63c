#pragma once
// Transactions: one request frame and the matching reply (query) or
// acknowledgement (set), with the address rule, sequence numbers, tries,
// timeout profiles and the reaction to a lost link.
//
// Results follow the device library's convention: a query returns true on
// failure; a set returns 0 for success, 1 for no valid answer and 2 for an
// error reply. Transactions never call CommError themselves; their callers do.

#include <cstdint>
#include <string>
#include <string_view>

#include "form/debug_log.h"
#include "form/form_model.h"
#include "protocol/frame_codec.h"
#include "link/link_port.h"
#include "link/link_state.h"
#include "platform/clock.h"
#include "platform/timer.h"

namespace qrm {

enum STimeout : int { STimeout_Normal = 0, STimeout_Long = 1, STimeout_Short = 2 };

inline constexpr std::uint8_t kSetOk = 0;
inline constexpr std::uint8_t kSetNoAnswer = 1;
inline constexpr std::uint8_t kSetErrorReply = 2;

class Transactions {
 public:
  Transactions(FormModel& form, LinkState& link, Clock& clock, Timer& timer_com);

  void set_usb_port(LinkPort* port) { usb_ = port; }
  void set_eth_port(LinkPort* port) { eth_ = port; }
  FrameDecoder& decoder() { return decoder_; }
  // The payload of the last reply taken (NUL-terminated in the decoder).
  std::string_view reply() const { return decoder_.payload(); }
  const char* USB_FrameData() const { return decoder_.USB_FrameData; }

  // --- channel wrappers ------------------------------------------------------
  bool Service_Query(int adress, std::string_view payload);
  std::uint8_t Service_Set(int adress, std::string_view payload);
  bool Control_Query(int adress, std::string_view payload);
  std::uint8_t Control_Set(int adress, std::string_view payload);
  bool VU_Query(int adress, std::string_view payload);
  bool BL_Query(int adress, std::string_view payload);
  bool _Query(char type, int adress, std::string_view payload);
  std::uint8_t _Set(char type, int adress, std::string_view payload);

  // --- link-specific transactions (address already chosen) ------------------
  bool FTDI_Query(char type, std::uint8_t adress, std::string_view payload);
  std::uint8_t FTDI_Set(char type, std::uint8_t adress, std::string_view payload);
  bool ETH_Query(char type, std::uint8_t adress, std::string_view payload);
  std::uint8_t ETH_Set(char type, std::uint8_t adress, std::string_view payload);

  // --- profiles, failures, debug output ---------------------------------------
  void CommSetTimeout(int Timeout);
  void CommError();
  void DebugMsg(std::string_view s);
  // Sets the two object-temperature readouts back to the control colour.
  void ResetGraphicalElementsUponComError();
  // The USB error wait, also the period CommError gives timer_com.
  int FTDI_GetTimeToWaitForUSB() const { return link_.RaRoTCP_NoUSBDelay ? 1 : 2000; }

  LinkState& link() { return link_; }
  FormModel& form() { return form_; }
  Timer& timer_com() { return timer_com_; }
  Clock& clock() { return clock_; }

  std::uint16_t communicationSequenceNumber;
  std::uint32_t FTDI_NrOfTries = 3;
  std::uint32_t FTDI_QueryTimeout = 0;
  std::uint32_t ETH_QueryTimeout = 0;

 private:
  LinkPort* active_port() const { return link_.ConETH ? eth_ : usb_; }
  // Writes "Error Code: %d" when the reply taken is an error reply.
  bool is_error_reply();
  // What the frames taken in one receive say about the transaction in
  // progress; mismatches are written to the debug output and do not answer.
  enum class Answer { None, Ok, ErrorReply };
  Answer take_query_reply(std::uint8_t adress);
  Answer take_set_answer(std::uint8_t adress, std::uint16_t crc);

  FormModel& form_;
  LinkState& link_;
  Clock& clock_;
  Timer& timer_com_;
  Control& checkBox_DisableSericeCom_;
  Control& checkBox_EnableDebugOutput_;
  Control& textBox_debug_;
  DebugLog debug_log_{textBox_debug_};
  Control& label_status_;
  Control& panel_connect_;
  Control& label_Bar_ObjectTemp1_;
  Control& label_Bar_ObjectTemp2_;
  LinkPort* usb_ = nullptr;
  LinkPort* eth_ = nullptr;
  FrameDecoder decoder_;
};

}  // namespace qrm
