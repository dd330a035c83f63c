// Paths that name something other than a small regular file, given to the
// real tool: procedure runs refuse them before the link is opened, and the
// command server answers them with a reason and goes on serving.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/service_core.h"
#include "monitor/history_log_file.h"
#include "platform/outside_file.h"
#include "platform/settings_store.h"
#include "recorder/log_file.h"
#include "support/in_process_core.h"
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

// Requests the simulator's trace shows ("<time> < frame").
std::size_t requests_seen(const SimProcess& sim) {
  // The count means something only when the simulator was started with --trace. An expected zero
  // from an untraced one would prove nothing.
  const std::vector<std::string> lines = sim.lines();
  return static_cast<std::size_t>(
      std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.find(" < ") != std::string::npos; }));
}

// The reason is a fragment beginning in the middle of the tool's sentence, because the path before
// it changes from run to run.
struct RunCase {
  const char* name;
  const char* option;
  const char* target;  // "fifo", "dev/zero" or "folder"
  const char* reason;
};

// The fixture holds no state: each case builds its own home, simulator and tool.
class ProcedureRunsRefuseHostileFiles : public ::testing::TestWithParam<RunCase> {};

// Each case makes its path once and then runs the tool twice against it. Getting the same refusal
// with no simulator listening shows that it does not depend on a device answering.
TEST_P(ProcedureRunsRefuseHostileFiles, BeforeTheLinkIsOpenedWithOrWithoutADevice) {
  const RunCase& c = GetParam();
  test::TestHome home;
  std::string path;
  const std::string target = c.target;
  if (target == "fifo") {
    path = home.file("given");
    // Nobody ever opens the other end, so a plain blocking open of this FIFO would hang. The
    // bounded wait for the exit below turns such a hang into a failure.
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  } else if (target == "dev/zero") {
    path = "/dev/zero";
  } else {
    // Any other target lands here and means the test's home folder itself.
    path = home.path();
  }
  const std::string address = test::unique_loopback();
  for (const bool with_device : {true, false}) {
    SCOPED_TRACE(with_device ? "with a device" : "without a device");
    // Declared inside the loop, so the first pass's simulator is gone before the second pass uses
    // the same address. The tool is declared after it and is therefore destroyed first.
    std::optional<SimProcess> sim;
    if (with_device) {
      sim.emplace(std::vector<std::string>{"--listen", address + ":50000", "--trace"});
      ASSERT_TRUE(sim->ok());
    }
    ToolProcess tool;
    ASSERT_TRUE(tool.start({"--headless", "/IP", address, c.option, path}));
    const std::optional<int> code = tool.wait_for_exit(20s);
    ASSERT_TRUE(code.has_value()) << "the run did not end";
    EXPECT_EQ(*code, 1);
    EXPECT_TRUE(tool.has_line(c.reason));
    EXPECT_FALSE(tool.has_line("status: Connected"));
    if (sim) {
      // Stronger than the missing "Connected" line: not even one request may have reached the
      // device.
      EXPECT_EQ(requests_seen(*sim), 0u);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, ProcedureRunsRefuseHostileFiles,
    ::testing::Values(RunCase{"FirmwareFifo", "--update-firmware", "fifo", "' is a FIFO"},
                      RunCase{"FirmwareDevZero", "--update-firmware", "dev/zero", "' is a device"},
                      RunCase{"FirmwareFolder", "--update-firmware", "folder", "' is a directory"},
                      RunCase{"TableFifo", "--lut-download", "fifo", "could not be read: it is a FIFO"},
                      RunCase{"TableDevZero", "--lut-download", "dev/zero", "could not be read: it is a device"}),
    [](const ::testing::TestParamInfo<RunCase>& info) { return std::string(info.param.name); });

// The tool connected to the simulator with its command server on a port the
// system picks.
class HostileRemotePaths : public ::testing::Test {
 protected:
  // The order matters: the simulator must listen before the tool starts, and the port is known
  // only once the tool has printed it. A failed ASSERT here keeps the test body from running.
  void SetUp() override {
    address_ = test::unique_loopback();
    sim_ = std::make_unique<SimProcess>(std::vector<std::string>{"--listen", address_ + ":50000"});
    ASSERT_TRUE(sim_->ok());
    ASSERT_TRUE(tool_.start({"--headless", "--locale", "en_US", "/IP", address_, "/RaRoTCP_Interface", "0"}));
    const std::optional<std::string> listening = tool_.wait_for_line(test::is_remote_listening, 10s);
    ASSERT_TRUE(listening);
    // Dereferenced without a check, so is_remote_listening may accept only lines that a port can
    // be read from.
    port_ = *test::remote_port_from_line(*listening);
    ASSERT_TRUE(
        tool_.wait_for_line([](const std::string& l) { return test::is_status(l, "Connected"); }, 20s));
    ASSERT_TRUE(client_.connect("127.0.0.1", port_));
  }

  // Members are destroyed in reverse order: the client goes first, then the tool, then the
  // simulator, and the folder last.
  test::TestHome home_;
  std::string address_;
  std::uint16_t port_ = 0;
  std::unique_ptr<SimProcess> sim_;
  ToolProcess tool_;
  RemoteClient client_;
};

// All four requests go over one connection, so a request that blocked the server would also show
// up in the replies after it. The last one is an ordinary query that needs the connected device.
TEST_F(HostileRemotePaths, AFifoIsAnsweredWithItsReasonAndTheNextRequestIsServed) {
  const std::string fifo = home_.file("config.ini");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  struct {
    std::string request;
    std::string reply;
  } const exchanges[] = {
      {"Import Config|" + fifo, ">ERROR file could not be read: it is a FIFO"},
      {"Export Config|" + fifo, ">ERROR the configuration file could not be written: it is a FIFO"},
      {"Import Config|/dev/zero", ">ERROR file could not be read: it is a device"},
      {"Get Parameter|Device Status", ">Ready"},
  };
  for (const auto& e : exchanges) {
    SCOPED_TRACE(e.request);
    EXPECT_EQ(client_.query(e.request), e.reply);
  }
  // The export must not have replaced the FIFO with a regular file, which writing a new file and
  // renaming it over the path would do.
  struct stat info {};
  ASSERT_EQ(::stat(fifo.c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

TEST_F(HostileRemotePaths, AStopDuringALargeImportEndsTheTool) {
  // Just under the cap, of many short lines: the most work an import may be.
  const std::string big = home_.file("big.ini");
  {
    // The inner block closes the stream, so the whole file is on disk before the import is
    // requested.
    std::ofstream out(big, std::ios::binary);
    out << "[SRV_PAR]\r\n";
    // The section line above is 9 characters plus CR LF, 11 bytes.
    std::size_t written = 11;
    // 4 << 20 is 4194304 bytes. Near the end a line such as "k391000=1" with CR LF takes 11 bytes,
    // so the margin of 16 leaves room for the last one and the file stays below the limit.
    for (int i = 0; written + 16 < (std::size_t{4} << 20); ++i) {
      const std::string line = "k" + std::to_string(i) + "=1\r\n";
      out << line;
      written += line.size();
    }
  }
  // Sent raw, without waiting for the reply as query does, so that the signal can arrive while the
  // import is still at work.
  ASSERT_TRUE(client_.send_raw(">Import Config|" + big + "\r"));
  ASSERT_EQ(::kill(tool_.pid(), SIGTERM), 0);
  const std::optional<int> code = tool_.wait_for_exit(10s);
  // Only the ending within the time limit is checked. The exit status is left open.
  EXPECT_TRUE(code.has_value()) << "the tool did not end after SIGTERM";
}

// Every reader and writer of a path from outside, in the real core connected
// to the simulator: each hostile path is refused with its reason, the cycle
// ticks on, and no procedure reaches the device.
class HostilePathsInTheCore : public ::testing::Test {
 protected:
  void SetUp() override {
    address_ = test::unique_loopback();
    sim_ = std::make_unique<SimProcess>(std::vector<std::string>{"--listen", address_ + ":50000", "--trace"});
    ASSERT_TRUE(sim_->ok());
    core_ = std::make_unique<test::InProcessCore>(address_);
    ASSERT_TRUE(core_->connect());
  }

  // A path of the given kind in the test's folder (or a system one).
  std::string make(const std::string& kind) {
    // The kind doubles as the file name, so each kind can be made only once per test: a second
    // mkfifo or bind on the same path would fail.
    const std::string path = home_.file(kind);
    if (kind == "fifo") {
      EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
    } else if (kind == "dev-zero") {
      return "/dev/zero";
    } else if (kind == "folder") {
      std::filesystem::create_directory(path);
    } else if (kind == "socket") {
      const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      // The struct is zeroed and one byte is held back, so the name stays terminated. The path has
      // to fit into sun_path for the socket to appear where the caller looks.
      std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
      EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
      // Kept open until the destructor closes it, so the socket stays bound during the test.
      sockets_.push_back(fd);
    } else if (kind == "link-to-fifo") {
      // Named differently from the "fifo" kind, which lives in the same folder. The refusal has to
      // come from what the link points to.
      const std::string fifo = home_.file("linked-fifo");
      EXPECT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
      std::filesystem::create_symlink(fifo, path);
    } else {  // a sparse regular file of the given size
      std::ofstream(path, std::ios::binary).put('[');
      // The size follows the colon: "sparse-45:1000" gives 1000 bytes. A misspelt kind without a
      // colon is parsed from its start, and stoull throws.
      std::filesystem::resize_file(path, std::stoull(kind.substr(kind.find(':') + 1)));
    }
    return path;
  }

  // The boxes and debug lines an action left, joined.
  std::string said_by(const std::function<std::string(ServiceCore&)>& action) {
    // Both logs keep growing over the test, so their lengths are noted first and only later
    // entries are added. With 2 boxes before and 3 after, just log[2] is taken.
    ServiceCore& core = core_->core();
    const std::size_t boxes = core.form().message_log().size();
    const std::size_t debug = core.form().text_box("textBox_debug").lines().size();
    std::string said = action(core);
    const auto& log = core.form().message_log();
    for (std::size_t i = boxes; i < log.size(); ++i) said += " | " + log[i].text;
    const auto& lines = core.form().text_box("textBox_debug").lines();
    // The min keeps the start in range if the action left the box with fewer lines than before.
    for (std::size_t i = std::min(debug, lines.size()); i < lines.size(); ++i) said += " | " + lines[i];
    return said;
  }

  ~HostilePathsInTheCore() override {
    for (const int fd : sockets_) ::close(fd);
  }

  test::TestHome home_;
  std::string address_;
  std::unique_ptr<SimProcess> sim_;
  std::unique_ptr<test::InProcessCore> core_;
  std::vector<int> sockets_;
};

// Five kinds against nine consumers give 45 checks. The five consumers with a cap then add two
// sizes each, for 55 in all, every one followed by a tick.
TEST_F(HostilePathsInTheCore, EveryReaderAndWriterRefusesWithItsReasonAndTheCycleGoesOn) {
  using Action = std::function<std::string(ServiceCore&)>;
  // Takes a button, then a path, and yields the action. It returns an empty string because said_by
  // collects the outcome from the boxes and debug lines.
  const auto click = [](const char* button) {
    return [button](const std::string& path) {
      return Action([button, path](ServiceCore& core) {
        core.file_chosen(button, path);
        return std::string();
      });
    };
  };
  // Choosing the file is not enough here: the check is called directly, and its returned text is
  // searched for the reason too.
  const auto hex = [](const std::string& path) {
    return Action([path](ServiceCore& core) {
      core.file_chosen("button_LoadHex", path);
      return core.firmware_update().CheckHexFile();
    });
  };
  // Works on a store of its own, not the core's. Setting a value makes it deal with the path, and
  // last_error carries the reason.
  const auto settings = [](const std::string& path) {
    return Action([path](ServiceCore&) {
      SettingsStore store(path);
      store.set("Link", "IPAddress", "10.0.0.1");
      return store.last_error();
    });
  };
  const auto history_log = [](const std::string& path) {
    return Action([path](ServiceCore&) { return HistoryLogFile().open(path); });
  };
  // Opening yields only success or failure, so a word stands in for the reason, and names_reason
  // is false for this consumer.
  const auto recorder_log = [](const std::string& path) {
    return Action([path](ServiceCore&) { return std::string(LogFile().open(path) ? "opened" : "refused"); });
  };
  struct Consumer {
    const char* name;
    std::function<Action(const std::string&)> act;
    std::size_t cap;  // readers: the cap of their kind; writers: 0
    bool names_reason;  // the reason text reaches the user
  };
  const Consumer consumers[] = {
      {"import", click("button_ImportConfig"), kConfigFileCap, true},
      {"export (reads the old file)", click("button_ExportConfig"), kConfigFileCap, true},
      {"settings file", settings, kConfigFileCap, true},
      {"lookup table", click("button_LUT_LoadCSVFile"), kLookupTableFileCap, true},
      {"HEX file", hex, kHexFileCap, true},
      {"settings dump", click("button_create_vuparFile"), 0, true},
      {"history export", click("button_ExportLoggedDataToCSV"), 0, true},
      {"history log", history_log, 0, true},
      {"recorder log", recorder_log, 0, false},
  };
  struct Hostile {
    std::string kind;
    std::vector<std::string> reasons;  // any of them
  };
  // A folder has two accepted wordings, as the consumers do not all describe it alike.
  const std::vector<Hostile> kinds = {
      {"fifo", {"is a FIFO"}},
      {"dev-zero", {"is a device"}},
      {"folder", {"is a directory", "is not a file name"}},
      {"socket", {"is a socket"}},
      {"link-to-fifo", {"is a FIFO"}},
  };
  // Counts the finished checks and also gives the sparse files distinct names.
  int ticks = 0;
  const auto check = [&](const Consumer& c, const std::string& path, const std::vector<std::string>& reasons) {
    const std::string said = said_by(c.act(path));
    if (c.names_reason) {
      EXPECT_TRUE(std::any_of(reasons.begin(), reasons.end(),
                              [&](const std::string& r) { return said.find(r) != std::string::npos; }))
          << said;
    } else {
      EXPECT_NE(said.find("refused"), std::string::npos) << said;
    }
    // The cycle was not held up: it ticks again.
    EXPECT_TRUE(core_->one_tick());
    ++ticks;
  };
  for (const Hostile& h : kinds) {
    // Made once and shared by all nine consumers, so one that replaced or removed it would spoil
    // the checks after it.
    const std::string path = make(h.kind);
    for (const Consumer& c : consumers) {
      SCOPED_TRACE(std::string(c.name) + " of " + h.kind);
      check(c, path, h.reasons);
    }
  }
  // Each reader's own cap, by one byte, and a sparse file of 3 GiB.
  for (const Consumer& c : consumers) {
    if (c.cap == 0) continue;
    // One byte over the cap tests the exact boundary. 3 << 30 is 3221225472, which no longer fits
    // a signed 32-bit size.
    for (const std::uint64_t size : {std::uint64_t{c.cap} + 1, std::uint64_t{3} << 30}) {
      SCOPED_TRACE(std::string(c.name) + " of " + std::to_string(size) + " bytes");
      const std::string path = make("sparse-" + std::to_string(ticks) + ":" + std::to_string(size));
      check(c, path, {"larger than " + describe_size(c.cap), "too big"});
      std::filesystem::remove(path);
    }
  }
  // The trace covers the whole test, so one look at the end is enough. Requiring " < " as well
  // limits the search to requests.
  for (const char* prefix : {"?BC", "?BS", "?LT"}) {
    const std::vector<std::string> lines = sim_->lines();
    EXPECT_FALSE(std::any_of(lines.begin(), lines.end(),
                             [&](const std::string& l) { return l.find(std::string(" < ")) != std::string::npos &&
                                                                l.find(prefix) != std::string::npos; }))
        << prefix;
  }
  // After all the refusals the link to the simulator must still be up.
  EXPECT_TRUE(core_->core().link().gbServiceComOK);
}

}  // namespace
}  // namespace qrm
