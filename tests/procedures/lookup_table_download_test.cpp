// The lookup-table page against a scripted device: the download step by step
// (progress, info texts, busy repeats, replies that are no status, a device
// busy for ever), loads that fail or come while a download runs, and the
// channels' status texts, start and cancel.

#include "procedures/lookup_table_download.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "protocol/frame_codec.h"
#include "support/param_rig.h"

namespace qrm {
namespace {

// The EOF line is included in the number, so the argument equals the records of the loaded table:
// 33 gives 32 WAIT lines and one EOF. The waiting times count up so that no two WAIT records are
// alike and pages can be told apart.
std::string csv_with_records(int instruction_lines) {
  std::string text = "Instruction;Field 1;Field 2\r\n";
  for (int i = 0; i < instruction_lines - 1; ++i) text += "WAIT;TIME;" + std::to_string(i) + "\r\n";
  text += "EOF;;\r\n";
  return text;
}

// A download page wired to a scripted device. Tests queue replies for "?LT" queries, set request
// flags as the buttons would, and advance the download by single steps. The two label texts set at
// the start are the ones for which channel 1 shows no hint.
struct LutRig : test::ParamRig {
  LutRig() {
    reconnect();
    form.label("label_PAR_TEC_EN1").set_text("Live OFF/ON");
    form.label("label_PAR_TEC1_MODE").set_text("Temperature Controller");
  }
  // The device answers "?LT" as scripted, everything else from its tables.
  void reconnect() {
    // Connects anew and installs the "?LT" script on top. It is also called after a lost link;
    // replies still queued and payloads already recorded are kept.
    connect();
    usb.set_fallback([this](const test::SentFrame& f) -> std::vector<test::Chunk> {
      if (!f.payload.starts_with("?LT")) return device(f);
      // Recorded before a reply is chosen, so attempts that stay unanswered are in the list too.
      lt_payloads.push_back(f.payload);
      // Without a scripted reply a page gets "2" (go on) and the analysis gets "0" (done), so a
      // test that queues nothing sees a download that succeeds.
      if (lt_replies.empty()) return test::reply(f.payload.starts_with("?LT1") ? "2" : "0")(f);
      // Copied out first, because `pop_front` destroys the element it removes.
      test::Reaction next = lt_replies.front();
      lt_replies.pop_front();
      return next(f);
    });
  }
  // One download step alone (the channels talk too in a full pass).
  void step() { lut.LUT_DownloadManager(); }
  std::string info() { return form.label("label_LUT_Download_Info").text(); }
  int progress() { return form.progress_bar("progressBar_LUT_Download").value(); }
  std::vector<std::string> value_sets() const {
    std::vector<std::string> out;
    // Keeps just the value writes, in the order sent, so status reads don't disturb the
    // comparison.
    for (const std::string& p : dev.payloads)
      if (p.starts_with("VS")) out.push_back(p);
    return out;
  }

  // Declared before `lut`, which is constructed from it. All members exist before the constructor
  // body installs the fallback that uses them. That fallback captures `this`, so a rig must stay
  // where it was built.
  RequestFlags flags;
  test::Reaction device = dev.reaction();
  std::deque<test::Reaction> lt_replies;
  std::vector<std::string> lt_payloads;
  LookupTableDownload lut{form, flags, par};
};

TEST(LookupTableDownload, ThirtyThreeRecordsGoInTwoPagesWithTheirProgress) {
  LutRig rig;
  EXPECT_FALSE(rig.form.button("button_LUT_Download").enabled());
  ASSERT_TRUE(rig.lut.load_text(csv_with_records(33)).ok());
  EXPECT_TRUE(rig.form.button("button_LUT_Download").enabled());
  EXPECT_EQ(rig.info(), "Lookup Table loaded successfull");

  rig.flags.gbButton_LUT_Download = true;
  struct Step {
    int progress;
    const char* info;
  };
  // One row per step. The first step sends nothing, the next two send one page each, and the last
  // asks for the analysis. The info text names what comes next, so it already says "Analyzing
  // Data..." once the second page is accepted.
  const Step kSteps[] = {{1, "Start Erasing..."},
                         {96, "Downloading..."},
                         {99, "Analyzing Data..."},
                         {100, "Download Successful"}};
  for (const Step& s : kSteps) {
    rig.step();
    EXPECT_EQ(rig.progress(), s.progress);
    EXPECT_EQ(rig.info(), s.info);
  }
  // The request flag must be down at the end, or the next step would start the same download
  // again.
  EXPECT_FALSE(rig.flags.gbButton_LUT_Download);
  ASSERT_EQ(rig.lt_payloads.size(), 3u);
  EXPECT_EQ(rig.lt_payloads[0].substr(0, 12), "?LT100000000");
  EXPECT_EQ(rig.lt_payloads[1].substr(0, 12), "?LT100000001");
  EXPECT_EQ(rig.lt_payloads[2], "?LT2");
  EXPECT_EQ(rig.lut.download_state(), LookupTableDownload::DownloadState::Idle);
}

TEST(LookupTableDownload, ThirtyTwoRecordsAreOnePage) {
  LutRig rig;
  ASSERT_TRUE(rig.lut.load_text(csv_with_records(32)).ok());
  rig.flags.gbButton_LUT_Download = true;
  // Start, the single page, analysis.
  for (int i = 0; i < 3; ++i) rig.step();
  // The first payload is compared with itself, so this fixes the number of queries at two and the
  // second one as the analysis; a full page must not cause an empty second one.
  EXPECT_EQ(rig.lt_payloads, (std::vector<std::string>{rig.lt_payloads[0], "?LT2"}));
  EXPECT_EQ(rig.info(), "Download Successful");
}

TEST(LookupTableDownload, BusyRepliesAskAgainForTheSamePageAndAnalysis) {
  LutRig rig;
  ASSERT_TRUE(rig.lut.load_text(csv_with_records(40)).ok());
  // Read in order: page 0 is busy twice and then accepted, page 1 is accepted at once, and the
  // analysis is busy once. The queue is then empty, so the repeated analysis gets the default "0".
  rig.lt_replies = {test::reply("1"), test::reply("1"), test::reply("2"), test::reply("2"), test::reply("1")};
  rig.flags.gbButton_LUT_Download = true;
  // The starting step sends no query and so uses up none of the replies.
  rig.step();
  const char* kInfos[] = {"Device is Busy. Waiting...", "Device is Busy. Waiting...", "Downloading...",
                          "Analyzing Data...",          "Device is Busy. Waiting...", "Download Successful"};
  for (const char* info : kInfos) {
    rig.step();
    EXPECT_EQ(rig.info(), info);
  }
  std::vector<std::string> heads;
  // Twelve characters hold the command and the page number, enough to tell a repeat from the next
  // page. "?LT2" is shorter and is kept whole.
  for (const std::string& p : rig.lt_payloads) heads.push_back(p.substr(0, 12));
  EXPECT_EQ(heads, (std::vector<std::string>{"?LT100000000", "?LT100000000", "?LT100000000", "?LT100000001",
                                             "?LT2", "?LT2"}));
}

TEST(LookupTableDownload, FailedAndStrangeRepliesEndTheDownloadAndItCanStartAgain) {
  struct Case {
    const char* name;
    test::Reaction reply;
    const char* info;
    bool link_lost;
  };
  // A missing answer costs the link, while an answer that makes no sense ends just the download
  // and leaves the link up.
  const Case kCases[] = {
      {"no answer", test::silence(), "Communication Timeout. Please Try again.", true},
      {"not a hex digit", test::reply("X2"), "Error. Unexpected Status. Please Try again.", false},
      // The transactions take an empty reply for none.
      {"empty reply", test::reply(""), "Communication Timeout. Please Try again.", true},
      {"refused", test::reply("3"), "Error. Unexpected Status. Please Try again.", false},
  };
  // Both states that wait for a reply must handle each failure, the page transfer as well as the
  // analysis.
  for (bool at_analysis : {false, true}) {
    for (const Case& c : kCases) {
      SCOPED_TRACE(std::string(c.name) + (at_analysis ? " (analysis)" : " (page)"));
      LutRig rig;
      ASSERT_TRUE(rig.lut.load_text(csv_with_records(5)).ok());
      // Five records fit one page, so a single "2" brings the download to the analysis. The
      // failing replies queued next must be used up exactly, since any left over would spoil the
      // second download below.
      if (at_analysis) rig.lt_replies.push_back(test::reply("2"));
      // A query tries three times before it gives up.
      for (int t = 0; t < (c.link_lost ? 3 : 1); ++t) rig.lt_replies.push_back(c.reply);
      rig.flags.gbButton_LUT_Download = true;
      rig.step();
      rig.step();
      if (at_analysis) rig.step();
      EXPECT_EQ(rig.info(), c.info);
      // Full progress is kept for success, so a failed download must not show it.
      EXPECT_NE(rig.progress(), 100);
      EXPECT_EQ(rig.lut.download_state(), LookupTableDownload::DownloadState::Idle);
      EXPECT_EQ(rig.link.gbServiceComOK, !c.link_lost);
      // Needed where the link was lost and harmless in the other cases. The table is not loaded
      // again, so the restart also shows that it survived the failure.
      rig.reconnect();
      rig.flags.gbButton_LUT_Download = true;
      for (int i = 0; i < 3; ++i) rig.step();
      EXPECT_EQ(rig.info(), "Download Successful");
    }
  }
}

TEST(LookupTableDownload, DeviceBusyForEverIsGivenUpAfterTenSeconds) {
  LutRig rig;
  ASSERT_TRUE(rig.lut.load_text(csv_with_records(5)).ok());
  rig.flags.gbButton_LUT_Download = true;
  rig.step();
  // The bound of 1000 rounds makes a download that never gives up fail the test instead of hanging
  // it. At 100 ms a round it covers 100 seconds.
  for (int i = 0; i < 1000 && rig.lut.download_state() != LookupTableDownload::DownloadState::Idle; ++i) {
    // One reply per round, because a busy reply ends the step and the query is repeated in the
    // next one.
    rig.lt_replies.push_back(test::reply("1"));
    rig.step();
    rig.clock.advance(100);
  }
  EXPECT_EQ(rig.lut.download_state(), LookupTableDownload::DownloadState::Idle);
  EXPECT_EQ(rig.info(), "Device stayed Busy for too long. Please Try again.");
  EXPECT_GE(rig.clock.now_ms(), kLutBusyGiveUpMs);
  // Allows one second beyond the limit, as the time is only looked at between steps of 100 ms.
  EXPECT_LE(rig.clock.now_ms(), kLutBusyGiveUpMs + 1000);
  // The device did answer each time, so giving up must not count as a lost link.
  EXPECT_TRUE(rig.link.gbServiceComOK);
}

TEST(LookupTableDownload, FailedLoadKeepsTheLastGoodTableWhichStillDownloadsWhole) {
  LutRig rig;
  ASSERT_TRUE(rig.lut.load_text(csv_with_records(3)).ok());
  // A copy, so that later changes to the table inside the page would show up in the comparisons.
  const LutTable good = rig.lut.table();
  // The files fail at different stages: after two lines were already encoded, at the missing EOF,
  // with no records at all, and at the title. The first is the hardest case, since a reader
  // writing straight into the live table would have replaced its start by then.
  const std::string bad_files[] = {
      "Instruction;Field 1;Field 2\r\nWAIT;TIME;1\r\nWAIT;TIME;2\r\nWAIT;TIME;x\r\nEOF;;\r\n",
      "Instruction;Field 1;Field 2\r\nWAIT;TIME;1\r\n",
      "Instruction;Field 1;Field 2\r\n",
      "Instruction;Field1;Field2\r\nEOF;;\r\n",
  };
  for (const std::string& bad : bad_files) {
    EXPECT_FALSE(rig.lut.load_text(bad).ok());
    EXPECT_EQ(rig.lut.table().LUT_NrOfRecords, 3u);
    EXPECT_TRUE(rig.lut.table().LUT_Records == good.LUT_Records);
    EXPECT_TRUE(rig.form.button("button_LUT_Download").enabled());
  }
  // One message box for each refused file.
  ASSERT_EQ(rig.form.message_log().size(), std::size(bad_files));
  EXPECT_EQ(rig.form.message_log()[0].title, "Lookup Table Error");
  EXPECT_EQ(rig.form.message_log()[0].text, "Error in Field2 Conversion on Line 4 (Positive Int32 expected)");
  EXPECT_EQ(rig.form.message_log()[0].icon, MessageIcon::Error);

  rig.flags.gbButton_LUT_Download = true;
  for (int i = 0; i < 3; ++i) rig.step();
  EXPECT_EQ(rig.info(), "Download Successful");
  ASSERT_FALSE(rig.lt_payloads.empty());
  // Comparing the whole page, CRC included, proves that nothing of the refused files was mixed in.
  EXPECT_EQ(rig.lt_payloads[0], lut_page_payload(good, 0));
}

TEST(LookupTableDownload, FailedFirstLoadLeavesDownloadDisabledAndNothingIsSent) {
  LutRig rig;
  EXPECT_FALSE(rig.lut.load_text("Instruction;Field 1;Field 2\r\nWAIT;TIME;1\r\n").ok());
  EXPECT_FALSE(rig.form.button("button_LUT_Download").enabled());
  // Sets the request directly, past the disabled button, so the download itself has to refuse when
  // no table was loaded.
  rig.flags.gbButton_LUT_Download = true;
  rig.step();
  // The first step of a download sends nothing, so a second one is needed to show that no page
  // follows. The request is dropped and not kept for a later load.
  rig.step();
  EXPECT_TRUE(rig.lt_payloads.empty());
  EXPECT_FALSE(rig.flags.gbButton_LUT_Download);
}

TEST(LookupTableDownload, LoadWhileDownloadingIsRefusedAndTheDownloadSendsOneTable) {
  LutRig rig;
  ASSERT_TRUE(rig.lut.load_text(csv_with_records(40)).ok());
  // Copied before the refused load, so page 1 can be compared with what it must still contain.
  const LutTable first = rig.lut.table();
  rig.flags.gbButton_LUT_Download = true;
  rig.step();
  rig.step();  // page 0
  // The second table would need three pages. Taking it now would send its page 1 after page 0 of
  // the first table, and the device would hold a mix of both.
  EXPECT_FALSE(rig.lut.load_text(csv_with_records(70)).ok());
  EXPECT_EQ(rig.form.message_log().back().text, std::string(kLutLoadWhileDownloading));
  rig.step();  // page 1
  rig.step();  // analysis
  EXPECT_EQ(rig.info(), "Download Successful");
  ASSERT_EQ(rig.lt_payloads.size(), 3u);
  EXPECT_EQ(rig.lt_payloads[1], lut_page_payload(first, 1));
  EXPECT_EQ(rig.lut.table().LUT_NrOfRecords, 40u);
}

TEST(LookupTableDownload, MissingFileIsAReadError) {
  LutRig rig;
  // A file that cannot be opened ends like an unreadable one: a failed result, the info text and
  // one message box.
  const LutLoadResult r = rig.lut.LUT_OpenCSVFile("/nonexistent/dir/table.csv");
  EXPECT_FALSE(r.ok());
  EXPECT_EQ(rig.info(), "CSV File read Error!");
  EXPECT_EQ(rig.form.message_log().size(), 1u);
}

TEST(LookupTableDownload, ChannelStatusTexts) {
  struct Case {
    std::uint32_t status;
    std::uint32_t index;
    const char* text;
  };
  const Case kCases[] = {
      {0, 0, "Not Initialized"},
      {1, 0, "Table Data not valid"},
      {2, 0, "Analyzing Data Table"},
      {3, 0, "Ready (Data Table OK)"},
      {4, 0, "Executing Line 2"},
      {4, 297, "Executing Line 299"},
      {5, 0, "Max nr of Sub Tables execeeded"},
      {6, 0, "Sub Table ID not found!"},
      {7, 0, "Unknown Status Nr. 7"},
      {0xFFFFFFFF, 0, "Unknown Status Nr. -1"},
  };
  for (const Case& c : kCases) {
    // A new rig per row, so the other channel's label still has its start text and any write to
    // the wrong channel shows.
    LutRig rig;
    rig.dev.value_reads[{lut_value::kStatus, 2}] = c.status;
    rig.dev.value_reads[{lut_value::kIndex, 2}] = c.index;
    rig.lut.LUT_StatusCH2();
    EXPECT_EQ(rig.form.label("label_LUT2_Status").text(), c.text);
    EXPECT_EQ(rig.form.label("label_LUT1_Status").text(), "N/A");
    // The index is read only while a table is executing; every other status costs a single query.
    EXPECT_EQ(rig.dev.count("?VR"), c.status == 4 ? 2 : 1);
  }
}

TEST(LookupTableDownload, ChannelHints) {
  struct Case {
    const char* enable;
    const char* mode;
    const char* hint;
  };
  // The hint depends on the texts of two labels, and the input selection takes precedence: when
  // both are wrong, as in the last row, just that hint appears.
  const Case kCases[] = {
      {"Live OFF/ON", "Temperature Controller", ""},
      {"Static ON", "Temperature Controller", "Please set 'Output Enable' to 'Live OFF/ON'"},
      {"Live OFF/ON", "Static Current/Voltage",
       "Please set 'Output Stage Control Input Selection' to 'Temperature Controller'"},
      {"Static ON", "?", "Please set 'Output Stage Control Input Selection' to 'Temperature Controller'"},
  };
  for (const Case& c : kCases) {
    LutRig rig;
    rig.form.label("label_PAR_TEC_EN1").set_text(c.enable);
    rig.form.label("label_PAR_TEC1_MODE").set_text(c.mode);
    rig.lut.LUT_StatusCH1();
    EXPECT_EQ(rig.form.label("label_LUT_Hint1").text(), c.hint) << c.enable << " / " << c.mode;
  }
}

TEST(LookupTableDownload, FailedStatusReadKeepsTheLastStatusShown) {
  LutRig rig;
  rig.dev.value_reads[{lut_value::kStatus, 1}] = 3;
  rig.lut.LUT_Run();
  EXPECT_EQ(rig.form.label("label_LUT1_Status").text(), "Ready (Data Table OK)");
  // From here on status queries get no answer, so the second pass fails at its first read.
  rig.dev.drop = [](const std::string& p) { return p.starts_with("?VR"); };
  rig.lut.LUT_Run();
  EXPECT_FALSE(rig.link.gbServiceComOK);
  // A failed read must not overwrite the label with a default such as the text for status 0.
  EXPECT_EQ(rig.form.label("label_LUT1_Status").text(), "Ready (Data Table OK)");
  EXPECT_EQ(rig.form.label("label_LUT2_Status").text(), "Not Initialized");
  // Stays at 1 after two passes, so a failed read is not counted.
  EXPECT_EQ(rig.lut.channel_status_reads(1), 1);
}

TEST(LookupTableDownload, StartWritesTableIdRepetitionsAndStartOrRefusesBadFields) {
  struct Case {
    const char* table_id;
    const char* repetitions;
    const char* box;  // nullptr: written
  };
  // The table ID may be negative, the number of repetitions may not, though 0 is accepted. Blanks
  // around a number are allowed; fractions and empty fields are refused.
  const Case kCases[] = {
      {"3", "5", nullptr},
      {" -2 ", "0", nullptr},
      {"abc", "1", "CH2 Table ID to execute is out of Range"},
      {"1.5", "1", "CH2 Table ID to execute is out of Range"},
      {"1", "-1", "CH2 Nor of Executions is out of Range"},
      {"1", "2.5", "CH2 Nor of Executions is out of Range"},
      {"1", "", "CH2 Nor of Executions is out of Range"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.table_id) + " / " + c.repetitions);
    LutRig rig;
    rig.form.text_box("textBox_LUT2_TableToExe").set_text(c.table_id);
    rig.form.text_box("textBox_LUT2_NrOfRep").set_text(c.repetitions);
    rig.flags.gbButton_LUT2_Start = true;
    // Both requests are set at once to show their order: start is handled first, and a refused
    // start ends the pass before the cancel.
    rig.flags.gbButton_LUT2_Cancel = true;
    rig.lut.LUT_EventsCH2();
    EXPECT_FALSE(rig.flags.gbButton_LUT2_Start);
    if (c.box) {
      ASSERT_EQ(rig.form.message_log().size(), 1u);
      EXPECT_EQ(rig.form.message_log()[0].text, c.box);
      // The second row with a box has a valid repetition count and those after it a valid table
      // ID; either way nothing may be written, not even the field that is good.
      EXPECT_TRUE(rig.value_sets().empty());
      // The pending cancel follows on the next pass.
      EXPECT_TRUE(rig.flags.gbButton_LUT2_Cancel);
      rig.lut.LUT_EventsCH2();
      EXPECT_EQ(rig.value_sets(), (std::vector<std::string>{value_set_payload(lut_value::kCancel, 2, 1)}));
      continue;
    }
    // `std::stoi` skips leading blanks and stops at trailing ones, so " -2 " gives -2, which is
    // written as 0xFFFFFFFE.
    const std::int32_t id = std::stoi(c.table_id);
    const std::int32_t rep = std::stoi(c.repetitions);
    // The comparison includes the order: table ID and repetitions go out before the start, and the
    // cancel follows in the same pass.
    EXPECT_EQ(rig.value_sets(),
              (std::vector<std::string>{
                  value_set_payload(lut_value::kTableId, 2, static_cast<std::uint32_t>(id)),
                  value_set_payload(lut_value::kRepetitions, 2, static_cast<std::uint32_t>(rep)),
                  value_set_payload(lut_value::kStart, 2, 1), value_set_payload(lut_value::kCancel, 2, 1)}));
    EXPECT_TRUE(rig.form.message_log().empty());
  }
}

TEST(LookupTableDownload, StartUpStateOfThePage) {
  // No step or status pass runs here, so these values come from building the page alone.
  LutRig rig;
  EXPECT_EQ(rig.form.text_box("textBox_LUT1_TableToExe").text(), "0");
  EXPECT_EQ(rig.form.text_box("textBox_LUT2_NrOfRep").text(), "1");
  EXPECT_EQ(rig.form.label("label_LUT2_Status").text(), "N/A");
  EXPECT_FALSE(rig.form.button("button_LUT_Download").enabled());
  EXPECT_EQ(rig.form.progress_bar("progressBar_LUT_Download").maximum(), 100);
}

}  // namespace
}  // namespace qrm
