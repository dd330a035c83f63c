#pragma once
// What the links and the transactions report about themselves. They never
// touch a window: whoever shows the link (the window's presenter, a test, a
// benchmark) implements this interface.

#include <string_view>

namespace qrm {

// The colours of the link indicator: red for no link or an error, lime for
// connected, orange for update-only mode, black for refused firmware or a
// stopped cycle.
enum class LinkColour { Red, Lime, Orange, Black };

class LinkEvents {
 public:
  virtual ~LinkEvents() = default;
  // The one-line status of the link.
  virtual void status_text(std::string_view text) = 0;
  virtual void panel_colour(LinkColour colour) = 0;
  // A protocol-level message; only sent while the debug output is switched on.
  virtual void debug_line(std::string_view text) = 0;
  // The link was dropped: displays that only mean something with a link go
  // back to their resting look.
  virtual void link_lost() = 0;
  // A failure the user must see and acknowledge.
  virtual void error_message(std::string_view title, std::string_view text) = 0;
  // A transaction is still waiting for its answer; lets the viewer keep up
  // during a long exchange. Called from the wait loop, so it must be cheap.
  virtual void still_waiting() {}
  // An attempt to reach the device failed: the endpoint tried (e.g.
  // "Ethernet 10.0.0.5:50000", "USB /dev/ttyUSB0") and why ("refused").
  // Sent for every failed attempt; the viewer says each change once.
  virtual void attempt_failed(std::string_view endpoint, std::string_view reason) {
    (void)endpoint;
    (void)reason;
  }
};

// Events that go nowhere, for tools that run the links without a viewer.
class NoLinkEvents final : public LinkEvents {
 public:
  void status_text(std::string_view) override {}
  void panel_colour(LinkColour) override {}
  void debug_line(std::string_view) override {}
  void link_lost() override {}
  void error_message(std::string_view, std::string_view) override {}
};

}  // namespace qrm
