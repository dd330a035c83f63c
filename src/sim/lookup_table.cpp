/*
 * Stores lookup-table programs as raw bytes and runs them as a small interpreter. Pages are copied
 * in first, then the analysis compares a CRC with the one in the EOF record, and only a table that
 * passes can be started. An executor keeps its own position, ramp progress and repeat count but
 * reads the records from the table passed to each call. Every step spends its time slice on one or
 * more instructions and hands the resulting target, output switch, setting or error back to the
 * caller.
 */
#include "sim/lookup_table.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "protocol/frame_codec.h"
#include "sim/crc32_words.h"

namespace qrm::sim {

namespace {
constexpr std::uint32_t kInfoStart = 0;
constexpr std::uint32_t kInfoEnd = 1;
constexpr std::uint32_t kFromActual = 0;
constexpr std::uint32_t kMarkStart = 0;
constexpr std::uint32_t kWaitForever = 0;
constexpr std::uint32_t kStatusEnable = 2;
constexpr int kErrorUnknownInstruction = 180;
constexpr int kErrorMisuse = 181;
// Instructions that take no time run back to back; this bounds one step.
constexpr int kInstructionsPerStep = 256;

std::uint32_t le32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
         (std::uint32_t{p[3]} << 24);
}
}  // namespace

// A rejected page changes nothing. An accepted one drops an earlier Valid state, so the table must
// be analysed again before a start. Page 3 fills bytes 768 to 1023, which are records 96 to 127.
bool LookupTable::store_page(std::uint32_t page, std::span<const std::uint8_t> bytes) {
  if (page >= kLutPages || bytes.size() != kLutPageBytes) return false;
  std::copy(bytes.begin(), bytes.end(), memory_.begin() + static_cast<std::ptrdiff_t>(page * kLutPageBytes));
  state_ = State::Loaded;
  return true;
}

// The low byte of the first word is the code and the upper 24 bits are field1: 0x0003E805 gives
// code 5 and field1 1000. An index past the end gives an all-zero record.
LutRecord LookupTable::record(std::size_t index) const {
  LutRecord r;
  if (index >= kLutRecords) return r;
  const std::uint8_t* p = memory_.data() + index * kLutRecordBytes;
  const std::uint32_t w0 = le32(p);
  r.code = static_cast<std::uint8_t>(w0 & 0xFF);
  r.field1 = w0 >> 8;
  r.field2 = le32(p + 4);
  return r;
}

std::optional<std::pair<std::uint32_t, std::size_t>> LookupTable::computed_crc() const {
  std::uint32_t crc = kCrc32Start;
  for (std::size_t i = 0; i < kLutRecords; ++i) {
    const std::uint8_t* p = memory_.data() + i * kLutRecordBytes;
    if (p[0] == lut_code::kEof) return std::make_pair(crc, i);
    crc = crc32_word(crc, le32(p));
    crc = crc32_word(crc, le32(p + 4));
  }
  return std::nullopt;
}

// The EOF record is left out of the CRC because its field2 holds the expected value. Sub tables
// are counted only after the match, so an invalid table reports none.
bool LookupTable::analyse() {
  const auto crc = computed_crc();
  sub_tables_ = 0;
  if (!crc || record(crc->second).field2 != crc->first) {
    state_ = State::Invalid;
    return false;
  }
  for (std::size_t i = 0; i < crc->second; ++i) {
    const LutRecord r = record(i);
    if (r.code == lut_code::kTableInfo && r.field1 == kInfoStart) ++sub_tables_;
  }
  state_ = State::Valid;
  return true;
}

std::optional<std::size_t> LookupTable::find_sub_table(std::int32_t id) const {
  for (std::size_t i = 0; i < kLutRecords; ++i) {
    const LutRecord r = record(i);
    if (r.code == lut_code::kEof) break;
    // Ids compare as signed, so negative ones work; with duplicates the first match wins.
    if (r.code == lut_code::kTableInfo && r.field1 == kInfoStart && static_cast<std::int32_t>(r.field2) == id)
      return i + 1;
  }
  return std::nullopt;
}

// A running program hides the table state, and a failed search hides it until the next start or
// cancel.
int LutExecutor::status(const LookupTable& table) const {
  if (running_) return lut_status::kExecuting;
  if (not_found_) return lut_status::kSubTableNotFound;
  switch (table.state()) {
    case LookupTable::State::Empty:
    case LookupTable::State::Loaded:
      return lut_status::kNotInitialized;
    case LookupTable::State::Analysing:
      return lut_status::kAnalyzing;
    case LookupTable::State::Invalid:
      return lut_status::kNotValid;
    case LookupTable::State::Valid:
      return table.sub_table_count() > kMaxSubTables ? lut_status::kTooManySubTables : lut_status::kReady;
  }
  return lut_status::kNotInitialized;
}

void LutExecutor::start(const LookupTable& table, std::int32_t table_id, std::int32_t repetitions,
                        const LutChannelView& view) {
  running_ = false;
  not_found_ = false;
  // Both flags are already clear here, so status() reports the table's own state as the reason
  // nothing runs.
  if (!table.valid()) return;
  const auto first = table.find_sub_table(table_id);
  if (!first) {
    not_found_ = true;
    return;
  }
  running_ = true;
  pc_ = *first;
  target_ = view.nominal_target;
  instruction_started_ = false;
  repetitions_ = std::max<std::int32_t>(repetitions, 1);
  in_repeat_ = false;
  executions_ = 0;
}

void LutExecutor::cancel() {
  running_ = false;
  not_found_ = false;
}

LutAction LutExecutor::step(const LookupTable& table, double dt, const LutChannelView& view) {
  LutAction action;
  if (!running_) return action;
  double time_left = dt;
  for (int n = 0; n < kInstructionsPerStep && running_; ++n) {
    const LutRecord r = table.record(pc_);
    bool done = true;
    switch (r.code) {
      case lut_code::kTableInfo:
        if (r.field1 == kInfoEnd || r.field1 == kInfoStart) {
          running_ = false;
          ++executions_;
        }
        break;
      case lut_code::kEof:
        running_ = false;
        ++executions_;
        break;
      case lut_code::kRepeatMark:
        if (r.field1 == kMarkStart) {
          if (!in_repeat_) {
            in_repeat_ = true;
            repeats_left_ = repetitions_;
            repeat_start_ = pc_ + 1;
          }
        } else if (in_repeat_) {
          // The body has already run once when the end mark is reached. With 3 repetitions the
          // count goes 2, 1, 0: two jumps back, three runs in all. The continue skips the
          // increment of pc_ below.
          if (--repeats_left_ > 0) {
            pc_ = repeat_start_;
            continue;
          }
          in_repeat_ = false;
        }
        break;
      case lut_code::kSinRampTo:
      case lut_code::kLinRampTime: {
        if (!instruction_started_) {
          instruction_started_ = true;
          elapsed_ = 0;
          // Ramps normally continue from the last target, so the set temperature does not jump;
          // only a sine ramp with field1 0 starts at the measured temperature.
          ramp_from_ =
              (r.code == lut_code::kSinRampTo && r.field1 == kFromActual) ? view.object_temperature : target_;
          ramp_to_ = float_from_bits(r.field2);
          if (r.code == lut_code::kLinRampTime)
            ramp_time_ = r.field1 / 1000.0;
          else
            ramp_time_ = view.ramp_speed > 0 ? std::fabs(ramp_to_ - ramp_from_) / view.ramp_speed : 0.0;
        }
        const double used = std::min(time_left, std::max(0.0, ramp_time_ - elapsed_));
        elapsed_ += used;
        time_left -= used;
        // A ramp without duration reaches its end at once. For a sine ramp from 20 to 30, a
        // quarter of the time gives about 21.5, half gives 25.
        const double x = ramp_time_ > 0 ? std::min(1.0, elapsed_ / ramp_time_) : 1.0;
        const double shape = r.code == lut_code::kSinRampTo ? 0.5 - 0.5 * std::cos(std::numbers::pi * x) : x;
        target_ = ramp_from_ + (ramp_to_ - ramp_from_) * shape;
        done = x >= 1.0;
        break;
      }
      case lut_code::kStatus:
        action.output_enable = r.field1 == kStatusEnable;
        break;
      case lut_code::kWait:
        if (r.field1 == kWaitForever) {
          done = false;
          // Using up the time ends this step; the program stays on this record until cancel() or a
          // new start().
          time_left = 0;
          break;
        }
        if (!instruction_started_) {
          instruction_started_ = true;
          elapsed_ = 0;
        }
        {
          const double wait = static_cast<std::int32_t>(r.field2) / 1000.0;
          // Only the time needed is taken. A 750 ms wait with dt 0.5 ends in the second step and
          // leaves 0.25 s for the following instructions.
          const double used = std::min(time_left, std::max(0.0, wait - elapsed_));
          elapsed_ += used;
          time_left -= used;
          done = elapsed_ >= wait;
        }
        break;
      case lut_code::kSetFloat:
      case lut_code::kSetInt:
        if (r.field1 > 0xFFFF) {
          action.error = kErrorMisuse;
          running_ = false;
          break;
        }
        action.set_value = std::make_pair(static_cast<std::uint16_t>(r.field1), r.field2);
        break;
      case lut_code::kTillTempStable:
        done = view.stability == 2;
        if (!done) time_left = 0;
        break;
      default:
        action.error = kErrorUnknownInstruction;
        running_ = false;
        break;
    }
    if (!running_) break;
    if (!done) {
      if (time_left <= 0) break;
      continue;
    }
    // Cleared only on completion, so an unfinished ramp or wait resumes with its elapsed time in
    // the next step.
    instruction_started_ = false;
    ++pc_;
    if (pc_ >= kLutRecords) running_ = false;
  }
  action.target = running_ ? std::optional<double>(target_) : std::nullopt;
  return action;
}

}  // namespace qrm::sim
