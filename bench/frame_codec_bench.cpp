// Frame codec throughput: decoding a long stream of device replies (the
// budget is at least 400 MB/s) and building request frames.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "protocol/frame_codec.h"

namespace {

using namespace qrm;

// A stream shaped like a busy link: full bulk-read replies (50 values),
// single values, error replies and acknowledgements.
std::string reply_stream() {
  std::string stream;
  std::string bulk;
  for (int i = 0; i < 50; ++i) append_ul_hex(bulk, 0x41C80000u + static_cast<std::uint32_t>(i));
  for (std::uint16_t seq = 0; seq < 2000; ++seq) {
    switch (seq % 4) {
      case 0:
        stream += encode_reply(1, seq, bulk);
        break;
      case 1:
        stream += encode_reply(1, seq, "FFFFFF9C");
        break;
      case 2:
        stream += encode_ack(1, seq, 0xBEEF);
        break;
      default:
        stream += encode_reply(1, seq, "+0C");
        break;
    }
  }
  return stream;
}

// As the links receive: a block of bytes at a time, one frame per call.
void BM_FrameDecode(benchmark::State& state) {
  const std::string stream = reply_stream();
  FrameDecoder decoder;
  std::int64_t frames = 0;
  for (auto _ : state) {
    std::string_view rest = stream;
    while (!rest.empty()) {
      rest.remove_prefix(decoder.feed(rest));
      if (decoder.frame_done()) {
        ++frames;
        decoder.USB_FrameReceived = false;
        decoder.USB_AckReceived = false;
      }
    }
    benchmark::DoNotOptimize(decoder.USB_FrameData[0]);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(stream.size()));
  state.counters["frames"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
  // The budget's unit, for scripts/bench.sh.
  state.counters["MB_per_s"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * static_cast<double>(stream.size()) * 1e-6,
      benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FrameDecode);

// One byte per call, the form the decoder's per-byte interface offers.
void BM_FrameDecodeByteWise(benchmark::State& state) {
  const std::string stream = reply_stream();
  FrameDecoder decoder;
  for (auto _ : state) {
    for (char c : stream) {
      if (decoder.decode_data_frame(static_cast<std::uint8_t>(c))) {
        decoder.USB_FrameReceived = false;
        decoder.USB_AckReceived = false;
      }
    }
    benchmark::DoNotOptimize(decoder.USB_FrameData[0]);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(stream.size()));
}
BENCHMARK(BM_FrameDecodeByteWise);

// The request sizes the tool sends most: a single read and a full bulk read.
void BM_FrameEncode(benchmark::State& state) {
  std::string payload = "?PX32";
  while (payload.size() < static_cast<std::size_t>(state.range(0))) payload += '0';
  payload.resize(static_cast<std::size_t>(state.range(0)));
  std::uint16_t seq = 0;
  std::size_t bytes = 0;
  for (auto _ : state) {
    EncodedFrame f = encode_frame(kServiceChannel, 0, payload, ++seq);
    bytes += f.bytes.size();
    benchmark::DoNotOptimize(f.crc);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_FrameEncode)->Arg(13)->Arg(505);

}  // namespace
