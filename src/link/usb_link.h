#pragma once
// The USB link: finds the device among the attached bridges, identifies its
// firmware, checks the version, switches the line to the high baud rate and
// then holds the link in normal service, update-only or address-assignment
// mode. One step of the connection state machine runs per service-cycle tick;
// between ticks the state lives in stateConnection.
//
// It also moves the frames of the USB transactions: FTDI_SendFrame writes a
// request, FTDI_ReceiveFrame feeds what has arrived to the shared decoder
// without ever waiting, and wait_for_input waits for the line with one poll.
// Per answered transaction the line sees a write, a poll and a read.

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <string_view>

#include "link/d2xx.h"
#include "link/link_port.h"
#include "link/transactions.h"

namespace qrm {

enum UsbConnectionState : std::int32_t {
  USB_Scan = -10,
  USB_NextDevice = -9,
  USB_Open = 0,
  USB_Identify = 1,
  USB_Version = 2,
  USB_Service = 3,
  USB_UpdateOnly = 10,
  USB_SetAddress = 20,
};

inline constexpr std::uint32_t kDefaultInitialBaudRate = 57600;
inline constexpr std::uint32_t kDefaultHighBaudRate = 1000000;
inline constexpr std::size_t kUsbRxBufferSize = 10000;
inline constexpr std::uint32_t kDeviceListRoom = 100;

class UsbLink final : public LinkPort {
 public:
  UsbLink(Transactions& transactions, D2xx& d2xx);

  // Wired by the composition root: the work on entering normal service mode,
  // and the address assignment run in its own state.
  std::function<void()> initialise_service;
  std::function<void()> SetAddressFeature;

  void FTDI_ComManagement();
  std::uint16_t FTDI_SendFrame(char typ, std::uint8_t address, std::string_view data,
                               std::uint16_t sequenceNumber);
  ReceiveStatus FTDI_ReceiveFrame();
  void FTDI_CommError();
  std::int32_t FTDI_GetRandomTimeToWaitForUSB();
  std::int32_t FTDI_GetTimeToWaitForUSB() const;

  // Closes the device without a port reset, if one is open (boot-loader jump).
  void close_device();
  bool device_open() const { return ftHandle != kNoD2xxHandle; }

  // LinkPort
  SendResult send_frame(char typ, std::uint8_t address, std::string_view payload,
                        std::uint16_t sequenceNumber) override {
    // A lost device shows up as a missing answer, not as a failed write.
    return {FTDI_SendFrame(typ, address, payload, sequenceNumber), true};
  }
  // Reads the line only after a wait saw input, so an answered transaction
  // costs one write, one poll and one read.
  ReceiveStatus receive_frame() override { return receive(input_signalled_); }
  WaitStatus wait_for_input(int ms) override;
  void close_after_error() override { FTDI_CommError(); }

  // Connection state, kept between ticks.
  std::int32_t stateConnection = USB_Scan;
  std::uint32_t numDevs = 0;
  std::uint32_t CurrentDev = 0;
  std::vector<std::string> device_paths_;  // of the last scan, for saying which one failed
  D2xxHandle ftHandle = kNoD2xxHandle;
  D2xxStatus ftStatus = d2xx_status::kOk;
  std::uint32_t bytes_sent = 0;
  std::uint32_t bytes_received = 0;
  // The rates read from their fields at the start of the last tick.
  std::uint32_t initial_rate = kDefaultInitialBaudRate;
  std::uint32_t high_rate = kDefaultHighBaudRate;

 private:
  ReceiveStatus receive(bool read_line);
  void read_baud_rates();
  void scan();
  void next_device();
  void open_device();
  // Says which port could not be opened and why.
  void report_open_failure();
  void identify();
  void check_version();
  void hold_service();
  void hold_update_only();
  // Broadcasts the high rate and follows it; false when the broadcast failed.
  bool switch_baud_rate();
  void fail_scan(const char* text);
  void show(const std::string& text);
  void show_and_debug(const std::string& text);
  void forget_received_bytes();

  Transactions& tx_;
  LinkState& link_;
  LinkEvents& events_;
  const LinkConfig& config_;
  Timer& timer_com_;
  Clock& clock_;
  D2xx& d2xx_;
  std::minstd_rand random_;

  char RxBuffer[kUsbRxBufferSize] = {};
  std::uint32_t uiRxBytes = 0;
  std::uint32_t i_rec_data = 0;
  // The last wait saw input that has not been read yet.
  bool input_signalled_ = false;
};

}  // namespace qrm
