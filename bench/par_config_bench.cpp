// CPU time of the two walks that run on every service-cycle tick: the refresh
// of the monitor values (mode 4: 106 values in three bulk reads) and the check
// of the typed-in values (mode 8). The device answers at once, so what is
// measured is the walk itself: queuing, frame building and decoding, number
// formatting and parsing, the form model. The budget is 50 us per walk.
//
// Baseline in the same run: formatting the same 106 values alone, the least
// work any refresh has to do.

#include <benchmark/benchmark.h>

#include <string>

#include "support/manual_timer.h"
#include "app/link_presenter.h"
#include "form/form_model.h"
#include "protocol/frame_codec.h"
#include "link/link_port.h"
#include "link/transactions.h"
#include "params/par_config.h"
#include "params/parameter_commands.h"
#include "platform/clock.h"
#include "platform/number_format.h"

namespace {

using namespace qrm;

// A device that answers every request the moment it is sent: every parameter
// is a float of 25.0 within -1000 and 1000.
class InstantDevice final : public LinkPort {
 public:
  explicit InstantDevice(FrameDecoder& decoder) : decoder_(decoder) {}

  SendResult send_frame(char typ, std::uint8_t address, std::string_view payload,
                        std::uint16_t sequence) override {
    const EncodedFrame frame = encode_frame(typ, address, payload, sequence);
    std::string reply;
    if (payload.starts_with("?PX")) {
      const std::uint8_t n = HexToUc(payload.data() + 3);
      // A live device: with `vary` every value differs from the last tick.
      // Otherwise the values are built once, so the device costs only the
      // frame around them.
      std::string& values = values_[n];
      if (vary || values.empty()) {
        ++tick_;
        values.clear();
        for (std::uint8_t i = 0; i < n; ++i) {
          append_ul_hex(values, float_bits(25.0f + 0.001f * static_cast<float>(tick_ % 1000)));
        }
      }
      reply = values;
      pending_ = encode_reply(address, sequence, reply);
    } else if (payload.starts_with("?PL")) {
      append_uc_hex(reply, kLimitTypeFloat);
      append_ul_hex(reply, float_bits(-1000.0f));
      append_ul_hex(reply, float_bits(1000.0f));
      pending_ = encode_reply(address, sequence, reply);
    } else {
      pending_ = encode_ack(address, sequence, frame.crc);
    }
    return {frame.crc, true};
  }
  ReceiveStatus receive_frame() override {
    decoder_.feed(pending_);
    pending_.clear();
    return decoder_.frame_done() ? ReceiveStatus::Frame : ReceiveStatus::NoFrame;
  }
  WaitStatus wait_for_input(int) override { return WaitStatus::Timeout; }
  void close_after_error() override {}

  bool vary = false;

 private:
  unsigned tick_ = 0;
  std::string values_[256];
  FrameDecoder& decoder_;
  std::string pending_;
};

struct Core {
  Core() {
    set_current_number_format(NumberFormat::from_locale_name("de_DE"));
    link.FTDI_Connected = link.gbServiceComOK = link.gbBootloaderComOK = true;
    tx.CommSetTimeout(STimeout_Normal);
    tx.set_usb_port(&device);
    walk.PAR_Config(WalkMode::ReadLimits);
  }
  FormModel form;
  LinkState link;
  test::ManualTimer timer;
  LinkPresenter tx_view{form};
  Transactions tx{tx_view, tx_view, link, system_clock(), timer};
  InstantDevice device{tx.decoder()};
  ParameterCommands par{form, tx};
  ParConfig walk{form, link, par};
};

void BM_Baseline_Format106Values(benchmark::State& state) {
  const NumberFormat fmt = NumberFormat::from_locale_name("de_DE");
  FormModel form;
  std::vector<Control*> labels;
  for (int i = 0; i < 106; ++i) labels.push_back(&form.label("label_" + std::to_string(i)));
  float v = 25.0f;
  for (auto _ : state) {
    for (Control* l : labels) {
      l->set_text(fmt.format_decimals(v, 3));
      l->set_tag(fmt.format_general(v));
    }
    v = v == 25.0f ? 25.5f : 25.0f;  // a changing value, as on a live device
    benchmark::DoNotOptimize(labels.front()->text().data());
  }
}
BENCHMARK(BM_Baseline_Format106Values)->Unit(benchmark::kMicrosecond);

// Every value changes on every tick: the most work a refresh does.
void BM_RefreshWalk_AllValuesChange(benchmark::State& state) {
  Core core;
  core.device.vary = true;
  for (auto _ : state) core.walk.PAR_Config(WalkMode::Refresh);
  if (!core.link.gbServiceComOK) state.SkipWithError("the refresh lost the link");
}
BENCHMARK(BM_RefreshWalk_AllValuesChange)->Unit(benchmark::kMicrosecond);

// Nothing changes: what the walk costs besides formatting.
void BM_RefreshWalk_SteadyValues(benchmark::State& state) {
  Core core;
  for (auto _ : state) core.walk.PAR_Config(WalkMode::Refresh);
  if (!core.link.gbServiceComOK) state.SkipWithError("the refresh lost the link");
}
BENCHMARK(BM_RefreshWalk_SteadyValues)->Unit(benchmark::kMicrosecond);

// Nothing typed: the usual tick.
void BM_CheckWalk_EmptyEditors(benchmark::State& state) {
  Core core;
  for (auto _ : state) core.walk.PAR_Config(WalkMode::Check);
}
BENCHMARK(BM_CheckWalk_EmptyEditors)->Unit(benchmark::kMicrosecond);

// Every number and text editor holds a value: the most work a check does.
void BM_CheckWalk_AllEditorsTyped(benchmark::State& state) {
  Core core;
  for (const CatalogueRow& row : catalogue()) {
    if (row.kind == RowKind::Number) core.form.text_box(row.editor).set_text("12,5");
    if (row.kind == RowKind::Text) core.form.text_box(row.editor).set_text("Object:{1000;1;3;6}\u00B0C");
  }
  for (auto _ : state) core.walk.PAR_Config(WalkMode::Check);
}
BENCHMARK(BM_CheckWalk_AllEditorsTyped)->Unit(benchmark::kMicrosecond);

}  // namespace
