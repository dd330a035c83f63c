/*
 * Turns one telemetry snapshot into the text a scraper reads, appending front to back to a single
 * string. render_exposition() prepares one label set for the device and one for the tool, walks
 * the monitor table for the device's values, then adds the tool's own metrics. Writer appends the
 * family headers and samples and hides where the two formats differ. A family() call has to
 * precede its samples, and end() has to come last. The same format must go to
 * exposition_content_type() and render_exposition(), or header and body disagree.
 */
#include "telemetry/exposition.h"

namespace qrm {

namespace {

enum class Kind { Gauge, Counter, Info, Histogram };

constexpr std::string_view kPrometheusType = "text/plain; version=0.0.4; charset=utf-8";
constexpr std::string_view kOpenMetricsType = "application/openmetrics-text; version=1.0.0; charset=utf-8";

// HELP texts escape backslash and line feed; label values the double quote
// as well.
std::string escaped(std::string_view text, bool quote) {
  std::string out;
  out.reserve(text.size());
  // One pass over the input, so the backslashes added here are not escaped a second time.
  for (char c : text) {
    if (c == '\\')
      out += "\\\\";
    else if (c == '\n')
      out += "\\n";
    else if (c == '"' && quote)
      out += "\\\"";
    else
      out += c;
  }
  return out;
}

class Writer {
 public:
  Writer(ExpositionFormat format, std::string& out) : om_(format == ExpositionFormat::OpenMetrics), out_(out) {}

  // `name` is the sample name without the suffix a kind adds in OpenMetrics
  // (counters "_total", infos "_info"); the Prometheus format puts the
  // suffixed name on its TYPE line and calls an info a gauge.
  void family(std::string_view name, Kind kind, std::string_view help) {
    std::string family(name);
    // For example, the counter "qrm_transactions" is declared as "qrm_transactions_total" in the
    // Prometheus format but keeps its bare name in OpenMetrics. Gauges and histograms get no
    // suffix in either.
    if (!om_) family += suffix(kind);
    out_ += "# HELP ";
    out_ += family;
    out_ += ' ';
    out_ += escaped(help, false);
    out_ += "\n# TYPE ";
    out_ += family;
    out_ += ' ';
    out_ += type_name(kind);
    out_ += '\n';
  }

  // Takes the full sample name, suffix included, and writes labels and value as they are; the
  // labels must already be joined and escaped, as add_label() leaves them.
  void sample(std::string_view name, std::string_view labels, std::string_view value) {
    out_ += name;
    if (!labels.empty()) {
      out_ += '{';
      out_ += labels;
      out_ += '}';
    }
    out_ += ' ';
    out_ += value;
    out_ += '\n';
  }

  void end() {
    // OpenMetrics requires this marker as the last line; a scraper treats a page without it as cut
    // short.
    if (om_) out_ += "# EOF\n";
  }

 private:
  static std::string_view suffix(Kind kind) {
    switch (kind) {
      case Kind::Counter:
        return "_total";
      case Kind::Info:
        return "_info";
      default:
        return "";
    }
  }
  std::string_view type_name(Kind kind) const {
    switch (kind) {
      case Kind::Gauge:
        return "gauge";
      case Kind::Counter:
        return "counter";
      case Kind::Info:
        return om_ ? "info" : "gauge";
      case Kind::Histogram:
        return "histogram";
    }
    return "untyped";
  }

  bool om_;
  std::string& out_;
};

// Callers pass the raw value, since escaping happens here; escaping it beforehand would double the
// backslashes. The name is written unchanged and so must be a valid label name.
void add_label(std::string& labels, std::string_view name, std::string_view value) {
  if (!labels.empty()) labels += ',';
  labels += name;
  labels += "=\"";
  labels += escape_label_value(value);
  labels += '"';
}

std::string device_labels(const TelemetrySnapshot& s, std::string_view instance) {
  std::string labels;
  add_label(labels, "serial", s.serial);
  add_label(labels, "device_type", s.device_type);
  add_label(labels, "instance", instance);
  return labels;
}

// Works on its own copy of the labels, so one base set can serve many samples without collecting
// their extra labels.
std::string with_label(std::string labels, std::string_view name, std::string_view value) {
  add_label(labels, name, value);
  return labels;
}

std::string count_text(std::uint64_t n) { return std::to_string(n); }

}  // namespace

ExpositionFormat negotiate_exposition(std::string_view accept) {
  // A plain, case-sensitive substring search: quality weights and the order of types in the header
  // play no part, and an empty header gives the Prometheus format.
  return accept.find("application/openmetrics-text") != std::string_view::npos ? ExpositionFormat::OpenMetrics
                                                                               : ExpositionFormat::Prometheus;
}

std::string_view exposition_content_type(ExpositionFormat format) {
  return format == ExpositionFormat::OpenMetrics ? kOpenMetricsType : kPrometheusType;
}

std::string escape_label_value(std::string_view value) { return escaped(value, true); }

std::string render_exposition(const TelemetrySnapshot& s, const ExpositionContext& context,
                              ExpositionFormat format) {
  std::string out;
  out.reserve(8192);
  Writer w(format, out);
  const std::string device = device_labels(s, context.instance);
  std::string tool;
  add_label(tool, "instance", context.instance);

  const auto metrics = monitor_metrics();
  for (std::size_t row = 0; row < metrics.size(); ++row) {
    const MonitorMetric& m = metrics[row];
    const int channels = m.per_channel() ? 2 : 1;
    bool any = false;
    // The row number indexes both the table and the snapshot's values: row 3 reads slots 6 and 7
    // when it is per channel, and slot 6 alone when it is device-wide.
    for (int ch = 1; ch <= channels; ++ch) any = any || s.values[monitor_slot(row, ch)].has_value();
    // A family without a sample says nothing; leaving it out keeps the page
    // short while no device answers.
    if (!any) continue;
    w.family(m.metric, Kind::Gauge, m.help);
    for (int ch = 1; ch <= channels; ++ch) {
      const std::optional<double>& value = s.values[monitor_slot(row, ch)];
      if (!value) continue;
      w.sample(m.metric, m.per_channel() ? with_label(device, "channel", std::to_string(ch)) : device,
               telemetry_number(*value));
    }
  }

  // Needs a serial number as well as the link, so no info series appears under an empty serial.
  if (s.link_up && !s.serial.empty()) {
    std::string labels = device;
    // Label i takes its value from s.info[i], so the snapshot must fill info in the order of
    // kDeviceInfoLabels.
    for (std::size_t i = 0; i < kDeviceInfoLabels.size(); ++i)
      add_label(labels, kDeviceInfoLabels[i].label_name, s.info[i]);
    w.family("qrm_device", Kind::Info, "The device the tool is connected to.");
    w.sample("qrm_device_info", labels, "1");
  }

  w.family("qrm_link_up", Kind::Gauge, "1 while the device link is in normal service, else 0.");
  // Uses the tool's labels, not the device's, so the series exists without a device and keeps its
  // identity when another one is connected.
  w.sample("qrm_link_up", tool, s.link_up ? "1" : "0");
  w.family("qrm_device_status", Kind::Gauge,
           "Device state: 0 Init, 1 Ready, 2 Run, 3 Error, 4 Bootloader, 5 Resetting, 255 no link.");
  w.sample("qrm_device_status", tool, std::to_string(s.device_status));
  w.family("qrm_device_status_text", Kind::Info, "The device state as the status strip shows it.");
  w.sample("qrm_device_status_text_info", with_label(tool, "status", s.device_status_text), "1");

  w.family("qrm_transactions", Kind::Counter, "Transactions with the device, by how they ended.");
  const std::pair<std::string_view, std::uint64_t> results[] = {
      {"ok", s.transactions.ok},
      {"timeout", s.transactions.timeout},
      {"crc", s.transactions.crc},
      {"error_reply", s.transactions.error_reply},
  };
  for (const auto& [result, n] : results)
    w.sample("qrm_transactions_total", with_label(tool, "result", result), count_text(n));

  w.family("qrm_service_cycle_duration_seconds", Kind::Histogram, "Duration of one service cycle.");
  // The snapshot counts each bucket on its own, while the format wants every bucket to include the
  // smaller ones: counts of 3, 2 and 1 are written as 3, 5 and 6.
  std::uint64_t cumulative = 0;
  for (std::size_t i = 0; i < CycleHistogram::kBounds.size(); ++i) {
    cumulative += s.cycle.counts[i];
    w.sample("qrm_service_cycle_duration_seconds_bucket",
             with_label(tool, "le", telemetry_number(CycleHistogram::kBounds[i])), count_text(cumulative));
  }
  cumulative += s.cycle.counts.back();
  w.sample("qrm_service_cycle_duration_seconds_bucket", with_label(tool, "le", "+Inf"), count_text(cumulative));
  w.sample("qrm_service_cycle_duration_seconds_sum", tool, telemetry_number(s.cycle.sum));
  // The format expects this to equal the +Inf bucket. That one is summed from counts and this one
  // read from cycle.count, so whatever fills the snapshot must advance both together.
  w.sample("qrm_service_cycle_duration_seconds_count", tool, count_text(s.cycle.count));

  w.family("qrm_recorder_sets_lost", Kind::Counter,
           "Fast recorder sets overwritten before the real-time logger wrote them.");
  w.sample("qrm_recorder_sets_lost_total", tool, count_text(s.recorder_sets_lost));
  w.family("qrm_telemetry_updates_dropped", Kind::Counter,
           "Service cycle updates telemetry dropped because its queue was full.");
  w.sample("qrm_telemetry_updates_dropped_total", tool, count_text(context.updates_dropped));
  w.family("qrm_build", Kind::Info, "The version of this tool.");
  w.sample("qrm_build_info", with_label(tool, "version", context.version), "1");
  w.end();
  return out;
}

}  // namespace qrm
