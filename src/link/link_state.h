#pragma once
// The link flags shared by the links, the transactions and the service cycle.
// Together they give four link states: closed (all three false), open but not
// verified (only FTDI_Connected), normal service mode (all three true) and
// update-only mode (FTDI_Connected and gbBootloaderComOK).

#include <cstdint>

namespace qrm {

struct LinkState {
  bool FTDI_Connected = false;        // a link is open (USB device or TCP connection)
  bool gbServiceComOK = false;        // normal service mode
  bool gbBootloaderComOK = false;     // boot-loader commands allowed
  bool ConETH = false;                // the link is Ethernet
  std::int32_t ServiceSWAddress = 0;  // device address used in every frame, 0 to 255

  bool RaRoTCP_ResetIsPending = false;  // a reset was requested; the link is expected to drop
  bool RaRoTCP_NoUSBDelay = false;      // USB waits shrink to 1 ms

  // What the last version check of either link read, and how many checks
  // have read one: a one-shot run tells a unit it cannot serve from one that
  // does not answer.
  std::uint32_t last_firmware_version = 0;
  int firmware_versions_read = 0;

  bool in_service() const { return gbServiceComOK; }
  bool update_only() const { return gbBootloaderComOK && !gbServiceComOK; }
};

}  // namespace qrm
