#pragma once
// The settings the links read while they run. They may change between any two
// reads (the user ticks a box while the link is up), so the links ask each
// time instead of keeping a copy. The device address lives with the link flags
// (LinkState::ServiceSWAddress).

#include <string>

namespace qrm {

class LinkConfig {
 public:
  virtual ~LinkConfig() = default;
  // No identification and no device polling; the device listens on the
  // control channel only.
  virtual bool service_communication_disabled() const = 0;
  // USB: hold the line for the address assignment instead of identifying.
  virtual bool set_address_enabled() const = 0;
  virtual bool debug_output_enabled() const = 0;
  // The USB baud rates as typed; the link decides what a bad value means.
  virtual std::string initial_speed() const = 0;
  virtual std::string high_speed() const = 0;
  // The Ethernet remote end as taken over by "Set and Reconnect".
  virtual std::string ethernet_endpoint() const = 0;
};

// Settings held as plain values, for tools and tests without a window.
struct FixedLinkConfig final : LinkConfig {
  bool service_disabled = false;
  bool set_address = false;
  bool debug_output = true;
  std::string initial = "57600";
  std::string high = "1000000";
  std::string endpoint;

  bool service_communication_disabled() const override { return service_disabled; }
  bool set_address_enabled() const override { return set_address; }
  bool debug_output_enabled() const override { return debug_output; }
  std::string initial_speed() const override { return initial; }
  std::string high_speed() const override { return high; }
  std::string ethernet_endpoint() const override { return endpoint; }
};

}  // namespace qrm
