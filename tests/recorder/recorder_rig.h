#pragma once
// A recorder wired to a scripted device over a fake USB-like link: the device
// records the counter pattern (channel c at position p holds c * 100000 + p)
// and answers the recorder's queries; a test can replace single answers to
// show what a bad one does. No real time passes: the local clock is a number
// the test moves.

#include <cstdint>
#include <algorithm>
#include <functional>
#include <optional>
#include <string>

#include "form/form_model.h"
#include "link/link_state.h"
#include "app/link_presenter.h"
#include "link/transactions.h"
#include "protocol/frame_codec.h"
#include "recorder/dso_recorder.h"
#include "support/fake_link.h"
#include "support/manual_clock.h"
#include "support/manual_timer.h"

namespace qrm::test {

inline float counter_value(int channel, std::uint16_t position) {
  return static_cast<float>(channel * 100000 + position);
}

struct RecorderDevice {
  std::uint16_t position = 0;  // the next position the device records
  std::uint16_t recorded = 0;  // sets recorded since the first position
  std::uint16_t first = 0;
  int data_requests = 0;
  // Replaces the answer to a data request when it returns a payload.
  std::function<std::optional<std::string>(int channel, std::uint16_t from)> override_data;

  void record(int sets) {
    position = static_cast<std::uint16_t>(position + sets);
    recorded = static_cast<std::uint16_t>(recorded + sets);
  }

  std::string answer(const std::string& p) {
    if (p.size() == 11 && p.substr(0, 7) == "?RSCC56" && p.substr(9, 2) == "00") {
      std::string r;
      append_ui_hex(r, position);
      return r;
    }
    const int channel = HexToUc(p.c_str() + 7);
    const auto from = static_cast<std::uint16_t>(HexToUi(p.c_str() + 11));
    ++data_requests;
    if (override_data)
      if (auto r = override_data(channel, from)) return *r;
    const auto waiting = static_cast<std::uint16_t>(position - from);
    const std::uint16_t n = waiting > 50 ? 50 : waiting;
    std::string r;
    append_ui_hex(r, static_cast<std::uint16_t>(from + n));
    append_uc_hex(r, waiting > n ? 1 : 0);
    append_ui_hex(r, n);
    for (std::uint16_t k = 0; k < n; ++k)
      append_float_hex(r, counter_value(channel, static_cast<std::uint16_t>(from + k)));
    return r;
  }
};

// A device whose recorder runs on the test's clock: set k after its start is
// taken at start + k x period (the true period, which may differ from the
// nominal one), and channel 1 records that time in ms since `epoch_ms`, so
// every set carries the time it was taken. The ring keeps the newest
// `capacity` sets; a position older than that is answered with the oldest
// one held, as the real device does.
struct ClockDevice {
  double epoch_ms = 0;
  double start_ms = 0;
  double period_ms = 1000.0 / 90.0;
  std::uint16_t first = 0;
  std::uint64_t capacity = 16384;
  std::int64_t now_ms = 0;

  std::uint64_t recorded() const {
    if (static_cast<double>(now_ms) < start_ms) return 0;
    return static_cast<std::uint64_t>((static_cast<double>(now_ms) - start_ms) / period_ms) + 1;
  }
  std::uint16_t position() const { return static_cast<std::uint16_t>(first + recorded()); }
  // The device starts again at position 0 at the current time.
  void restart() {
    start_ms = static_cast<double>(now_ms);
    first = 0;
  }
  std::string answer(int channel, std::uint16_t from) const {
    const std::uint64_t total = recorded();
    const std::uint64_t held = std::min(total, capacity);
    const auto waiting = static_cast<std::uint16_t>(position() - from);
    std::string r;
    if (waiting > held) {
      append_ui_hex(r, static_cast<std::uint16_t>(first + total - held));
      append_uc_hex(r, held > 0 ? 1 : 0);
      append_ui_hex(r, 0);
      return r;
    }
    const std::uint16_t n = waiting > 50 ? 50 : waiting;
    append_ui_hex(r, static_cast<std::uint16_t>(from + n));
    append_uc_hex(r, waiting > n ? 1 : 0);
    append_ui_hex(r, n);
    for (std::uint16_t k = 0; k < n; ++k) {
      const std::uint64_t set = total - waiting + k;
      const double taken = start_ms + static_cast<double>(set) * period_ms - epoch_ms;
      append_float_hex(r, channel == 1 ? static_cast<float>(taken)
                                        : counter_value(channel, static_cast<std::uint16_t>(from + k)));
    }
    return r;
  }
};

struct RecorderRig {
  RecorderRig() {
    link.FTDI_Connected = link.gbServiceComOK = link.gbBootloaderComOK = true;
    tx.CommSetTimeout(STimeout_Normal);
    tx.set_usb_port(&usb);
    usb.set_clock(&clock);
    usb.set_clock(&clock);
    usb.set_fallback([this](const SentFrame& f) { return reply(dev.answer(f.payload))(f); });
    form.label("label_PAR_TCTRL_CYCLE1").set_text("10Hz");
    form.label("label_Mon_PAR_DEVICE_TYPE").set_text("7358");
  }

  // Lets the recorder's device run on the test's clock from now on.
  void use_clock_device(ClockDevice& d) {
    d.now_ms = local_ms;
    dev.override_data = [&d](int channel, std::uint16_t from) -> std::optional<std::string> {
      return d.answer(channel, from);
    };
    clock_device = &d;
  }
  // One tick `ms` after the last on the clock device's time.
  void clock_tick(std::int64_t ms) {
    local_ms += ms;
    clock_device->now_ms = local_ms;
    dev.position = clock_device->position();
    dso.DSO_Run();
  }

  // One tick: the device recorded `sets` more sets since the last one, and
  // `ms` of local time passed.
  void tick(int sets = 0, std::int64_t ms = 0) {
    dev.record(sets);
    local_ms += ms;
    dso.DSO_Run();
  }
  std::size_t debug_count(std::string_view text) const {
    std::size_t n = 0;
    for (const std::string& l : form_const().find("textBox_debug")->lines())
      n += l.find(text) != std::string::npos;
    return n;
  }
  const FormModel& form_const() const { return form; }

  FormModel form;
  LinkState link;
  ManualClock clock;
  ManualTimer timer{500};
  LinkPresenter tx_view{form};
  Transactions tx{tx_view, tx_view, link, clock, timer};
  FakeLink usb{tx.decoder()};
  RecorderDevice dev;
  ClockDevice* clock_device = nullptr;
  std::int64_t local_ms = 1'700'000'000'000;
  DsoRecorder dso{form, link, tx, [this] { return local_ms; }};
};

}  // namespace qrm::test
