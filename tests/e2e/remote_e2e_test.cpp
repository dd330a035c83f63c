// The TCP command server end to end: the real tool in headless mode against
// the real simulator over loopback TCP, driven by a plain socket client.

#include <gtest/gtest.h>
#include <unistd.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <chrono>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/child_process.h"
#include "support/remote_client.h"
#include "support/sim_process.h"
#include "support/test_env.h"
#include "support/tool_process.h"

namespace qrm {
namespace {

using namespace std::chrono_literals;
using test::RemoteClient;
using test::SimProcess;
using test::ToolProcess;

// Starts the headless tool and the simulator as separate processes, sends commands over a socket
// and compares the replies text for text. The fixture brings up the simulator, the tool and a
// client in that order, and a test then sees an effect on three sides: in the reply, in the
// simulator's trace and in the tool's own output. Derived fixtures add arguments to either process
// through two virtual methods. The tests without a device start only the tool and expect the
// replies for a missing link. Waits have deadlines, because the processes run on their own clocks.
constexpr auto kConnectWait = 20s;

// The simulator on a free loopback address and the tool connected to it with
// the command server on a port the system picks.
class RemoteEndToEnd : public ::testing::Test {
 protected:
  // The order matters: start_sim needs address_, the client needs the port the tool prints, and
  // the client connects only once the tool reports Connected, so a test's first request already
  // finds a device link. A failed ASSERT here keeps the test body from running.
  void SetUp() override {
    address_ = test::unique_loopback();
    start_sim();
    ASSERT_TRUE(sim_->ok());
    std::vector<std::string> args{"--headless", "--locale", "en_US", "/IP", address_, "/RaRoTCP_Interface", "0"};
    for (const std::string& a : extra_tool_args()) args.push_back(a);
    ASSERT_TRUE(tool_.start(args));
    const std::optional<std::string> listening = tool_.wait_for_line(test::is_remote_listening, 10s);
    ASSERT_TRUE(listening);
    port_ = *test::remote_port_from_line(*listening);
    ASSERT_TRUE(tool_.wait_for_line([](const std::string& l) { return test::is_status(l, "Connected"); },
                                    kConnectWait));
    ASSERT_TRUE(client_.connect("127.0.0.1", port_));
  }

  // Called from SetUp and not from a constructor, so an override in a derived fixture takes effect
  // and may use that fixture's own members, which are built by then.
  virtual std::vector<std::string> extra_sim_args() const { return {}; }
  virtual std::vector<std::string> extra_tool_args() const { return {}; }
  // Also used in the middle of a test to bring the device back. The old simulator object is
  // destroyed before the new one is created, because both listen on the same address and port. The
  // trace option makes the simulator print what the tests search for.
  void start_sim() {
    sim_.reset();
    std::vector<std::string> args{"--listen", address_ + ":50000", "--trace"};
    for (const std::string& a : extra_sim_args()) args.push_back(a);
    sim_ = std::make_unique<SimProcess>(args);
  }

  // Asks until the reply is the expected one, within the deadline.
  bool eventually(const std::string& request, const std::string& reply, std::chrono::seconds deadline) {
    // The deadline is checked between queries only, so a slow last query can run past it. Another
    // reply, or none, counts as not yet and is tried again after 100 ms.
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (std::chrono::steady_clock::now() < end) {
      if (client_.query(request) == reply) return true;
      std::this_thread::sleep_for(100ms);
    }
    return false;
  }

  // Kept for the whole test: a restarted simulator has to appear where the tool was told to look.
  std::string address_;
  std::uint16_t port_ = 0;
  // Members are destroyed in reverse order: first the client, then the tool, then the simulator,
  // so the tool does not outlive the device it talks to unless a test stops the simulator itself.
  std::unique_ptr<SimProcess> sim_;
  ToolProcess tool_;
  RemoteClient client_;
};

struct Exchange {
  const char* request;  // sent as is, CR added
  const char* reply;    // without CR LF
};

// The rows share one connection and run in order, so an error reply must leave the connection
// usable for the next row. They also fix the format: text before ">" is ignored, "<" separates
// commands, a reply has one ">" at its start, and a failed command does not stop the one after it.
TEST_F(RemoteEndToEnd, AnswersTheEdgeCases) {
  const Exchange exchanges[] = {
      {">Is Connected", ">OK"},
      {"noise>Is Connected", ">OK"},
      {">Read Config<Foo", ">OK<Command not supported"},
      {">", ">Command not supported"},
      {">Get Parameter", ">ERROR Exception: field 1 is missing"},
      {">Set Parameter|Operation.General Operating Mode|x", ">Error value not available"},
      {">Set Parameter|Operation.CH1 Output Stage.Set Current|99999<Write Config",
       ">Error value out of Range<OK"},
      {">Set Parameter|Operation.CH1 Output Stage.Set Current|abc", ">Error value out of Range"},
      {">Set Parameter|Operation.CH1 Output Stage.Set Current|", ">OK"},
      {">IsFlashReady", ">Yes"},
      {">Get Parameter|Device Status", ">Ready"},
      {">Get Parameter|Monitor.Firmware and Hardware Versions.Serial Number", ">12345"},
      {"junk\r>Is Connected", ">OK"},
      {">G\xC3\xA4t", ">Command not supported"},
  };
  for (const Exchange& e : exchanges) {
    // One reply is read for each row. For the row with "junk" and its own CR this means the junk
    // line gets no answer; otherwise that answer would be read here instead of ">OK".
    ASSERT_TRUE(client_.send_raw(std::string(e.request) + "\r")) << e.request;
    EXPECT_EQ(client_.read_reply(), std::optional<std::string>(e.reply)) << e.request;
  }
}

TEST_F(RemoteEndToEnd, SetCurrentAndWriteReachTheDeviceBeforeTheReply) {
  // Both commands go in one request, and the device must have been sent the value by the time the
  // second OK arrives. The bits follow from 1.5 = 1.5 * 2^0: exponent field 127 and a fraction of
  // one half give 3FC00000.
  ASSERT_EQ(client_.query("Set Parameter|Operation.CH1 Output Stage.Set Current|1.5<Write Config"),
            std::optional<std::string>(">OK<OK"));
  // 1.5 as a float is 3FC00000: the set command is in the trace already.
  EXPECT_TRUE(
      sim_->wait_for_line([](const std::string& l) { return l.find("3FC00000") != std::string::npos; }, 1s));
}

TEST_F(RemoteEndToEnd, ServesTheNextClientAndRefusesASecondOne) {
  RemoteClient second;
  ASSERT_TRUE(second.connect("127.0.0.1", port_));
  // The client from SetUp still holds the connection, so this one must get the busy reply and be
  // closed, with its command not carried out.
  second.send_raw(">Reset TEC\r");
  EXPECT_EQ(second.read_reply(), std::optional<std::string>(">ERROR busy: another client is connected"));
  EXPECT_TRUE(second.closed_by_peer(5s));
  EXPECT_EQ(client_.query("Is Connected"), std::optional<std::string>(">OK"));
  // Nothing of the refused client reached the device.
  // (The recorder's own queries are "?RS..."; the reset is "RS" alone.)
  for (const std::string& line : sim_->lines()) {
    // Looks at each "RS" in the line, not just the first, by searching on from one character
    // further. The test for at > 0 keeps line[at - 1] inside the string when the line begins with
    // "RS".
    for (std::size_t at = line.find("RS"); at != std::string::npos; at = line.find("RS", at + 1))
      EXPECT_TRUE(at > 0 && line[at - 1] == '?') << line;
  }

  for (int round = 0; round < 3; ++round) {
    client_.close();
    ASSERT_TRUE(tool_.wait_for_text("debug: remote client closed the connection", 5s));
    ASSERT_TRUE(client_.connect("127.0.0.1", port_));
    EXPECT_TRUE(eventually("Is Connected", ">OK", 5s)) << round;
  }
}

// A set the tool refused is not sent by the next write (clamped to the
// device's limit, as it once was); an accepted one is.
TEST_F(RemoteEndToEnd, ARejectedSetIsNotWrittenByALaterWriteConfig) {
  // Matches a set of this parameter with whatever value, so a value clamped to the limit would be
  // counted too.
  const auto sets_ch1_current = [](const std::string& l) { return l.find("PS0002000401") != std::string::npos; };
  for (const char* value : {"99999", "-99999"}) {
    EXPECT_EQ(client_.query(std::string("Set Parameter|Operation.CH1 Output Stage.Set Current|") + value +
                            "<Write Config"),
              std::optional<std::string>(">Error value out of Range<OK"))
        << value;
    // A second write on its own: a refused value left behind in the tool would go out here even if
    // the write in the same request had skipped it.
    EXPECT_EQ(client_.query("Write Config"), std::optional<std::string>(">OK"));
  }
  // The replies came after the writes: the trace is complete for them.
  const std::vector<std::string> lines = sim_->lines();
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), sets_ch1_current), 0);
  // The counterpart to the count of zero: an accepted value does produce a line with this pattern,
  // which shows that the pattern fits what the simulator prints.
  ASSERT_EQ(client_.query("Set Parameter|Operation.CH1 Output Stage.Set Current|1.5<Write Config"),
            std::optional<std::string>(">OK<OK"));
  EXPECT_TRUE(sim_->wait_for_line(
      [&](const std::string& l) { return sets_ch1_current(l) && l.find("3FC00000") != std::string::npos; }, 2s));
}

TEST_F(RemoteEndToEnd, AMebibyteWithoutCrDoesNotStopTheServer) {
  const std::string block(64 * 1024, 'x');
  // 16 blocks of 64 KiB make 1 MiB without a line end. The CR sent afterwards ends that line, so
  // the next query starts on a fresh one.
  for (int i = 0; i < 16; ++i) ASSERT_TRUE(client_.send_raw(block));
  ASSERT_TRUE(client_.send_raw("\r"));
  EXPECT_EQ(client_.query("Is Connected"), std::optional<std::string>(">OK"));
}

TEST_F(RemoteEndToEnd, AClientThatStopsReadingIsDroppedAndTheNextIsServed) {
  client_.close();
  // The tool must have noticed the close before the next client connects, or it would still count
  // the old one and answer that it is busy.
  ASSERT_TRUE(tool_.wait_for_text("debug: remote client closed the connection", 5s));
  RemoteClient lazy;
  ASSERT_TRUE(lazy.connect("127.0.0.1", port_, 4096));
  // Each request asks for about 40 KB of replies; the client never reads them.
  std::string request = ">";
  // The text is 1 + 2000 * 4 = 8001 characters, and its last "<" becomes the CR, so no empty
  // command follows. Each unknown command is answered with 21 characters and a separator, about
  // 44000 bytes for each request.
  for (int i = 0; i < 2000; ++i) request += "Foo<";
  request.back() = '\r';
  // Lives outside the loop so that each wait goes on in the tool's output from where the one
  // before it ended.
  std::size_t from = 0;
  bool dropped = false;
  // One request may fit into the socket buffers, so requests are repeated until the tool gives up
  // on the client. 400 rounds stand for about 17 MB of replies. A failed send also ends the loop,
  // since the tool may have closed the connection before its message was seen; the check below
  // then waits for that message.
  for (int i = 0; i < 400 && !dropped; ++i) {
    if (!lazy.send_raw(request)) break;
    dropped = tool_
                  .wait_for_line(
                      [](const std::string& l) { return l.rfind("debug: remote client dropped", 0) == 0; },
                      50ms, &from)
                  .has_value();
  }
  EXPECT_TRUE(dropped || tool_.wait_for_text("debug: remote client dropped", 10s));
  // The cycle went on meanwhile, and the next client is served.
  RemoteClient next;
  ASSERT_TRUE(next.connect("127.0.0.1", port_));
  const auto end = std::chrono::steady_clock::now() + 10s;
  std::optional<std::string> reply;
  // An empty optional differs from ">OK", so the loop runs at least once. Without a reply the
  // client connects anew, as the connection may have been refused while the old one was still
  // being dropped. A failed connect needs no check: the next query gets no reply and the round
  // repeats.
  while (std::chrono::steady_clock::now() < end && reply != ">OK") {
    reply = next.query("Is Connected", 1s);
    if (!reply) {
      next.close();
      std::this_thread::sleep_for(100ms);
      next.connect("127.0.0.1", port_);
    }
  }
  EXPECT_EQ(reply, std::optional<std::string>(">OK"));
}

TEST_F(RemoteEndToEnd, ResetIsPendingUntilTheDeviceIsBack) {
  // This OK means the reset was accepted, not that it is done. The next query goes out at once, to
  // arrive before the device is back.
  ASSERT_EQ(client_.query("Reset TEC"), std::optional<std::string>(">OK"));
  EXPECT_EQ(client_.query("Is Connected"), std::optional<std::string>(">Reset is pending"));
  EXPECT_TRUE(eventually("Is Connected", ">OK", 20s));
}

TEST_F(RemoteEndToEnd, LostDeviceLinkIsErrorComUntilItIsBack) {
  sim_->stop();
  // The tool needs time to notice the loss, so this reply is polled for. The replies after it are
  // checked once, because the link is then known to be down.
  EXPECT_TRUE(eventually("Is Connected", ">ERROR COM", 15s));
  EXPECT_EQ(client_.query("Write Config"), std::optional<std::string>(">ERROR COM"));
  EXPECT_EQ(client_.query("IsFlashReady"), std::optional<std::string>(">No"));
  // The tool keeps running and must connect again by itself; neither it nor the client is
  // restarted.
  start_sim();
  ASSERT_TRUE(sim_->ok());
  EXPECT_TRUE(eventually("Is Connected", ">OK", 30s));
  EXPECT_EQ(client_.query("Write Config"), std::optional<std::string>(">OK"));
}

TEST_F(RemoteEndToEnd, RefusedRecordModeKeepsTheLinkUp) {
  const std::optional<std::string> refused = client_.query("DSO|SET RECORD MODE|1000");
  ASSERT_TRUE(refused);
  // Only the start of the reply is compared, as the text after it depends on the error the device
  // reports.
  EXPECT_EQ(refused->rfind(">ERROR Error Code: ", 0), 0u) << *refused;
  EXPECT_EQ(client_.query("DSO|SET RECORD MODE|1"), std::optional<std::string>(">OK"));
  EXPECT_EQ(client_.query("Is Connected"), std::optional<std::string>(">OK"));
  // Counts over the tool's whole output so far: a command the device refuses must not be handled
  // as a broken link, even for a moment.
  EXPECT_EQ(tool_.count_text("status: Communication error with Device"), 0u);
}

TEST_F(RemoteEndToEnd, ExportAndImportRoundTripThroughFiles) {
  test::TestHome home;
  const std::string file = home.file("remote.ini");
  ASSERT_EQ(client_.query("Export Config|" + file), std::optional<std::string>(">OK"));
  std::string text;
  {
    std::ifstream in(file, std::ios::binary);
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  ASSERT_NE(text.find("[SRV_PAR]"), std::string::npos);
  // Change one value in the file, import it, and the editor shows it.
  const std::string key = "label_PAR_TEC1_Set_I=";
  const std::size_t at = text.find(key);
  ASSERT_NE(at, std::string::npos);
  // Replaces just the value, from behind the "=" up to the CR LF, so the line end and the rest of
  // the file stay as exported.
  text.replace(at + key.size(), text.find("\r\n", at) - at - key.size(), "0.75");
  // The stream is a temporary and closes at the end of this statement, so the whole text is in the
  // file before the tool is asked to read it.
  std::ofstream(file, std::ios::binary) << text;
  EXPECT_EQ(client_.query("Import Config|" + file), std::optional<std::string>(">OK"));
  EXPECT_EQ(client_.query("Write Config"), std::optional<std::string>(">OK"));
  // 0.75 as a float is 3F400000.
  EXPECT_TRUE(
      sim_->wait_for_line([](const std::string& l) { return l.find("3F400000") != std::string::npos; }, 2s));
  EXPECT_EQ(client_.query("Import Config|" + home.file("missing.ini")),
            std::optional<std::string>(">ERROR file does not exist"));
  EXPECT_EQ(client_.query("Export Config|" + home.file("no/such/folder/x.ini")),
            std::optional<std::string>(">ERROR Directory does not exist"));
}

// Without any device the recorder's cache stays empty: that command adds no
// reply, and the request gets CR LF alone.
TEST(RemoteWithoutDevice, EmptyCacheAndNoLink) {
  // No simulator is started for this address, so the tool stays without a link for the whole test.
  ToolProcess tool;
  ASSERT_TRUE(tool.start({"--headless", "/IP", test::unique_loopback(), "/RaRoTCP_Interface", "0"}));
  const std::optional<std::string> listening = tool.wait_for_line(test::is_remote_listening, 10s);
  ASSERT_TRUE(listening);
  RemoteClient client;
  ASSERT_TRUE(client.connect("127.0.0.1", *test::remote_port_from_line(*listening)));
  // An empty string is a reply with nothing before its CR LF; a missing reply would be an empty
  // optional and would fail here.
  EXPECT_EQ(client.query("DSO|GET ALL DATA"), std::optional<std::string>(""));
  EXPECT_EQ(client.query("Is Connected<IsFlashReady<Read Config"),
            std::optional<std::string>(">ERROR COM<No<ERROR COM"));
  // The cycle drops a reset it has no link for; the reply says so.
  EXPECT_EQ(client.query("Reset TEC"), std::optional<std::string>(">ERROR COM"));
  EXPECT_EQ(client.query("Write Config<Reset TEC"), std::optional<std::string>(">ERROR COM<ERROR COM"));
}

// A client that sends nothing for the idle limit is closed, and the next is served.
TEST(RemoteWithoutDevice, ASilentClientIsClosedAfterTheIdleLimit) {
  ToolProcess tool;
  ASSERT_TRUE(tool.start({"--headless", "/IP", test::unique_loopback(), "/RaRoTCP_Interface", "0",
                          "--remote-idle", "1"}));
  const std::optional<std::string> listening = tool.wait_for_line(test::is_remote_listening, 10s);
  ASSERT_TRUE(listening);
  RemoteClient client;
  ASSERT_TRUE(client.connect("127.0.0.1", *test::remote_port_from_line(*listening)));
  EXPECT_TRUE(client.closed_by_peer(10s));
  EXPECT_TRUE(tool.wait_for_text("debug: remote client closed: it sent nothing for 1 s", 5s));
  RemoteClient next;
  ASSERT_TRUE(next.connect("127.0.0.1", *test::remote_port_from_line(*listening)));
  EXPECT_EQ(next.query("Is Connected"), std::optional<std::string>(">ERROR COM"));
}

// A token file others may read is no secret: the server does not start.
// With one only its owner reads, a connection must log in first.
TEST(RemoteWithoutDevice, TokenFileDecidesWhetherAndHowTheServerStarts) {
  test::TestHome home;
  const std::string token = home.file("token");
  // The line end in the file is not part of the token: the login further down sends the text
  // without it and is accepted.
  std::ofstream(token) << "lab-secret\n";
  ::chmod(token.c_str(), 0644);
  {
    // The inner block ends this tool before the file mode changes and the second tool starts with
    // the same file.
    ToolProcess tool;
    ASSERT_TRUE(tool.start({"--headless", "/IP", test::unique_loopback(), "/RaRoTCP_Interface", "0",
                            "--remote-token-file", token}));
    EXPECT_TRUE(tool.wait_for_text("remote: remote server not started: --remote-token-file: token file " + token +
                                       " is readable by group or others (chmod 600 it)",
                                   10s));
  }
  ::chmod(token.c_str(), 0600);
  ToolProcess tool;
  ASSERT_TRUE(tool.start({"--headless", "/IP", test::unique_loopback(), "/RaRoTCP_Interface", "0",
                          "--remote-token-file", token}));
  const std::optional<std::string> listening = tool.wait_for_line(test::is_remote_listening, 10s);
  ASSERT_TRUE(listening);
  const std::uint16_t port = *test::remote_port_from_line(*listening);
  RemoteClient client;
  ASSERT_TRUE(client.connect("127.0.0.1", port));
  EXPECT_EQ(client.query("Is Connected"), std::optional<std::string>(">ERROR login required"));
  EXPECT_TRUE(client.closed_by_peer(5s));
  client.close();
  // The refused connection was closed by the server, so logging in takes a new one. The login must
  // come first, but a command may follow it in the same request.
  ASSERT_TRUE(client.connect("127.0.0.1", port));
  EXPECT_EQ(client.query("Login|lab-secret<Is Connected"), std::optional<std::string>(">OK<ERROR COM"));
  // The token must not show up in the tool's output, not even after a login that carried it.
  for (const std::string& line : tool.lines()) EXPECT_EQ(line.find("lab-secret"), std::string::npos) << line;
}

// With a files folder, an export lands inside it and nothing outside it is
// touched, whatever path the client names.
class RemoteFilesEndToEnd : public RemoteEndToEnd {
 protected:
  std::vector<std::string> extra_tool_args() const override { return {"--remote-files", folder_}; }
  // Must stay declared before folder_ and outside_: members are initialized in the order of
  // declaration, and both paths are made from this one.
  test::TestHome home_;
  std::string folder_ = make_folder(home_.file("files"));
  std::string outside_ = make_folder(home_.file("outside"));
  static std::string make_folder(const std::string& path) {
    std::filesystem::create_directories(path);
    return path;
  }
};

TEST_F(RemoteFilesEndToEnd, ExportLandsInsideAndNothingOutsideIsTouched) {
  // A link inside the folder that leads out of it: comparing the path as text would accept
  // "out/x.ini", so the tool has to look at where the path really ends.
  std::filesystem::create_directory_symlink(outside_, folder_ + "/out");
  ASSERT_EQ(client_.query("Export Config|a.ini"), std::optional<std::string>(">OK"));
  EXPECT_TRUE(std::filesystem::is_regular_file(folder_ + "/a.ini"));
  const std::string refused = ">ERROR path outside " + folder_;
  // Three ways out: an absolute path, a path that climbs with "..", and one through the link.
  for (const std::string& path : {outside_ + "/x.ini", std::string("../outside/x.ini"), std::string("out/x.ini")})
    EXPECT_EQ(client_.query("Export Config|" + path), std::optional<std::string>(refused)) << path;
  EXPECT_TRUE(std::filesystem::is_empty(outside_));
  EXPECT_EQ(client_.query("Import Config|a.ini"), std::optional<std::string>(">OK"));
}

// A simulator whose recorder records channel c at position p as c*100000+p.
class RemoteRecorderEndToEnd : public RemoteEndToEnd {
 protected:
  std::vector<std::string> extra_sim_args() const override {
    return {"--device-type", "7358", "--recorder-pattern", "counter"};
  }
};

// Keeps empty parts, so n separators give n + 1 parts: "a|b|" becomes "a", "b" and an empty text.
// The test below counts on that for the "|" at the end of the reply.
std::vector<std::string> split_text(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::size_t from = 0;
  for (std::size_t at; (at = text.find(separator, from)) != std::string::npos; from = at + 1)
    parts.push_back(text.substr(from, at - from));
  parts.push_back(text.substr(from));
  return parts;
}

TEST_F(RemoteRecorderEndToEnd, GetAllDataReturnsTheNewestSetsBySignal) {
  // Wait until the cache holds the most the command returns.
  std::optional<std::string> reply;
  const auto end = std::chrono::steady_clock::now() + 40s;
  while (std::chrono::steady_clock::now() < end) {
    reply = client_.query("DSO|GET ALL DATA");
    ASSERT_TRUE(reply);
    // 1000 values have 999 separators, in six signals 5994. Fewer mean that the cache is still
    // filling, which at 90 sets a second takes a good 11 s.
    if (!reply->empty() && std::count(reply->begin(), reply->end(), ';') == 6 * 999) break;
    std::this_thread::sleep_for(500ms);
  }
  ASSERT_FALSE(reply->empty());
  const std::vector<std::string> groups = split_text(*reply, '|');
  // ">OK", six groups, and the empty text after the last "|".
  ASSERT_EQ(groups.size(), 8u) << reply->substr(0, 80);
  EXPECT_EQ(groups[0], ">OK");
  EXPECT_EQ(groups[7], "");
  std::vector<std::vector<std::string>> values;
  for (int c = 1; c <= 6; ++c) values.push_back(split_text(groups[static_cast<std::size_t>(c)], ';'));
  ASSERT_EQ(values[0].size(), 1000u);
  for (std::size_t i = 0; i < values[0].size(); ++i) {
    // Channel 1 gives the position: 100123 stands for position 123, and channel 3 must then hold
    // 300123 at the same index.
    const long p = std::stol(values[0][i]) - 100000;
    // The same position in every signal; positions follow one another.
    for (int c = 1; c <= 6; ++c)
      ASSERT_EQ(std::stol(values[static_cast<std::size_t>(c - 1)][i]), c * 100000L + p) << i << " " << c;
    if (i > 0) {
      // The modulo carries the step over the wrap: from 65535 to 0 it is (0 - 65535 + 65536) %
      // 65536 = 1. A repeated position would give 0, a gap 2 or more.
      ASSERT_EQ((p - (std::stol(values[0][i - 1]) - 100000) + 65536) % 65536, 1) << i;
    }
  }
}

// The example client of the documentation, run as a user would run it.
TEST_F(RemoteEndToEnd, ExampleClientRuns) {
  if (::access("/usr/bin/python3", X_OK) != 0)
    GTEST_SKIP() << "python3 is not installed (scripts/setup.sh adds it)";
  // The server takes one client at a time, so the fixture's own must leave before the example
  // connects.
  client_.close();
  ASSERT_TRUE(tool_.wait_for_text("debug: remote client closed the connection", 5s));
  ChildProcess example;
  ASSERT_TRUE(example.start({"/usr/bin/python3", std::string(QRM_SOURCE_DIR) + "/examples/remote_client.py",
                             "--port", std::to_string(port_), "--seconds", "2"},
                            {}, ChildProcess::Output::ErrorToOutput));
  EXPECT_TRUE(example.wait_for_stdout([](const std::string& l) { return l == "connected: OK"; }, 10s));
  EXPECT_TRUE(
      example.wait_for_stdout([](const std::string& l) { return l == "set current and write: OK<OK"; }, 10s));
  // The label alone has 24 characters, so more than 25 means that a value of at least two
  // characters follows it.
  EXPECT_TRUE(example.wait_for_stdout(
      [](const std::string& l) { return l.rfind("CH1 object temperature: ", 0) == 0 && l.size() > 25; },
      10s));
  EXPECT_TRUE(
      example.wait_for_stdout([](const std::string& l) { return l.rfind("recorder: ", 0) == 0; }, 10s));
  // Gives the example time to end by itself, so that the status checked below is its own and not
  // the result of being stopped.
  const auto end = std::chrono::steady_clock::now() + 10s;
  while (example.running() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(20ms);
  EXPECT_EQ(example.stop(), 0) << "the example did not end by itself with status 0";
}

}  // namespace
}  // namespace qrm
