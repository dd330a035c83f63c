#pragma once
// The device's firmware boot loader: activate, erase, take Intel HEX records,
// check the assembled image and start it. Every record is checked (hex
// digits, length, checksum, record type, target address); one bad record
// spoils the image until the next erase.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace qrm::sim {

// Status word bits.
namespace bl_status {
inline constexpr std::uint32_t kActive = 1u << 0;
inline constexpr std::uint32_t kErased = 1u << 1;
inline constexpr std::uint32_t kImageValid = 1u << 2;
inline constexpr std::uint32_t kFailed = 1u << 3;
inline constexpr std::uint32_t kEndOfImage = 1u << 4;
}  // namespace bl_status

// Control command numbers.
namespace bl_command {
inline constexpr std::uint32_t kCheck = 0;
inline constexpr std::uint32_t kActivate = 1;
inline constexpr std::uint32_t kErase = 2;
inline constexpr std::uint32_t kStart = 4;
}  // namespace bl_command

// Program flash as the image sees it.
inline constexpr std::uint32_t kFlashBase = 0x08000000u;
inline constexpr std::uint32_t kFlashSize = 1u << 20;
// Where an image keeps its firmware version (16 bits, little endian) and its
// build number (32 bits, little endian), so the device can report them after
// the restart.
inline constexpr std::uint32_t kImageVersionAddress = 0x080001F8u;
inline constexpr std::uint32_t kImageBuildAddress = 0x080001FCu;

// Commands the boot loader refuses on purpose (status bit 3), to show how a
// client reports each failure.
struct BootFaults {
  bool activate = false;
  bool erase = false;
  bool check = false;
  bool start = false;
  std::uint32_t data_message = 0;  // the n-th data message after an erase; 0 = none

  bool fails(std::uint32_t command) const;
};

class BootLoader {
 public:
  BootLoader();
  explicit BootLoader(BootFaults faults);

  // Each returns the status word for the reply. Failed commands have bit 3.
  std::uint32_t control(std::uint32_t command);
  std::uint32_t data(std::string_view records);

  bool active() const { return active_; }
  bool start_requested() const { return start_requested_; }
  // The version and build the image carries, when its words were written.
  std::optional<std::uint16_t> image_version() const;
  std::optional<std::uint32_t> image_build() const;

  void reset();  // leaves the boot loader (device restart)

 private:
  bool take_record(std::string_view record);
  bool write_byte(std::uint32_t address, std::uint8_t value);
  std::uint32_t status() const;
  bool image_complete() const;

  bool active_ = false;
  bool erased_ = false;
  bool bad_ = false;
  bool end_seen_ = false;
  bool checked_ok_ = false;
  bool start_requested_ = false;
  BootFaults faults_;
  std::uint32_t data_messages_ = 0;  // since the last erase
  std::uint32_t upper_address_ = 0;  // from extended linear / segment records
  std::size_t bytes_written_ = 0;
  std::vector<std::uint8_t> flash_;
  std::vector<bool> written_;
};

}  // namespace qrm::sim
