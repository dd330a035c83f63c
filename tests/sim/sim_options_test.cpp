/*
 * Feeds argument lists to the option parser and checks the options it fills in, then uses some of
 * them to run a device. The parser returns something that tests true when it refuses the
 * arguments, so ASSERT_FALSE means success here. Later tests check the help text, which has to
 * keep up with the options the parser knows.
 */
#include "sim/sim_options.h"
#include "platform/help_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <utility>

namespace qrm::sim {
namespace {

TEST(SimOptions, DefaultsAndValues) {
  SimOptions o;
  // With no arguments the defaults must stand, and listening is on.
  ASSERT_FALSE(parse_sim_options({}, o));
  EXPECT_TRUE(o.listen);
  EXPECT_EQ(o.listen_host, "127.0.0.1");
  EXPECT_EQ(o.listen_port, 50000u);
  // The default text is already padded to its 20 characters.
  EXPECT_EQ(o.device.identification, "6270-QRM SW G01     ");
  EXPECT_EQ(o.device.hardware.firmware_version, 425);
  EXPECT_EQ(o.device.hardware.device_type, 7357u);

  // Gives every option a value unlike its default, so one that is read but not stored would show.
  // Both ways of writing a value are used: as the next argument and, for --fw-version, after '='.
  SimOptions p;
  ASSERT_FALSE(parse_sim_options({"--listen",
                                  "127.0.0.9:50001",
                                  "--address",
                                  "5",
                                  "--id",
                                  "X",
                                  "--fw-version=300",
                                  "--build",
                                  "9",
                                  "--device-type",
                                  "7358",
                                  "--hw-version",
                                  "301",
                                  "--serial",
                                  "77",
                                  "--unique-id",
                                  "0012-3A4F-0000-1C2D-0001-00FF",
                                  "--speed",
                                  "50",
                                  "--seed",
                                  "8",
                                  "--erase-time",
                                  "500",
                                  "--fw-after",
                                  "426",
                                  "--drop-rate",
                                  "0.5",
                                  "--bl-drop-rate",
                                  "0.25",
                                  "--delay",
                                  "3",
                                  "--trace"},
                                 p));
  EXPECT_EQ(p.listen_host, "127.0.0.9");
  EXPECT_EQ(p.listen_port, 50001u);
  EXPECT_EQ(p.device.hardware.address, 5);
  // A short text is filled up to 20 characters by the parser.
  EXPECT_EQ(p.device.identification, "X                   ");
  EXPECT_EQ(p.device.hardware.firmware_version, 300);
  EXPECT_EQ(p.device.hardware.build_number, 9u);
  EXPECT_EQ(p.device.hardware.device_type, 7358u);
  EXPECT_EQ(p.device.hardware.hardware_version, 301u);
  EXPECT_EQ(p.device.hardware.serial_number, 77u);
  // The groups are hex, and the second one lands at index 1.
  EXPECT_EQ(p.device.unique_id[1], 0x3A4F);
  EXPECT_DOUBLE_EQ(p.speed, 50.0);
  EXPECT_EQ(p.device.seed, 8u);
  // The option is in milliseconds and the field in seconds: 500 becomes 0.5.
  EXPECT_DOUBLE_EQ(p.device.erase_time_s, 0.5);
  EXPECT_EQ(p.device.firmware_after_update, 426);
  EXPECT_DOUBLE_EQ(p.faults.drop_rate, 0.5);
  // The boot loader has its own drop rate, which must not be mixed up with the general one above.
  EXPECT_DOUBLE_EQ(p.faults.bl_drop_rate, 0.25);
  EXPECT_DOUBLE_EQ(p.faults.delay_ms, 3.0);
  EXPECT_TRUE(p.trace);

  SimOptions rec;
  ASSERT_FALSE(parse_sim_options({"--recorder-pattern", "counter", "--recorder-start", "65000"}, rec));
  EXPECT_TRUE(rec.device.recorder_counter_pattern);
  // 65000 is above the signed 16-bit range, so the start value must be held unsigned; 65536 is
  // refused further down.
  EXPECT_EQ(rec.device.recorder_start, 65000);

  SimOptions pty_only;
  ASSERT_FALSE(parse_sim_options({"--pty"}, pty_only));
  EXPECT_FALSE(pty_only.listen) << "a pty alone needs no TCP port";

  SimOptions link_only;
  ASSERT_FALSE(parse_sim_options({"--pty-link", "/some/where"}, link_only));
  EXPECT_TRUE(link_only.pty) << "a link to the pseudo-terminal implies one";
  EXPECT_FALSE(link_only.listen);
  EXPECT_EQ(link_only.pty_link, "/some/where");
}

TEST(SimOptions, BadArgumentsAreRefused) {
  // Many rows lie just outside a limit: address 255, a 21-character text, a start of 65536,
  // message 0. Others lack a value, give one to --trace, which takes none, or name an unknown
  // fault, profile or pattern.
  const std::vector<std::vector<std::string>> cases = {
      {"--nope"},
      {"--address"},
      {"--address", "255"},
      {"--address", "x"},
      {"--speed", "0"},
      {"--drop-rate", "1.5"},
      {"--bl-drop-rate", "-0.1"},
      {"--listen", "10.0.0.1:1"},
      {"--listen", "127.0.0.1"},
      {"--id", std::string(21, 'x')},
      {"--unique-id", "12"},
      {"--trace=1"},
      {"--bl-fail", "write"},
      {"--bl-fail", "data:0"},
      {"--bl-fail", "data:x"},
      {"--profile", "warm"},
      {"--recorder-pattern", "ramp"},
      {"--recorder-start", "65536"},
  };
  for (const auto& c : cases) {
    // New options per row, so nothing from an earlier row can decide the result.
    SimOptions o;
    EXPECT_TRUE(parse_sim_options(c, o)) << c[0];
  }
}

TEST(SimOptions, BootLoaderFaultsAddUp) {
  SimOptions o;
  // --bl-fail may be given several times, and each use adds a fault without clearing those before
  // it.
  ASSERT_FALSE(parse_sim_options({"--bl-fail", "erase", "--bl-fail", "data:17", "--bl-fail=start"}, o));
  const BootFaults& f = o.device.boot_faults;
  // Faults that were not named must stay off.
  EXPECT_FALSE(f.activate);
  EXPECT_TRUE(f.erase);
  EXPECT_FALSE(f.check);
  EXPECT_TRUE(f.start);
  // The number after data: picks the message that fails.
  EXPECT_EQ(f.data_message, 17u);
}

// The demo profile must make the device visibly work without a client's
// help: channel 1 in Run, its object moving towards a target above ambient,
// channel 2 left alone. The factory profile moves nothing.
TEST(SimOptions, DemoProfileWarmsChannelOneFactoryProfileStaysStill) {
  struct Case {
    const char* profile;
    bool moves;
  };
  constexpr Case kCases[] = {{"factory", false}, {"demo", true}};
  for (const Case& c : kCases) {
    SimOptions o;
    ASSERT_FALSE(parse_sim_options({"--profile", c.profile}, o)) << c.profile;
    SimDevice device(o.device);
    // Runs five simulated seconds without a single request, so any movement comes from the profile
    // alone.
    device.advance_to(5.0);
    const double warmed = device.channel(1).object_temperature - kAmbient;
    if (c.moves) {
      EXPECT_GT(warmed, 0.05) << c.profile;
      // The size of the current matters here and not its direction.
      EXPECT_GT(std::abs(device.channel(1).current), 0.01) << c.profile;
      EXPECT_EQ(device.state(), device_state::kRun) << c.profile;
    } else {
      // A small tolerance stands in for zero, since the temperatures are floating-point results.
      EXPECT_NEAR(warmed, 0.0, 1e-9) << c.profile;
      EXPECT_EQ(device.state(), device_state::kReady) << c.profile;
    }
    // Checked for both profiles, so warming channel 1 must not spill over to channel 2.
    EXPECT_NEAR(device.channel(2).object_temperature, kAmbient, 1e-9) << c.profile;
  }
}

TEST(SimOptions, HelpNamesEveryOption) {
  const std::string usage = sim_usage();
  // The list is kept by hand: a new option is covered only once its name is added here.
  for (const char* name : {"--listen",
                           "--pty",
                           "--pty-link",
                           "--address",
                           "--id",
                           "--fw-version",
                           "--build",
                           "--device-type",
                           "--hw-version",
                           "--serial",
                           "--unique-id",
                           "--speed",
                           "--seed",
                           "--erase-time",
                           "--reboot-time",
                           "--fw-after",
                           "--bl-fail",
                           "--lut-busy",
                           "--bl-drop-rate",
                           "--tune-fail-at",
                           "--drop-rate",
                           "--crc-rate",
                           "--seq-rate",
                           "--addr-rate",
                           "--error-rate",
                           "--delay",
                           "--jitter",
                           "--split-rate",
                           "--garbage-rate",
                           "--disconnect-every",
                           "--trace",
                           "--help",
                           "--recorder-pattern",
                           "--recorder-start",
                           "--profile"})
    EXPECT_NE(usage.find(name), std::string::npos) << name;
}

}  // namespace
}  // namespace qrm::sim

namespace qrm::sim {
namespace {

TEST(SimOptions, HelpComesInGroupsWithinEightyColumns) {
  const std::string usage = sim_usage();
  std::istringstream lines(usage);
  // Each line is measured with the same help_columns and kHelpWidth that the help code offers, and
  // a line that is too long is printed with the failure.
  for (std::string line; std::getline(lines, line);) EXPECT_LE(help_columns(line), kHelpWidth) << line;
  // Each group's heading comes before its first option.
  for (const auto& [heading, option] : {std::pair{"Where it serves:", "  --listen "},
                                        std::pair{"Faults on the line", "  --drop-rate "},
                                        std::pair{"Program options:", "  --trace "}}) {
    // A missing heading would give npos, the largest position, and make the order check below fail
    // with a misleading message.
    ASSERT_NE(usage.find(heading), std::string::npos) << heading;
    // The option is searched with its indent and the space behind it, which aims at its own entry
    // and not at a mention in running text.
    EXPECT_LT(usage.find(heading), usage.find(option)) << heading;
  }
}

}  // namespace
}  // namespace qrm::sim
