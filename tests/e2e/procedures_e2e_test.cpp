// Auto-tuning and lookup-table programs against the real simulator: the
// command-line runs of the real tool (exit codes, what they print, what the
// simulator's trace saw), and the tool's core in this process where a test
// must look at the form model (the executing line moving, a link killed in
// the middle of a tuning run, a table whose CRC does not fit).

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/service_core.h"
#include "platform/number_format.h"
#include "procedures/lookup_table_csv.h"
#include "support/in_process_core.h"
#include "support/sim_process.h"
#include "support/test_env.h"
#include "support/tool_process.h"

namespace qrm {
namespace {

using namespace std::chrono_literals;
using test::SimProcess;
using test::ToolProcess;

// The payload of a request line of the trace ("<time> < %AASSSS<payload>CCCC").
std::string request_payload(const std::string& line) {
  const std::size_t at = line.find(" < ");
  // The marker takes 3 characters, the head "%AASSSS" 7 and the CRC 4, so a shorter line is turned
  // away before frame.size() - 7 - 4 could wrap below zero. A frame with an empty payload passes
  // and also gives an empty string.
  if (at == std::string::npos || line.size() < at + 3 + 7 + 4) return {};
  const std::string frame = line.substr(at + 3);
  return frame.substr(7, frame.size() - 7 - 4);
}

// Keeps trace order and repeats, so the size of the result counts how often a request was sent.
// Lines that are not requests become empty payloads and fall out through the non-empty prefix.
std::vector<std::string> requests(const SimProcess& sim, std::string_view prefix) {
  std::vector<std::string> out;
  for (const std::string& line : sim.lines()) {
    std::string p = request_payload(line);
    if (p.starts_with(prefix)) out.push_back(std::move(p));
  }
  return out;
}

std::string write_table(const test::TestHome& home, int waits, int wait_ms) {
  // Binary mode keeps the "\r\n" endings as written. The file has waits + 4 lines: the title,
  // START, END and EOF around the waits. The stream closes as the function returns, so the caller
  // gets a complete file.
  std::ofstream out(home.file("table.csv"), std::ios::binary);
  out << "Instruction;Field 1;Field 2\r\nTABLE_INFO;START;1\r\n";
  for (int i = 0; i < waits; ++i) out << "WAIT;TIME;" << wait_ms << "\r\n";
  out << "TABLE_INFO;END;1\r\nEOF;;\r\n";
  return home.file("table.csv");
}

using Tool = test::InProcessCore;

// Output enable "Static ON" on channel 1, so the device lets a tuning run.
bool enable_channel_1(Tool& tool) {
  Control& choice = tool.form().combo_box("comboBox_PAR_TEC_EN1");
  const auto& items = choice.items();
  const auto it = std::find(items.begin(), items.end(), "Static ON");
  if (it == items.end()) return false;
  choice.set_selected(static_cast<int>(it - items.begin()));
  if (!tool.serve(&RequestFlags::gbButton_WriteConfig_Clicked)) return false;
  // A served write request is not enough: the label has to show the new state first, or a tuning
  // run could meet a channel that is still off.
  return tool.run_until([&tool] { return tool.form().label("label_PAR_TEC_EN1").text() == "Static ON"; });
}

// Google Test builds a new fixture for each test, so a test draws its own address, while the
// simulators, tool processes and in-process cores inside it share that one.
class ProceduresEndToEnd : public ::testing::Test {
 protected:
  ProceduresEndToEnd() { set_current_number_format(NumberFormat::from_locale_name("en_US")); }
  test::TestHome home_;
  const std::string ip_ = test::unique_loopback();
};

TEST_F(ProceduresEndToEnd, LookupTableOfThreeHundredLinesDownloadsStartsRunsAndIsCancelled) {
  SimProcess sim({"--listen", ip_ + ":50000", "--trace"});
  ASSERT_TRUE(sim.ok());
  // At 200 ms a wait, the 296 waits last about 59 s, which keeps the table running after the tool
  // has exited and the second client has connected. Much shorter waits could end before the line
  // is seen moving.
  const std::string path = write_table(home_, 296, 200);  // 300 lines with title, info lines and EOF

  ToolProcess run;
  ASSERT_TRUE(run.start({"/IP", ip_, "--lut-download", path, "--lut-start", "1:1"}));
  const std::optional<int> code = run.wait_for_exit(60s);
  ASSERT_TRUE(code.has_value()) << "the run did not end";
  EXPECT_EQ(*code, 0);
  EXPECT_TRUE(run.has_line("lut: loaded 299 records (10 pages)"));
  EXPECT_TRUE(run.has_line("lut: 99% Analyzing Data..."));
  EXPECT_TRUE(run.has_line("lut: 100% Download Successful"));
  EXPECT_TRUE(run.has_line("lut: CH1 Executing Line"));

  std::set<std::string> pages;
  // Cutting the payload to 12 characters and collecting in a set makes a page that was sent twice
  // count once, so this checks for ten different pages. The ?LT2 requests below are counted with
  // repeats, so a second one fails the test.
  for (const std::string& p : requests(sim, "?LT1")) pages.insert(p.substr(0, 12));
  EXPECT_EQ(pages.size(), 10u);
  EXPECT_EQ(requests(sim, "?LT2").size(), 1u);

  // The table keeps running on the device; the core watches the line move.
  Tool tool(ip_);
  ASSERT_TRUE(tool.connect());
  Control& status = tool.form().label("label_LUT1_Status");
  const auto line_number = [&]() -> int {
    const std::string& t = status.text();
    return t.starts_with("Executing Line ") ? std::stoi(t.substr(15)) : -1;
  };
  ASSERT_TRUE(tool.run_until([&] { return line_number() > 0; })) << status.text();
  const int first = line_number();
  ASSERT_TRUE(tool.run_until([&] { return line_number() > first; })) << status.text();

  ASSERT_TRUE(tool.serve(&RequestFlags::gbButton_LUT1_Cancel));
  EXPECT_TRUE(tool.run_until([&] { return status.text() == "Ready (Data Table OK)"; })) << status.text();
  EXPECT_EQ(requests(sim, value_set_payload(52001, 1, 1)).size(), 1u);
}

TEST_F(ProceduresEndToEnd, BusySimulatorRepeatsPagesAndOneBusyForEverIsGivenUp) {
  const std::string path = write_table(home_, 100, 10);
  {
    SimProcess sim({"--listen", ip_ + ":50000", "--trace", "--lut-busy", "0.5", "--seed", "7"});
    ASSERT_TRUE(sim.ok());
    ToolProcess run;
    ASSERT_TRUE(run.start({"/IP", ip_, "--lut-download", path}));
    const std::optional<int> code = run.wait_for_exit(60s);
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, 0);
    EXPECT_TRUE(run.has_line("Device is Busy. Waiting..."));
    EXPECT_TRUE(run.has_line("lut: 100% Download Successful"));
    // 100 waits make 104 lines and 103 records. Repeats are counted here, unlike in the test
    // above, so a fifth request proves a resend.
    EXPECT_GT(requests(sim, "?LT1").size(), 4u);  // 4 pages, some sent again
  }
  // The block above ends the first simulator's lifetime before this one takes the same address and
  // port.
  SimProcess sim({"--listen", ip_ + ":50000", "--lut-busy", "1"});
  ASSERT_TRUE(sim.ok());
  ToolProcess run;
  ASSERT_TRUE(run.start({"/IP", ip_, "--lut-download", path}));
  const std::optional<int> code = run.wait_for_exit(60s);
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(*code, 1);
  EXPECT_TRUE(run.has_line("lut: error: Device stayed Busy for too long. Please Try again."));
}

TEST_F(ProceduresEndToEnd, BadTableFileExitsWithTheErrorAndItsLine) {
  std::ofstream(home_.file("bad.csv")) << "Instruction;Field 1;Field 2\nWAIT;TIME;1\nWAIT;TIME;-4\nEOF;;\n";
  ToolProcess run;
  ASSERT_TRUE(run.start({"/IP", ip_, "--lut-download", home_.file("bad.csv")}));
  const std::optional<int> code = run.wait_for_exit(20s);
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(*code, 1);
  EXPECT_TRUE(run.has_line("Error in Field2 Conversion on Line 3 (Positive Int32 expected)"));

  ToolProcess wrong;
  // The file is the same bad one, so exit code 2 instead of 1 shows that the mistake in the
  // --lut-start value takes precedence over the table error.
  ASSERT_TRUE(wrong.start({"/IP", ip_, "--lut-download", home_.file("bad.csv"), "--lut-start", "3:1"}));
  const std::optional<int> wrong_code = wrong.wait_for_exit(20s);
  ASSERT_TRUE(wrong_code.has_value());
  EXPECT_EQ(*wrong_code, 2);
}

TEST_F(ProceduresEndToEnd, TableWithAWrongCrcIsRefusedBySimulator) {
  SimProcess sim({"--listen", ip_ + ":50000"});
  ASSERT_TRUE(sim.ok());
  Tool tool(ip_);
  ASSERT_TRUE(tool.connect());

  LutTable table;
  ASSERT_TRUE(read_lookup_table_csv("Instruction;Field 1;Field 2\nTABLE_INFO;START;1\nWAIT;FOREVER;\n"
                                    "TABLE_INFO;END;1\nEOF;;\n",
                                    NumberFormat(), table)
                  .ok());
  // The records are START, WAIT, END and EOF, so index 3 is the last. The bit is flipped after the
  // reader has finished, so the CSV text itself stays correct.
  table.LUT_Records[3].word1 ^= 1;
  Transactions& tx = tool.core().transactions();
  // False means the exchange itself worked; the device's verdict is the first character of the
  // reply. The page and the analysis are sent by hand, so the altered table reaches the device
  // without the tool's own download procedure.
  ASSERT_FALSE(tx.Control_Query(0, lut_page_payload(table, 0)));
  EXPECT_EQ(tx.reply().substr(0, 1), "2");
  ASSERT_FALSE(tx.Control_Query(0, kLutAnalysisPayload));
  EXPECT_EQ(tx.reply().substr(0, 1), "3");
  EXPECT_TRUE(tool.run_until(
      [&] { return tool.form().label("label_LUT1_Status").text() == "Table Data not valid"; }));
}

TEST(ProceduresCommandLine, TuningRefusedByTheDeviceExitsWithItsError) {
  const std::string ip = test::unique_loopback();
  SimProcess sim({"--listen", ip + ":50000"});
  ASSERT_TRUE(sim.ok());
  ToolProcess run;  // the simulator starts with its outputs off
  ASSERT_TRUE(run.start({"/IP", ip, "--auto-tune", "2"}));
  const std::optional<int> code = run.wait_for_exit(30s);
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(*code, 1);
  EXPECT_TRUE(run.has_line("auto-tune: status: Error. Check Error Number!"));
  // The reason in words, and the page's hint before the start.
  EXPECT_TRUE(run.has_line("auto-tune: error: Error. Check Error Number! (error number 173: Auto Tune Error"));
  EXPECT_TRUE(run.has_line("auto-tune: hint: Please set"));
}

TEST_F(ProceduresEndToEnd, StopDuringATuningRunCancelsItOnTheDevice) {
  SimProcess sim({"--listen", ip_ + ":50000", "--trace"});
  ASSERT_TRUE(sim.ok());
  {
    // The setup core lives only in this block, so it is gone before the tool process connects; the
    // output enable stays behind in the simulator, which keeps running.
    Tool setup(ip_);
    ASSERT_TRUE(setup.connect());
    ASSERT_TRUE(enable_channel_1(setup));
  }
  ToolProcess run;
  ASSERT_TRUE(run.start({"/IP", ip_, "--auto-tune", "1"}));
  // The first status line shows that the run is under way; a signal sent earlier could end the
  // tool with nothing to cancel on the device.
  ASSERT_TRUE(run.wait_for_text("auto-tune: status: ", 40s));
  run.send_signal(SIGTERM);
  const std::optional<int> code = run.wait_for_exit(30s);
  ASSERT_TRUE(code.has_value());
  // 143 is 128 + 15, the shell's convention for an end by SIGTERM.
  EXPECT_EQ(*code, 143);
  EXPECT_TRUE(run.has_line("auto-tune: error: cancelled by SIGTERM: the tuning cancel was sent to CH1"));
  EXPECT_EQ(requests(sim, value_set_payload(51001, 1, 1)).size(), 1u);
}

TEST_F(ProceduresEndToEnd, TuningRidesOutADroppedConnection) {
  // The connection is closed every few seconds; the device tunes on.
  SimProcess sim({"--listen", ip_ + ":50000", "--speed", "10", "--disconnect-every", "3"});
  ASSERT_TRUE(sim.ok());
  {
    Tool setup(ip_);
    ASSERT_TRUE(setup.connect());
    ASSERT_TRUE(enable_channel_1(setup));
  }
  ToolProcess run;
  ASSERT_TRUE(run.start({"/IP", ip_, "--auto-tune", "1", "--result-json", home_.file("tune.json")}));
  const std::optional<int> code = run.wait_for_exit(90s);
  ASSERT_TRUE(code.has_value()) << "the run did not end";
  EXPECT_EQ(*code, 0);
  // Required as well as the success: a run that finished before the first disconnect would
  // otherwise pass without testing the recovery.
  EXPECT_TRUE(run.has_line("auto-tune: the link to the device was lost; waiting for it"));
  EXPECT_TRUE(run.has_line("auto-tune: status: Success. Tuning Complete!"));
  std::ifstream in(home_.file("tune.json"));
  const std::string json((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (const char* field : {"\"procedure\":\"auto-tune\"", "\"outcome\":\"ok\"", "\"channel\":1", "\"kp\":",
                            "\"tu\":", "\"serial_number\":12345"})
    EXPECT_NE(json.find(field), std::string::npos) << field << " in " << json;
}

TEST_F(ProceduresEndToEnd, TuningRunFromStartToSuccessThenCopyAndTheValuesReadBack) {
  SimProcess sim({"--listen", ip_ + ":50000", "--speed", "25", "--trace"});
  ASSERT_TRUE(sim.ok());
  {
    Tool setup(ip_);
    ASSERT_TRUE(setup.connect());
    ASSERT_TRUE(enable_channel_1(setup));
  }
  ToolProcess run;
  ASSERT_TRUE(run.start({"/IP", ip_, "--auto-tune", "1", "--tune-model", "fast", "--auto-tune-copy"}));
  const std::optional<int> code = run.wait_for_exit(90s);
  ASSERT_TRUE(code.has_value()) << "the run did not end";
  EXPECT_EQ(*code, 0);
  // At this speed the short phases may fall between two passes.
  for (const char* status : {"Acquiring Data...", "Success. Tuning Complete!"})
    EXPECT_TRUE(run.has_line(std::string("auto-tune: status: ") + status)) << status;
  EXPECT_TRUE(run.has_line("auto-tune: recommended values written to CH1"));
  std::optional<double> kp;
  for (const std::string& line : run.lines()) {
    // The number ends at the next space after this head. With no space there, find gives npos, the
    // length stays huge and substr takes the rest of the line.
    const std::string head = "auto-tune: result: Kp = ";
    if (line.starts_with(head))
      kp = NumberFormat().parse_double(line.substr(head.size(), line.find(' ', head.size()) - head.size()));
  }
  ASSERT_TRUE(kp.has_value());

  // A new core reads the values after the tool has exited, so they come from the device and not
  // from the form of the run that wrote them. PAR_Get returns false on success.
  Tool check(ip_);
  ASSERT_TRUE(check.connect());
  float device_kp = 0, device_td = 0;
  ASSERT_FALSE(check.core().parameter_commands().PAR_Get(0x0002001C, 1, device_kp));
  ASSERT_FALSE(check.core().parameter_commands().PAR_Get(0x00020020, 1, device_td));
  EXPECT_NEAR(device_kp, *kp, 0.001);
  EXPECT_GT(device_td, 0.f);
  // "PS", the id 0002001C and the channel 01 form the head of a parameter write, for the parameter
  // read back above as device_kp. Near-equal values alone would not show that a write was sent.
  EXPECT_FALSE(requests(sim, "PS0002001C01").empty());
}

TEST_F(ProceduresEndToEnd, LinkKilledHalfWayShowsNoFallbackAndWritesNothing) {
  auto first =
      std::make_unique<SimProcess>(std::vector<std::string>{"--listen", ip_ + ":50000", "--speed", "10"});
  ASSERT_TRUE(first->ok());
  Tool tool(ip_);
  ASSERT_TRUE(tool.connect());
  ASSERT_TRUE(enable_channel_1(tool));
  ASSERT_TRUE(tool.serve(&RequestFlags::gbButton_ATune_Start));
  FormModel& form = tool.form();
  ASSERT_TRUE(
      tool.run_until([&] { return form.label("label_AutoTune_Status").text() == "Acquiring Data..."; }, 40s));

  // The order matters: with the simulator gone before the click, the copy cannot be carried out
  // and stays pending, which the second half of the test relies on.
  first->stop();
  ASSERT_TRUE(tool.core().input().click("button_AutoTune_Copy"));
  ASSERT_TRUE(tool.run_until([&] { return !tool.core().link().gbServiceComOK; }));
  // Looks for a 1 standing in for a missing reading: "1.000" or "1.0 " at the start of a label, or
  // 1 on the progress bar. It also wants the controller boxes empty. "10.5" and "1.02" pass. The
  // AssertionResult carries the offending control's name into the failure message.
  const auto no_fallback = [&] {
    for (const char* name : {"label_AutoTune_2a", "label_AutoTune_Kp", "label_AutoTune_Ti",
                             "label_AutoTune_SlowTi", "label_AutoTuning_DPartDampingValue"}) {
      const std::string& t = form.label(name).text();
      if (t.starts_with("1.000") || t.starts_with("1.0 "))
        return testing::AssertionFailure() << name << ": " << t;
    }
    if (form.progress_bar("progressBar_AutoTune").value() == 1)
      return testing::AssertionFailure() << "progress 1";
    for (const char* name :
         {"textBox_PAR_TEMP1_REGUL_KP", "textBox_PAR_TEMP1_REGUL_TI", "textBox_PAR_TEMP1_REGUL_TD"})
      if (!form.text_box(name).text().empty()) return testing::AssertionFailure() << name;
    return testing::AssertionSuccess();
  };
  EXPECT_TRUE(no_fallback());
  EXPECT_EQ(form.label("label_AutoTune_Status").text(), "Acquiring Data...");
  EXPECT_EQ(tool.core().auto_tuning().copies(), 0);

  // A fresh device on the same address: the pending copy meets an idle run,
  // asks, takes the answer that changes nothing, and nothing is written.
  SimProcess second({"--listen", ip_ + ":50000", "--trace"});
  ASSERT_TRUE(second.ok());
  // With 5 passes so far the wait ends at 8, so at least three more complete passes run before the
  // checks. Checking at once could see texts left from the old link.
  const int passes = tool.core().auto_tuning().complete_passes();
  ASSERT_TRUE(tool.run_until([&] { return tool.core().auto_tuning().complete_passes() > passes + 2; }, 30s));
  EXPECT_TRUE(no_fallback());
  EXPECT_EQ(form.label("label_AutoTune_Status").text(), "Idle. Press Start to Tune!");
  EXPECT_EQ(tool.core().auto_tuning().copies(), 0);
  // The request has to be used up, not merely unanswered: a flag left set could bring on the copy
  // later.
  EXPECT_FALSE(tool.core().cycle().flags.gbButton_ATune_CopyValues);
  const auto& log = form.message_log();
  EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const MessageBoxRequest& m) {
    return m.title == "Auto Tuning" && m.buttons == MessageButtons::YesNo;
  }));
  // This simulator was started after the kill, so its trace holds nothing from the setup of
  // channel 1, and a write of either kind would come from the pending copy.
  EXPECT_TRUE(requests(second, "PS").empty());
  EXPECT_TRUE(requests(second, "VS").empty());
}

}  // namespace
}  // namespace qrm
