// The parameter walk against the real simulator: the traffic of a connection
// and of each later tick (the real tool, seen in the simulator's frame
// trace), and Write Config, the input check and a configuration moved from
// one device to another (the tool's core in this process, over loopback TCP).

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/service_core.h"
#include "params/catalogue.h"
#include "platform/number_format.h"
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
  if (at == std::string::npos || line.size() < at + 3 + 7 + 4) return {};
  const std::string frame = line.substr(at + 3);
  return frame.substr(7, frame.size() - 7 - 4);
}

std::vector<std::string> requests(const SimProcess& sim) {
  std::vector<std::string> out;
  for (const std::string& line : sim.lines()) {
    std::string p = request_payload(line);
    if (!p.empty()) out.push_back(std::move(p));
  }
  return out;
}

int count_prefix(const std::vector<std::string>& payloads, std::string_view prefix) {
  int n = 0;
  for (const std::string& p : payloads) n += p.starts_with(prefix) ? 1 : 0;
  return n;
}

TEST(ParamsEndToEnd, ConnectionReadsLimitsValuesAndTextsThenEachTickRefreshesInThreeReads) {
  const std::string ip = test::unique_loopback();
  SimProcess sim({"--listen", ip + ":50000", "--trace"});
  ASSERT_TRUE(sim.ok());
  ToolProcess tool;
  ASSERT_TRUE(tool.start({"--headless", "/IP", ip}));

  // Wait (bounded) for the connection's reads and four more ticks after them.
  const auto ticks_after_texts = [&] {
    const std::vector<std::string> p = requests(sim);
    int texts = 0, states = 0;
    for (const std::string& r : p) {
      if (r.starts_with("?VB")) ++texts;
      if (texts == 12 && r == "?DS") ++states;
    }
    return states;
  };
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (ticks_after_texts() < 5 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(50ms);
  }
  ASSERT_GE(ticks_after_texts(), 5) << "the tool did not connect and tick";
  tool.stop();
  sim.stop();

  // Only the walk's requests, in the order sent.
  std::vector<std::string> walk;
  for (const std::string& r : requests(sim)) {
    if (r.starts_with("?PL") || r.starts_with("?PX") || r.starts_with("?VB") || r == "?DS") walk.push_back(r);
  }
  std::size_t i = 0;
  while (i < walk.size() && walk[i] == "?DS") ++i;  // ticks before the link came up
  for (int n = 0; n < 278; ++n, ++i) {
    ASSERT_LT(i, walk.size());
    ASSERT_TRUE(walk[i].starts_with("?PL")) << n << ": " << walk[i];
  }
  for (int n = 0; n < 8; ++n, ++i) {
    ASSERT_LT(i, walk.size());
    EXPECT_EQ(walk[i].substr(0, 5), n < 7 ? "?PX32" : "?PX0F") << n;
  }
  for (int n = 0; n < 12; ++n, ++i) {
    ASSERT_LT(i, walk.size());
    EXPECT_TRUE(walk[i].starts_with("?VB")) << n << ": " << walk[i];
  }
  // Every tick from here on: the refresh (50, 50 and 6 values), then the
  // device state.
  std::vector<std::string> tick;
  int ticks = 0;
  for (; i < walk.size(); ++i) {
    if (walk[i] != "?DS") {
      tick.push_back(walk[i].substr(0, 5));
      continue;
    }
    EXPECT_EQ(tick, (std::vector<std::string>{"?PX32", "?PX32", "?PX06"})) << "tick " << ticks;
    tick.clear();
    ++ticks;
  }
  EXPECT_GE(ticks, 5);
  EXPECT_EQ(count_prefix(walk, "?PL"), 278);  // limits only once
}

using Tool = test::InProcessCore;

class ParamsCoreEndToEnd : public ::testing::Test {
 protected:
  ParamsCoreEndToEnd() { set_current_number_format(NumberFormat::from_locale_name("en_US")); }
};

TEST_F(ParamsCoreEndToEnd, WriteConfigPutsTheEditedValueOnTheDeviceAndTheCheckMarksOutOfRange) {
  const std::string ip = test::unique_loopback();
  SimProcess sim({"--listen", ip + ":50000"});
  ASSERT_TRUE(sim.ok());
  Tool tool(ip);
  ASSERT_TRUE(tool.connect());
  Control& label = tool.form().label("label_PAR_TEC1_Set_I");
  Control& editor = tool.form().text_box("textBox_PAR_TEC1_Set_I");
  ASSERT_NE(label.text(), "?");
  const std::string before = label.text();
  const std::string wanted = before == "0.5" ? "0.75" : "0.5";  // general format

  // Out of range: red on the next tick, and nothing is sent for it.
  editor.set_text("1e6");
  ASSERT_TRUE(tool.one_tick());
  EXPECT_EQ(editor.back(), colors::kInvalid);
  editor.set_text(wanted);
  ASSERT_TRUE(tool.one_tick());
  EXPECT_EQ(editor.back(), colors::kWindow);

  ASSERT_TRUE(tool.serve(&RequestFlags::gbButton_WriteConfig_Clicked));
  EXPECT_TRUE(tool.core().link().gbServiceComOK);
  EXPECT_EQ(label.text(), wanted);
  EXPECT_EQ(editor.text(), "");

  // Read back from the device.
  label.set_text("?");
  ASSERT_TRUE(tool.serve(&RequestFlags::gbButton_ReadConfig_Clicked));
  EXPECT_EQ(label.text(), wanted);
  EXPECT_TRUE(tool.form().message_log().empty());
}

TEST_F(ParamsCoreEndToEnd, ExportImportAndWriteMoveTheSettingsToAnotherDevice) {
  const std::string first_ip = test::unique_loopback();
  const std::string second_ip = test::unique_loopback();
  const auto dir = std::filesystem::temp_directory_path() / ("qrm_params_e2e_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "device.ini").string();

  SimProcess first_sim({"--listen", first_ip + ":50000"});
  SimProcess second_sim({"--listen", second_ip + ":50000"});
  ASSERT_TRUE(first_sim.ok() && second_sim.ok());

  // The first device gets settings of its own, then its configuration is exported.
  std::vector<std::pair<std::string, std::string>> first_settings;
  {
    Tool first(first_ip);
    ASSERT_TRUE(first.connect());
    first.form().text_box("textBox_PAR_TEC1_Set_I").set_text("0.625");
    first.form().combo_box("comboBox_PAR_TEC_EN1").set_selected(2);  // "Static ON"
    first.form().text_box("textBox_PAR_DISP_DEF_TEXT1").set_text("T={1000;1;3;6}\u00B0C");
    ASSERT_TRUE(first.serve(&RequestFlags::gbButton_WriteConfig_Clicked));
    ASSERT_TRUE(first.core().link().gbServiceComOK);
    ASSERT_TRUE(first.core().ini_config().ExportIniConfig(path));
    for (const CatalogueRow& row : catalogue()) {
      if (row.kind == RowKind::Value || (row.walk >= kVuSectionFirst && row.walk <= kVuSectionLast)) continue;
      first_settings.emplace_back(std::string(row.label), first.form().label(row.label).text());
    }
    EXPECT_EQ(first.form().label("label_PAR_TEC_EN1").text(), "Static ON");
  }

  Tool second(second_ip);
  ASSERT_TRUE(second.connect());
  EXPECT_NE(second.form().label("label_PAR_TEC_EN1").text(), "Static ON");
  second.core().ini_config().ImportIniConfig(path);
  ASSERT_TRUE(second.serve(&RequestFlags::gbButton_WriteConfig_Clicked));
  ASSERT_TRUE(second.core().link().gbServiceComOK) << "a write was refused";
  ASSERT_TRUE(second.serve(&RequestFlags::gbButton_ReadConfig_Clicked));
  for (const auto& [name, text] : first_settings) {
    EXPECT_EQ(second.form().label(name).text(), text) << name;
  }
  EXPECT_TRUE(second.form().message_log().empty());
  std::filesystem::remove_all(dir);
}

TEST_F(ParamsCoreEndToEnd, EachSuccessIsConfirmedInTheStatusLineAndEditorsShowTheirLimits) {
  test::TestHome home;
  const std::string host = test::unique_loopback();
  SimProcess sim({"--listen", host + ":50000"});
  ASSERT_TRUE(sim.ok());
  Tool tool(host);
  ASSERT_TRUE(tool.connect());
  Control& status = tool.form().label("label_status");
  EXPECT_EQ(status.text(), "Connected");
  // The limits read at connection are the editor's hint.
  const std::string tip = tool.form().text_box("textBox_PAR_TEC1_Set_I").tooltip();
  EXPECT_TRUE(tip.starts_with("Limits: ")) << tip;
  EXPECT_NE(tip.find("\xE2\x80\xA6"), std::string::npos) << tip;

  tool.form().text_box("textBox_PAR_TEC1_Set_I").set_text("0.625");
  ASSERT_TRUE(tool.serve(&RequestFlags::gbButton_WriteConfig_Clicked));
  EXPECT_EQ(status.text(), "Configuration written");
  ASSERT_TRUE(tool.serve(&RequestFlags::gbButton_ReadConfig_Clicked));
  EXPECT_EQ(status.text(), "Configuration read");
  // An entry the write had to skip is not reported as written.
  tool.form().text_box("textBox_PAR_TEC1_Set_I").set_text("abc");
  ASSERT_TRUE(tool.one_tick());  // the check marks it red
  ASSERT_TRUE(tool.serve(&RequestFlags::gbButton_WriteConfig_Clicked));
  EXPECT_EQ(status.text(), "Configuration written except 1 entries marked red");
  tool.form().text_box("textBox_PAR_TEC1_Set_I").set_text("0.625");
  ASSERT_TRUE(tool.serve(&RequestFlags::gbButton_WriteConfig_Clicked));
  EXPECT_EQ(status.text(), "Configuration written");
  // A value beyond the limits is written as the nearest the device takes,
  // and the status line says so.
  tool.form().text_box("textBox_PAR_TEC1_Set_I").set_text("999");
  ASSERT_TRUE(tool.serve(&RequestFlags::gbButton_WriteConfig_Clicked));
  EXPECT_EQ(status.text(), "Configuration written; 1 value limited to the device's range");

  const struct {
    const char* button;
    std::string path;
    std::string confirmation;
  } files[] = {
      {"button_ExportConfig", home.file("device.ini"), "Configuration saved to " + home.file("device.ini")},
      {"button_ImportConfig", home.file("device.ini"),
       "Configuration loaded from " + home.file("device.ini")},
      {"button_create_vuparFile", home.file("dump.vupar"),
       "Settings dump saved to " + home.file("dump.vupar")},
      {"button_ExportLoggedDataToCSV", home.file("history.csv"),
       "Monitor history saved to " + home.file("history.csv")},
  };
  for (const auto& f : files) {
    tool.core().file_chosen(f.button, f.path);
    EXPECT_EQ(status.text(), f.confirmation) << f.button;
    EXPECT_TRUE(std::filesystem::exists(f.path)) << f.path;
  }
  EXPECT_TRUE(tool.form().message_log().empty());

  // A file that cannot be written says so in a box, and the status line
  // says so in place of the earlier success.
  ASSERT_EQ(status.text(), "Monitor history saved to " + home.file("history.csv"));
  tool.core().file_chosen("button_ExportConfig", home.file("missing/device.ini"));
  EXPECT_EQ(status.text(), "Configuration not saved to " + home.file("missing/device.ini"));
  EXPECT_EQ(tool.form().message_log().size(), 1u);
  // A cancelled dialog confirms nothing and reports nothing.
  status.set_text("Connected");
  tool.core().file_chosen("button_create_vuparFile", "");
  EXPECT_EQ(status.text(), "Connected");
  // A later success takes the line again.
  tool.core().file_chosen("button_ExportConfig", home.file("missing/device.ini"));
  tool.core().file_chosen("button_ExportConfig", home.file("device.ini"));
  EXPECT_EQ(status.text(), "Configuration saved to " + home.file("device.ini"));

  // A failure in the status line stays there.
  status.set_text("Communication error with Device");
  tool.core().file_chosen("button_ExportConfig", home.file("device.ini"));
  EXPECT_EQ(status.text(), "Communication error with Device");
}

TEST_F(ParamsCoreEndToEnd, DumpRecordIsTakenOnlyByTheSameFirmwareBuild) {
  const std::string same_ip = test::unique_loopback();
  const std::string other_ip = test::unique_loopback();
  const auto dir = std::filesystem::temp_directory_path() / ("qrm_vupar_e2e_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "Settings Dump File.vupar").string();

  SimProcess same_build({"--listen", same_ip + ":50000", "--build", "1"});
  SimProcess other_build({"--listen", other_ip + ":50000", "--build", "2"});
  ASSERT_TRUE(same_build.ok() && other_build.ok());

  std::string record;
  {
    Tool tool(same_ip);
    ASSERT_TRUE(tool.connect());
    tool.form().combo_box("comboBox_PAR_TEC_EN1").set_selected(2);  // "Static ON"
    ASSERT_TRUE(tool.core().settings_dump().CreateFile_vupar(path));
    record = tool.core().settings_dump().vuparData();
    ASSERT_EQ(record.size(), 28u);
    EXPECT_TRUE(record.starts_with("000200020100000001"));
    record.resize(26);  // without CR LF, as typed into the box
    tool.form().text_box("textBox_Send_vupar_FileString").set_text(record);
    tool.core().settings_dump().Send_vupar_FileString();
    ASSERT_EQ(tool.form().message_log().size(), 1u);
    EXPECT_EQ(tool.form().message_log()[0].text, "String accepted");
  }
  Tool tool(other_ip);
  ASSERT_TRUE(tool.connect());
  tool.form().text_box("textBox_Send_vupar_FileString").set_text(record);
  tool.core().settings_dump().Send_vupar_FileString();
  ASSERT_EQ(tool.form().message_log().size(), 1u);
  EXPECT_TRUE(tool.form().message_log()[0].text.starts_with("CRC wrong: Possible causes:"));
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace qrm
