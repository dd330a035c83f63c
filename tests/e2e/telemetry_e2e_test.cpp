// Telemetry against the real servers a lab runs: the tool (headless, on the
// real simulator over TCP) scraped over HTTP and checked by promtool, scraped
// by a real Prometheus that answers a query, and publishing to a real
// mosquitto broker watched with mosquitto_sub. Every server listens on a
// loopback address of the test's own, with its files in the test's folder.

#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/child_process.h"
#include "support/sim_process.h"
#include "support/test_env.h"
#include "support/tool_process.h"

namespace qrm {
namespace {

using namespace std::chrono_literals;
using test::SimProcess;
using test::TestHome;
using test::ToolProcess;

// The same constant goes into the tool's --metrics argument, the Prometheus target and each
// scrape, so the port can only be changed for all of them together.
constexpr int kMetricsPort = 9464;
constexpr int kPrometheusPort = 9090;
constexpr int kBrokerPort = 1883;
// An upper bound, not a delay: each wait returns as soon as its condition holds, so a larger value
// costs time only in a failing run.
constexpr auto kWait = 30s;

struct Scrape {
  int status = 0;
  std::string content_type;
  std::string body;
};

// Nothing comes back only when there was no HTTP reply, such as a refused connection or a timeout.
// An error status like 404 is still a reply, so callers must check `status` themselves.
std::optional<Scrape> get(const std::string& host, int port, const std::string& path,
                          const httplib::Headers& headers = {}) {
  // A new client for each call keeps no connection between tries, so polling can begin before the
  // server listens and go on after it has dropped a connection.
  httplib::Client client(host, port);
  client.set_connection_timeout(2, 0);
  client.set_read_timeout(5, 0);
  const httplib::Result result = client.Get(path, headers);
  if (!result) return std::nullopt;
  return Scrape{result->status, result->get_header_value("Content-Type"), result->body};
}

// Matches only at the start of a line, so a metric's name inside a "# HELP" or "# TYPE" line does
// not pass for a sample. With "# HELP a\na 1\n" and "a ", the try at 0 fails, the newline is at 8,
// and the try at 9 matches.
bool has_line_starting(const std::string& text, const std::string& start) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t end = text.find('\n', pos);
    if (text.compare(pos, start.size(), start) == 0) return true;
    if (end == std::string::npos) break;
    pos = end + 1;
  }
  return false;
}

// Scrapes until the page satisfies `ok`; the last page, or nothing.
template <typename Ok>
std::optional<std::string> scrape_until(const std::string& host, Ok ok) {
  const auto deadline = std::chrono::steady_clock::now() + kWait;
  std::optional<std::string> last;
  while (std::chrono::steady_clock::now() < deadline) {
    // A refused connection or another status is simply tried again, since the tool may still be
    // starting. `last` keeps the newest good page for the failure text.
    if (auto page = get(host, kMetricsPort, "/metrics"); page && page->status == 200) {
      last = page->body;
      // The page handed back is the one `ok` has just accepted, so further checks by the caller
      // look at the same moment.
      if (ok(page->body)) return last;
    }
    std::this_thread::sleep_for(50ms);
  }
  // ASSERT macros cannot be used in a function that returns a value; the failure is recorded here
  // and the caller stops on the empty result.
  ADD_FAILURE() << "the page never came; last one:\n" << last.value_or("(none)");
  return std::nullopt;
}

// The servers come from Debian's packages; mosquitto lives in sbin.
std::string program(const std::string& name) {
  // A std::string must not be built from the null pointer that getenv gives when PATH is unset.
  std::string dirs = std::getenv("PATH") ? std::getenv("PATH") : "";
  dirs += ":/usr/sbin:/sbin:/usr/bin:/bin";
  std::size_t start = 0;
  // With PATH "/a" the tries are "/a/name", then "/usr/sbin/name" and so on. For the last folder
  // find() gives npos, min() turns it into the length, and `start` then passes the length and ends
  // the loop.
  while (start <= dirs.size()) {
    const std::size_t end = std::min(dirs.find(':', start), dirs.size());
    const std::string candidate = dirs.substr(start, end - start) + "/" + name;
    // An empty entry, as the leading ":" gives when PATH is unset, is passed over; it would
    // otherwise become "/name" in the root folder.
    if (end > start && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return name;
}

// The stream is closed on return, so the text is written out before the caller starts the program
// that reads it.
void write_file(const std::string& path, const std::string& text) {
  std::ofstream out(path);
  out << text;
}

// Runs a command to its end (bounded); its exit status and output.
struct Ran {
  // Stays -1 when the program could not be started, so that case never looks like an exit with 0.
  int status = -1;
  std::vector<std::string> lines;
};
// The predicate below accepts no line, so the wait lasts until the output ends or kWait has
// passed. Only then is stop() called for the status; called earlier, it could cut short a command
// still at work.
Ran run(const std::vector<std::string>& argv) {
  ChildProcess child;
  Ran out;
  if (!child.start(argv, {}, ChildProcess::Output::ErrorToOutput)) return out;
  // The output ends when the program does.
  (void)child.wait_for_stdout([](const std::string&) { return false; }, kWait);
  out.status = child.stop();
  out.lines = child.stdout_lines();
  return out;
}

// GoogleTest builds a new fixture for each test, so no address, simulator or tool is shared. An
// ASSERT inside a helper leaves only that helper, which is why each call is followed by a look at
// HasFatalFailure().
class TelemetryE2e : public ::testing::Test {
 protected:
  void start_device() {
    // The tool is given the address without a port, so the simulator has to listen on the port the
    // tool uses by itself.
    sim_ = std::make_unique<SimProcess>(std::vector<std::string>{"--listen", ip_ + ":50000"});
    ASSERT_TRUE(sim_->ok());
  }
  // Returns once the tool reports the link, so start_device() has to come first; with no simulator
  // listening the wait would run out.
  void start_tool(std::vector<std::string> extra) {
    std::vector<std::string> args{"--headless", "/IP", ip_};
    args.insert(args.end(), extra.begin(), extra.end());
    ASSERT_TRUE(tool_.start(args));
    ASSERT_TRUE(tool_.wait_for_text("status: Connected", kWait));
  }

  // Simulator and metrics page share this address on different ports.
  std::string ip_ = test::unique_loopback(kMetricsPort);
  std::unique_ptr<SimProcess> sim_;
  ToolProcess tool_;
};

TEST_F(TelemetryE2e, MetricsPassPromtoolAndFollowTheLink) {
  start_device();
  ASSERT_FALSE(HasFatalFailure());
  start_tool({"--metrics", ip_ + ":" + std::to_string(kMetricsPort)});
  ASSERT_FALSE(HasFatalFailure());
  // Both lines are asked of one page: the link may already be up on a page that has no temperature
  // for channel 2 yet.
  const auto live = scrape_until(ip_, [](const std::string& page) {
    return has_line_starting(page, "qrm_link_up{instance=\"\"} 1") &&
           has_line_starting(page, "qrm_object_temperature_celsius{serial=\"12345\",device_type=\"7357\","
                                   "instance=\"\",channel=\"2\"}");
  });
  ASSERT_TRUE(live);

  // promtool reads the page from a file of our own folder, and says nothing
  // when it has nothing to say.
  const std::string file = tool_.home().file("scrape.txt");
  write_file(file, *live);
  // The path is passed as $0 instead of being pasted into the script, so no character in it needs
  // quoting. With exec the shell becomes promtool, and the status is promtool's own.
  const Ran checked = run({"/bin/sh", "-c", "exec promtool check metrics < \"$0\"", file});
  EXPECT_EQ(checked.status, 0);
  // The streamed part is evaluated only on failure, so front() is not called on an empty list.
  EXPECT_TRUE(checked.lines.empty()) << checked.lines.front();

  // Plain text is offered at q=0.5 and OpenMetrics at the default of 1, so the server should
  // prefer OpenMetrics, which has to end with "# EOF".
  const auto om = get(ip_, kMetricsPort, "/metrics",
                      {{"Accept", "application/openmetrics-text;version=1.0.0,text/plain;q=0.5"}});
  ASSERT_TRUE(om);
  EXPECT_NE(om->content_type.find("application/openmetrics-text"), std::string::npos);
  EXPECT_TRUE(om->body.ends_with("# EOF\n"));
  const auto plain = get(ip_, kMetricsPort, "/metrics");
  ASSERT_TRUE(plain);
  EXPECT_NE(plain->content_type.find("text/plain; version=0.0.4"), std::string::npos);
  // "/metrics/x" shows that the path must match whole, not just by its beginning.
  for (const char* path : {"/", "/metrics/x", "/api/v1/query"}) {
    const auto other = get(ip_, kMetricsPort, path);
    ASSERT_TRUE(other) << path;
    EXPECT_EQ(other->status, 404) << path;
  }

  // The device goes: the link is down and its values are gone, not 0.
  sim_->stop();
  const auto gone = scrape_until(ip_, [](const std::string& page) {
    return has_line_starting(page, "qrm_link_up{instance=\"\"} 0");
  });
  ASSERT_TRUE(gone);
  // The prefix stops before the labels, so a leftover value of either channel would be found.
  EXPECT_FALSE(has_line_starting(*gone, "qrm_object_temperature_celsius"));
  EXPECT_TRUE(has_line_starting(*gone, "qrm_device_status{instance=\"\"} 255"));
  EXPECT_TRUE(has_line_starting(*gone, "qrm_device_status_text_info{instance=\"\",status=\"no link\"} 1"));
  EXPECT_EQ(tool_.stop(), 0);
}

TEST_F(TelemetryE2e, PrometheusScrapesBothChannels) {
  start_device();
  ASSERT_FALSE(HasFatalFailure());
  start_tool({"--metrics", ip_ + ":" + std::to_string(kMetricsPort), "--instance", "lab-3"});
  ASSERT_FALSE(HasFatalFailure());
  const std::string server = test::unique_loopback(kPrometheusPort);
  const std::string config = tool_.home().file("prometheus.yml");
  // Without honor_labels Prometheus would put the target's address into `instance` and move the
  // tool's own label to `exported_instance`. The interval of 1 s brings samples well within kWait.
  write_file(config,
             "global:\n  scrape_interval: 1s\n  evaluation_interval: 1s\n"
             "scrape_configs:\n  - job_name: qrm\n    honor_labels: true\n    static_configs:\n"
             "      - targets: ['" + ip_ + ":" + std::to_string(kMetricsPort) + "']\n");
  ChildProcess prometheus;
  ASSERT_TRUE(prometheus.start({program("prometheus"), "--config.file=" + config,
                                "--storage.tsdb.path=" + tool_.home().file("tsdb"),
                                "--web.listen-address=" + server + ":" + std::to_string(kPrometheusPort)},
                               {}, ChildProcess::Output::ErrorToOutput));
  const auto deadline = std::chrono::steady_clock::now() + kWait;
  std::string answer;
  bool both = false;
  // Before the first scrape is stored, the query succeeds with an empty result, so a 200 alone is
  // not enough: both channels must be in the same answer.
  while (!both && std::chrono::steady_clock::now() < deadline) {
    if (auto reply = get(server, kPrometheusPort, "/api/v1/query?query=qrm_object_temperature_celsius");
        reply && reply->status == 200) {
      answer = reply->body;
      both = answer.find("\"channel\":\"1\"") != std::string::npos &&
             answer.find("\"channel\":\"2\"") != std::string::npos;
    }
    if (!both) std::this_thread::sleep_for(200ms);
  }
  EXPECT_TRUE(both) << answer;
  EXPECT_NE(answer.find("\"serial\":\"12345\""), std::string::npos) << answer;
  // The tool's own instance label, kept by honor_labels.
  EXPECT_NE(answer.find("\"instance\":\"lab-3\""), std::string::npos) << answer;
  prometheus.stop();
  EXPECT_EQ(tool_.stop(), 0);
}

// The broker and a subscriber to everything under qrm/.
class MqttE2e : public TelemetryE2e {
 protected:
  void start_broker() {
    const std::string config = tool_.home().file("mosquitto.conf");
    // The log goes to stderr, which is merged into the output read by the waits below; the
    // "running" and "New client connected" lines arrive that way.
    write_file(config, "listener " + std::to_string(kBrokerPort) + " " + broker_ +
                           "\nallow_anonymous true\npersistence false\nlog_dest stderr\n"
                           "log_type error\nlog_type warning\nlog_type notice\nlog_type information\n");
    ASSERT_TRUE(broker_process_.start({program("mosquitto"), "-c", config}, {}, ChildProcess::Output::ErrorToOutput));
    ASSERT_TRUE(broker_process_.wait_for_stdout(
        [](const std::string& line) { return line.find("running") != std::string::npos; }, kWait));
    // With -v each message is printed as topic, space, payload, the form that seen() and
    // seen_number() compare.
    ASSERT_TRUE(subscriber_.start({program("mosquitto_sub"), "-h", broker_, "-p", std::to_string(kBrokerPort), "-v", "-t",
                                   "qrm/#"},
                                  {}, ChildProcess::Output::ErrorToOutput));
    // The broker logs the subscriber's arrival.
    ASSERT_TRUE(broker_process_.wait_for_stdout(
        [](const std::string& line) { return line.find("New client connected") != std::string::npos; }, kWait));
  }
  // The whole line must be equal. Callers that care about order hand the same `from` to successive
  // calls.
  bool seen(const std::string& line, std::size_t* from = nullptr) {
    return subscriber_.wait_for_stdout([&](const std::string& l) { return l == line; }, kWait, from).has_value();
  }
  bool seen_number(const std::string& topic, std::size_t* from = nullptr) {
    return subscriber_
        .wait_for_stdout(
            [&](const std::string& l) {
              // The added space keeps a longer topic with the same beginning from matching. "25.1"
              // then passes as a value, while "25,1" and "nan" do not.
              if (!l.starts_with(topic + " ")) return false;
              const std::string value = l.substr(topic.size() + 1);
              // Plain numbers with ".", whatever the tool's locale.
              return !value.empty() && value.find(',') == std::string::npos &&
                     value.find_first_not_of("0123456789.-e+") == std::string::npos;
            },
            kWait, from)
        .has_value();
  }

  // The tool publishes, follows the link, and is then ended by `signal`:
  // killed, the broker says "offline" for it (its last will); stopped, the
  // tool says it itself.
  void publish_then_end_with(int signal) {
    // The broker and its subscriber are up before the tool starts, so its first "online" is not
    // missed.
    start_broker();
    if (HasFatalFailure()) return;
    start_device();
    if (HasFatalFailure()) return;
    // German writes a decimal comma, which gives the check for "." in seen_number() something to
    // catch.
    start_tool({"--mqtt", broker_, "--mqtt-interval", "0.2", "--locale", "de_DE"});
    if (HasFatalFailure()) return;
    std::size_t at = 0;
    // Only the status lines share `at`, which ties them to the order online, no link, offline. The
    // values may come in between in any order.
    EXPECT_TRUE(seen("qrm/12345/status online", &at));
    EXPECT_TRUE(seen_number("qrm/12345/ch1/object_temperature"));
    EXPECT_TRUE(seen_number("qrm/12345/ch2/object_temperature"));
    EXPECT_TRUE(seen_number("qrm/12345/driver_input_voltage"));

    sim_->stop();
    EXPECT_TRUE(seen("qrm/12345/status no link", &at));
    ::kill(tool_.pid(), signal);
    EXPECT_TRUE(seen("qrm/12345/status offline", &at));
    // The exit status is not checked, because after SIGKILL it cannot be a normal one.
    tool_.stop();
  }

  std::string broker_ = test::unique_loopback(kBrokerPort);
  // Both processes are destroyed before the base class's tool_, whose home folder holds the
  // broker's configuration.
  ChildProcess broker_process_;
  ChildProcess subscriber_;
};

// SIGKILL cannot be caught, so the tool has no chance to publish anything itself.
TEST_F(MqttE2e, KilledToolLeavesItsLastWill) { publish_then_end_with(SIGKILL); }

TEST_F(MqttE2e, StoppedToolSaysOffline) { publish_then_end_with(SIGTERM); }

}  // namespace
}  // namespace qrm
