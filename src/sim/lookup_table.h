#pragma once
// Lookup-table programs: the table memory filled page by page, its analysis
// (the CRC in the EOF record must match the records before it), and per
// channel the execution of a sub table, which drives the channel's target
// temperature through ramps and waits.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "protocol/lookup_table_codes.h"

namespace qrm::sim {

inline constexpr std::size_t kLutRecords = 8192;
inline constexpr std::size_t kLutRecordBytes = 8;
inline constexpr std::size_t kLutPageBytes = 256;
inline constexpr std::size_t kLutPages = kLutRecords * kLutRecordBytes / kLutPageBytes;

// Table status per channel.
namespace lut_status {
inline constexpr int kNotInitialized = 0;
inline constexpr int kNotValid = 1;
inline constexpr int kAnalyzing = 2;
inline constexpr int kReady = 3;
inline constexpr int kExecuting = 4;
inline constexpr int kTooManySubTables = 5;
inline constexpr int kSubTableNotFound = 6;
}  // namespace lut_status

inline constexpr std::size_t kMaxSubTables = 64;

struct LutRecord {
  std::uint8_t code = 0;
  std::uint32_t field1 = 0;  // 24 bits
  std::uint32_t field2 = 0;  // integer or float bits
};

// What an executing program asks of the channel on one step.
struct LutChannelView {
  double object_temperature = 0;  // measured
  double nominal_target = 0;      // the configured target
  double ramp_speed = 0;          // coarse ramp [°C/s] for SIN_RAMP_TO
  int stability = 0;
};

struct LutAction {
  std::optional<double> target;                                      // temperature the program sets
  std::optional<bool> output_enable;                                 // STATUS instruction
  std::optional<std::pair<std::uint16_t, std::uint32_t>> set_value;  // SET_FLOAT / SET_INT
  int error = 0;                                                     // device error number, 0 = none
};

class LookupTable {
 public:
  enum class State { Empty, Loaded, Analysing, Valid, Invalid };

  // False for a page beyond the table memory.
  bool store_page(std::uint32_t page, std::span<const std::uint8_t> bytes);
  void begin_analysis() { state_ = State::Analysing; }
  // Checks the table; true when the CRC of the EOF record fits.
  bool analyse();
  State state() const { return state_; }
  bool valid() const { return state_ == State::Valid; }
  std::size_t sub_table_count() const { return sub_tables_; }

  LutRecord record(std::size_t index) const;
  // Index of the record after TABLE_INFO START with this id, if any.
  std::optional<std::size_t> find_sub_table(std::int32_t id) const;

  // The CRC over the records before the first EOF record, and that record's
  // index; nothing when the table has no EOF record.
  std::optional<std::pair<std::uint32_t, std::size_t>> computed_crc() const;

 private:
  std::vector<std::uint8_t> memory_ = std::vector<std::uint8_t>(kLutRecords * kLutRecordBytes, 0);
  State state_ = State::Empty;
  std::size_t sub_tables_ = 0;
};

// The execution state of one channel.
class LutExecutor {
 public:
  int status(const LookupTable& table) const;
  std::uint32_t index() const { return static_cast<std::uint32_t>(pc_); }
  std::uint32_t executions_done() const { return executions_; }
  bool running() const { return running_; }

  void start(const LookupTable& table, std::int32_t table_id, std::int32_t repetitions,
             const LutChannelView& view);
  void cancel();
  // Advances by dt and reports what the program sets.
  LutAction step(const LookupTable& table, double dt, const LutChannelView& view);
  std::optional<double> target() const { return running_ ? std::optional<double>(target_) : std::nullopt; }

 private:
  bool running_ = false;
  bool not_found_ = false;
  std::size_t pc_ = 0;
  double target_ = 0;
  // current instruction's progress
  bool instruction_started_ = false;
  double elapsed_ = 0;
  double ramp_from_ = 0;
  double ramp_to_ = 0;
  double ramp_time_ = 0;
  std::size_t repeat_start_ = 0;
  std::int64_t repeats_left_ = 0;
  std::int64_t repetitions_ = 1;
  bool in_repeat_ = false;
  std::uint32_t executions_ = 0;
};

}  // namespace qrm::sim
