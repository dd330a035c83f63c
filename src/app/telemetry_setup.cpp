/*
 * Turns the raw metrics and MQTT option strings into typed settings, collecting error and warning
 * texts instead of throwing or printing. The two parts are checked independently, so a bad metrics
 * endpoint still lets MQTT be set up, and both can report an error in one call. MQTT settings are
 * built in a local object and handed over only after the last check, so a rejected value never
 * leaves a half-filled configuration behind.
 */
#include "app/telemetry_setup.h"

#include <cmath>

#include "link/ethernet_link.h"
#include "platform/number_format.h"
#include "platform/outside_file.h"
#include "remote/listen_endpoint.h"

namespace qrm {

namespace {

// Faster than ten times a second floods a broker for nothing; slower than
// an hour is no telemetry.
constexpr double kMinIntervalSeconds = 0.1;
constexpr double kMaxIntervalSeconds = 3600;

// Without a line break `end` is npos and substr keeps the whole text; "abc\r\n" gives "abc", and a
// file that starts with a line break gives an empty string.
std::string first_line(const std::string& bytes) {
  const std::size_t end = bytes.find_first_of("\r\n");
  return bytes.substr(0, end);
}

// Requires `in.mqtt` to be set, as it is dereferenced unchecked. The first wrong value returns, so
// one call adds at most one error.
void setup_mqtt(const StartupOptions& in, TelemetrySetup& out) {
  MqttSettings mqtt;
  const bool tls = in.mqtt_tls_ca.has_value();
  // The CA option also selects the default port, so `tls` must be known before the endpoint is
  // parsed.
  const auto endpoint = parse_ethernet_endpoint(*in.mqtt, tls ? kMqttTlsPort : kMqttPort);
  if (!endpoint) {
    out.errors.push_back("--mqtt wants HOST[:PORT], not '" + *in.mqtt + "'");
    return;
  }
  mqtt.host = endpoint->host;
  mqtt.port = endpoint->port;
  if (in.mqtt_prefix) {
    const std::string& prefix = *in.mqtt_prefix;
    // Wildcards and an empty level cannot be published to.
    if (prefix.empty() || prefix.find_first_of("+#") != std::string::npos || prefix.back() == '/') {
      out.errors.push_back("--mqtt-prefix wants a topic without +, # or a trailing /, not '" + prefix + "'");
      return;
    }
    mqtt.prefix = prefix;
  }
  if (in.mqtt_interval) {
    const auto seconds = NumberFormat::invariant().parse_double(*in.mqtt_interval);
    // Written as a negated range so that NaN, which fails both comparisons, is rejected too.
    if (!seconds || !(*seconds >= kMinIntervalSeconds && *seconds <= kMaxIntervalSeconds)) {
      out.errors.push_back("--mqtt-interval wants seconds from 0.1 to 3600, not '" + *in.mqtt_interval + "'");
      return;
    }
    // Rounds to whole milliseconds: 0.1234 s becomes 123 ms.
    mqtt.interval = std::chrono::milliseconds(std::llround(*seconds * 1000));
  }
  if (in.mqtt_user) mqtt.user = *in.mqtt_user;
  if (in.mqtt_password_file) {
    OutsideReadOptions read;
    read.cap = kPasswordFileCap;
    const OutsideReadResult file = read_outside_file(*in.mqtt_password_file, read);
    if (!file) {
      out.errors.push_back("--mqtt-password-file " + *in.mqtt_password_file + " " + file.reason());
      return;
    }
    mqtt.password = first_line(file.bytes);
  }
  if (tls) {
    // The library opens the file itself; a FIFO or a device must not get
    // that far.
    if (const OutsideFileError kind = classify_outside_path(*in.mqtt_tls_ca); kind != OutsideFileError::kNone) {
      // Built only to borrow the wording of reason(); nothing has been read here.
      OutsideReadResult why;
      why.error = kind;
      out.errors.push_back("--mqtt-tls-ca " + *in.mqtt_tls_ca + " " + why.reason());
      return;
    }
    mqtt.tls_ca = *in.mqtt_tls_ca;
  }
  // Without TLS the broker login crosses the network as it is typed.
  if (!mqtt.password.empty() && mqtt.tls_ca.empty())
    out.warnings.push_back("the MQTT password goes to " + mqtt.host +
                           " unencrypted; --mqtt-tls-ca FILE protects it");
  out.options.mqtt = std::move(mqtt);
}

}  // namespace

TelemetrySetup telemetry_setup(const StartupOptions& in, std::string version) {
  TelemetrySetup out;
  out.options.version = std::move(version);
  out.options.instance = in.instance;
  if (in.metrics) {
    const auto endpoint = parse_listen_endpoint(*in.metrics);
    if (!endpoint) {
      out.errors.push_back("--metrics wants [HOST:]PORT, not '" + *in.metrics + "'");
    } else {
      MetricsEndpoint metrics;
      // An address without a host keeps the default host of MetricsEndpoint.
      if (!endpoint->host.empty()) metrics.host = endpoint->host;
      metrics.port = endpoint->port;
      out.options.metrics = metrics;
    }
  }
  if (in.mqtt) {
    setup_mqtt(in, out);
  } else if (in.mqtt_prefix || in.mqtt_interval || in.mqtt_user || in.mqtt_password_file || in.mqtt_tls_ca) {
    out.errors.push_back("the --mqtt-... options need --mqtt HOST[:PORT]");
  }
  return out;
}

}  // namespace qrm
