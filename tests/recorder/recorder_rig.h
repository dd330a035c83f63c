#pragma once
// A recorder wired to a scripted device over a fake USB-like link: the device
// records the counter pattern (channel c at position p holds c * 100000 + p)
// and answers the recorder's queries; a test can replace single answers to
// show what a bad one does. No real time passes: the local clock is a number
// the test moves.

#include <cstdint>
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
  std::int64_t local_ms = 1'700'000'000'000;
  DsoRecorder dso{form, link, tx, [this] { return local_ms; }};
};

}  // namespace qrm::test
