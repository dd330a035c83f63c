#pragma once
// The simulated controller as a pure function of its requests and of time:
// it takes one decoded request frame and the current device time and returns
// the bytes to send back (or none), with what the link should do afterwards.
// The transports feed it; it never touches a socket or a clock itself.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "protocol/frame_codec.h"
#include "sim/auto_tuner.h"
#include "sim/boot_loader.h"
#include "sim/lookup_table.h"
#include "sim/parameter_database.h"
#include "sim/prng.h"
#include "sim/recorder.h"
#include "sim/thermal_model.h"

namespace qrm::sim {

inline constexpr std::string_view kDefaultIdentification = "6270-QRM SW G01     ";
inline constexpr std::uint32_t kInitialBaudRate = 57600;

// Device states reported by "?DS".
namespace device_state {
inline constexpr int kInit = 0;
inline constexpr int kReady = 1;
inline constexpr int kRun = 2;
inline constexpr int kError = 3;
inline constexpr int kBootloader = 4;
inline constexpr int kResetting = 5;
}  // namespace device_state

struct SimConfig {
  HardwareIdentity hardware;
  std::string identification{kDefaultIdentification};
  std::array<std::uint16_t, 6> unique_id{0x0012, 0x3A4F, 0x0000, 0x1C2D, 0x0001, 0x00FF};
  double erase_time_s = 2.0;   // device time an erase takes
  double reboot_time_s = 1.0;  // device time the link is down after a reset or a firmware start
  double init_time_s = 0.5;    // device time in Init after a restart
  std::optional<std::uint16_t> firmware_after_update;  // overrides the image's version
  BootFaults boot_faults;
  double lut_busy_rate = 0.0;    // chance that a lookup-table message is answered busy
  double tune_fail_at = 1000.0;  // progress [%] at which auto-tuning fails; above 100 never
  std::uint64_t seed = 1;
  // The recorder's first position, and whether it records the counter
  // pattern (channel c at position p records c * 100000 + p) instead of the
  // plant, so that a lost, doubled or swapped sample shows.
  std::uint16_t recorder_start = 0;
  bool recorder_counter_pattern = false;
  // What the device holds when it starts, beyond the factory defaults.
  enum class Profile : std::uint8_t {
    Factory,  // every output off: nothing moves until a client switches one on
    Demo,     // channel 1 holds its object above ambient with its output on
  } profile = Profile::Factory;
};

// The demo profile's channel 1 target: far enough above ambient that the
// object visibly warms up for the first minutes of a demo.
inline constexpr float kDemoTargetTemperature = 40.0f;

enum class LinkAction : std::uint8_t {
  None,
  Reboot,   // the link goes down for `action_s` device seconds, then the device is back
  Silence,  // the device never answers again (it left its firmware)
};

struct DeviceOutput {
  std::string bytes;   // empty: nothing is sent
  double delay_s = 0;  // device seconds before the bytes go out
  LinkAction action = LinkAction::None;
  double action_s = 0;
};

class SimDevice {
 public:
  explicit SimDevice(SimConfig config);

  // Carries out one request at device time `now_s` (seconds, never going
  // backwards) and returns what the device sends.
  DeviceOutput handle(const DecodedRequest& request, double now_s);
  // Runs the plant, the controllers and the recorder up to `now_s`.
  void advance_to(double now_s);

  std::uint8_t address() const;
  std::uint32_t expected_baud() const { return expected_baud_; }
  // The serial line goes back to its initial speed when, after a while with
  // no frame, traffic comes at that speed: a host that lost the link opens
  // the line again at the initial speed, not knowing the speed it left.
  void fall_back_to_initial_baud() { expected_baud_ = kInitialBaudRate; }
  int state() const;
  bool answering() const { return !silent_ && !rebooting_; }
  double time() const { return time_; }
  std::uint16_t firmware_version() const;
  std::uint32_t build_number() const;
  const std::string& identification() const { return config_.identification; }

  ParameterDatabase& database() { return db_; }
  const ChannelModel& channel(int inst) const { return models_[inst - 1]; }
  const Recorder& recorder() const { return recorder_; }
  const LookupTable& lookup_table() const { return lut_; }
  const BootLoader& boot_loader() const { return boot_loader_; }
  int error_number() const { return error_.number; }

 private:
  struct Reply {
    DeviceError error = DeviceError::None;
    std::string payload;
    bool ack = false;
    double delay_s = 0;
    LinkAction action = LinkAction::None;
    double action_s = 0;
  };
  struct LatchedError {
    int number = 0;
    int instance = 0;
    std::uint32_t parameter = 0;
    double since = 0;
  };

  static Reply fail(DeviceError e) {
    Reply r;
    r.error = e;
    return r;
  }
  Reply dispatch(std::string_view cmd, std::string_view args, char channel);
  Reply identify(std::string_view args);
  Reply version(std::string_view args);
  Reply status(std::string_view args);
  Reply unique_id(std::string_view args);
  Reply change_speed(std::string_view args);
  Reply reset(std::string_view args);
  Reply jump_boot(std::string_view args);
  Reply parameter_read(std::string_view args);
  Reply parameter_set(std::string_view args);
  Reply parameter_limits(std::string_view args);
  Reply bulk_read(std::string_view args);
  Reply value_read(std::string_view args);
  Reply value_set(std::string_view args);
  Reply value_limits(std::string_view args);
  // A read of one parameter (8-digit id) or value (4-digit number) and its
  // 2-digit instance, answered with the raw word or with the limits record.
  enum class ReadKind { Word, Limits };
  Reply read_entry(std::string_view args, std::size_t id_digits, ReadKind kind);
  Reply text_read(std::string_view args);
  Reply text_write(std::string_view args);
  Reply recorder_query(std::string_view args);
  Reply settings_download(std::string_view args);
  Reply set_address(std::string_view args);
  Reply boot_control(std::string_view args);
  Reply boot_data(std::string_view args);
  Reply lookup_download(std::string_view args);

  void after_parameter_write(std::uint32_t id, std::uint32_t inst);
  DeviceError after_value_write(std::uint16_t number, std::uint32_t inst, std::uint32_t raw);
  void run_until(double now_s);
  void refresh_settings();
  double control_period() const;
  void control_period_step(double period);
  void update_live_values();
  void latch(int number, int instance, std::uint32_t parameter);
  void begin_reboot(double duration);
  void finish_reboot();
  TuneInputs tune_inputs(int ch) const;
  bool output_allowed() const;

  SimConfig config_;
  ParameterDatabase db_;
  std::array<ChannelModel, 2> models_;
  std::array<ChannelSettings, 2> settings_;
  std::uint64_t settings_generation_ = ~0ull;
  std::array<bool, 2> live_enable_{true, true};
  std::array<AutoTuner, 2> tuners_;
  std::array<LutExecutor, 2> lut_exec_;
  std::array<double, 2> self_test_until_{-1, -1};
  LookupTable lut_;
  Recorder recorder_;
  BootLoader boot_loader_;
  Prng prng_;
  LatchedError error_;

  double time_ = 0;
  double boot_time_ = 0;
  bool rebooting_ = false;
  double reboot_until_ = 0;
  bool silent_ = false;
  std::uint32_t expected_baud_ = kInitialBaudRate;
  std::optional<std::uint16_t> pending_version_;
  std::optional<std::uint32_t> pending_build_;
  bool live_dirty_ = true;
  // The request being handled, and the last data message the boot loader
  // took: a host that did not get the answer sends the same frame again (same
  // sequence number), and flash cannot be written twice.
  std::uint16_t request_sequence_ = 0;
  struct TakenDataMessage {
    std::uint16_t sequence = 0;
    std::string data;
    std::uint32_t word = 0;
  };
  std::optional<TakenDataMessage> last_data_message_;
};

}  // namespace qrm::sim
