/*
 * Takes command lines through scan_startup_options and then telemetry_setup, and checks the
 * resulting metrics and MQTT settings. A refused option leaves its optional empty and adds to
 * errors, while warnings do not stop the setup. Files named on the command line are looked at
 * during the setup, so the tests create them in a temporary home first.
 */
#include "app/telemetry_setup.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/test_env.h"

namespace qrm {
namespace {

// Puts the program path in front, because the scan skips element 0 and would otherwise lose the
// first option. The form is a throwaway: only the returned options are used.
StartupOptions scanned(std::vector<std::string> args) {
  FormModel form;
  args.insert(args.begin(), "qrm-service");
  return scan_startup_options(args, form);
}

TEST(TelemetrySetup, MetricsEndpoint) {
  struct Case {
    std::string value;
    bool ok;
    std::string host;
    std::uint16_t port;
  };
  // A port alone listens on loopback. An IPv6 host needs brackets to part its colons from the
  // port, and they are removed: [::1]:9464 gives host ::1.
  const std::vector<Case> cases = {
      {"9464", true, "127.0.0.1", 9464},  // this machine only unless told otherwise
      {"0.0.0.0:9464", true, "0.0.0.0", 9464},
      {"[::1]:9464", true, "::1", 9464},
      {"nine", false, "", 0},
      {"70000", false, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    const TelemetrySetup setup = telemetry_setup(scanned({"--metrics", c.value}), "1.0");
    // An ASSERT, since the lines below read through the optional; a refused case leaves the loop
    // body before them.
    ASSERT_EQ(setup.options.metrics.has_value(), c.ok);
    EXPECT_EQ(setup.errors.empty(), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(setup.options.metrics->host, c.host);
    EXPECT_EQ(setup.options.metrics->port, c.port);
  }
}

TEST(TelemetrySetup, MqttOptions) {
  test::TestHome home;
  const std::string ca = home.file("ca.pem");
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // setup looks at it.
  std::ofstream(ca) << "not checked here\n";
  struct Case {
    std::vector<std::string> args;
    bool ok;
    std::string host = {};
    std::uint16_t port = 0;
    std::string prefix = {};
    long interval_ms = 0;
  };
  // The default port depends on TLS: 1883 without a CA file, 8883 with one. The interval is given
  // in seconds and held in milliseconds, so 0.5 becomes 500; zero and a decimal comma are refused.
  // A prefix may not hold the wildcard # or end in a slash.
  const std::vector<Case> cases = {
      {{"--mqtt", "broker.lab"}, true, "broker.lab", 1883, "", 1000},
      {{"--mqtt", "broker.lab:1884"}, true, "broker.lab", 1884, "", 1000},
      {{"--mqtt", "broker.lab", "--mqtt-tls-ca", ca}, true, "broker.lab", 8883, "", 1000},
      {{"--mqtt", "[::1]", "--mqtt-interval", "0.5", "--mqtt-prefix", "lab/st3"}, true, "::1", 1883, "lab/st3",
       500},
      {{"--mqtt", "broker.lab", "--mqtt-interval", "0"}, false},
      {{"--mqtt", "broker.lab", "--mqtt-interval", "1,5"}, false},
      {{"--mqtt", "broker.lab", "--mqtt-prefix", "lab/#"}, false},
      {{"--mqtt", "broker.lab", "--mqtt-prefix", "lab/"}, false},
      {{"--mqtt", "broker.lab", "--mqtt-tls-ca", home.path()}, false},  // a folder is no CA file
      {{"--mqtt", "broker.lab:0"}, false},
      {{"--mqtt-user", "me"}, false},  // nothing to log in to
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    const TelemetrySetup setup = telemetry_setup(scanned(c.args), "1.0");
    EXPECT_EQ(setup.errors.empty(), c.ok);
    ASSERT_EQ(setup.options.mqtt.has_value(), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(setup.options.mqtt->host, c.host);
    EXPECT_EQ(setup.options.mqtt->port, c.port);
    EXPECT_EQ(setup.options.mqtt->prefix, c.prefix);
    EXPECT_EQ(setup.options.mqtt->interval.count(), c.interval_ms);
  }
}

TEST(TelemetrySetup, InstanceAndVersionLabelTheMetrics) {
  const TelemetrySetup named = telemetry_setup(scanned({"--instance", "st3", "--metrics", "9464"}), "4.20");
  EXPECT_EQ(named.options.instance, "st3");
  EXPECT_EQ(named.options.version, "4.20");
  EXPECT_EQ(telemetry_setup(scanned({"--metrics", "9464"}), "4.20").options.instance, "");
}

TEST(TelemetrySetup, PasswordIsTheFirstLineOfARegularFile) {
  test::TestHome home;
  const std::string file = home.file("password");
  // The line ends in CR LF and both must go, or the password would carry a stray \r; the space
  // inside it stays.
  std::ofstream(file) << "s3cret pass\r\nsecond line\n";
  const TelemetrySetup setup = telemetry_setup(
      scanned({"--mqtt", "broker.lab", "--mqtt-user", "st3", "--mqtt-password-file", file}), "1.0");
  ASSERT_TRUE(setup.options.mqtt);
  EXPECT_EQ(setup.options.mqtt->user, "st3");
  EXPECT_EQ(setup.options.mqtt->password, "s3cret pass");
  // Said once, without the password.
  ASSERT_EQ(setup.warnings.size(), 1u);
  EXPECT_EQ(setup.warnings[0].find("s3cret"), std::string::npos);
  // With a CA file the same password file gives no warning. This second command line also leaves
  // out --mqtt-user.
  const std::string ca = home.file("ca.pem");
  std::ofstream(ca) << "-\n";
  EXPECT_TRUE(telemetry_setup(scanned({"--mqtt", "broker.lab", "--mqtt-password-file", file, "--mqtt-tls-ca", ca}),
                              "1.0")
                  .warnings.empty());

  // A missing file, a folder and a device are all refused. /dev/zero never ends and holds no line
  // break, so a plain read of its first line would not return; the kind of file has to be checked
  // before reading.
  for (const std::string& bad : {home.file("missing"), home.path(), std::string("/dev/zero")}) {
    const TelemetrySetup refused =
        telemetry_setup(scanned({"--mqtt", "broker.lab", "--mqtt-password-file", bad}), "1.0");
    EXPECT_FALSE(refused.options.mqtt) << bad;
    ASSERT_EQ(refused.errors.size(), 1u) << bad;
    EXPECT_NE(refused.errors[0].find(bad), std::string::npos);
  }
}

}  // namespace
}  // namespace qrm
